"""Lenient date parsing for the date texts the client puts into queries."""

import datetime
import re

_DATE = re.compile(
    r"^\s*(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$")


def parse(text):
    """Returns a datetime, or None when the text is not a date we know."""
    if isinstance(text, datetime.datetime):
        return text
    if text is None:
        return None
    m = _DATE.match(str(text))
    if not m:
        return None
    y, mo, d, h, mi, s = (int(g) if g else 0 for g in m.groups())
    try:
        return datetime.datetime(y, mo, d, h, mi, s)
    except ValueError:
        return None


def fmt(value):
    return value.strftime("%Y-%m-%d %H:%M:%S")


def now():
    return datetime.datetime.now().replace(microsecond=0)
