? "first"
DO second
