PROCEDURE greet
PARAMETERS who
? "Hi", who
RETURN
