# Prints every record of a dBASE III table as the peer library reads it:
# deleted|field|field|... with dates as YYYY-MM-DD and memos as their text.
import sys

import dbf

table = dbf.Table(sys.argv[1])
table.open()
for record in table:
    values = ["True" if dbf.is_deleted(record) else "False"]
    for name in table.field_names:
        v = record[name]
        if isinstance(v, str):
            v = v.rstrip()
        values.append(str(v))
    print("|".join(values))
table.close()
