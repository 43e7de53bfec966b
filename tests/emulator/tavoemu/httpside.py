"""The HTTP side: service pages, update files, certificate pages and the control channel."""

import http.server
import json
import re
import socket
import socketserver
import ssl
import time
import urllib.parse

from . import ciphers, model as model_mod, script as script_mod

PAGE_RX = re.compile(r"/TavoSMSJM/([^/]+)\.asp$")
KNOWN_PAGES = set(model_mod.PAGE_FIELDS) | {"GetMonthBill"}


class EmuHTTPServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """One listening port. tls: "plain", "tls" (TLS only) or "dual" (sniffs each connection)."""

    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True

    def __init__(self, emu, name, port, tls, ssl_context):
        self.emu = emu
        self.port_name = name
        self.tls = tls
        self.ssl_context = ssl_context
        super().__init__(("127.0.0.1", port), Handler)

    def finish_request(self, request, client_address):
        # Runs in the connection's own thread, so a slow TLS handshake holds up nobody else.
        try:
            wrap = self.tls == "tls"
            if self.tls == "dual":
                request.settimeout(10)
                first = request.recv(1, socket.MSG_PEEK)
                request.settimeout(None)
                wrap = first == b"\x16"
            if wrap:
                request = self.ssl_context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError) as exc:
            self.emu.log.add({"channel": "tls", "port": self.port_name, "from": "%s:%d" % client_address,
                              "error": str(exc)})
            return
        try:
            self.RequestHandlerClass(request, client_address, self)
        finally:
            if wrap:
                # The TLS wrapper took over the socket, so closing the plain one would not end it.
                try:
                    request.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                request.close()

    def handle_error(self, request, client_address):
        # A client that gives up (time-out, abort) is an expected event in these tests.
        pass


