import socket
import ssl
import threading
import time
import unittest
import zlib

from emutest import LOGIN, EmuCase, ciphers


class LoginAndSessionTest(EmuCase):
    def test_login_reply_and_the_logged_request(self):
        reply = self.get("SMSClientLogin", LOGIN % ("admin", "admin123"))
        self.assertRegex(reply, r"^ErrorCode=0\|ActiveID=[0-9A-F]{16}\|isReport=1$")
        e = self.last(page="SMSClientLogin")
        self.assertEqual(e["method"], "GET")
        self.assertEqual(e["d_source"], "query")
        self.assertTrue(e["hex_upper"])
        self.assertEqual(e["text"], LOGIN % ("admin", "admin123"))
        self.assertEqual(e["fields"], {"ProductID": "1", "UserID": "10001", "Account": "admin",
                                       "Password": "admin123", "Ver": "3.2.0"})
        self.assertEqual(e["reply"], reply)
        self.assertEqual(self.get("SMSClientLogin", LOGIN % ("sales01", "sales123")).split("|")[2], "isReport=0")

    def test_login_refusals(self):
        cases = [("ProductID=1&UserID=99999&Account=admin&Password=admin123&Ver=1.0.0", "ErrorCode=9002"),
                 (LOGIN % ("nobody", "x"), "ErrorCode=9003"),
                 (LOGIN % ("admin", "wrong"), "ErrorCode=9004"),
                 (LOGIN % ("Admin", "admin123"), "ErrorCode=9003")]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(self.get("SMSClientLogin", text), want)

    def test_session_pages_know_missing_unknown_and_ended_sessions(self):
        aid = self.login()
        self.assertEqual(self.get("SMSClientHeartBeat", "ActiveID=" + aid), "ErrorCode=0")
        self.assertEqual(self.get("SMSClientHeartBeat", "ActiveID="), "ErrorCode=9001")
        self.assertEqual(self.get("GetSMSStock", "ActiveID=NOSUCH"), "ErrorCode=9000")
        self.assertEqual(self.get("SMSClientLogoff", "ActiveID=" + aid), "ErrorCode=0")
        self.assertEqual(self.get("SMSClientHeartBeat", "ActiveID=" + aid), "ErrorCode=9000")
        # A test can end every session at once.
        aid = self.login()
        self.control("POST", "/__emu/state", {"sessions": {}})
        self.assertEqual(self.get("GetSMSStock", "ActiveID=" + aid), "ErrorCode=9000")

    def test_pages_answer_under_every_service_prefix_and_on_both_ports(self):
        aid = self.login()
        for prefix, port, tls in [("", "http", False), ("/UnSecService", "https", False),
                                  ("/SMSService", "https", True)]:
            with self.subTest(prefix=prefix, tls=tls):
                self.assertEqual(self.get("GetSMSStock", "ActiveID=" + aid, prefix=prefix, port=port, tls=tls),
                                 "ErrorCode=0|Stock=10000")
                self.assertEqual(self.last(page="GetSMSStock")["tls"], tls)

    def test_a_request_that_does_not_unseal_or_lacks_its_fields_gets_9099(self):
        status, _, body = self.request("GET", "/TavoSMSJM/GetSMSStock.asp?D=0011")
        self.assertEqual(body, b"ErrorCode=9099")
        self.assertFalse(self.last(page="GetSMSStock")["seal_ok"])
        self.assertEqual(self.get("GetSMSStock", "Active=1"), "ErrorCode=9099")
        self.assertFalse(self.last(page="GetSMSStock")["fields_ok"])

    def test_misspelt_page_gets_an_html_404(self):
        status, headers, body = self.request("GET", "/TavoSMSJM/getsmsstock.asp?D=00")
        self.assertEqual(status, 404)
        self.assertIn(b"<html>", body)


