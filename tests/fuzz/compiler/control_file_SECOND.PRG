? "second"
