? 1
? 2
DO p1
? 3
? 4
PROCEDURE p1
? 5
? 6
? 7
RETURN
x = 
