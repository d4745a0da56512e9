# Writes a spreadsheet-style CSV with Python's csv module: text quoted when
# it holds a comma, numbers bare, the line ends given (CR LF or LF).
import csv
import sys

rows = [
    ["Widget, large", 12.5, "19991231", "T"],
    ["Bolt", 0.25, "20000101", "n"],
    ["Nut", "", "", "y"],
]
with open(sys.argv[1], "w", newline="") as f:
    w = csv.writer(f, lineterminator=sys.argv[2].encode().decode("unicode_escape"))
    for r in rows:
        w.writerow(r)
