* form.prg: a sign-up form. Each field has a PICTURE that shapes what the
* caller may type (upper case, digits only, a phone number with its dashes
* kept) and the age has a RANGE: READ refuses a value outside it and keeps
* the caller in the field. The filled form is shown back; the dashes of
* the phone picture are part of the value.
SET TALK OFF
SET CONFIRM ON
CLEAR
mhandle = SPACE(12)
mage = 0
mphone = SPACE(12)
mjoin = .T.
@ 1,2 SAY "Sign up for the board"
@ 3,2 SAY "Handle:        " GET mhandle PICTURE "@!"
@ 4,2 SAY "Age (13-120):  " GET mage PICTURE "999" RANGE 13, 120
@ 5,2 SAY "Phone:         " GET mphone PICTURE "999-999-9999"
@ 6,2 SAY "Newsletter Y/N:" GET mjoin PICTURE "Y"
READ
@ 8,2 SAY "Handle " + TRIM(mhandle) + ", age " + LTRIM(STR(mage))
@ 9,2 SAY "Phone  " + mphone
@ 10,2 SAY "Newsletter: " + IIF(mjoin, "yes", "no")
RETURN
