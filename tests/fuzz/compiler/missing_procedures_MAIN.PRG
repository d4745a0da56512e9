? "main"
DO other
DO &name
