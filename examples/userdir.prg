* userdir.prg: the user directory. Members are listed in handle order,
* eight to a page, through the index USERNM.NDX; N and P page forward
* and back, F finds a handle (SEEK, with SOFTSEEK so a partial or missing
* handle lands on the next one), Q quits.
* Tables: USERS.DBF (HANDLE C 12, CITY C 16, CALLS N 5), made by setup.prg.
SET TALK OFF
SET SOFTSEEK ON
USE users INDEX usernm
mpage = 8
GO TOP
mkey = " "
DO WHILE mkey <> "Q"
   CLEAR
   @ 1,2 SAY "Members of the board (" + LTRIM(STR(RECCOUNT())) + ")"
   mtop = RECNO()
   mrow = 3
   DO WHILE mrow < 3 + mpage .AND. .NOT. EOF()
      @ mrow,4 SAY handle + " " + city + STR(calls, 6) + " calls"
      mrow = mrow + 1
      SKIP
   ENDDO
   mkey = " "
   @ 13,2 SAY "N)ext  P)revious  F)ind  Q)uit:" GET mkey PICTURE "!"
   READ
   DO CASE
   CASE mkey = "N"
      IF EOF()
         GO mtop
      ENDIF
   CASE mkey = "P"
      GO mtop
      SKIP -mpage
   CASE mkey = "F"
      mfind = SPACE(12)
      @ 14,2 SAY "Handle:" GET mfind PICTURE "@!"
      READ
      SEEK TRIM(mfind)
      IF EOF()
         GO BOTTOM
      ENDIF
   OTHERWISE
      GO mtop
   ENDCASE
ENDDO
CLOSE DATABASES
RETURN