class SendPagesTest(EmuCase):
    def test_send_sms_posts_with_data_in_the_url_and_charges_one(self):
        aid = self.login("sales01", "sales123")
        text = "ActiveID=%s&Phone=13800138000&SMS=a&b=c|d" % aid
        status, _, body = self.request("POST", "/TavoSMSJM/SendSMS.asp?D=" + ciphers.seal_text(text),
                                       headers={"Content-Type": "text/html;charset=gb2312"})
        self.assertEqual(body, b"ErrorCode=0")
        e = self.last(page="SendSMS")
        self.assertEqual((e["method"], e["d_source"], e["headers"]["Content-Type"]),
                         ("POST", "query", "text/html;charset=gb2312"))
        # The message keeps its "&", "=" and "|": fields split by the page's known order.
        self.assertEqual(e["fields"]["SMS"], "a&b=c|d")
        self.assertEqual(self.get("GetSMSStock", "ActiveID=" + aid), "ErrorCode=0|Stock=499")

    def test_send_sms_refusals(self):
        aid = self.login("clerk02", "clerk123")
        status, _, body = self.request(
            "POST", "/TavoSMSJM/SendSMS.asp?D=" + ciphers.seal_text("ActiveID=%s&Phone=13800138000&SMS=x" % aid))
        self.assertEqual(body, b"ErrorCode=2003")
        status, _, body = self.request(
            "POST", "/TavoSMSJM/SendSMS.asp?D=" + ciphers.seal_text("ActiveID=%s&Phone=1380013800x&SMS=x" % aid))
        self.assertEqual(body, b"ErrorCode=2002")

    def test_bulk_send_names_refused_numbers(self):
        aid = self.login()
        status, body = self.post_form(
            "SendMessSMS", "ActiveID=%s&SMSs=hi&Phones=13800138000;12345;13900139000;1390013900a" % aid)
        self.assertEqual(body.decode("gbk"), "ErrorCode=2202|SendCount=2|ErrPhones=12345;1390013900a")
        e = self.last(page="SendMessSMS")
        self.assertEqual((e["d_source"], e["query"]), ("body", ""))
        self.assertTrue(e["path"].endswith("SendMessSMS.asp"))

    def test_timed_pages_check_date_and_hour_forms(self):
        aid = self.login()
        ok = "ActiveID=%s&Phone=13800138000&SMS=x&SendDate=03/05/2026&SendHour=9:00" % aid
        self.assertEqual(self.post_form("SendSMSLater", ok)[1], b"ErrorCode=0")
        self.assertEqual(self.post_form("SendSMSLater", ok.replace("9:00", "9"))[1], b"ErrorCode=2502")
        q = "ActiveID=%s&Count=100&SMSs=%%C4%%E3%%BA%%C3&SendDate=03/05/2026&SendHour=9" % aid
        self.assertRegex(self.get("MessSMSQueryLater", q), r"^ErrorCode=0\|JobID=\d+\|MaxCount=9999$")
        self.assertEqual(self.last(page="MessSMSQueryLater")["SMSs_decoded"], "你好")

    def test_keyword_check(self):
        base = "guseSvi=10001&guseName=sales01&Content="
        self.assertEqual(self.post_form("CheckKeyWord", base + "你好(签名)")[1].decode("gbk"), "OK:0:70:67:500")
        self.assertEqual(self.post_form("CheckKeyWord", base + "开发票，不禁止")[1].decode("gbk"), "NO:禁:发票")
        self.assertEqual(self.post_form("CheckKeyWord", "guseSvi=1&guseName=sales01&Content=x")[1], b"ERR:account")
        self.control("POST", "/__emu/state", {"send_mode": 1, "word_num": 80, "keywords": []})
        self.assertEqual(self.post_form("CheckKeyWord", base + "发票")[1], b"OK:1:80:67:500")


