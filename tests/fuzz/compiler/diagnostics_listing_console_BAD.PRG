? "ok"
PACK
? 'unterminated
SET FILTER AGE > 30
X + 1
? LEN(1,2)
ELSE
