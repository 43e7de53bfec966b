import time
import unittest

from emutest import EmuCase, ciphers

US = "\x1f"


def packets(payload, head=0x68):
    sealed = ciphers.rc4(payload.encode("gbk"))
    n = (len(sealed) + 511) // 512
    return n, [ciphers.build_frame(head, n, i + 1, sealed[i * 512:(i + 1) * 512]) for i in range(n)]


class BatchLinkTest(EmuCase):
    def setUp(self):
        super().setUp()
        self.send = self.udp()   # the client's batch socket
        self.query = self.udp()  # the client's poll socket
        self.batch_addr = ("127.0.0.1", self.emu.port("batch"))
        self.poll_addr = ("127.0.0.1", self.emu.port("poll"))

    def announce(self, n, head=0x68):
        self.send.sendto(ciphers.build_frame(head, n, 0), self.batch_addr)
        data, addr = self.recv(self.send)
        self.assertEqual(addr, self.batch_addr)
        text = data.decode()
        self.assertRegex(text, r"^B:B:\d+:E$")
        return text.split(":")[2]

    def deliver(self, frames):
        """Sends packets and waits until the emulator has taken them in (the ports run apart)."""
        before = self.packets_seen()
        for f in frames:
            self.send.sendto(f, self.batch_addr)
        deadline = time.monotonic() + 3
        while self.packets_seen() < before + len(frames) and time.monotonic() < deadline:
            time.sleep(0.01)

    def packets_seen(self):
        return sum(1 for e in self.emu.log.since(0) if e.get("kind") == "packet")

    def poll(self, batch_id):
        self.query.sendto(("B:C:%s:E" % batch_id).encode(), self.poll_addr)
        data, addr = self.recv(self.query)
        self.assertEqual(addr, self.poll_addr)
        return data.decode()

    def stock(self, name):
        return self.emu.model.account(name)["stock"]

    def test_normal_batch_is_announced_sent_polled_and_charged(self):
        payload = "10001\tsales01\t13800138000,13900139000\t(1/2)第一部分" + US + "(2/2)第二部分\t1"
        n, frames = packets(payload)
        bid = self.announce(n)
        self.deliver(frames)
        self.silent(self.send)  # packets get no answer of their own
        self.assertEqual(self.poll(bid), "B:D:1:E")
        self.assertEqual(self.stock("sales01"), 496)
        self.assertEqual(self.poll(bid), "B:D:1:E")  # a second poll charges nothing more
        self.assertEqual(self.stock("sales01"), 496)
        batch = self.last("batch")
        self.assertTrue(batch["valid"], batch["error"])
        self.assertEqual(batch["numbers"], ["13800138000", "13900139000"])
        self.assertEqual(batch["parts"], ["(1/2)第一部分", "(2/2)第二部分"])
        self.assertEqual((batch["flag"], batch["send_time"], batch["custom"]), ("1", None, False))
        reports = [r for r in self.emu.model.state["tables"]["VwtblSM"] if r["Account"] == "sales01"]
        self.assertEqual([(r["revCode"], r["SendCt"]) for r in reports],
                         [("13800138000", "(1/2)第一部分"), ("13900139000", "(1/2)第一部分"),
                          ("13800138000", "(2/2)第二部分"), ("13900139000", "(2/2)第二部分")])
        head = self.last("udp", port="batch", kind="head")
        self.assertEqual((head["head"], head["total"], head["number"], head["frame_ok"]), (0x68, n, 0, True))

    def test_the_log_is_read_by_field_through_the_control_channel(self):
        payload = "10001\tadmin\t" + ",".join("1380013%04d" % i for i in range(200)) + "\tx\t1"
        n, frames = packets(payload)
        self.assertGreater(n, 1)
        bid = self.announce(n)
        self.deliver(frames)
        self.assertEqual(self.poll(bid), "B:D:1:E")
        self.deliver(frames[:1])  # a packet again after the batch was whole
        self.assertEqual(self.poll(bid), "B:D:1:E")
        # A reply is noted on its entry just after it goes out: wait for the last poll's note,
        # so the whole log and the picked ones are read from the same state.
        deadline = time.monotonic() + 10
        while True:
            everything = self.control("GET", "/__emu/log")[1]
            polls = [e for e in everything if e["channel"] == "udp" and e["port"] == "poll"]
            if all(e["replies"] for e in polls) or time.monotonic() > deadline:
                break
            time.sleep(0.01)
        cases = [
            ("channel=batch", lambda e: e["channel"] == "batch"),
            ("channel=udp&port=poll", lambda e: e["channel"] == "udp" and e["port"] == "poll"),
            ("port=batch&kind=packet", lambda e: e.get("port") == "batch" and e.get("kind") == "packet"),
            ("channel=udp&kind=nothing", lambda e: False),
            ("since=%d&channel=udp" % everything[-2]["seq"], lambda e: e is everything[-1]),
        ]
        for query, wanted in cases:
            with self.subTest(query=query):
                status, picked = self.control("GET", "/__emu/log?" + query)
                self.assertEqual(status, 200, picked)
                self.assertEqual(picked, [e for e in everything if wanted(e)])
        batch = self.control("GET", "/__emu/log?channel=batch")[1]
        self.assertEqual(len(batch), 1)  # decoded once
        self.assertEqual(len(batch[0]["numbers"]), 200)

    def test_custom_batch_with_a_send_time_over_several_packets(self):
        items = US.join("1380013%04d,你好，客户%d" % (i, i) for i in range(60))
        payload = "10001\tadmin\t" + items + "\t2\t2026-03-05 09:00"
        n, frames = packets(payload, head=0x78)
        self.assertGreater(n, 1)
        bid = self.announce(n, head=0x78)
        self.deliver(list(reversed(frames)))  # order of arrival does not matter
        self.assertEqual(self.poll(bid), "B:D:1:E")
        batch = self.last("batch")
        self.assertTrue(batch["custom"])
        self.assertEqual(len(batch["items"]), 60)
        self.assertEqual(batch["items"][3], {"number": "13800130003", "text": "你好，客户3", "ok": True})
        self.assertEqual(batch["send_time"], "2026-03-05 09:00")
        self.assertEqual(self.stock("admin"), 10000 - 60)

    def test_missing_packets_are_asked_for_again_once_the_batch_is_quiet(self):
        self.emu.model.seed({"auto_resend_ms": 300})
        n, frames = packets("10001\tadmin\t" + ",".join("1380013%04d" % i for i in range(200)) + "\tx\t1")
        self.assertGreaterEqual(n, 5)
        bid = self.announce(n)
        self.deliver([f for i, f in enumerate(frames, 1) if i not in (1, 3)])
        self.assertEqual(self.poll(bid), "B:D:0:E")
        self.silent(self.send)  # packets may still be on their way
        time.sleep(0.3)
        self.assertEqual(self.poll(bid), "B:D:0:E")
        data, addr = self.recv(self.send)
        self.assertEqual((data, addr), (b"B:A:1,3:E", self.batch_addr))
        self.deliver([frames[2], frames[0]])
        self.assertEqual(self.poll(bid), "B:D:1:E")

    def test_invalid_payloads_fail_the_batch(self):
        cases = {
            "unknown account": "10001\tghost\t13800138000\tx\t1",
            "letter in a number": "10001\tadmin\t1380013800a\tx\t1",
            "tab in a part": "10001\tadmin\t13800138000\tx\ty\t1",
            "no stock": "10001\tclerk02\t13800138000\tx\t1",
        }
        for name, payload in cases.items():
            with self.subTest(case=name):
                n, frames = packets(payload)
                bid = self.announce(n)
                self.deliver(frames)
                self.assertEqual(self.poll(bid), "B:D:2:E")
                self.assertFalse(self.last("batch")["valid"])
        self.assertEqual(self.poll("424242"), "B:D:2:E")

    def test_repeated_head_frame_keeps_the_batch_id_until_packets_arrive(self):
        a = self.announce(2)
        self.assertEqual(self.announce(2), a)
        self.assertNotEqual(self.announce(3), a)

    def test_broken_frames_are_logged_and_ignored(self):
        good = ciphers.build_frame(0x68, 1, 0)
        self.send.sendto(good[:-1] + b"\x00", self.batch_addr)
        self.send.sendto(b"B:B:1:E", self.batch_addr)
        self.silent(self.send)
        bad = [e for e in self.emu.log.since(0) if e.get("kind") == "bad"]
        self.assertEqual(len(bad), 2)
        self.assertFalse(bad[0]["frame_ok"])

    def test_scripted_silence_drop_and_texts(self):
        self.emu.script.set([{"on": "udp:batch", "kind": "head", "action": "silence", "times": 2},
                             {"on": "udp:batch", "kind": "packet", "packets": [1], "action": "drop", "times": 1},
                             {"on": "udp:poll", "action": "reply", "texts": ["B:A:1:E", "B:X"], "to": "batch",
                              "times": 1}])
        n, frames = packets("10001\tadmin\t13800138000\tx\t1")
        for _ in range(2):
            self.send.sendto(ciphers.build_frame(0x68, n, 0), self.batch_addr)
            self.silent(self.send)
        bid = self.announce(n)
        self.deliver([frames[0]])  # dropped: as if lost on the way
        self.query.sendto(("B:C:%s:E" % bid).encode(), self.poll_addr)
        self.assertEqual(self.recv(self.send)[0], b"B:A:1:E")
        self.assertEqual(self.recv(self.send)[0], b"B:X")
        self.silent(self.query)
        self.deliver([frames[0]])
        self.assertEqual(self.poll(bid), "B:D:1:E")
        heads = [e for e in self.emu.log.since(0) if e.get("kind") == "head"]
        self.assertEqual([e["action"] for e in heads], ["silence", "silence", "answer"])
        self.assertEqual([e["action"] for e in self.emu.log.since(0) if e.get("kind") == "packet"],
                         ["drop", "answer"])

    def test_reply_from_a_foreign_address(self):
        self.emu.script.set([{"on": "udp:batch", "kind": "head", "action": "reply", "texts": ["B:B:{batch}:E"],
                              "foreign": True}])
        self.send.sendto(ciphers.build_frame(0x68, 1, 0), self.batch_addr)
        data, addr = self.recv(self.send)
        self.assertRegex(data.decode(), r"^B:B:\d+:E$")
        self.assertEqual(addr[0], "127.0.0.2")

    def test_delayed_reply(self):
        self.emu.script.set([{"on": "udp:poll", "action": "answer", "delay_ms": 400}])
        self.query.sendto(b"B:C:1:E", self.poll_addr)
        self.silent(self.query, 0.2)
        self.assertEqual(self.recv(self.query)[0], b"B:D:2:E")


