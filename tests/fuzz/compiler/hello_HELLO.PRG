* hello.prg: a first program. It greets the caller, counts to three
* and says goodbye.
SET TALK OFF
name = "caller"
? "Hello, " + name + "! Welcome to the board."
count = 1
DO WHILE count <= 3
   IF count = 3
      ? "Three, and that is all."
   ELSE
      ? "Counting:", count
   ENDIF
   count = count + 1
ENDDO
? "Goodbye."
RETURN