class AccountPagesTest(EmuCase):
    def test_account_list_only_for_the_administrator(self):
        status, _, body = self.request("GET", "/TavoSMSJM/GetAccounts.asp?D=" + ciphers.seal_text(
            "ActiveID=" + self.login()))
        cols, rows = self.rows(body)
        self.assertEqual(cols, ["Account", "SMSCount"])
        self.assertEqual([(r["Account"], r["SMSCount"]) for r in rows],
                         [("admin", "10000"), ("sales01", "500"), ("clerk02", "0")])
        self.assertEqual(self.get("GetAccounts", "ActiveID=" + self.login("sales01", "sales123")), "ErrorCode=4601")

    def test_add_delete_reset_and_assign(self):
        aid = self.login()
        add = "ActiveID=%s&NewAccount=%s&NewPassword=%s"
        for name, pw, want in [("1abcde", "secret1", 9011), ("abc", "secret1", 9011), ("admin", "secret1", 9011),
                               ("newuser1", "x y", 9012), ("newuser1", "secret1", 0), ("newuser2", "secret2", 0),
                               ("newuser3", "secret3", 4102)]:
            with self.subTest(name=name, pw=pw):
                self.assertEqual(self.get("AddAccount", add % (aid, name, pw)), "ErrorCode=%d" % want)
        sub = self.login("sales01", "sales123")
        self.assertEqual(self.get("AddAccount", add % (sub, "other99", "secret1")), "ErrorCode=4101")

        assign = "ActiveID=%s&Account=%s&Count=%s"
        self.assertEqual(self.get("AssignSMSs", assign % (aid, "newuser1", "300")), "ErrorCode=0")
        for acc, count, want in [("newuser1", "0", 9008), ("newuser1", "1e3", 9008), ("ghost", "1", 4502),
                                 ("newuser1", "99999", 4503)]:
            self.assertEqual(self.get("AssignSMSs", assign % (aid, acc, count)), "ErrorCode=%d" % want)
        self.assertEqual(self.get("AssignSMSs", assign % (sub, "newuser1", "1")), "ErrorCode=4501")
        self.assertEqual(self.get("GetSMSStock", "ActiveID=" + aid), "ErrorCode=0|Stock=9700")

        self.assertEqual(self.get("ModifyAccount1", "ActiveID=%s&ModifiedAccount=newuser1&NewPassword=" % aid),
                         "ErrorCode=0")
        self.login("newuser1", "qwhz3150")
        self.assertEqual(self.get("ModifyAccount1", "ActiveID=%s&ModifiedAccount=admin&NewPassword=abcdef1" % sub),
                         "ErrorCode=4301")
        self.assertEqual(self.get("ModifyAccount1", "ActiveID=%s&ModifiedAccount=sales01&NewPassword=new_pass1" % sub),
                         "ErrorCode=0")
        self.login("sales01", "new_pass1")

        self.assertEqual(self.get("DelAccount", "ActiveID=%s&OldAccount=ghost" % aid), "ErrorCode=4202")
        self.assertEqual(self.get("DelAccount", "ActiveID=%s&OldAccount=newuser1" % aid), "ErrorCode=0")
        self.assertEqual(self.get("GetSMSStock", "ActiveID=" + aid), "ErrorCode=0|Stock=10000")

    def test_information_pages(self):
        aid = self.login("sales01", "sales123")
        info = self.get("GetUserInfo", "ActiveID=" + aid).split("|")
        self.assertEqual([p.split("=")[0] for p in info],
                         ["ErrorCode", "UserID", "TotalAccounts", "UnusedAccounts", "UserName", "Addr", "Code", "URL",
                          "Contact", "Phone", "FAX", "Email", "SignName"])
        self.assertIn("UnusedAccounts=2", info)
        sign = self.get("GetAgentSign", "ActiveID=" + aid)
        self.assertTrue(sign.startswith("ErrorCode=0|Line1=") and "|Line5=" in sign, sign)
        self.assertEqual(self.get("GetSegmentMaxCount", "ActiveID=" + aid), "ErrorCode=0|MaxCount=1000")
        status, _, body = self.request("GET", "/TavoSMSJM/ReceiveSMS.asp?D=" + ciphers.seal_text("ActiveID=" + aid))
        cols, rows = self.rows(body)
        self.assertEqual(cols, ["Type", "From", "SMS", "ReceivedDate", "ReceivedTime"])
        self.assertEqual(rows[0]["SMS"], "收到，谢谢")


