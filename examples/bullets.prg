* bullets.prg: the bulletin reader. A DO CASE menu on the caller's key
* shows the bulletins, plain text files in the folder DATA beside the
* program, with TYPE. Another bulletin is added by writing its file and
* a line in the menu below.
SET TALK OFF
mquit = .F.
DO WHILE .NOT. mquit
   CLEAR
   @ 1,2 SAY "Bulletins"
   @ 3,4 SAY "1  Board news"
   @ 4,4 SAY "2  Board rules"
   @ 5,4 SAY "Q  Back to the board"
   mkey = " "
   @ 7,2 SAY "Your choice:" GET mkey PICTURE "!"
   READ
   DO CASE
   CASE mkey = "1"
      CLEAR
      TYPE data\news.txt
      WAIT
   CASE mkey = "2"
      CLEAR
      TYPE data\rules.txt
      WAIT
   CASE mkey = "Q"
      mquit = .T.
   OTHERWISE
      @ 9,2 SAY "There is no bulletin " + mkey + "."
      WAIT
   ENDCASE
ENDDO
RETURN
