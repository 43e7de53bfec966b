#!/usr/bin/python3
"""Writes an Excel 97-2003 workbook (.xls) for tests and benchmarks, so no binary workbook is
kept in the repository.

    make_xls.py <spec.json> <out.xls>

The spec is {"sheets": [{"name": "...", "rows": [[cell, ...], ...]}, ...]} where a cell is a
string (text), a number, {"date": "yyyy-mm-dd"}, {"number": n, "format": "<number format>"},
{"formula": "<formula>", "result": r} (with "format": "<number format>" for a formatted result)
or null (left empty). A formula's result as last computed
is kept as Excel keeps it: a number, a text (in a STRING record after the formula), true or
false, {"error": "#DIV/0!"}, or null for an empty text. A sheet may also list single cells as "cells": [[row, column, cell], ...]. A sheet may instead say
{"name": "...", "generate": {"rows": N, "columns": C}}: row r, column c holds the number
13900000000 + r in column 0 and the text "r<r>c<c>" elsewhere.
"""
import datetime
import json
import struct
import sys

import xlwt
from xlwt.Cell import FormulaCell

ERRORS = {"#NULL!": 0x00, "#DIV/0!": 0x07, "#VALUE!": 0x0F, "#REF!": 0x17, "#NAME?": 0x1D, "#NUM!": 0x24,
          "#N/A": 0x2A}


class CachedFormulaCell(FormulaCell):
    """A formula cell with its result as last computed (xlwt itself writes an empty text)."""
    __slots__ = ["result"]

    def __init__(self, rowx, colx, xf_idx, frmla, result):
        FormulaCell.__init__(self, rowx, colx, xf_idx, frmla)
        self.result = result

    def get_biff_data(self):
        result = self.result
        string = b""
        if isinstance(result, bool):
            value = struct.pack("<BBBBBBH", 1, 0, int(result), 0, 0, 0, 0xFFFF)
        elif isinstance(result, (int, float)):
            value = struct.pack("<d", result)
        elif isinstance(result, dict):
            value = struct.pack("<BBBBBBH", 2, 0, ERRORS[result["error"]], 0, 0, 0, 0xFFFF)
        elif isinstance(result, str) and result:
            value = struct.pack("<BBBBBBH", 0, 0, 0, 0, 0, 0, 0xFFFF)
            # A long text goes on in CONTINUE records, each telling its characters' width again.
            units = result.encode("utf-16-le")
            string = b""
            body = struct.pack("<HB", len(units) // 2, 1)
            record = 0x0207
            while True:
                take = (8224 - len(body)) // 2 * 2
                body += units[:take]
                units = units[take:]
                string += struct.pack("<HH", record, len(body)) + body
                if not units:
                    break
                record, body = 0x003C, b"\x01"
        else:
            value = struct.pack("<BBBBBBH", 3, 0, 0, 0, 0, 0, 0xFFFF)
        body = struct.pack("<3H", self.rowx, self.colx, self.xf_idx) + value + struct.pack("<HL", 0, 0) + \
            self.frmla.rpn()
        return struct.pack("<HH", 0x0006, len(body)) + body + string


def main():
    spec_path, out_path = sys.argv[1], sys.argv[2]
    with open(spec_path, encoding="utf-8") as f:
        spec = json.load(f)
    book = xlwt.Workbook(encoding="utf-8")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    styles = {}

    def style(code):
        # One style a number format: a sheet of many formatted cells is written in moments.
        if code not in styles:
            styles[code] = xlwt.easyxf(num_format_str=code)
        return styles[code]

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
            elif isinstance(cell, dict) and "formula" in cell:
                if "format" in cell:
                    sheet.write(r, c, xlwt.Formula(cell["formula"]), style(cell["format"]))
                else:
                    sheet.write(r, c, xlwt.Formula(cell["formula"]))
                row = sheet.row(r)
                placed_cell = row._Row__cells[c]
                row.insert_cell(c, CachedFormulaCell(r, c, placed_cell.xf_idx, placed_cell.frmla, cell.get("result")))
            elif isinstance(cell, dict) and "number" in cell:
                sheet.write(r, c, cell["number"], style(cell["format"]))
            else:
                sheet.write(r, c, cell)
    book.save(out_path)


if __name__ == "__main__":
    main()