class DataPagesTest(EmuCase):
    def data(self, sql, in_url=False):
        if in_url:
            return self.request("POST", "/TavoSMSJM/GetData.asp?D=" + ciphers.seal_text("sData=" + sql),
                                headers={"Content-Type": "application/x-www-form-urlencoded"})
        return self.request("POST", "/TavoSMSJM/GetData.asp?", body="D=" + ciphers.seal_text("sData=" + sql),
                            headers={"Content-Type": "application/x-www-form-urlencoded"})

    def test_version_query_with_the_data_in_the_url(self):
        status, headers, body = self.data("Select F.*,U.tlVer,U.tlName from tblLU U,tblLF F where U.tlID=F.tlID",
                                          in_url=True)
        self.assertEqual(status, 200)
        cols, rows = self.rows(body)
        self.assertEqual(cols[-2:], ["tlVer", "tlName"])
        self.assertEqual([(r["tlName"], r["tfName"], r["tlVer"]) for r in rows],
                         [("在线升级", "Nimbrel", "1"), ("TavoSMS", "TavoSMS", "1")])
        self.assertEqual(self.last(page="GetData")["d_source"], "query")

    def test_reply_count_and_pages_follow_the_last_id(self):
        rm = [{"ID": i, "rmCode": "1380000000%d" % (i % 3), "rmCt": "r%d" % i, "rmTime": "2024-03-0%d 10:00:00" % (1 + i % 3),
               "rmExNum": 7} for i in range(1, 8)]
        rm.append({"ID": 8, "rmCode": "13800000001", "rmCt": "other", "rmTime": "2024-03-02 10:00:00", "rmExNum": 99})
        self.control("POST", "/__emu/state", {"tables": {"tblRM": rm, "tblSendState": [
            {"SendID": 7, "usID": 10001, "Account": "O'Neil"}, {"SendID": 99, "usID": 10001, "Account": "admin"}]}})
        filt = ("where rmExNum In (Select SendID from tblSendState where usID=10001 And Account='O''Neil') "
                "And rmTime between '2024-03-01' And '2024-03-03'")
        _, _, body = self.data("Select Count(ID) as RowNum From tblRM " + filt)
        self.assertEqual(self.rows(body)[1], [{"RowNum": "5"}])  # 03-03 10:00 lies after the end
        _, _, body = self.data("Select Top 3 ID,rmCode,rmCt,rmTime From tblRM " + filt + " Order by ID")
        cols, rows = self.rows(body)
        self.assertEqual(cols, ["ID", "rmCode", "rmCt", "rmTime"])
        self.assertEqual([r["ID"] for r in rows], ["1", "3", "4"])
        self.assertEqual(rows[0]["rmTime"], "2024-03-02T10:00:00")
        _, _, body = self.data("Select Top 3 ID,rmCode,rmCt,rmTime From tblRM " + filt + " And ID>4 Order by ID")
        self.assertEqual([r["ID"] for r in self.rows(body)[1]], ["6", "7"])
        _, _, body = self.data("Select Count(ID) as RowNum From tblRM " + filt + " And rmCode='13800000001'")
        self.assertEqual(self.rows(body)[1], [{"RowNum": "3"}])

    def test_report_count_and_report_pages(self):
        reports = [{"ID": i, "usID": 10001, "Account": "admin", "revCode": "1380000%04d" % i, "SendCt": "t%d" % i,
                    "Updatedate": "2024-03-01 10:%02d:00" % i, "CodeNote": "成功"} for i in range(1, 6)]
        self.control("POST", "/__emu/state", {"tables": {"VwtblSM": reports}, "report_page_size": 2})
        _, _, body = self.data("Select Count(ID) as TotalSms from VwtblSM where usID=10001 And Account='admin' "
                               "And Updatedate>'2024/03/01 10:01:00' And Updatedate<'2024/03/01 10:05:00'")
        self.assertEqual(self.rows(body)[1], [{"TotalSms": "3"}])  # both bounds exclusive
        ids = []
        last = 0
        while True:
            status, body = self.post_form("GetReport", "maxID=%d&usID=10001&Account=admin&Begintimes=2024/03/01 "
                                          "10:01:00&EngTimes=2024/03/01 10:05:00" % last)
            if not body:
                break
            cols, rows = self.rows(body)
            self.assertEqual(cols, ["ID", "revCode", "SendCt", "Updatedate", "CodeNote"])
            ids += [r["ID"] for r in rows]
            last = int(rows[-1]["ID"])
        self.assertEqual(ids, ["2", "3", "4"])

    def test_unrecognised_sql_is_never_run_and_gets_an_error_page(self):
        for sql in ["Select * from tblAccounts", "Drop Table tblRM",
                    "Select pInfo from tblPublicInfo; Delete From tblRM"]:
            with self.subTest(sql=sql):
                status, headers, body = self.data(sql)
                self.assertEqual(status, 500)
                self.assertTrue(headers["Content-Type"].startswith("text/html"))
        self.assertEqual(len(self.emu.model.state["tables"]["tblRM"]), 2)

    def test_non_ascii_rowset_values_are_character_references(self):
        _, _, body = self.data("Select pInfo from tblPublicInfo")
        self.assertTrue(all(b < 128 for b in body))
        self.assertIn(b"&#x", body)
        self.control("POST", "/__emu/state", {"rowset_encoding": "utf-8"})
        _, headers, body = self.data("Select pInfo from tblPublicInfo")
        self.assertIn("系统".encode("utf-8"), body)


