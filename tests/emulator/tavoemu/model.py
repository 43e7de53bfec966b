"""The emulated service's state and the logic of its pages and links."""

import base64
import copy
import math
import re
import secrets
import threading
import time
import urllib.parse
import zlib

from . import dates, rowset, sqlshapes
from .codepage import NAME as CP936

ACCOUNT_NAME = re.compile(r"^[A-Za-z][A-Za-z0-9_]{4,19}$")
PASSWORD = re.compile(r"^[A-Za-z0-9_]{6,20}$")
MOBILE = re.compile(r"^1\d{10}$")
DATE_COLUMNS = {"rmTime", "Updatedate"}
US = "\x1f"


def sample_bytes(n=51200):
    return bytes(i % 251 for i in range(n))


def default_state():
    today = dates.now().replace(hour=0, minute=0, second=0)
    files = {
        # The client copies the updater's own component as it comes, unpacked.
        "Nimbrel": "#!/bin/sh\necho Nimbrel test build\n".encode(),
        "TavoSMS": zlib.compress("#!/bin/sh\necho TavoSMS test build\n".encode()),
        "sample.bin": sample_bytes(),
    }
    return {
        "enterprise": {
            "id": "10001",
            "name": "演示企业",
            "total_accounts": 5,
            "info": {
                "UserName": "演示企业",
                "Addr": "示例市示例路1号",
                "Code": "100000",
                "URL": "http://www.example.invalid",
                "Contact": "张三",
                "Phone": "010-00000000",
                "FAX": "010-00000001",
                "Email": "admin@example.invalid",
                "SignName": "演示企业",
            },
        },
        "accounts": [
            {"name": "admin", "password": "admin123", "stock": 10000, "admin": True, "is_report": 1},
            {"name": "sales01", "password": "sales123", "stock": 500, "admin": False, "is_report": 0},
            {"name": "clerk02", "password": "clerk123", "stock": 0, "admin": False, "is_report": 0},
        ],
        "keywords": ["坏词", "禁", "发票"],
        "send_mode": 0,
        "word_num": 70,
        "long_word_num": 67,
        "max_count": 1000,
        "initial_password": "qwhz3150",
        "probe_marker": "t",
        "cert_markers": ["Zorv短信系统", "证书检测网页"],
        "agent_sign": ["Zorv短信平台", "客服热线：400-000-0000", "http://sms.example.invalid", "", ""],
        "report_page_size": 100,
        "auto_resend_ms": 1000,
        "rowset_encoding": "ascii",
        "sessions": {},
        "tables": {
            "tblRevOpt": [],
            "tblSendState": [
                {"SendID": 1, "usID": 10001, "Account": "admin"},
                {"SendID": 2, "usID": 10001, "Account": "admin"},
            ],
            "tblRM": [
                {"ID": 1, "rmCode": "13800138001", "rmCt": "好的", "rmTime": "2012-02-01 09:30:00", "rmExNum": 1},
                {"ID": 2, "rmCode": "13800138000", "rmCt": "收到", "rmTime": "2012-02-01 10:01:00", "rmExNum": 2},
            ],
            "tblPublicInfo": [{"pInfo": "系统将于本周六凌晨维护。"}],
            "VwtblSM": [
                {"ID": i + 1, "usID": 10001, "Account": "admin", "revCode": "1380013800%d" % i,
                 "SendCt": "测试短信%d" % (i + 1), "Updatedate": dates.fmt(today.replace(hour=8, minute=i)),
                 "CodeNote": "成功"}
                for i in range(3)
            ],
            "tblLU": [
                {"tlID": 1, "tlName": "在线升级", "tlVer": 1},
                {"tlID": 2, "tlName": "TavoSMS", "tlVer": 1},
            ],
            "tblLF": [
                {"tfID": 1, "tlID": 1, "tfName": "Nimbrel", "tfSize": len(files["Nimbrel"])},
                {"tfID": 2, "tlID": 2, "tfName": "TavoSMS", "tfSize": len(files["TavoSMS"])},
            ],
            "received": [
                {"Type": 0, "From": "13900139000", "SMS": "收到，谢谢", "ReceivedDate": "2012-02-01",
                 "ReceivedTime": "10:02:00"},
            ],
        },
        "files": files,
    }


