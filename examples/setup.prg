* setup.prg: makes the tables of the example programs in the program's
* directory. Run it once before the others; it replaces the tables when
* run again. Each table is described by a structure-extended table (one
* record per field) and made from it with CREATE ... FROM.
SET TALK OFF
* The guest book: GBOOK.DBF with the memo file GBOOK.DBT, indexed on
* the upper-cased name in GBNAME.NDX.
DO addfield WITH "NAME", "C", 30, 0
DO addfield WITH "CITY", "C", 20, 0
DO addfield WITH "COMMENT", "M", 10, 0
DO maketab WITH "gbook"
INDEX ON UPPER(name) TO gbname
USE
* The user directory: USERS.DBF indexed on the handle in USERNM.NDX,
* with 24 members to page through.
DO addfield WITH "HANDLE", "C", 12, 0
DO addfield WITH "CITY", "C", 16, 0
DO addfield WITH "CALLS", "N", 5, 0
DO maketab WITH "users"
mnames = "ZORRO    ARCHER   MERLIN   BISHOP   CASPER   DELTA    ECHO     FALCON   " + ;
         "GANDALF  HAWK     IRIS     JESTER   KESTREL  LANCER   MAVERICK NOMAD    " + ;
         "ORACLE   PHOENIX  QUASAR   RAVEN    SPARROW  TITAN    UMBRA    VIPER    "
mcities = "Oslo    Bergen  Tromso  Narvik  "
mi = 0
DO WHILE mi < 24
   APPEND BLANK
   REPLACE handle WITH TRIM(SUBSTR(mnames, mi * 9 + 1, 9)), ;
           city WITH TRIM(SUBSTR(mcities, MOD(mi, 4) * 8 + 1, 8)), ;
           calls WITH mi * 7 + 1
   mi = mi + 1
ENDDO
INDEX ON handle TO usernm
USE
* The message exchange: MSGBOX.DBF, a MAILBOX table of exactly one record.
DO addfield WITH "SENDER", "C", 20, 0
DO addfield WITH "LINE", "N", 3, 0
DO addfield WITH "TEXT", "C", 60, 0
DO maketab WITH "msgbox"
APPEND BLANK
USE
* The compiler's samples: GUESTS.DBF with GUESTNM.NDX for guestbk.prg,
* and BULLETIN.DBF for bulletin.prg (two bulletins; their texts are
* written in the memo editor).
DO addfield WITH "NAME", "C", 30, 0
DO addfield WITH "CITY", "C", 20, 0
DO addfield WITH "REMARK", "C", 60, 0
DO addfield WITH "VISITS", "N", 5, 0
DO addfield WITH "LASTDATE", "D", 8, 0
DO maketab WITH "guests"
INDEX ON UPPER(name) TO guestnm
USE
DO addfield WITH "TITLE", "C", 40, 0
DO addfield WITH "POSTED", "D", 8, 0
DO addfield WITH "BODY", "M", 10, 0
DO maketab WITH "bulletin"
APPEND BLANK
REPLACE title WITH "Welcome to the board", posted WITH DATE() - 30
APPEND BLANK
REPLACE title WITH "New: the guest book", posted WITH DATE()
USE
? "The example tables are ready."
RETURN

* Adds one field description to the structure table FIELDS.DBF,
* creating it first when it is not open.
PROCEDURE addfield
PARAMETERS mname, mtype, mlen, mdec
IF EMPTY(ALIAS())
   CREATE fields
   USE fields EXCLUSIVE
ENDIF
APPEND BLANK
REPLACE field_name WITH mname, field_type WITH mtype, ;
        field_len WITH mlen, field_dec WITH mdec
RETURN

* Makes the table from FIELDS.DBF, drops FIELDS.DBF and leaves the new
* table open for exclusive use (INDEX ON needs it).
PROCEDURE maketab
PARAMETERS mtable
USE
CREATE &mtable FROM fields
USE
ERASE fields.dbf
USE &mtable EXCLUSIVE
RETURN