class PlainPagesTest(EmuCase):
    def test_probe_answers_the_bare_marker(self):
        for path in ["/index.asp", "/UnSecService/index.asp"]:
            status, _, body = self.request("POST", path, headers={"Content-Type": "application/x-www-form-urlencoded"})
            self.assertEqual(body, b"t")

    def test_certificate_pages_each_only_on_their_own_scheme(self):
        status, _, body = self.request("GET", "/SMSService/HttpCheck.htm", port="certhttp")
        text = body.decode("gbk")
        self.assertIn("Zorv短信系统", text)
        self.assertIn("证书检测网页", text)
        status, _, body = self.request("GET", "/SMSService/HttpsCheck.htm", port="certhttps", tls=True)
        self.assertIn("证书检测网页", body.decode("gbk"))
        self.assertEqual(self.request("GET", "/SMSService/HttpsCheck.htm", port="certhttp")[0], 404)

    def test_tls_fails_without_the_test_ca(self):
        with self.assertRaises(ssl.SSLError):
            self.request("GET", "/SMSService/HttpsCheck.htm", port="certhttps", tls=True,
                         cafile=ssl.get_default_verify_paths().cafile or self.emu.paths["server.pem"])
        # The server side of the failed handshake is logged by the connection's thread.
        deadline = time.monotonic() + 2
        while not any(e["channel"] == "tls" for e in self.emu.log.since(0)) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(self.last("tls")["port"], "certhttps")

    def test_month_bill_page(self):
        status, headers, body = self.request("GET", "/TavoSMSJM/GetMonthBill.asp?ActiveID=10001&theYear=2007&theMonth=3")
        self.assertEqual(status, 200)
        self.assertIn("2007年3月", body.decode("gbk"))
        self.assertEqual(self.last(page="GetMonthBill")["fields"], {"ActiveID": "10001", "theYear": "2007",
                                                                    "theMonth": "3"})

    def test_update_files_with_head_and_ranges(self):
        data = bytes(i % 251 for i in range(51200))
        status, headers, body = self.request("HEAD", "/Live/sample.bin")
        self.assertEqual((status, headers["Content-Length"]), (200, "51200"))
        got = b""
        for start in range(0, 51200, 20480):
            end = min(start + 20480, 51200) - 1
            status, headers, body = self.request("GET", "/Live/sample.bin?Num=77",
                                                 headers={"Range": "bytes=%d-%d" % (start, end)})
            self.assertEqual(status, 206)
            self.assertEqual(headers["Content-Range"], "bytes %d-%d/51200" % (start, end))
            got += body
        self.assertEqual(got, data)
        self.assertEqual(self.request("GET", "/UnSecService/Live/Nimbrel")[2][:9], b"#!/bin/sh")
        self.assertEqual(zlib.decompress(self.request("GET", "/UnSecService/Live/TavoSMS")[2])[:9], b"#!/bin/sh")
        status, headers, body = self.request("GET", "/Live/nothere.bin")
        self.assertEqual((status, headers["Content-Type"]), (404, "text/html"))

    def test_seeded_file_with_a_chinese_name(self):
        self.control("POST", "/__emu/state", {"files": {"升级包.z": {"text": "abc"}, "sample.bin": None}})
        self.assertEqual(self.request("GET", "/Live/%E5%8D%87%E7%BA%A7%E5%8C%85.z")[2], b"abc")
        self.assertEqual(self.request("HEAD", "/Live/sample.bin")[0], 404)


