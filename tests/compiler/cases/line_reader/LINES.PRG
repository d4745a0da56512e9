	? 1
?	AB	1

? ''
? 2                                                                                                                                                                                                                                                            ? 3                                          
USE x ;
   FOR y
  ? 'a' && note
TEXT
  Hi "you"
ENDTEXT
? 4? 5
