* bulletin.prg: the bulletin reader. Menus are DO CASE on the caller's
* key; the bulletins are records of BULLETIN.DBF (TITLE C 40, POSTED D,
* BODY M), and the helpers come from the procedure file boardlib.prg.
SET TALK OFF
SET PROCEDURE TO boardlib
ON DISCONNECT DO hangup
SELECT 1
USE bulletin
mquit = .F.
DO WHILE .NOT. mquit
   DO menu
   mkey = " "
   @ 20,2 SAY "Your choice: " GET mkey PICTURE "!"
   READ
   DO CASE
   CASE mkey = "L"
      DO listall
   CASE mkey = "R"
      mnum = 0
      @ 21,2 SAY "Bulletin number: " GET mnum PICTURE "999"
      READ
      IF mnum > 0 .AND. mnum <= RECCOUNT()
         GO mnum
         DO showone
      ELSE
         @ 22,2 SAY "There is no bulletin " + LTRIM(STR(mnum)) + "."
      ENDIF
   CASE mkey = "N"
      LOCATE FOR posted >= DATE() - 7
      DO WHILE FOUND()
         DO showone
         CONTINUE
      ENDDO
   CASE mkey $ "QG"
      mquit = .T.
   OTHERWISE
      ?? CHR(7)
   ENDCASE
ENDDO
CLOSE DATABASES
RETURN