class ScriptedFaultsTest(EmuCase):
    def rule(self, **desc):
        status, reply = self.control("POST", "/__emu/script/add", desc)
        self.assertEqual(status, 200, reply)

    def test_code_body_html_crlf_and_suffix(self):
        aid = self.login()
        self.rule(on="GetSMSStock", action="code", code=9099, times=1)
        self.rule(on="GetSMSStock", action="body", body="ErrorCode=0|Stock=", times=1)
        self.rule(on="GetSMSStock", action="html", times=1)
        self.rule(on="GetSMSStock", action="crlf", times=1)
        self.rule(on="GetSMSStock", action="code", code=0, suffix="|x", times=1)
        self.assertEqual(self.get("GetSMSStock", "ActiveID=" + aid), "ErrorCode=9099")
        self.assertEqual(self.get("GetSMSStock", "ActiveID=" + aid), "ErrorCode=0|Stock=")
        status, _, body = self.request("GET", "/TavoSMSJM/GetSMSStock.asp?D=" + ciphers.seal_text("ActiveID=" + aid))
        self.assertEqual(status, 500)
        self.assertIn(b"<html>", body)
        self.assertEqual(self.get("GetSMSStock", "ActiveID=" + aid), "ErrorCode=0|Stock=10000\r\n")
        self.assertEqual(self.get("GetSMSStock", "ActiveID=" + aid), "ErrorCode=0|x")
        self.assertEqual(self.get("GetSMSStock", "ActiveID=" + aid), "ErrorCode=0|Stock=10000")

    def test_redirect_sends_the_location_and_no_page(self):
        self.rule(on="GetMonthBill", action="redirect", location="/Login.htm")
        status, headers, body = self.request("GET", "/TavoSMSJM/GetMonthBill.asp?ActiveID=10001&theYear=2007&theMonth=3")
        self.assertEqual((status, headers["Location"], body), (302, "/Login.htm", b""))
        self.assertEqual(self.last(page="GetMonthBill")["action"], "redirect")

    def test_after_contains_and_port_narrow_a_rule(self):
        aid = self.login()
        self.rule(on="CheckKeyWord", contains="guseName=sales01", action="code", code=7)
        self.rule(on="*", port="https", action="code", code=8)
        self.rule(on="SMSClientHeartBeat", after=2, action="code", code=9000)
        base = "guseSvi=10001&guseName=%s&Content=x"
        self.assertEqual(self.post_form("CheckKeyWord", base % "sales01")[1], b"ErrorCode=7")
        self.assertEqual(self.post_form("CheckKeyWord", base % "admin")[1], b"OK:0:70:67:10000")
        self.assertEqual(self.get("GetSMSStock", "ActiveID=" + aid, port="https"), "ErrorCode=8")
        beats = [self.get("SMSClientHeartBeat", "ActiveID=" + aid) for _ in range(4)]
        self.assertEqual(beats, ["ErrorCode=0", "ErrorCode=0", "ErrorCode=9000", "ErrorCode=9000"])

    def test_silence_holds_the_request_until_reset_and_others_are_served_meanwhile(self):
        self.rule(on="index", action="silence")
        with self.assertRaises(socket.timeout):
            self.request("POST", "/index.asp", timeout=0.5)
        self.assertEqual(self.last(page="index")["action"], "silence")
        aid = self.login()  # the held request blocks nobody
        self.assertTrue(aid)
        results = []
        t = threading.Thread(target=lambda: results.append(self._try("/index.asp")))
        t.start()
        time.sleep(0.3)
        self.emu.reset()
        t.join(5)
        self.assertEqual(results, ["closed"])

    def _try(self, path):
        try:
            self.request("POST", path, timeout=5)
            return "answered"
        except (ConnectionError, OSError, Exception):
            return "closed"

    def test_close_and_delay(self):
        self.rule(on="index", action="close", times=1)
        self.assertEqual(self._try("/index.asp"), "closed")
        self.rule(on="index", delay_ms=300, times=1)
        start = time.monotonic()
        self.assertEqual(self.request("POST", "/index.asp")[2], b"t")
        self.assertGreaterEqual(time.monotonic() - start, 0.25)

    def test_update_file_faults(self):
        self.rule(on="Live", action="no_length", times=1)
        status, headers, _ = self.request("HEAD", "/Live/sample.bin")
        self.assertNotIn("Content-Length", headers)
        self.rule(on="Live", action="ignore_range", times=1)
        status, headers, body = self.request("GET", "/Live/sample.bin", headers={"Range": "bytes=100-199"})
        self.assertEqual((status, len(body)), (200, 51200))
        self.rule(on="Live", contains="sample", action="empty", times=1)
        status, headers, body = self.request("GET", "/Live/sample.bin", headers={"Range": "bytes=0-9"})
        self.assertEqual(body, b"")

    def test_bad_rules_are_refused(self):
        for desc in [{"on": "GetSMSStock", "action": "explode"}, {"on": "udp:sql", "action": "html"},
                     {"on": "GetSMSStock", "action": "code"}, {"on": "x", "colour": 1}]:
            with self.subTest(desc=desc):
                status, reply = self.control("POST", "/__emu/script/add", desc)
                self.assertEqual(status, 400)
                self.assertFalse(reply["ok"])