class Reply:
    """One HTTP answer of the model."""

    def __init__(self, text="", status=200, content_type="text/html; charset=gb2312", encoding=CP936,
                 raw=None, headers=None):
        self.text = text
        self.status = status
        self.content_type = content_type
        self.encoding = encoding
        self.raw = raw
        self.headers = headers or {}

    def body(self):
        if self.raw is not None:
            return self.raw
        return self.text.encode(self.encoding, errors="replace")


def code_reply(code):
    return Reply("ErrorCode=%d" % code)


def html_error_page(status=500):
    return Reply("<html><head><title>%d 服务器错误</title></head><body><h1>服务器错误</h1>"
                 "<p>The page cannot be displayed.</p></body></html>" % status, status=status,
                 content_type="text/html")


class Batch:
    def __init__(self, batch_id, sender, head, total):
        self.id = batch_id
        self.sender = sender
        self.head = head
        self.total = total
        self.packets = {}
        self.result = None  # None while open, then True / False
        self.error = ""
        self.charged = False
        self.decoded = None
        self.last_activity = time.monotonic()

    @property
    def custom(self):
        return self.head == 0x78

    def complete(self):
        # Only packets numbered 1..total are stored, so a count tells without a walk of them all.
        return len(self.packets) == self.total

    def missing(self):
        return [n for n in range(1, self.total + 1) if n not in self.packets]


