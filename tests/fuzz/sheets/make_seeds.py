#!/usr/bin/python3
"""Writes small real workbooks as fuzz seeds, so none is kept in the repository.

    make_seeds.py <out-folder>

.xls seeds come from xlwt (python3-xlwt); .xlsx seeds are zipped from their XML parts:
shared strings with rich text and phonetic runs, inline strings, a date style, a far column,
rows without references; one stored entry changed after its checksum was recorded, and a
shared string shown by more cells than the harness's bound on what a workbook holds allows.
.xls date cells come in both date systems, as numbers and as formula results.
.xls formula cells keep their results as Excel keeps them (make_xls.py's CachedFormulaCell): a
number, a text in the STRING record after the formula (one over CONTINUE records too, one whose
STRING record is missing), a truth value, an error, an empty text.
"""
import datetime
import os
import struct
import sys
import zipfile

import xlwt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from make_xls import CachedFormulaCell  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def xls(path, rows, sheets=1):
    book = xlwt.Workbook(encoding="utf-8")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for s in range(sheets):
        sheet = book.add_sheet("表%d" % (s + 1))
        for r, cells in enumerate(rows):
            for c, cell in enumerate(cells):
                if cell is None:
                    continue
                if isinstance(cell, datetime.date):
                    sheet.write(r, c, cell, date_style)
                else:
                    sheet.write(r, c, cell)
    book.save(path)


