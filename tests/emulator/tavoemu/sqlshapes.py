"""Recognises the SQL texts the client sends and answers them from the model.

Nothing here executes SQL: each known statement shape is a regular expression
whose values are pulled out and used to look rows up in the model's tables.
"""

import re

from . import dates

_LIT = r"'((?:[^']|'')*)'"
_F = re.I | re.S


def _rx(pattern):
    return re.compile(pattern.replace("LIT", _LIT), _F)


def unquote(literal):
    return literal.replace("''", "'")


_RM_FILTER = (r"where\s+rmExNum\s+In\s*\(\s*Select\s+SendID\s+from\s+tblSendState\s+where\s+usID\s*=\s*(\d+)"
              r"\s+And\s+Account\s*=\s*LIT\s*\)")
_RM_WINDOW = r"\s+And\s+rmTime\s+between\s+LIT\s+And\s+LIT(?:\s+And\s+rmCode\s*=\s*LIT)?"

VERSIONS = _rx(r"^\s*Select\s+F\.\*\s*,\s*U\.tlVer\s*,\s*U\.tlName\s+from\s+tblLU\s+U\s*,\s*tblLF\s+F\s+"
               r"where\s+U\.tlID\s*=\s*F\.tlID\s*$")
REPORT_COUNT = _rx(r"^\s*Select\s+Count\(ID\)\s+as\s+TotalSms\s+from\s+VwtblSM\s+where\s+usID\s*=\s*(\d+)"
                   r"\s+And\s+Account\s*=\s*LIT\s+And\s+Updatedate\s*>\s*LIT\s+And\s+Updatedate\s*<\s*LIT\s*$")
RM_COUNT = _rx(r"^\s*Select\s+Count\(ID\)\s+as\s+RowNum\s+From\s+tblRM\s+" + _RM_FILTER + _RM_WINDOW + r"\s*$")
RM_PAGE = _rx(r"^\s*Select\s+Top\s+(\d+)\s+ID\s*,\s*rmCode\s*,\s*rmCt\s*,\s*rmTime\s+From\s+tblRM\s+" + _RM_FILTER
              + _RM_WINDOW + r"(?:\s+And\s+ID\s*>\s*(\d+))?\s+Order\s+by\s+ID\s*$")
RM_NEWEST = _rx(r"^\s*Select\s+Top\s+1\s+rmCode\s*,\s*rmCt\s*,\s*rmTime\s+From\s+tblRM\s+" + _RM_FILTER
                + r"\s+Order\s+by\s+ID\s+Desc\s*$")
PUBLIC_INFO = _rx(r"^\s*Select\s+pInfo\s+from\s+tblPublicInfo\s*$")
_REVOPT_WHERE = r"tblRevOpt\s+Where\s+usID\s*=\s*(\d+)\s+And\s+Account\s*=\s*LIT"
REVOPT_SELECT = _rx(r"^\s*Select\s+\*\s+from\s+" + _REVOPT_WHERE + r"\s*$")
REVOPT_DELETE = _rx(r"^\s*Delete\s+From\s+" + _REVOPT_WHERE + r"\s*$")
REVOPT_REPLACE = _rx(r"^\s*Delete\s+From\s+" + _REVOPT_WHERE
                     + r"\s*;\s*Insert\s+Into\s+tblRevOpt\s*\(\s*usID\s*,\s*Account\s*,\s*isAll\s*,\s*RevCode\s*,"
                       r"\s*ReCt\s*\)\s*Values\s*\(\s*(\d+)\s*,\s*LIT\s*,\s*(-?\d+)\s*,\s*LIT\s*,\s*LIT\s*\)\s*;?\s*$")


class Result:
    """rows: (columns, list of dicts); ok: a statement without rows ran."""

    def __init__(self, shape, columns=None, rows=None, ok=False, error=None):
        self.shape = shape
        self.columns = columns
        self.rows = rows
        self.ok = ok
        self.error = error


def _send_ids(tables, us_id, account):
    return {r.get("SendID") for r in tables.get("tblSendState", [])
            if str(r.get("usID")) == us_id and r.get("Account") == account}


def _rm_rows(tables, m, first_group):
    us_id, account, begin, end, phone = m.group(first_group, first_group + 1, first_group + 2, first_group + 3,
                                               first_group + 4)
    ids = _send_ids(tables, us_id, unquote(account))
    lo, hi = dates.parse(unquote(begin)), dates.parse(unquote(end))
    if lo is None or hi is None:
        return None
    out = []
    for r in tables.get("tblRM", []):
        if r.get("rmExNum") not in ids:
            continue
        t = dates.parse(r.get("rmTime"))
        if t is None or not lo <= t <= hi:
            continue
        if phone is not None and str(r.get("rmCode")) != unquote(phone):
            continue
        out.append(r)
    return sorted(out, key=lambda r: int(r.get("ID", 0)))


