? "first"
DO second
