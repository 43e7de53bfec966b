import ctypes
import ctypes.util
import unittest

from emutest import EmuCase, ciphers
from tavoemu import codepage, model

CP936 = codepage.NAME


class _Iconv:
    """The C library's code page 936, the converter the client itself uses."""

    def __init__(self):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self._iconv = libc.iconv
        self._iconv.restype = ctypes.c_size_t
        self._iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                                ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
        libc.iconv_open.restype = ctypes.c_void_p
        libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self._close = libc.iconv_close
        self._close.argtypes = [ctypes.c_void_p]
        self.to_text = libc.iconv_open(b"UTF-32LE", b"CP936")
        self.to_bytes = libc.iconv_open(b"CP936", b"UTF-32LE")
        self.ok = self.to_text not in (None, ctypes.c_void_p(-1).value) and \
            self.to_bytes not in (None, ctypes.c_void_p(-1).value)

    def _run(self, cd, data):
        """The converted bytes, or None when the converter refuses some of `data`."""
        self._iconv(cd, None, None, None, None)
        src = ctypes.create_string_buffer(data, len(data))
        dst = ctypes.create_string_buffer(64)
        src_p, dst_p = ctypes.c_char_p(ctypes.addressof(src)), ctypes.c_char_p(ctypes.addressof(dst))
        src_left, dst_left = ctypes.c_size_t(len(data)), ctypes.c_size_t(64)
        if self._iconv(cd, ctypes.byref(src_p), ctypes.byref(src_left), ctypes.byref(dst_p),
                       ctypes.byref(dst_left)) == ctypes.c_size_t(-1).value or src_left.value:
            return None
        return dst.raw[:64 - dst_left.value]

    def decode(self, data):
        out = self._run(self.to_text, data)
        return None if out is None else out.decode("utf-32-le")

    def encode(self, text):
        return self._run(self.to_bytes, text.encode("utf-32-le"))

    def close(self):
        if self.ok:
            self._close(self.to_text)
            self._close(self.to_bytes)


def _strict(convert, value):
    try:
        return convert(value)
    except UnicodeError:
        return None


class CodePageTest(unittest.TestCase):
    """Every character of code page 936 is read and written as the client's converter does."""

    def test_the_euro_sign_is_the_single_byte_0x80_both_ways(self):
        self.assertEqual("€".encode(CP936), b"\x80")
        self.assertEqual(b"\x80".decode(CP936), "€")
        text = "单价€5，合计€€10"
        self.assertEqual(text.encode(CP936), b"\xb5\xa5\xbc\xdb\x805\xa3\xac\xba\xcf\xbc\xc6\x80\x8010")
        self.assertEqual(text.encode(CP936).decode(CP936), text)
        # A trail byte that makes no character with the byte before it is read on its own, as
        # the client reads it: 0xA1 0x80 is no pair, so the 0x80 is the euro sign.
        self.assertEqual(b"\xa1\x80".decode(CP936, errors="replace"), "\ufffd€")
        # What the code page lacks is still an error, named at its place in the whole text.
        with self.assertRaises(UnicodeEncodeError) as caught:
            "€€a😀".encode(CP936)
        self.assertEqual((caught.exception.start, caught.exception.end), (3, 4))
        self.assertEqual("€😀".encode(CP936, errors="replace"), b"\x80?")
        with self.assertRaises(UnicodeDecodeError):
            b"\x80\xff".decode(CP936)

    def test_every_byte_sequence_and_character_maps_as_the_c_library_maps_it(self):
        conv = _Iconv()
        if not conv.ok:
            self.skipTest("the C library has no code page 936")
        try:
            sequences = [bytes([b]) for b in range(0x100)]
            sequences += [bytes([lead, trail]) for lead in range(0x81, 0xFF) for trail in range(0x40, 0x100)]
            differ = []
            for data in sequences:
                theirs = conv.decode(data)
                if theirs is not None and len(theirs) != 1:
                    theirs = None  # two characters: each byte on its own, seen with the single bytes
                ours = _strict(lambda d: d.decode(CP936), data)
                if ours != theirs:
                    differ.append(("decode", data.hex(), theirs, ours))
            for code in list(range(0x80, 0xD800)) + list(range(0xE000, 0x10000)):
                ch = chr(code)
                theirs = conv.encode(ch)
                ours = _strict(lambda c: c.encode(CP936), ch)
                if ours != theirs:
                    differ.append(("encode", "U+%04X" % code, theirs, ours))
            self.assertEqual(differ, [])
        finally:
            conv.close()


class EuroOnTheWireTest(EmuCase):
    """A text holding "€" is read from every link and answered with it, as the service does."""

    def test_sealed_requests_and_datagrams_carry_the_euro_sign(self):
        self.assertEqual(ciphers.unseal_hex(ciphers.seal_text("SMS=€5")), "SMS=€5")
        self.assertEqual(ciphers.udp_open(ciphers.udp_seal("'€'")), "'€'")
        # The two query pages carry their texts URL-encoded byte by byte: "%80" is the euro sign.
        self.assertEqual(model.url_decode("%80%D6%D0"), "€中")

    def test_a_keyword_check_of_a_text_with_the_euro_sign_is_answered(self):
        content = "guseSvi=10001&guseName=sales01&Content=本周特价€9.9(签名)"
        status, body = self.post_form("CheckKeyWord", content)
        self.assertEqual((status, body), (200, b"OK:0:70:67:500"))
        self.assertEqual(self.last(page="CheckKeyWord")["fields"]["Content"], "本周特价€9.9(签名)")

    def test_the_auto_reply_with_the_euro_sign_is_kept_and_read_back(self):
        sock = self.udp()
        addr = ("127.0.0.1", self.emu.port("sql"))

        def ask(sql):
            sock.sendto(ciphers.udp_seal(sql), addr)
            data, _ = self.recv(sock)
            return data

        replace = ("Delete From tblRevOpt Where usID=10001 And Account='admin';Insert Into "
                   "tblRevOpt(usID,Account,isAll,RevCode,ReCt) Values(10001,'admin',0,'','已收到€，稍后回复')")
        self.assertEqual(ciphers.udp_open(ask(replace)), "OK")
        data = ask("Select * from tblRevOpt Where usID=10001 And Account='admin'")
        self.assertIn("已收到€，稍后回复".encode(CP936), ciphers.rc4(data))
        self.assertTrue(ciphers.udp_open(data).endswith("\x1f已收到€，稍后回复\t"))


if __name__ == "__main__":
    unittest.main()