class ControlChannelTest(EmuCase):
    def test_state_seed_dump_and_reset(self):
        status, _ = self.control("POST", "/__emu/state", {
            "accounts": [{"name": "boss_admin", "password": "pw1234", "stock": 5}],
            "tables": {"tblPublicInfo": []}})
        self.assertEqual(status, 200)
        self.login("boss_admin", "pw1234")
        status, state = self.control("GET", "/__emu/state")
        self.assertTrue(state["accounts"][0]["admin"])
        self.assertEqual(len(state["sessions"]), 1)
        self.assertEqual(state["tables"]["tblPublicInfo"], [])
        self.control("POST", "/__emu/reset")
        status, state = self.control("GET", "/__emu/state")
        self.assertEqual(state["accounts"][0]["name"], "admin")
        status, log = self.control("GET", "/__emu/log")
        self.assertEqual(log, [])

    def test_control_is_not_logged_and_only_on_the_http_port(self):
        self.control("GET", "/__emu/state")
        self.assertEqual(self.emu.log.since(0), [])
        self.assertEqual(self.request("GET", "/__emu/state", port="certhttp")[0], 404)

    def test_log_since(self):
        self.login()
        self.login()
        status, log = self.control("GET", "/__emu/log")
        status, later = self.control("GET", "/__emu/log?since=%d" % log[0]["seq"])
        self.assertEqual([e["seq"] for e in later], [log[1]["seq"]])
        self.control("POST", "/__emu/log/clear")
        self.assertEqual(self.control("GET", "/__emu/log")[1], [])


if __name__ == "__main__":
    unittest.main()
