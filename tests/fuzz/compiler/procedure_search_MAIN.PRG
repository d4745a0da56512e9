SET PROCEDURE TO library
DO greet WITH "you"
DO tally
DO &dyn
