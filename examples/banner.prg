* banner.prg: the heading of every screen. A file of its own, found by
* the compiler's procedure search when a program says DO banner.
PARAMETERS mtitle
CLEAR
@ 1,2 SAY "=== " + UPPER(mtitle) + " ==="
@ 2,2 SAY "Line " + ULINE() + "   " + DTOC(DATE()) + "   " + TIME()