def answer(sql, model):
    """Returns a Result for a known statement, or None. Call with the model locked."""
    tables = model.state["tables"]

    if VERSIONS.match(sql):
        units = {r.get("tlID"): r for r in tables.get("tblLU", [])}
        rows = []
        file_cols = []
        for f in tables.get("tblLF", []):
            for k in f:
                if k not in file_cols:
                    file_cols.append(k)
        for f in tables.get("tblLF", []):
            u = units.get(f.get("tlID"))
            if u is None:
                continue
            row = dict(f)
            row["tlVer"] = u.get("tlVer")
            row["tlName"] = u.get("tlName")
            rows.append(row)
        return Result("versions", file_cols + ["tlVer", "tlName"], rows)

    m = REPORT_COUNT.match(sql)
    if m:
        us_id, account, begin, end = m.groups()
        lo, hi = dates.parse(unquote(begin)), dates.parse(unquote(end))
        if lo is None or hi is None:
            return Result("report_count", error="bad date")
        n = sum(1 for r in tables.get("VwtblSM", [])
                if str(r.get("usID")) == us_id and r.get("Account") == unquote(account)
                and dates.parse(r.get("Updatedate")) is not None and lo < dates.parse(r.get("Updatedate")) < hi)
        return Result("report_count", ["TotalSms"], [{"TotalSms": n}])

    m = RM_COUNT.match(sql)
    if m:
        rows = _rm_rows(tables, m, 1)
        if rows is None:
            return Result("reply_count", error="bad date")
        return Result("reply_count", ["RowNum"], [{"RowNum": len(rows)}])

    m = RM_PAGE.match(sql)
    if m:
        top = int(m.group(1))
        rows = _rm_rows(tables, m, 2)
        if rows is None:
            return Result("reply_page", error="bad date")
        if m.group(7) is not None:
            rows = [r for r in rows if int(r.get("ID", 0)) > int(m.group(7))]
        cols = ["ID", "rmCode", "rmCt", "rmTime"]
        return Result("reply_page", cols, [{c: r.get(c) for c in cols} for r in rows[:top]])

    m = RM_NEWEST.match(sql)
    if m:
        ids = _send_ids(tables, m.group(1), unquote(m.group(2)))
        rows = sorted((r for r in tables.get("tblRM", []) if r.get("rmExNum") in ids),
                      key=lambda r: int(r.get("ID", 0)), reverse=True)[:1]
        cols = ["rmCode", "rmCt", "rmTime"]
        return Result("reply_newest", cols, [{c: r.get(c) for c in cols} for r in rows])

    if PUBLIC_INFO.match(sql):
        return Result("public_info", ["pInfo"], [{"pInfo": r.get("pInfo")} for r in tables.get("tblPublicInfo", [])])

    cols = ["usID", "Account", "isAll", "RevCode", "ReCt"]
    m = REVOPT_SELECT.match(sql)
    if m:
        us_id, account = m.group(1), unquote(m.group(2))
        rows = [{c: r.get(c) for c in cols} for r in tables.get("tblRevOpt", [])
                if str(r.get("usID")) == us_id and r.get("Account") == account]
        return Result("revopt_select", cols, rows)

    m = REVOPT_DELETE.match(sql)
    if m:
        us_id, account = m.group(1), unquote(m.group(2))
        tables["tblRevOpt"] = [r for r in tables.get("tblRevOpt", [])
                               if not (str(r.get("usID")) == us_id and r.get("Account") == account)]
        return Result("revopt_delete", ok=True)

    m = REVOPT_REPLACE.match(sql)
    if m:
        us_id, account = m.group(1), unquote(m.group(2))
        tables["tblRevOpt"] = [r for r in tables.get("tblRevOpt", [])
                               if not (str(r.get("usID")) == us_id and r.get("Account") == account)]
        tables["tblRevOpt"].append({"usID": int(m.group(3)), "Account": unquote(m.group(4)),
                                    "isAll": int(m.group(5)), "RevCode": unquote(m.group(6)),
                                    "ReCt": unquote(m.group(7))})
        return Result("revopt_replace", ok=True)

    return None