def _param(raw, name):
    for key, value in urllib.parse.parse_qsl(raw, keep_blank_values=True):
        if key == name:
            return value
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "Microsoft-IIS/6.0"
    sys_version = ""

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def do_HEAD(self):
        self.handle_any()

    # ----- plumbing ------------------------------------------------------------------------------
    @property
    def emu(self):
        return self.server.emu

    def send_bytes(self, status, body, content_type, extra=None, length=True):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.close_connection = True
        self.send_header("Cache-Control", "private")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()

    def read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n > 0 else b""

    # ----- dispatch ------------------------------------------------------------------------------
    def handle_any(self):
        body = self.read_body()
        split = urllib.parse.urlsplit(self.path)
        path, query = split.path, split.query
        port = self.server.port_name
        if path.startswith("/__emu/"):
            if port != "http":
                return self.send_bytes(404, b"control channel is on the http port", "text/plain")
            return self.control(path, query, body)

        tls = isinstance(self.connection, ssl.SSLSocket)
        entry = {"channel": "http", "port": port, "tls": tls, "method": self.command, "path": path,
                 "query": query, "headers": dict(self.headers.items()),
                 "header_names": list(self.headers.keys()), "body": body.decode("latin-1"),
                 "from": "%s:%d" % self.client_address}
        m = PAGE_RX.search(path)
        page = None
        if m and m.group(1) in KNOWN_PAGES:
            page = m.group(1)
        elif path.endswith("/index.asp"):
            page = "index"
        elif path == "/SMSService/HttpCheck.htm" and not tls:
            page = "HttpCheck"
        elif path == "/SMSService/HttpsCheck.htm" and tls:
            page = "HttpsCheck"
        elif "/Live/" in path:
            page = "Live"
            entry["file"] = model_mod.url_decode(path.split("/Live/", 1)[1])
        entry["page"] = page

        text = ""
        fields = {}
        fields_ok = True
        if page in model_mod.PAGE_FIELDS:
            d_query, d_body = _param(query, "D"), _param(body.decode("latin-1"), "D")
            d = d_query if d_query is not None else d_body
            entry["d_source"] = "query" if d_query is not None else ("body" if d_body is not None else "none")
            entry["d"] = d
            entry["hex_upper"] = bool(d) and d == d.upper()
            try:
                text = ciphers.unseal_hex(d or "")
                entry["seal_ok"] = True
            except ciphers.SealError as exc:
                entry["seal_ok"] = False
                entry["seal_error"] = str(exc)
                fields_ok = False
            if entry["seal_ok"]:
                entry["text"] = text
                fields, fields_ok = model_mod.split_fields(text, model_mod.PAGE_FIELDS[page])
                entry["fields"] = fields
                entry["fields_ok"] = fields_ok
                if page in ("MessSMSQuery", "MessSMSQueryLater") and fields_ok:
                    entry["SMSs_decoded"] = model_mod.url_decode(fields.get("SMSs", ""))
                    fields = dict(fields, SMSs=entry["SMSs_decoded"])
        elif page == "GetMonthBill":
            fields = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
            entry["fields"] = fields
        elif page == "Live":
            text = entry["file"]

        target = page or "unknown"
        idx, rule = self.emu.script.pick(target, port, text=text)
        action = rule.action if rule else "answer"
        entry["rule"] = idx
        entry["action"] = action
        self.emu.log.add(entry)

        if rule and rule.get("delay_ms"):
            time.sleep(int(rule.get("delay_ms")) / 1000.0)

        if action == "silence":
            # Hold the connection open, unanswered, until a reset or the end of the emulator.
            self.emu.silence_event().wait()
            self.close_connection = True
            return
        if action == "close":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return

        if page == "Live":
            return self.serve_file(entry, rule, action)

        if action == "redirect":
            status = int(rule.get("status", 302))
            location = rule.get("location", "/Moved.htm")
            self.emu.log.update(entry, status=status, location=location)
            return self.send_bytes(status, b"", "text/html", {"Location": location})

        if action == "code":
            reply = model_mod.code_reply(int(rule.get("code")))
        elif action == "body":
            reply = model_mod.Reply(rule.get("body", ""), status=int(rule.get("status", 200)),
                                    content_type=rule.get("content_type", "text/html; charset=gb2312"))
        elif action == "html":
            reply = model_mod.html_error_page(int(rule.get("status", 500)))
        elif page is None:
            reply = model_mod.html_error_page(404)
        elif page in model_mod.PAGE_FIELDS and not fields_ok:
            reply = model_mod.code_reply(9099)
        else:
            reply = self.emu.model.page(page, fields)
        if action == "crlf":
            reply.text += "\r\n"
        if rule and rule.get("suffix") and action in ("answer", "code", "body"):
            reply.text += rule.get("suffix")
        data = reply.body()
        self.emu.log.update(entry, status=reply.status, reply=reply.text if reply.raw is None else None)
        self.send_bytes(reply.status, data, reply.content_type, reply.headers)

    def serve_file(self, entry, rule, action):
        name = entry["file"]
        with self.emu.model.lock:
            data = self.emu.model.state["files"].get(name)
        if data is None:
            page = model_mod.html_error_page(404)
            self.emu.log.update(entry, status=404)
            return self.send_bytes(404, page.body(), "text/html")
        total = len(data)
        if action == "html":
            # An error page in place of the file (a HEAD gets its headers only).
            page = model_mod.html_error_page(int(rule.get("status", 500)))
            self.emu.log.update(entry, status=page.status)
            return self.send_bytes(page.status, b"" if self.command == "HEAD" else page.body(), "text/html")
        if self.command == "HEAD":
            self.emu.log.update(entry, status=200, length=None if action == "no_length" else total)
            return self._head(None if action == "no_length" else total)
        if action == "empty":
            self.emu.log.update(entry, status=200, sent=0)
            return self.send_bytes(200, b"", "application/octet-stream")
        rng = self.headers.get("Range")
        m = re.match(r"^bytes=(\d+)-(\d*)$", rng or "")
        if m and action != "ignore_range":
            start = int(m.group(1))
            end = int(m.group(2)) if m.group(2) else total - 1
            if start >= total or end < start:
                self.emu.log.update(entry, status=416, range=rng)
                return self.send_bytes(416, b"", "text/html", {"Content-Range": "bytes */%d" % total})
            end = min(end, total - 1)
            chunk = data[start:end + 1]
            self.emu.log.update(entry, status=206, range=rng, sent=len(chunk))
            return self.send_bytes(206, chunk, "application/octet-stream",
                                   {"Content-Range": "bytes %d-%d/%d" % (start, end, total),
                                    "Accept-Ranges": "bytes"})
        self.emu.log.update(entry, status=200, range=rng, sent=total)
        return self.send_bytes(200, data, "application/octet-stream", {"Accept-Ranges": "bytes"})

    def _head(self, total):
        # A HEAD answer carries the file's length but no body; None leaves the length out.
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if total is None:
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(total))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        self.wfile.flush()

    # ----- control channel -----------------------------------------------------------------------
    def control(self, path, query, body):
        def answer(obj, status=200):
            data = json.dumps(obj, ensure_ascii=False, default=str).encode("utf-8")
            self.send_bytes(status, data, "application/json; charset=utf-8")

        try:
            payload = json.loads(body.decode("utf-8")) if body.strip() else None
        except ValueError as exc:
            return answer({"ok": False, "error": "bad JSON: %s" % exc}, 400)
        emu = self.emu
        try:
            if path == "/__emu/script" and self.command == "POST":
                rules = payload.get("rules", []) if isinstance(payload, dict) else (payload or [])
                return answer({"ok": True, "rules": emu.script.set(rules)})
            if path == "/__emu/script/add" and self.command == "POST":
                return answer({"ok": True, "rules": emu.script.add(payload)})
            if path == "/__emu/script" and self.command == "GET":
                return answer(emu.script.dump())
            if path == "/__emu/log" and self.command == "GET":
                since = int(_param(query, "since") or 0)
                match = {k: v for k, v in urllib.parse.parse_qsl(query, keep_blank_values=True) if k != "since"}
                return answer(emu.log.since(since, match))
            if path == "/__emu/log/clear" and self.command == "POST":
                emu.log.clear()
                return answer({"ok": True})
            if path == "/__emu/reset" and self.command == "POST":
                emu.reset()
                return answer({"ok": True})
            if path == "/__emu/state" and self.command == "POST":
                emu.model.seed(payload or {})
                return answer({"ok": True})
            if path == "/__emu/state" and self.command == "GET":
                return answer(emu.model.dump())
            if path == "/__emu/udp/send" and self.command == "POST":
                emu.udp_send(payload)
                return answer({"ok": True})
        except (script_mod.RuleError, KeyError, ValueError, TypeError, AttributeError) as exc:
            return answer({"ok": False, "error": str(exc)}, 400)
        return answer({"ok": False, "error": "no such control request"}, 404)
