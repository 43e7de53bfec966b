"""The service's request ciphers, written on our side of the wire.

Sealed HTTP requests: GBK text -> container (two random 32-bit numbers, the
length as 4 little-endian bytes, the data, zero fill to a multiple of 8) ->
DES-CBC with a zero IV -> RC4, both keyed with the same 8-letter text, then
upper-case hex behind "D=". The UDP links use RC4 alone over the GBK bytes.
"""

import os
import struct
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from .codepage import NAME as CP936

REQUEST_KEY = "KcrTdwPu"


class SealError(ValueError):
    pass


def key_bytes(key=REQUEST_KEY):
    data = key.encode(CP936)
    # Only the first 8 characters count; shorter keys are padded with zeros.
    return (data[: len(key[:8])] + bytes(8))[:8]


def _des(key, encrypt, data):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        # Single DES is triple DES with the one key three times over.
        algo = algorithms.TripleDES(key * 3)
        cipher = Cipher(algo, modes.CBC(bytes(8)))
    ctx = cipher.encryptor() if encrypt else cipher.decryptor()
    return ctx.update(data) + ctx.finalize()


def rc4(data, key=REQUEST_KEY):
    if not data:
        return b""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        cipher = Cipher(algorithms.ARC4(key.encode(CP936)), mode=None)
    ctx = cipher.encryptor()
    return ctx.update(bytes(data)) + ctx.finalize()


def make_container(data, r1=None, r2=None):
    if r1 is None:
        r1 = struct.unpack("<I", os.urandom(4))[0] & 0x7FFFFFFF
    if r2 is None:
        r2 = struct.unpack("<I", os.urandom(4))[0] & 0x7FFFFFFF
    body = struct.pack("<IIi", r1, r2, len(data)) + bytes(data)
    fill = (-len(body)) % 8
    return body + bytes(fill)


def seal_bytes(data, key=REQUEST_KEY, r1=None, r2=None):
    container = make_container(data, r1, r2)
    return rc4(_des(key_bytes(key), True, container), key)


def seal_text(text, key=REQUEST_KEY, r1=None, r2=None):
    """Returns the upper-case hex of the sealed GBK bytes of text."""
    return seal_bytes(text.encode(CP936), key, r1, r2).hex().upper()


def unseal_bytes(sealed, key=REQUEST_KEY):
    if len(sealed) < 16 or len(sealed) % 8:
        raise SealError("sealed length %d is not a container" % len(sealed))
    container = _des(key_bytes(key), False, rc4(sealed, key))
    (n,) = struct.unpack("<i", container[8:12])
    if n < 0 or not 12 <= len(container) - n <= 19:
        raise SealError("size field %d does not fit %d bytes" % (n, len(container)))
    return container[12 : 12 + n]


def unseal_hex(hex_text, key=REQUEST_KEY):
    """Opens the D parameter; returns the GBK-decoded text."""
    try:
        sealed = bytes.fromhex(hex_text)
    except ValueError as exc:
        raise SealError("not hex: %s" % exc)
    data = unseal_bytes(sealed, key)
    try:
        return data.decode(CP936)
    except UnicodeDecodeError as exc:
        raise SealError("not GBK text: %s" % exc)


def udp_seal(text, key=REQUEST_KEY):
    return rc4(text.encode(CP936), key)


def udp_open(data, key=REQUEST_KEY):
    return rc4(data, key).decode(CP936)


# Batch frames: head, count, number, length (16-bit, high byte first), data,
# checksum (sum of everything before it, mod 256), end byte 0x16.
HEAD_NORMAL = 0x68
HEAD_CUSTOM = 0x78
FRAME_END = 0x16


def build_frame(head, total, number, data=b""):
    body = bytes([head]) + struct.pack(">HHH", total, number, len(data)) + bytes(data)
    return body + bytes([sum(body) % 256, FRAME_END])


class Frame:
    def __init__(self, raw):
        self.raw = bytes(raw)
        self.ok = False
        self.error = ""
        self.head = self.total = self.number = self.length = None
        self.data = b""
        self._parse()

    def _parse(self):
        raw = self.raw
        if len(raw) < 9:
            self.error = "frame of %d bytes is too short" % len(raw)
            return
        self.head = raw[0]
        self.total, self.number, self.length = struct.unpack(">HHH", raw[1:7])
        if len(raw) != 9 + self.length:
            self.error = "length field %d does not match %d bytes" % (self.length, len(raw))
            return
        self.data = raw[7 : 7 + self.length]
        if raw[7 + self.length] != sum(raw[: 7 + self.length]) % 256:
            self.error = "bad checksum"
            return
        if raw[-1] != FRAME_END:
            self.error = "bad end byte"
            return
        if self.head not in (HEAD_NORMAL, HEAD_CUSTOM):
            self.error = "unknown head byte 0x%02X" % self.head
            return
        if self.total > 32767 or self.number > 32767 or self.length > 512:
            self.error = "field out of range"
            return
        if self.number == 0 and self.length != 0:
            self.error = "head frame with data"
            return
        if self.number > self.total:
            self.error = "packet number beyond the count"
            return
        self.ok = True

    @property
    def is_head(self):
        return self.number == 0