def xlsx(path, sheet_data, shared=None, styles=True, method=zipfile.ZIP_DEFLATED):
    rels = ('<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
            'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL))
    wb_rels = ('<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
               '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
               '<Relationship Id="rId3" Type="%s/styles" Target="styles.xml"/></Relationships>' % (PKG, REL, REL, REL))
    workbook = ('<workbook xmlns="%s" xmlns:r="%s"><workbookPr/><sheets><sheet name="名单" sheetId="1" r:id="rId1"/>'
                '</sheets></workbook>' % (MAIN, REL))
    style_xml = ('<styleSheet xmlns="%s"><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy/m/d"/></numFmts>'
                 '<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>'
                 % MAIN)
    with zipfile.ZipFile(path, "w", method) as z:
        z.writestr("_rels/.rels", rels)
        z.writestr("xl/_rels/workbook.xml.rels", wb_rels)
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/worksheets/sheet1.xml",
                   '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, sheet_data))
        if shared is not None:
            z.writestr("xl/sharedStrings.xml", '<sst xmlns="%s">%s</sst>' % (MAIN, shared))
        if styles:
            z.writestr("xl/styles.xml", style_xml)


def sst_extension(path, length):
    """Makes the first shared string of the .xls at path claim an extension (fExtSt) of
    `length` bytes in place of its first characters: the container and records stay sound."""
    with open(path, "rb") as f:
        b = bytearray(f.read())
    at = b.find(bytes.fromhex("0908100000060500"))  # the workbook globals' BOF
    while 0 <= at and at + 4 <= len(b):
        kind, size = struct.unpack_from("<HH", b, at)
        if kind == 0x00FC:
            first = at + 4 + 8  # past the total and unique counts
            b[first + 2] = 0x06
            struct.pack_into("<I", b, first + 3, length)
            with open(path, "wb") as f:
                f.write(b)
            return
        if kind == 0x000A:
            break
        at += 4 + size
    raise SystemExit("no shared strings in " + path)


def formulas(path, results):
    """One formula cell a row, each with its kept result, under the header 手机号码."""
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("公式", cell_overwrite_ok=True)
    sheet.write(0, 0, "手机号码")
    for r, result in enumerate(results, start=1):
        sheet.write(r, 0, xlwt.Formula("1+1"))
        row = sheet.row(r)
        placed = row._Row__cells[0]
        row.insert_cell(0, CachedFormulaCell(r, 0, placed.xf_idx, placed.frmla, result))
    book.save(path)


def dates(path, base1904):
    """Date and time cells in either date system: numbers and formula results across the
    range of dates and past both its ends, in date, time (with AM/PM too), elapsed-time (in
    hours, minutes and seconds) and general formats."""
    book = xlwt.Workbook(encoding="utf-8")
    book.dates_1904 = base1904
    sheet = book.add_sheet("日期", cell_overwrite_ok=True)
    codes = ["yyyy-mm-dd hh:mm:ss", "hh:mm:ss", "[h]:mm", "General", "[mm]:ss", "[ss]", "h:mm AM/PM", "mm:ss",
             "[h]:mm:ss"]
    values = [0, 0.5, 1, 59, 60, 61, 32999.999999, 40000.999999, 73110, 2957003.9999, 2958465.9999, 2958466, -1,
              13800138000]
    for r, value in enumerate(values):
        for c, code in enumerate(codes):
            sheet.write(r, c, value, xlwt.easyxf(num_format_str=code))
        column = len(codes)
        sheet.write(r, column, xlwt.Formula("1+1"), xlwt.easyxf(num_format_str=codes[0]))
        row = sheet.row(r)
        placed = row._Row__cells[column]
        row.insert_cell(column, CachedFormulaCell(r, column, placed.xf_idx, placed.frmla, value))
    book.save(path)


def retype_records(path, kind, new_kind):
    """Gives every record of type `kind` in the .xls at path the type `new_kind` (same size)."""
    with open(path, "rb") as f:
        b = bytearray(f.read())
    at = b.find(bytes.fromhex("0908100000060500"))
    found = False
    while 0 <= at and at + 4 <= len(b):
        record, size = struct.unpack_from("<HH", b, at)
        if record == 0 and size == 0:
            break
        if record == kind:
            struct.pack_into("<H", b, at, new_kind)
            found = True
        at += 4 + size
    if not found:
        raise SystemExit("no record %04x in %s" % (kind, path))
    with open(path, "wb") as f:
        f.write(b)


def password_mark(path):
    """Marks the .xls at path as saved with a password: its WRITEACCESS record becomes an RC4
    FILEPASS record of the same size (the rest stays plain)."""
    with open(path, "rb") as f:
        b = bytearray(f.read())
    at = b.find(bytes.fromhex("0908100000060500"))  # the workbook globals' BOF
    while 0 <= at and at + 4 <= len(b):
        kind, size = struct.unpack_from("<HH", b, at)
        if kind == 0x005C:
            struct.pack_into("<HHHHH", b, at, 0x002F, size, 1, 1, 1)
            with open(path, "wb") as f:
                f.write(b)
            return
        if kind == 0x000A:
            break
        at += 4 + size
    raise SystemExit("no WRITEACCESS record in " + path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    xls(os.path.join(out, "numbers.xls"), [["手机号码", "姓名"], [13912345678.0, "李四"], ["05512345678", None]])
    xls(os.path.join(out, "dates-two-sheets.xls"), [[datetime.date(2024, 5, 6), 12.5, -3], [], ["x"]], sheets=2)
    xls(os.path.join(out, "empty.xls"), [])
    # Shared strings whose extension length runs past the record (the .xls library faulted on
    # these in this process): the harnesses hold a seed named "damaged-..." to reading as damaged.
    for length in (0xFFFFFFFF, 0xFFFFFFF0, 0x80000000, 0x7FFFFFFF):
        path = os.path.join(out, "damaged-sst-extension-%08x.xls" % length)
        xls(path, [["手机号码"], ["13900000001"]])
        sst_extension(path, length)
    # Strings over several CONTINUE records (read apart from the .xls library, which cannot),
    # numbers in date-formatted cells past the range of dates, and two sheets that each declare
    # the whole grid (too large).
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("长")
    sheet.write(0, 0, "a" * 20000)
    sheet.write(0, 1, "号" * 9000)
    sheet.write(1, 0, "短")
    sheet.write(2, 0, "x" * 32767)
    book.save(os.path.join(out, "long-strings.xls"))
    # The same file cut in its workbook stream, as one shrinking while it is read is seen.
    with open(os.path.join(out, "long-strings.xls"), "rb") as f:
        whole = f.read()
    with open(os.path.join(out, "damaged-cut-long-strings.xls"), "wb") as f:
        f.write(whole[:len(whole) // 2])
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("日期")
    for c, (value, code) in enumerate([(13800138000, "yyyy-mm-dd"), (3000000, "yyyy-mm-dd"), (4000000, "yyyy-mm-dd"),
                                       (-5, "yyyy-mm-dd"), (-0.5, "hh:mm:ss"), (45356, "yyyy-mm-dd")]):
        sheet.write(0, c, value, xlwt.easyxf(num_format_str=code))
    book.save(os.path.join(out, "dates-past-range.xls"))
    dates(os.path.join(out, "dates-1900.xls"), False)
    dates(os.path.join(out, "dates-1904.xls"), True)
    book = xlwt.Workbook(encoding="utf-8")
    for name in ("一", "二"):
        book.add_sheet(name).write(65535, 255, "角")
    book.save(os.path.join(out, "two-full-grids.xls"))
    # Formula cells: their results as last computed, of every kind.
    formulas(os.path.join(out, "formula-results.xls"),
             [13800138001, "13900139004", True, False, {"error": "#DIV/0!"}, {"error": "#N/A"}, None, 0.5, -3])
    formulas(os.path.join(out, "formula-long-text.xls"), ["号" * 9000, "尾"])
    missing = os.path.join(out, "formula-string-missing.xls")
    formulas(missing, ["13900139004", 13800138001])
    retype_records(missing, 0x0207, 0x0968)  # the STRING record becomes one no reader takes
    locked = os.path.join(out, "password.xls")
    xls(locked, [["手机号码"], ["13900000001"]])
    password_mark(locked)
    shared = ('<si><t>手机号码</t></si><si><r><rPr><b/></rPr><t>王</t></r><r><t xml:space="preserve">五 </t></r>'
              '<rPh sb="0" eb="1"><t>おう</t></rPh></si><si><t>05512345678</t></si>')
    xlsx(os.path.join(out, "shared-styles.xlsx"),
         '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="inlineStr"><is><t>备注</t></is></c></row>'
         '<row r="3"><c t="s"><v>1</v></c><c><v>13612345678</v></c><c s="1"><v>45413.5</v></c></row>'
         '<row r="5"><c r="B5" t="s"><v>2</v></c><c r="D5" s="2"><v>9.5</v></c><c r="E5" t="b"><v>1</v></c>'
         '<c r="F5" t="str"><v>x&amp;y</v></c></row>', shared)
    xlsx(os.path.join(out, "far-column.xlsx"),
         '<row r="1"><c r="A1"><v>1</v></c><c r="XFD1"><v>2</v></c></row><row r="1048576"><c r="A1048576"><v>3</v></c></row>',
         "")
    xlsx(os.path.join(out, "no-references.xlsx"),
         "".join("<row><c><v>%d</v></c><c t=\"inlineStr\"><is><t>n%d</t></is></c></row>" % (r, r) for r in range(20)),
         None, styles=False)

    # The sheet entry stored as it is, then one digit of it changed in the file: the recorded
    # checksum no longer matches.
    changed = os.path.join(out, "checksum-mismatch.xlsx")
    xlsx(changed, '<row><c><v>13612345678</v></c></row>', None, method=zipfile.ZIP_STORED)
    with open(changed, "rb") as f:
        data = f.read()
    assert data.count(b"13612345678") == 1
    with open(changed, "wb") as f:
        f.write(data.replace(b"13612345678", b"13612345679"))
    # One shared string of 2,000 characters shown by 100 cells: past the harness's bound of
    # 200,000 characters held, in a file of a few hundred bytes.
    xlsx(os.path.join(out, "over-held-bound.xlsx"),
         "".join('<row><c t="s"><v>0</v></c></row>' for _ in range(100)), "<si><t>%s</t></si>" % ("x" * 2000))
    # A workbook's relationships of 3,000 worksheets (one id given twice, the later standing)
    # and sheets of ids given and not, behind empty entries: twins of a part's name in other
    # capitals and two names of one FNV-1a hash, the index's hash once.
    with zipfile.ZipFile(os.path.join(out, "many-relationships-and-twins.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        for name in ("XL/WORKSHEETS/SHEET2.XMLX", "xl/ctqwo6wgbk34i2", "xl/cvqgxrpk6sjh93", "xl/ctqwo6wgbk34i2"):
            z.writestr(name, "")
        z.writestr("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL))
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%s">%s'
                   '<Relationship Id="rId7" Type="%s/worksheet" Target="cvqgxrpk6sjh93"/></Relationships>'
                   % (PKG, "".join('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>'
                                   % (i, REL, i % 2 + 1) for i in range(3000)), REL))
        z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="一" r:id="rId1"/>'
                   '<sheet name="二" r:id="rId7"/><sheet name="无" r:id="rId9999"/></sheets></workbook>' % (MAIN, REL))
        z.writestr("xl/worksheets/sheet2.xml", '<worksheet xmlns="%s"><sheetData><row><c><v>1</v></c></row>'
                   '</sheetData></worksheet>' % MAIN)
        z.writestr("xl/cvqgxrpk6sjh93", '<worksheet xmlns="%s"><sheetData><row><c><v>2</v></c></row>'
                   '</sheetData></worksheet>' % MAIN)


if __name__ == "__main__":
    main()
