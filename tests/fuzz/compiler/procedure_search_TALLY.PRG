* a file of its own: a procedure named after it
PARAMETERS n
? n
