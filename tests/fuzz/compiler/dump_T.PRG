? LEN("ab")
