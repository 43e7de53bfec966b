"""Writes rows in the persisted-XML rowset form the client reads."""

import datetime

_HEAD = (
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
    "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
    "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
    "\txmlns:z='#RowsetSchema'>\n"
)


def _kind(values):
    """int, dateTime or string, from the non-null values of one column."""
    seen = [v for v in values if v is not None]
    if seen and all(isinstance(v, int) and not isinstance(v, bool) for v in seen):
        return "int"
    if seen and all(isinstance(v, datetime.datetime) for v in seen):
        return "dateTime"
    return "string"


def _text(value):
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y-%m-%dT%H:%M:%S")
    if isinstance(value, bool):
        return "1" if value else "0"
    return str(value)


def _escape(text, ascii_only):
    out = []
    for ch in text:
        if ch == "&":
            out.append("&amp;")
        elif ch == "<":
            out.append("&lt;")
        elif ch == ">":
            out.append("&gt;")
        elif ch == "'":
            out.append("&apos;")
        elif ch == '"':
            out.append("&quot;")
        elif ch in "\t\n\r":
            out.append("&#%d;" % ord(ch))
        elif ascii_only and ord(ch) > 126:
            out.append("&#x%X;" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def to_xml(columns, rows, ascii_only=True):
    """columns: list of names; rows: list of dicts (missing or None = NULL)."""
    parts = [_HEAD, "<s:Schema id='RowsetSchema'>\n",
             "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\n"]
    for i, name in enumerate(columns, 1):
        kind = _kind([r.get(name) for r in rows])
        attr = _escape(name, ascii_only)
        parts.append("\t\t<s:AttributeType name='%s' rs:number='%d' rs:nullable='true' rs:writeunknown='true'>\n"
                     % (attr, i))
        if kind == "int":
            parts.append("\t\t\t<s:datatype dt:type='int' dt:maxLength='4' rs:precision='10' rs:fixedlength='true'/>\n")
        elif kind == "dateTime":
            parts.append("\t\t\t<s:datatype dt:type='dateTime' rs:dbtype='variantdate' dt:maxLength='16'"
                         " rs:fixedlength='true'/>\n")
        else:
            parts.append("\t\t\t<s:datatype dt:type='string' rs:dbtype='str' dt:maxLength='255'/>\n")
        parts.append("\t\t</s:AttributeType>\n")
    parts.append("\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n")
    for row in rows:
        cells = []
        for name in columns:
            value = row.get(name)
            if value is None:
                continue
            cells.append("%s='%s'" % (_escape(name, ascii_only), _escape(_text(value), ascii_only)))
        parts.append("\t<z:row %s/>\n" % " ".join(cells) if cells else "\t<z:row/>\n")
    parts.append("</rs:data>\n</xml>")
    return "".join(parts)


def parse(xml_text):
    """Reads such a rowset back (for the emulator's own tests): (columns, rows)."""
    import xml.etree.ElementTree as ET

    ns = {"s": "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882", "rs": "urn:schemas-microsoft-com:rowset",
          "z": "#RowsetSchema"}
    root = ET.fromstring(xml_text)
    columns = [a.get("name") for a in root.iter("{%s}AttributeType" % ns["s"])]
    rows = [dict(r.attrib) for r in root.iter("{%s}row" % ns["z"])]
    return columns, rows
