#!/usr/bin/python3
"""Writes an Excel 97-2003 workbook (.xls) for tests and benchmarks, so no binary workbook is
kept in the repository.

    make_xls.py <spec.json> <out.xls>

The spec is {"sheets": [{"name": "...", "rows": [[cell, ...], ...]}, ...]} where a cell is a
string (text), a number, {"date": "yyyy-mm-dd"}, {"number": n, "format": "<number format>"} or null
(left empty). A sheet may also list single cells as "cells": [[row, column, cell], ...]. A sheet may instead say
{"name": "...", "generate": {"rows": N, "columns": C}}: row r, column c holds the number
13900000000 + r in column 0 and the text "r<r>c<c>" elsewhere.
"""
import datetime
import json
import sys

import xlwt


def main():
    spec_path, out_path = sys.argv[1], sys.argv[2]
    with open(spec_path, encoding="utf-8") as f:
        spec = json.load(f)
    book = xlwt.Workbook(encoding="utf-8")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for sheet_spec in spec["sheets"]:
        sheet = book.add_sheet(sheet_spec["name"], cell_overwrite_ok=True)
        gen = sheet_spec.get("generate")
        if gen:
            for r in range(gen["rows"]):
                row = sheet.row(r)
                row.set_cell_number(0, 13900000000 + r)
                for c in range(1, gen["columns"]):
                    row.set_cell_text(c, "r%dc%d" % (r, c))
                if r % 1000 == 999:
                    sheet.flush_row_data()
            continue
        placed = [(r, c, cell) for r, cells in enumerate(sheet_spec.get("rows", [])) for c, cell in enumerate(cells)]
        placed += [tuple(cell) for cell in sheet_spec.get("cells", [])]
        for r, c, cell in placed:
            if cell is None:
                continue
            if isinstance(cell, dict) and "date" in cell:
                d = datetime.datetime.strptime(cell["date"], "%Y-%m-%d")
                sheet.write(r, c, d, date_style)
            elif isinstance(cell, dict) and "number" in cell:
                sheet.write(r, c, cell["number"], xlwt.easyxf(num_format_str=cell["format"]))
            else:
                sheet.write(r, c, cell)
    book.save(out_path)


if __name__ == "__main__":
    main()
