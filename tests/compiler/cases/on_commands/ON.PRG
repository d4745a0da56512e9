ON ERROR x = 1
ON KEY ? "k", LEN(y)
? "done"
