? "second"
