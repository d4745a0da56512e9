# Writes a dBASE III table with a memo file through the peer library:
# P.DBF and P.DBT in the folder named on the command line.
import datetime
import os
import sys

import dbf

path = os.path.join(sys.argv[1], "p.dbf")
table = dbf.Table(path, "name C(12); qty N(6,0); price N(9,2); born D; ok L; notes M", dbf_type="db3")
table.open(dbf.READ_WRITE)
table.append(("Anna", 3, 12.75, datetime.date(1971, 5, 30), True, "first memo"))
table.append(("Bert", -12, 0.5, None, False, ""))
table.append(("Cleo", 999999, 123456.89, datetime.date(2026, 1, 2), True, "long " * 150))
dbf.delete(table[1])
table.close()
