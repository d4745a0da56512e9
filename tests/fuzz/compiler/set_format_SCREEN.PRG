@ 1,1 SAY "Name" GET name
