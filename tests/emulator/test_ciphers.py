import unittest

from emutest import ciphers


class SealingTest(unittest.TestCase):
    def test_known_answer_of_empty_text_with_zero_random_numbers(self):
        self.assertEqual(ciphers.seal_text("", r1=0, r2=0), "FF1488FC4CB7AA84BA23BCC31577A325")

    def test_round_trip_keeps_gbk_text_and_special_characters(self):
        for text in ["", "a", "ActiveID=1&SMS=a&b=c|d", "短信内容【签名】", "x" * 300]:
            with self.subTest(text=text[:20]):
                self.assertEqual(ciphers.unseal_hex(ciphers.seal_text(text)), text)

    def test_container_sizes_follow_the_data_length(self):
        for n, size in [(0, 16), (4, 16), (5, 24), (12, 24), (13, 32), (20, 32), (21, 40)]:
            with self.subTest(n=n):
                self.assertEqual(len(ciphers.seal_bytes(b"a" * n)), size)
        # Two Chinese characters are four GBK bytes: still one 16-byte container.
        self.assertEqual(len(ciphers.seal_text("短信")), 32)

    def test_container_header_carries_the_length_little_endian(self):
        c = ciphers.make_container(b"x" * 300, 1, 2)
        self.assertEqual(c[8:12], bytes([0x2C, 0x01, 0, 0]))
        self.assertEqual(c[12:13], b"x")

    def test_random_numbers_change_every_block(self):
        a = ciphers.seal_bytes(b"same text, two blocks", r1=1, r2=2)
        b = ciphers.seal_bytes(b"same text, two blocks", r1=1, r2=3)
        self.assertEqual(len(a), len(b))
        for i in range(0, len(a), 8):
            self.assertNotEqual(a[i:i + 8], b[i:i + 8])

    def test_unseal_refuses_what_is_not_a_container(self):
        good = ciphers.seal_bytes(b"hello")
        for bad in [good[:8], good + b"\0", good + bytes(8), "ZZ"]:
            with self.subTest(bad=bad):
                with self.assertRaises(ciphers.SealError):
                    if isinstance(bad, str):
                        ciphers.unseal_hex(bad)
                    else:
                        ciphers.unseal_bytes(bad)

    def test_unseal_refuses_a_wrong_key(self):
        with self.assertRaises(ciphers.SealError):
            ciphers.unseal_hex(ciphers.seal_text("ActiveID=1", key="Other123"))

    def test_udp_form_is_rc4_alone_and_restarts_per_message(self):
        self.assertEqual(len(ciphers.udp_seal("OK")), 2)
        self.assertEqual(ciphers.udp_seal("Select 1"), ciphers.udp_seal("Select 1"))
        self.assertEqual(ciphers.udp_open(ciphers.udp_seal("公告")), "公告")


class FrameTest(unittest.TestCase):
    def test_worked_examples(self):
        self.assertEqual(ciphers.build_frame(0x68, 3, 0).hex(" ").upper(), "68 00 03 00 00 00 00 6B 16")
        self.assertEqual(ciphers.build_frame(0x78, 2, 2, b"abc").hex(" ").upper(),
                         "78 00 02 00 02 00 03 61 62 63 A5 16")

    def test_parse_accepts_good_frames_and_names_the_fault_of_bad_ones(self):
        f = ciphers.Frame(ciphers.build_frame(0x78, 2, 2, b"abc"))
        self.assertTrue(f.ok, f.error)
        self.assertEqual((f.head, f.total, f.number, f.data), (0x78, 2, 2, b"abc"))
        good = bytearray(ciphers.build_frame(0x68, 3, 1, b"xyz"))
        cases = {
            "checksum": good[:-2] + bytes([(good[-2] + 1) % 256, 0x16]),
            "end byte": good[:-1] + b"\x17",
            "length": good[:-3] + good[-2:],
            "head byte": bytes([0x69]) + good[1:-2] + bytes([(good[-2] + 1) % 256, 0x16]),
            "short": good[:5],
            "beyond": ciphers.build_frame(0x68, 1, 2, b"x"),
        }
        for name, raw in cases.items():
            with self.subTest(fault=name):
                self.assertFalse(ciphers.Frame(bytes(raw)).ok)


if __name__ == "__main__":
    unittest.main()
