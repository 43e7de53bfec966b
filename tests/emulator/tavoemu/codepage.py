"""Code page 936 as the client converts it.

The client turns texts into bytes and back with the C library's code page 936, which is GBK
with one more character: the euro sign, the single byte 0x80. Python's "gbk" codec lacks it in
both directions, so a text holding "€" could neither be read nor answered. Importing this module
registers the codec "tavo-cp936": GBK with 0x80 <-> U+20AC, under any error mode, so every
character of the code page maps as the client maps it.
"""

import codecs

NAME = "tavo-cp936"

_EURO = "\u20ac"
_EURO_BYTE = 0x80


def _errors(base):
    """The error mode that maps the euro sign and leaves every other error to `base`."""
    name = "tavo-cp936-" + base
    try:
        codecs.lookup_error(name)
        return name
    except LookupError:
        pass
    fallback = codecs.lookup_error(base)

    def handle(exc):
        if isinstance(exc, UnicodeEncodeError) and exc.object[exc.start] == _EURO:
            end = exc.start
            while end < exc.end and exc.object[end] == _EURO:
                end += 1
            return bytes([_EURO_BYTE]) * (end - exc.start), end
        if isinstance(exc, UnicodeDecodeError) and exc.object[exc.start] == _EURO_BYTE:
            return _EURO, exc.start + 1
        return fallback(exc)

    codecs.register_error(name, handle)
    return name


def encode(text, errors="strict"):
    return codecs.encode(text, "gbk", _errors(errors)), len(text)


def decode(data, errors="strict"):
    data = bytes(data)
    return codecs.decode(data, "gbk", _errors(errors)), len(data)


def _search(name):
    if name.replace("-", "_") == NAME.replace("-", "_"):
        return codecs.CodecInfo(encode, decode, name=NAME)
    return None


codecs.register(_search)
