x = "abc"
? x, LEN(x)
