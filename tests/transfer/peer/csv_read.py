# Reads a text file written by COPY TO ... DELIMITED with Python's csv
# module (the final 0x1A end byte taken off) and prints each row's values
# joined by "|". With "sdf w1,w2,..." it cuts each line into fields of those
# widths instead, values stripped.
import csv
import io
import sys

data = open(sys.argv[1], "rb").read()
if data.endswith(b"\x1a"):
    data = data[:-1]
text = data.decode("latin-1")
if len(sys.argv) > 2 and sys.argv[2] == "sdf":
    widths = [int(w) for w in sys.argv[3].split(",")]
    for line in text.split("\r\n")[:-1]:
        values, at = [], 0
        for w in widths:
            values.append(line[at:at + w].strip())
            at += w
        print("|".join(values))
else:
    for row in csv.reader(io.StringIO(text, newline="")):
        print("|".join(row))
