SET ESCAPE OFF
CLEAR
@ 0,0 TO 4,30 DOUBLE
nm = SPACE(10)
qty = 0
@ 1,2 SAY "Name" GET nm PICTURE "@!"
@ 2,2 SAY "Qty " GET qty PICTURE "999" RANGE 1, 500
READ
@ 6,0 SAY "Stored: [" + nm + "]" + STR(qty, 4) + STR(READKEY(), 4)
@ 7,0
