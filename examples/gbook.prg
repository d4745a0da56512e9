* gbook.prg: the guest book. The caller gives a name in a GET field; a
* new guest is asked for a city (ACCEPT) and writes a comment in the memo
* editor (Ctrl-W keeps it, Esc drops it); a guest who signed before is
* greeted and shown the old comment. Then the book is listed in name
* order through its index.
* Tables: GBOOK.DBF (NAME C 30, CITY C 20, COMMENT M) and GBNAME.NDX on
* UPPER(NAME), made by setup.prg.
SET TALK OFF
USE gbook INDEX gbname
CLEAR
@ 1,2 SAY "The guest book"
mname = SPACE(30)
@ 3,2 SAY "Your name:" GET mname PICTURE "@!"
READ
IF EMPTY(mname)
   CLOSE DATABASES
   RETURN
ENDIF
SEEK UPPER(TRIM(mname))
IF FOUND()
   @ 5,2 SAY "Welcome back, " + TRIM(name) + " of " + TRIM(city) + "."
   @ 6,2 SAY "You wrote:"
   ? comment
ELSE
   @ 5,2 SAY ""
   ACCEPT "Where are you calling from? " TO mcity
   APPEND BLANK
   REPLACE name WITH mname, city WITH mcity
   * A memo field is written only through the editor: READ SELECT opens
   * it at once on the comment, under the format procedure below.
   SET FORMAT TO gbkform
   READ SELECT comment
   CLOSE FORMAT
   CLEAR
   ? "Thank you for signing, " + TRIM(mname) + "."
ENDIF
?
? "Guests so far:"
GO TOP
DO WHILE .NOT. EOF()
   ? "  " + LEFT(name, 16) + " " + city
   SKIP
ENDDO
CLOSE DATABASES
RETURN

* The format procedure of the comment: the form READ draws around it.
PROCEDURE gbkform
@ 1,2 SAY "A few words for the others (Ctrl-W keeps them):"
@ 2,2 GET comment
RETURN
