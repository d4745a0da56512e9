*@? "star-at compiled"
? 1
