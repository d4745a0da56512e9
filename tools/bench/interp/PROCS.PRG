* PROCS.PRG - procedure call benchmark
* 100,000 calls of a procedure with two parameters, one by reference and
* one by value.
* Expected output: total = 10000100000
total = 0
i = 1
DO WHILE i <= 100000
   DO addto WITH total, i * 2
   i = i + 1
ENDDO
? "RESULT procs total=" + LTRIM(STR(total, 19))
RETURN

PROCEDURE addto
PARAMETERS sum, amount
sum = sum + amount
RETURN
