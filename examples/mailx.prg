* mailx.prg: messages between the lines of one board. MSGBOX.DBF is a
* MAILBOX table of one record (SENDER C 20, LINE N 3, TEXT C 60, made by
* setup.prg): a line that writes the record leaves mail for every other
* line standing on it. NEWMAIL() tells whether mail came since the last
* look; WAIT4MAIL(n) waits for it: up to 2n waits of 50 clock ticks, about
* 5.5 seconds per n on the board (so almost a minute here); a key ends the
* wait early.
SET TALK OFF
USE msgbox MAILBOX
GO 1
ACCEPT "Your message (Enter to listen): " TO msay
IF .NOT. EMPTY(msay)
   IF RLOCK()
      REPLACE sender WITH UNAME(), line WITH VAL(ULINE()), text WITH msay
      UNLOCK
      ? "Sent to the other lines."
   ELSE
      ? "The mail box is busy; try again."
   ENDIF
ENDIF
IF NEWMAIL()
   mgot = .T.
ELSE
   ? "Waiting for mail..."
   mgot = WAIT4MAIL(10)
ENDIF
IF mgot
   ? "Line " + LTRIM(STR(line)) + ", " + TRIM(sender) + ": " + TRIM(text)
ELSE
   ? "No mail came."
ENDIF
CLOSE DATABASES
RETURN
