#!/usr/bin/env python3
"""Prints a saved report as a spreadsheet would read it: the records of the
CSV file named first, read with ';' between fields and the byte order mark
taken off, as JSON. Exits non-zero when the file does not start with the mark."""
import csv
import json
import sys

with open(sys.argv[1], "rb") as raw:
    if not raw.read(3) == b"\xef\xbb\xbf":
        sys.exit("no byte order mark")
with open(sys.argv[1], newline="", encoding="utf-8-sig") as f:
    json.dump(list(csv.reader(f, delimiter=";")), sys.stdout, ensure_ascii=False)
