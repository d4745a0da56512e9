* guestbk.prg: the board's guest book. A caller signs in once;
* a caller who has signed before sees the entry and may add a remark.
* Table GUESTS.DBF (NAME C 30, CITY C 20, REMARK C 60, VISITS N 5,
* LASTDATE D) with the index GUESTNM.NDX on UPPER(NAME).
SET TALK OFF
SET EXACT OFF
DO banner WITH "Guest book"
SELECT 1
USE guests INDEX guestnm
mname = UNAME()
SEEK UPPER(TRIM(mname))
IF FOUND()
   @ 4,2 SAY "Welcome back, " + TRIM(name) + " of " + TRIM(city) + "."
   @ 5,2 SAY "You signed this book " + LTRIM(STR(visits)) + " times."
   mremark = remark
   @ 7,2 SAY "Your remark:" GET mremark PICTURE "@S50"
   READ
   IF RLOCK()
      REPLACE remark WITH mremark, visits WITH visits + 1, ;
              lastdate WITH DATE()
      UNLOCK
   ENDIF
ELSE
   mcity = SPACE(20)
   mremark = SPACE(60)
   @ 4,2 SAY "Please sign our guest book, " + TRIM(mname) + "."
   @ 6,2 SAY "Where are you calling from?" GET mcity
   @ 7,2 SAY "A few words for the others:" GET mremark PICTURE "@S40"
   READ
   IF .NOT. EMPTY(mcity)
      APPEND BLANK
      REPLACE name WITH mname, city WITH mcity, remark WITH mremark, ;
              visits WITH 1, lastdate WITH DATE()
      UNLOCK
      @ 9,2 SAY "Thank you for signing!"
   ENDIF
ENDIF
* The last ten signatures, newest first
@ 11,2 SAY "Recent guests:"
GO BOTTOM
mrow = 12
DO WHILE .NOT. BOF() .AND. mrow < 22
   @ mrow,4 SAY LEFT(name, 24) + " " + TRIM(city)
   mrow = mrow + 1
   SKIP -1
ENDDO
CLOSE DATABASES
WAIT "Press any key to return to the board..."
RETURN
