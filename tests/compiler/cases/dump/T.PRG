? LEN("ab")