class SqlLinkTest(EmuCase):
    def setUp(self):
        super().setUp()
        self.sock = self.udp()
        self.addr = ("127.0.0.1", self.emu.port("sql"))

    def ask(self, sql):
        self.sock.sendto(ciphers.udp_seal(sql), self.addr)
        data, addr = self.recv(self.sock)
        self.assertEqual(addr, self.addr)
        return ciphers.udp_open(data)

    def test_reply_options_read_replace_delete(self):
        where = "tblRevOpt Where usID=10001 And Account='admin'"
        self.assertEqual(self.ask("Select * from " + where), "AusID\x1fAccount\x1fisAll\x1fRevCode\x1fReCt\t")
        replace = ("Delete From tblRevOpt Where usID=10001 And Account='admin';Insert Into "
                   "tblRevOpt(usID,Account,isAll,RevCode,ReCt) Values(10001,'admin',1,'13800138000','It''s ok')")
        self.assertEqual(self.ask(replace), "OK")
        self.assertEqual(self.ask(replace.replace("13800138000", "13900139000")), "OK")
        self.assertEqual(self.ask("Select * from " + where),
                         "AusID\x1fAccount\x1fisAll\x1fRevCode\x1fReCt\t10001\x1fadmin\x1f1\x1f13900139000\x1fIt's ok\t")
        self.assertEqual(self.ask("Delete From " + where), "OK")
        self.assertEqual(self.emu.model.state["tables"]["tblRevOpt"], [])
        self.assertEqual(self.last("udp", port="sql")["shape"], "revopt_delete")

    def test_newest_reply_and_notice(self):
        newest = ("Select Top 1 rmCode,rmCt,rmTime From tblRM where rmExNum In (Select SendID from tblSendState "
                  "where usID=10001 And Account='admin') Order by ID Desc")
        self.assertEqual(self.ask(newest), "ArmCode\x1frmCt\x1frmTime\t13800138000\x1f收到\x1f2012-02-01 10:01:00\t")
        self.assertEqual(self.ask(newest.replace("'admin'", "'sales01'")), "ArmCode\x1frmCt\x1frmTime\t")
        self.assertEqual(self.ask("Select pInfo from tblPublicInfo"), "ApInfo\t系统将于本周六凌晨维护。\t")

    def test_unknown_statements_are_not_run(self):
        self.assertEqual(self.ask("Delete From tblRM"), "ERR")
        self.assertEqual(self.ask("Select * from tblRevOpt Where usID=1 Or 1=1"), "ERR")
        self.assertEqual(len(self.emu.model.state["tables"]["tblRM"]), 2)

    def test_scripted_sql_replies(self):
        self.emu.script.set([{"on": "udp:sql", "contains": "tblPublicInfo", "action": "reply", "texts": ["OK"],
                              "times": 1},
                             {"on": "udp:sql", "action": "empty", "times": 1},
                             {"on": "udp:sql", "action": "raw", "hex": "FF00", "times": 1},
                             {"on": "udp:sql", "action": "silence", "times": 1}])
        self.assertEqual(self.ask("Select pInfo from tblPublicInfo"), "OK")
        self.sock.sendto(ciphers.udp_seal("Select pInfo from tblPublicInfo"), self.addr)
        self.assertEqual(self.recv(self.sock)[0], b"")
        self.sock.sendto(ciphers.udp_seal("x"), self.addr)
        self.assertEqual(self.recv(self.sock)[0], b"\xff\x00")
        self.sock.sendto(ciphers.udp_seal("x"), self.addr)
        self.silent(self.sock)

    def test_send_datagram_through_the_control_channel(self):
        port = self.sock.getsockname()[1]
        status, reply = self.control("POST", "/__emu/udp/send", {"port": "sql", "to": "127.0.0.1:%d" % port,
                                                                  "text": "OK", "foreign": True})
        self.assertEqual(status, 200, reply)
        data, addr = self.recv(self.sock)
        self.assertEqual((ciphers.udp_open(data), addr[0]), ("OK", "127.0.0.2"))


if __name__ == "__main__":
    unittest.main()


class ChargeIdsTest(unittest.TestCase):
    def test_new_report_and_state_ids_follow_the_highest_whatever_the_table_holds(self):
        from tavoemu.model import Model
        m = Model()
        acc = m.account("admin")
        m.seed({"tables": {"VwtblSM": [{"ID": 5}, {"ID": 9}, {"ID": 2}]}})
        for n in range(3):
            m.add_report(acc, "1380000000%d" % n, "x")
        rows = m.state["tables"]["VwtblSM"]
        self.assertEqual([r["ID"] for r in rows[3:]], [10, 11, 12])
        rows.append({"ID": 500})                        # appended by another path
        m.add_report(acc, "13800000009", "x")
        self.assertEqual(rows[-1]["ID"], 501)
        m.seed({"tables": {"VwtblSM": [{"ID": 100}]}})   # a table replaced: looked at afresh
        m.add_report(acc, "13800000009", "x")
        self.assertEqual(m.state["tables"]["VwtblSM"][-1]["ID"], 101)
        m.reset()
        first = m.add_send_state(m.account("admin"))
        self.assertEqual([first, m.add_send_state(m.account("admin"))], [first, first + 1])
