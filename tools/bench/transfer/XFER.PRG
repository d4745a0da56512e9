* XFER.PRG - COPY TO and APPEND FROM over the 100,000 records of BENCH.DBF
* (made by APPEND.PRG): table to table, table to DELIMITED, and back.
USE bench
COPY STRUCTURE TO bempty1
COPY STRUCTURE TO bempty2

t0 = SECONDS()
COPY TO bcopy
t1 = SECONDS() - t0
? "BENCH copy_to_table 100000 " + LTRIM(STR(t1, 12, 3))

t0 = SECONDS()
COPY TO btext DELIMITED
t1 = SECONDS() - t0
? "BENCH copy_to_delimited 100000 " + LTRIM(STR(t1, 12, 3))

USE bempty1
t0 = SECONDS()
APPEND FROM bench
t1 = SECONDS() - t0
? "BENCH append_from_table 100000 " + LTRIM(STR(t1, 12, 3))
? "RESULT append_from_table reccount=" + LTRIM(STR(RECCOUNT()))
SUM amount TO tot
? "RESULT append_from_table sum_amount=" + LTRIM(STR(tot, 15, 2))

USE bempty2
t0 = SECONDS()
APPEND FROM btext DELIMITED
t1 = SECONDS() - t0
? "BENCH append_from_delimited 100000 " + LTRIM(STR(t1, 12, 3))
? "RESULT append_from_delimited reccount=" + LTRIM(STR(RECCOUNT()))
SUM amount TO tot
? "RESULT append_from_delimited sum_amount=" + LTRIM(STR(tot, 15, 2))
GO 100000
? "RESULT rec100000 [" + name + "][" + city + "][" + STR(amount, 10, 2) + "][" + DTOS(born) + "]"
CLOSE DATABASES