class Model:
    def __init__(self):
        self.lock = threading.RLock()
        self.reset()

    def reset(self):
        with self.lock:
            self.state = default_state()
            self.batches = {}
            self.current_batch = {}  # sender -> batch id
            self.next_batch_id = 1001
            self.next_job_id = 1

    # ----- state seeding and dumping -------------------------------------------------------------
    def seed(self, patch):
        with self.lock:
            for key, value in patch.items():
                if key == "tables":
                    for name, rows in value.items():
                        self.state["tables"][name] = copy.deepcopy(rows)
                elif key == "files":
                    for name, desc in value.items():
                        if desc is None:
                            self.state["files"].pop(name, None)
                        elif "base64" in desc:
                            self.state["files"][name] = base64.b64decode(desc["base64"])
                        elif "zlib_text" in desc:
                            self.state["files"][name] = zlib.compress(desc["zlib_text"].encode("utf-8"))
                        else:
                            self.state["files"][name] = desc.get("text", "").encode("utf-8")
                elif key == "enterprise":
                    ent = self.state["enterprise"]
                    for k, v in value.items():
                        if k == "info":
                            ent["info"].update(v)
                        else:
                            ent[k] = v
                    ent["id"] = str(ent["id"])
                elif key == "accounts":
                    accounts = []
                    for a in value:
                        acc = {"name": a["name"], "password": a.get("password", ""), "stock": int(a.get("stock", 0)),
                               "admin": bool(a.get("admin", "admin" in a["name"].lower())),
                               "is_report": int(a.get("is_report", 0))}
                        accounts.append(acc)
                    self.state["accounts"] = accounts
                elif key in self.state:
                    self.state[key] = copy.deepcopy(value)
                else:
                    raise KeyError("unknown state key %r" % key)

    def dump(self):
        with self.lock:
            out = copy.deepcopy({k: v for k, v in self.state.items() if k != "files"})
            out["files"] = {name: {"size": len(data), "base64": base64.b64encode(data).decode()}
                            for name, data in self.state["files"].items()}
            out["batches"] = [{"id": b.id, "custom": b.custom, "total": b.total, "received": sorted(b.packets),
                               "result": b.result, "error": b.error} for b in self.batches.values()]
            return out

    # ----- helpers -------------------------------------------------------------------------------
    def account(self, name):
        for a in self.state["accounts"]:
            if a["name"] == name:
                return a
        return None

    def session_account(self, fields):
        """(account, None) or (None, error code)."""
        aid = fields.get("ActiveID", "")
        if not aid:
            return None, 9001
        sess = self.state["sessions"].get(aid)
        if sess is None:
            return None, 9000
        acc = self.account(sess["account"])
        if acc is None:
            return None, 9000
        return acc, None

    def rowset_reply(self, columns, rows):
        conv = []
        for r in rows:
            row = dict(r)
            for c in DATE_COLUMNS & set(row):
                parsed = dates.parse(row[c])
                if parsed is not None:
                    row[c] = parsed
            conv.append(row)
        ascii_only = self.state.get("rowset_encoding", "ascii") != "utf-8"
        xml = rowset.to_xml(columns, conv, ascii_only=ascii_only)
        return Reply(xml, content_type="text/xml" if ascii_only else "text/xml; charset=utf-8",
                     encoding="ascii" if ascii_only else "utf-8")

    def next_row_id(self, rows, field):
        """The next ID of a table whose new rows go on at its end.

        The highest ID is looked for over the whole table once, then carried along, so charging
        a batch of a million numbers does not scan the table once per number. A table replaced
        by seeding or a reset is scanned afresh; one appended to elsewhere is caught by its last row.
        """
        cache = self.__dict__.setdefault("_top_ids", {})
        held = cache.get(field)
        if held is None or held[0] is not rows:
            top = max([int(r.get(field, 0)) for r in rows] + [0])
        else:
            top = max(held[1], int(rows[-1].get(field, 0)) if rows else 0)
        cache[field] = (rows, top + 1)
        return top + 1

    def add_report(self, account, number, text, note="成功"):
        rows = self.state["tables"].setdefault("VwtblSM", [])
        next_id = self.next_row_id(rows, "ID")
        rows.append({"ID": next_id, "usID": int(self.state["enterprise"]["id"]), "Account": account["name"],
                     "revCode": number, "SendCt": text, "Updatedate": dates.fmt(dates.now()), "CodeNote": note})

    def add_send_state(self, account):
        rows = self.state["tables"].setdefault("tblSendState", [])
        next_id = self.next_row_id(rows, "SendID")
        rows.append({"SendID": next_id, "usID": int(self.state["enterprise"]["id"]), "Account": account["name"]})
        return next_id

    # ----- pages ---------------------------------------------------------------------------------
    def page(self, name, fields):
        handler = getattr(self, "page_" + name, None)
        if handler is None:
            return html_error_page(404)
        with self.lock:
            return handler(fields)

    def page_SMSClientLogin(self, f):
        if f.get("UserID") != self.state["enterprise"]["id"]:
            return code_reply(9002)
        acc = self.account(f.get("Account"))
        if acc is None:
            return code_reply(9003)
        if acc["password"] != f.get("Password"):
            return code_reply(9004)
        aid = secrets.token_hex(8).upper()
        self.state["sessions"][aid] = {"account": acc["name"], "ver": f.get("Ver", "")}
        return Reply("ErrorCode=0|ActiveID=%s|isReport=%d" % (aid, acc["is_report"]))

    def page_SMSClientLogoff(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        self.state["sessions"].pop(f["ActiveID"], None)
        return code_reply(0)

    def page_SMSClientHeartBeat(self, f):
        acc, err = self.session_account(f)
        return code_reply(err or 0)

    def _charge(self, acc, units):
        if acc["stock"] <= 0 or acc["stock"] < units:
            return False
        acc["stock"] -= units
        return True

    def page_SendSMS(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        if not MOBILE.match(f.get("Phone", "")):
            return code_reply(2002)
        if not self._charge(acc, 1):
            return code_reply(2003)
        self.add_report(acc, f["Phone"], f.get("SMS", ""))
        return code_reply(0)

    def page_SendSMSLater(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        if not MOBILE.match(f.get("Phone", "")):
            return code_reply(2002)
        if not re.match(r"^\d{2}/\d{2}/\d{4}$", f.get("SendDate", "")) or \
                not re.match(r"^\d{1,2}:00$", f.get("SendHour", "")):
            return code_reply(2502)
        if not self._charge(acc, 1):
            return code_reply(2003)
        return code_reply(0)

    def _query(self, f, later):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        if later and (not re.match(r"^\d{2}/\d{2}/\d{4}$", f.get("SendDate", ""))
                      or not re.match(r"^\d{1,2}$", f.get("SendHour", ""))):
            return code_reply(9099)
        job = self.next_job_id
        self.next_job_id += 1
        return Reply("ErrorCode=0|JobID=%d|MaxCount=%d" % (job, acc["stock"]))

    def page_MessSMSQuery(self, f):
        return self._query(f, False)

    def page_MessSMSQueryLater(self, f):
        return self._query(f, True)

    def _bulk(self, f, long_mode, later):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        if later and (not re.match(r"^\d{2}/\d{2}/\d{4}$", f.get("SendDate", ""))
                      or not re.match(r"^\d{1,2}:00$", f.get("SendHour", ""))):
            return code_reply(9018)
        phones = f.get("Phones", "").split(";")
        good = [p for p in phones if MOBILE.match(p)]
        bad = [p for p in phones if not MOBILE.match(p)]
        text = f.get("SMSs", "")
        per = 1
        if long_mode and len(text) > self.state["word_num"] and self.state["long_word_num"] > 0:
            per = math.ceil(len(text) / self.state["long_word_num"])
        if good and not self._charge(acc, per * len(good)):
            return code_reply(2003)
        if not later:
            for p in good:
                self.add_report(acc, p, text)
        code = 2202 if bad else 0
        return Reply("ErrorCode=%d|SendCount=%d|ErrPhones=%s" % (code, len(good), ";".join(bad)))

    def page_SendMessSMS(self, f):
        return self._bulk(f, False, False)

    def page_SendLongMessSMS(self, f):
        return self._bulk(f, True, False)

    def page_SendMessSMSLater(self, f):
        return self._bulk(f, False, True)

    def page_SendLongMessSMSLater(self, f):
        return self._bulk(f, True, True)

    def page_ReceiveSMS(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        cols = ["Type", "From", "SMS", "ReceivedDate", "ReceivedTime"]
        return self.rowset_reply(cols, [{c: r.get(c) for c in cols} for r in self.state["tables"].get("received", [])])

    def page_GetSMSStock(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        return Reply("ErrorCode=0|Stock=%d" % acc["stock"])

    def page_GetAccounts(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        if not acc["admin"]:
            return code_reply(4601)
        rows = [{"Account": a["name"], "SMSCount": a["stock"]} for a in self.state["accounts"]]
        return self.rowset_reply(["Account", "SMSCount"], rows)

    def page_AddAccount(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        if not acc["admin"]:
            return code_reply(4101)
        name, pw = f.get("NewAccount", ""), f.get("NewPassword", "")
        if not ACCOUNT_NAME.match(name) or self.account(name) is not None:
            return code_reply(9011)
        if not PASSWORD.match(pw):
            return code_reply(9012)
        if len(self.state["accounts"]) >= int(self.state["enterprise"]["total_accounts"]):
            return code_reply(4102)
        self.state["accounts"].append({"name": name, "password": pw, "stock": 0, "admin": False, "is_report": 0})
        return code_reply(0)

    def page_DelAccount(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        if not acc["admin"]:
            return code_reply(4201)
        target = self.account(f.get("OldAccount", ""))
        if target is None or target["admin"]:
            return code_reply(4202)
        acc["stock"] += target["stock"]
        self.state["accounts"].remove(target)
        self.state["sessions"] = {k: v for k, v in self.state["sessions"].items() if v["account"] != target["name"]}
        return code_reply(0)

    def page_ModifyAccount1(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        target = self.account(f.get("ModifiedAccount", ""))
        if target is None:
            return code_reply(9013)
        if not acc["admin"] and target is not acc:
            return code_reply(4301)
        pw = f.get("NewPassword", "")
        if pw == "":
            target["password"] = self.state["initial_password"]
            return code_reply(0)
        if not PASSWORD.match(pw):
            return code_reply(9012)
        target["password"] = pw
        return code_reply(0)

    def page_GetUserInfo(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        ent = self.state["enterprise"]
        info = ent["info"]
        total = int(ent["total_accounts"])
        parts = ["ErrorCode=0", "UserID=%s" % ent["id"], "TotalAccounts=%d" % total,
                 "UnusedAccounts=%d" % max(0, total - len(self.state["accounts"]))]
        for key in ("UserName", "Addr", "Code", "URL", "Contact", "Phone", "FAX", "Email", "SignName"):
            parts.append("%s=%s" % (key, info.get(key, "")))
        return Reply("|".join(parts))

    def page_GetAgentSign(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        lines = (list(self.state["agent_sign"]) + [""] * 5)[:5]
        return Reply("ErrorCode=0|" + "|".join("Line%d=%s" % (i + 1, t) for i, t in enumerate(lines)))

    def page_AssignSMSs(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        if not acc["admin"]:
            return code_reply(4501)
        count = f.get("Count", "")
        if not re.match(r"^\d+$", count) or int(count) <= 0:
            return code_reply(9008)
        target = self.account(f.get("Account", ""))
        if target is None or target is acc:
            return code_reply(4502)
        n = int(count)
        if acc["stock"] < n:
            return code_reply(4503)
        acc["stock"] -= n
        target["stock"] += n
        return code_reply(0)

    def page_GetSegmentMaxCount(self, f):
        acc, err = self.session_account(f)
        if err:
            return code_reply(err)
        return Reply("ErrorCode=0|MaxCount=%d" % int(self.state["max_count"]))

    def page_CheckKeyWord(self, f):
        acc = self.account(f.get("guseName", ""))
        if f.get("guseSvi") != self.state["enterprise"]["id"] or acc is None:
            return Reply("ERR:account")
        content = f.get("Content", "")
        found = [w for w in self.state["keywords"] if w and w in content]
        if found:
            return Reply("NO:" + ":".join(found))
        return Reply("OK:%d:%d:%d:%d" % (int(self.state["send_mode"]), int(self.state["word_num"]),
                                         int(self.state["long_word_num"]), acc["stock"]))

    def page_GetData(self, f):
        result = sqlshapes.answer(f.get("sData", ""), self)
        if result is None or result.error:
            return html_error_page(500)
        if result.ok or result.columns is None:
            return Reply("")
        return self.rowset_reply(result.columns, result.rows)

    def page_GetReport(self, f):
        begin, end = dates.parse(f.get("Begintimes")), dates.parse(f.get("EngTimes"))
        if not re.match(r"^\d+$", f.get("maxID", "")) or begin is None or end is None:
            return html_error_page(500)
        last = int(f["maxID"])
        rows = []
        for r in self.state["tables"].get("VwtblSM", []):
            t = dates.parse(r.get("Updatedate"))
            if (str(r.get("usID")) == f.get("usID") and r.get("Account") == f.get("Account")
                    and int(r.get("ID", 0)) > last and t is not None and begin < t < end):
                rows.append(r)
        rows.sort(key=lambda r: int(r.get("ID", 0)))
        rows = rows[: int(self.state["report_page_size"])]
        if not rows:
            return Reply("", content_type="text/xml")
        cols = ["ID", "revCode", "SendCt", "Updatedate", "CodeNote"]
        return self.rowset_reply(cols, [{c: r.get(c) for c in cols} for r in rows])

    def page_GetMonthBill(self, f):
        ent = self.state["enterprise"]
        year, month = f.get("theYear", ""), f.get("theMonth", "")
        if f.get("ActiveID") != ent["id"] or not re.match(r"^\d{4}$", year) or not re.match(r"^\d{1,2}$", month):
            return Reply("<html><head><meta http-equiv='Content-Type' content='text/html; charset=gb2312'>"
                         "<title>帐单查询</title></head><body><p>没有找到帐单。</p></body></html>")
        sent = 0
        for r in self.state["tables"].get("VwtblSM", []):
            t = dates.parse(r.get("Updatedate"))
            if t is not None and t.year == int(year) and t.month == int(month) and str(r.get("usID")) == ent["id"]:
                sent += 1
        return Reply("<html><head><meta http-equiv='Content-Type' content='text/html; charset=gb2312'>"
                     "<title>帐单查询</title></head><body><h3>%s %s年%d月帐单</h3>"
                     "<table border='1'><tr><th>项目</th><th>数量</th></tr>"
                     "<tr><td>发送短信</td><td>%d</td></tr></table></body></html>"
                     % (ent["name"], year, int(month), sent))

    def page_index(self, f):
        return Reply(self.state["probe_marker"], content_type="text/html")

    def _check_page(self, title):
        m1, m2 = (list(self.state["cert_markers"]) + ["", ""])[:2]
        return Reply("<html><head><meta http-equiv='Content-Type' content='text/html; charset=gb2312'>"
                     "<title>%s</title></head><body><h2>%s</h2><p>%s</p></body></html>" % (title, m1, m2))

    def page_HttpCheck(self, f):
        return self._check_page("HttpCheck")

    def page_HttpsCheck(self, f):
        return self._check_page("HttpsCheck")

    # ----- UDP SQL link ---------------------------------------------------------------------------
    def sql_reply(self, sql):
        """The reply text of the SQL link and the shape recognised (or None)."""
        with self.lock:
            result = sqlshapes.answer(sql, self)
        if result is None:
            return "ERR", None
        if result.error:
            return "ERR", result.shape
        if result.ok:
            return "OK", result.shape
        lines = [US.join(result.columns)]
        for r in result.rows:
            lines.append(US.join("" if r.get(c) is None else str(r.get(c)) for c in result.columns))
        return "A" + "".join(line + "\t" for line in lines), result.shape

    # ----- UDP batch link -------------------------------------------------------------------------
    def batch_head(self, sender, head, total):
        with self.lock:
            bid = self.current_batch.get(sender)
            b = self.batches.get(bid)
            if b is None or b.packets or b.head != head or b.total != total or b.result is not None:
                bid = str(self.next_batch_id)
                self.next_batch_id += 1
                b = Batch(bid, sender, head, total)
                self.batches[bid] = b
                self.current_batch[sender] = bid
            return b

    def batch_packet(self, sender, frame):
        """Stores a packet; returns (batch, completed_now)."""
        with self.lock:
            b = self.batches.get(self.current_batch.get(sender))
            if b is None or frame.total != b.total or frame.head != b.head:
                return b, False
            was_complete = b.complete()
            b.packets[frame.number] = frame.data
            b.last_activity = time.monotonic()
            if not was_complete and b.complete():
                self._decode(b)
                return b, True
            return b, False

    def _decode(self, b):
        from . import ciphers

        payload_bytes = ciphers.rc4(b"".join(b.packets[n] for n in range(1, b.total + 1)))
        d = {"batch": b.id, "custom": b.custom, "valid": False, "error": ""}
        b.decoded = d
        try:
            payload = payload_bytes.decode(CP936)
        except UnicodeDecodeError:
            d["error"] = "payload is not GBK text"
            d["payload_hex"] = payload_bytes.hex()
            b.error = d["error"]
            return
        d["payload"] = payload
        fields = payload.split("\t")
        want = 4 if b.custom else 5
        if len(fields) not in (want, want + 1):
            d["error"] = "payload has %d fields" % len(fields)
            b.error = d["error"]
            return
        d["enterprise"], d["account"] = fields[0], fields[1]
        d["flag"] = fields[want - 1]
        d["send_time"] = fields[want] if len(fields) > want else None
        if b.custom:
            items = []
            for item in fields[2].split(US):
                number, sep, text = item.partition(",")
                items.append({"number": number, "text": text, "ok": bool(sep) and number.isdigit()})
            d["items"] = items
            units = len(items)
            bad = [i["number"] for i in items if not i["ok"]]
            numbers = [i["number"] for i in items]
        else:
            numbers = fields[2].split(",")
            parts = fields[3].split(US)
            d["numbers"], d["parts"] = numbers, parts
            units = len(numbers) * len(parts)
            bad = [n for n in numbers if not n.isdigit()]
        d["units"] = units
        acc = self.account(d["account"])
        if d["enterprise"] != self.state["enterprise"]["id"] or acc is None:
            d["error"] = "unknown enterprise or account"
        elif bad:
            d["error"] = "bad numbers: %s" % ",".join(bad)
        elif d["flag"] not in ("0", "1", "2", "3"):
            d["error"] = "bad flag %r" % d["flag"]
        elif d["send_time"] == "":
            d["error"] = "empty send time field"
        elif acc["stock"] < units:
            d["error"] = "stock %d below %d" % (acc["stock"], units)
        else:
            d["valid"] = True
        b.error = d["error"]

    def batch_poll(self, bid):
        """Returns (state text, batch or None, packets to ask for again)."""
        with self.lock:
            b = self.batches.get(bid)
            if b is None:
                return "B:D:2:E", None, []
            if not b.complete():
                # Packets may still be on their way: ask again only once the batch has been quiet a while.
                quiet_ms = (time.monotonic() - b.last_activity) * 1000
                return "B:D:0:E", b, b.missing() if quiet_ms >= int(self.state["auto_resend_ms"]) else []
            if b.decoded is None or not b.decoded["valid"]:
                b.result = False
                return "B:D:2:E", b, []
            if not b.charged:
                b.charged = True
                b.result = True
                d = b.decoded
                acc = self.account(d["account"])
                acc["stock"] -= d["units"]
                self.add_send_state(acc)
                if b.custom:
                    for item in d["items"]:
                        self.add_report(acc, item["number"], item["text"])
                else:
                    for part in d["parts"]:
                        for number in d["numbers"]:
                            self.add_report(acc, number, part)
            return "B:D:1:E", b, []


def split_fields(text, names, free=("SMS", "SMSs", "Content", "Password", "sData")):
    """Splits "A=..&B=..&C=.." by the page's known field order.

    Values are not escaped on the wire, so a value may hold "&" or "=": the
    next field's name is looked for from the left after a controlled value,
    and from the right after a free text. Returns (fields, ok).
    """
    if not names:
        return {}, True
    if not text.startswith(names[0] + "="):
        return {}, False
    starts = [len(names[0]) + 1]
    marks = [0]
    for i in range(1, len(names)):
        token = "&" + names[i] + "="
        if names[i - 1] in free:
            idx = text.rfind(token, starts[-1])
        else:
            idx = text.find(token, starts[-1])
        if idx < 0:
            return {}, False
        marks.append(idx)
        starts.append(idx + len(token))
    fields = {}
    for i, name in enumerate(names):
        end = marks[i + 1] if i + 1 < len(names) else len(text)
        fields[name] = text[starts[i]:end]
    return fields, True


def url_decode(text):
    for enc in (CP936, "utf-8"):
        try:
            return urllib.parse.unquote_to_bytes(text.replace("+", " ")).decode(enc)
        except UnicodeDecodeError:
            continue
    return text


PAGE_FIELDS = {
    "SMSClientLogin": ["ProductID", "UserID", "Account", "Password", "Ver"],
    "SMSClientLogoff": ["ActiveID"],
    "SMSClientHeartBeat": ["ActiveID"],
    "SendSMS": ["ActiveID", "Phone", "SMS"],
    "MessSMSQuery": ["ActiveID", "Count", "SMSs"],
    "MessSMSQueryLater": ["ActiveID", "Count", "SMSs", "SendDate", "SendHour"],
    "SendMessSMS": ["ActiveID", "SMSs", "Phones"],
    "SendLongMessSMS": ["ActiveID", "SMSs", "Phones"],
    "SendSMSLater": ["ActiveID", "Phone", "SMS", "SendDate", "SendHour"],
    "SendMessSMSLater": ["ActiveID", "SMSs", "Phones", "SendDate", "SendHour"],
    "SendLongMessSMSLater": ["ActiveID", "SMSs", "Phones", "SendDate", "SendHour"],
    "ReceiveSMS": ["ActiveID"],
    "GetSMSStock": ["ActiveID"],
    "GetAccounts": ["ActiveID"],
    "AddAccount": ["ActiveID", "NewAccount", "NewPassword"],
    "DelAccount": ["ActiveID", "OldAccount"],
    "ModifyAccount1": ["ActiveID", "ModifiedAccount", "NewPassword"],
    "GetUserInfo": ["ActiveID"],
    "GetAgentSign": ["ActiveID"],
    "AssignSMSs": ["ActiveID", "Account", "Count"],
    "GetSegmentMaxCount": ["ActiveID"],
    "CheckKeyWord": ["guseSvi", "guseName", "Content"],
    "GetData": ["sData"],
    "GetReport": ["maxID", "usID", "Account", "Begintimes", "EngTimes"],
}
