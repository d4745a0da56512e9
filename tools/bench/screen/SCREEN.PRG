* SCREEN.PRG - screen output benchmark
* 100,000 iterations: an @ SAY with a numeric PICTURE, a TRANSFORM and a
* box, each placed through the terminal model.
* The caller: an ANSI terminal of 80 columns.
x = ULREPLACE("UANSI", .T.)
x = ULREPLACE("UWIDTH", 80)
CLEAR
i = 1
DO WHILE i <= 100000
   @ MOD(i, 20), 5 SAY i * 1.5 PICTURE "@( 9,999,999.99"
   t = TRANSFORM("abcdefgh", "@R !!-XX-99")
   @ 21, 0 TO 23, 30
   i = i + 1
ENDDO
? "RESULT screen i=" + LTRIM(STR(i)) + " t=" + t
