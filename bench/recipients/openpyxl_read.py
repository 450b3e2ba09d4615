"""Reads a workbook's first sheet with openpyxl in read-only mode, every cell
as the reader gives it, and prints the seconds that took (the interpreter's
start and the import left out)."""
import sys
import time

import openpyxl

start = time.perf_counter()
book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
rows = 0
for row in book.worksheets[0].iter_rows(values_only=True):
    values = [str(value) if value is not None else "" for value in row]
    rows += 1
book.close()
print(f"{time.perf_counter() - start:.6f} {rows}")
