* boardlib.prg: a procedure file of the bulletin reader, pulled in by
* SET PROCEDURE TO boardlib.
PROCEDURE menu
CLEAR
@ 1,2 SAY "Bulletins of the board (" + LTRIM(STR(RECCOUNT())) + ")"
@ 3,4 SAY "L  List the bulletins"
@ 4,4 SAY "R  Read a bulletin"
@ 5,4 SAY "N  Read what is new this week"
@ 6,4 SAY "Q  Back to the board"
RETURN

PROCEDURE listall
GO TOP
mline = 8
DO WHILE .NOT. EOF()
   @ mline,4 SAY STR(RECNO(), 3) + "  " + DTOC(posted) + "  " + title
   mline = mline + 1
   IF mline > 18
      WAIT "More..."
      mline = 8
   ENDIF
   SKIP
ENDDO
* The menu clears the screen: let the caller read the list first.
WAIT
RETURN

PROCEDURE showone
CLEAR
@ 1,2 SAY TRIM(title)
@ 2,2 SAY "Posted " + CDOW(posted) + ", " + DTOC(posted)
? body
WAIT
RETURN

PROCEDURE hangup
CLOSE DATABASES
QUIT
