* lowfile.prg: the board's call log, kept with the low-level file
* commands. Each call adds one line to CALLS.LOG (created the first
* time) in line mode; then the log is read back line by line, a handle is
* looked for with FLFIND, and the first bytes of the file are shown from
* a block-mode buffer with FBEXTRACT.
SET TALK OFF
mhandle = "GUEST"
ACCEPT "Your handle: " TO mhandle
* Add the call: open for writing at the end (mode 11), or create the
* file (mode 13) when it is not there yet.
FOPEN nlog, calls.log, 11
IF FERROR() <> 0
   FCREATE nlog, calls.log, 13
ENDIF
* FLWRITE adds no line end of its own.
FLWRITE nlog, mcount, UPPER(TRIM(mhandle)) + " called on line " + ULINE() + CHR(13) + CHR(10)
FCLOSE nlog
* Read the whole log back (mode 10: read, line mode).
? "The call log:"
FOPEN nlog, calls.log, 10
mlines = 0
mlen = 0
mtext = ""
FLREAD nlog, mlen, mtext
DO WHILE FERROR(nlog) = 0 .AND. mlen > 0
   mlines = mlines + 1
   ? STR(mlines, 3) + "  " + CRTRIM(mtext)
   FLREAD nlog, mlen, mtext
ENDDO
* Find the first call of ZORRO, ignoring case: the variable gets the
* column of the match (0 when it is not there) and the file stands at
* the start of its line.
FSEEK nlog, mpos, 0, 0
FLFIND nlog, mcol, "zorro", 1
IF mcol > 0
   FLREAD nlog, mlen, mtext
   ? "First call of ZORRO: " + CRTRIM(mtext)
ELSE
   ? "ZORRO has not called."
ENDIF
FCLOSE nlog
* The first 16 bytes, through a block-mode buffer of 16 bytes (mode 0).
FOPEN nblk, calls.log, 0, 16
FBREAD nblk, mread
? "First bytes: " + FBEXTRACT(nblk, 1, 16)
FCLOSE nblk
RETURN
