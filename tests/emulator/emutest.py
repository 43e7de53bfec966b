"""Shared set-up of the emulator's own tests: one emulator per test class, reset before each test."""

import http.client
import json
import os
import socket
import ssl
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavoemu import ciphers, codepage, core, rowset  # noqa: E402

LOGIN = "ProductID=1&UserID=10001&Account=%s&Password=%s&Ver=3.2.0"


class EmuCase(unittest.TestCase):
    emu = None

    @classmethod
    def setUpClass(cls):
        cls.emu = core.Emulator().start()

    @classmethod
    def tearDownClass(cls):
        cls.emu.stop()

    def setUp(self):
        self.emu.reset()
        self._socks = []

    def tearDown(self):
        for s in self._socks:
            s.close()

    # ----- HTTP ----------------------------------------------------------------------------------
    def request(self, method, path, body=None, headers=None, port="http", tls=False, timeout=5, cafile=None):
        if tls:
            ctx = ssl.create_default_context(cafile=cafile or self.emu.paths["ca.pem"])
            conn = http.client.HTTPSConnection("127.0.0.1", self.emu.port(port), timeout=timeout, context=ctx)
        else:
            conn = http.client.HTTPConnection("127.0.0.1", self.emu.port(port), timeout=timeout)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            resp = conn.getresponse()
            return resp.status, dict(resp.getheaders()), resp.read()
        finally:
            conn.close()

    def get(self, page, text, prefix="", **kw):
        """A G-transport page: GET <page>.asp?D=<hex>; returns the reply text."""
        status, _, body = self.request("GET", "%s/TavoSMSJM/%s.asp?D=%s" % (prefix, page, ciphers.seal_text(text)), **kw)
        return body.decode(codepage.NAME)

    def post_form(self, page, text, **kw):
        """A form post: POST <page>.asp? with the body D=<hex>."""
        status, _, body = self.request("POST", "/TavoSMSJM/%s.asp?" % page, body="D=" + ciphers.seal_text(text),
                                       headers={"Content-Type": "application/x-www-form-urlencoded"}, **kw)
        return status, body

    def login(self, account="admin", password="admin123"):
        reply = self.get("SMSClientLogin", LOGIN % (account, password))
        self.assertTrue(reply.startswith("ErrorCode=0|ActiveID="), reply)
        return reply.split("|")[1].split("=", 1)[1]

    def last(self, channel="http", **match):
        for e in reversed(self.emu.log.since(0)):
            if e.get("channel") == channel and all(e.get(k) == v for k, v in match.items()):
                return e
        self.fail("no %s log entry matching %r" % (channel, match))

    def rows(self, xml_bytes):
        return rowset.parse(xml_bytes.decode("ascii"))

    # ----- UDP -----------------------------------------------------------------------------------
    def udp(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", 0))
        s.settimeout(2)
        self._socks.append(s)
        return s

    def recv(self, sock, timeout=2):
        sock.settimeout(timeout)
        data, addr = sock.recvfrom(65535)
        return data, addr

    def silent(self, sock, timeout=0.3):
        sock.settimeout(timeout)
        try:
            data, addr = sock.recvfrom(65535)
        except socket.timeout:
            return True
        self.fail("unexpected datagram %r from %r" % (data, addr))

    def control(self, method, path, obj=None):
        body = json.dumps(obj).encode("utf-8") if obj is not None else None
        status, _, data = self.request(method, path, body=body, headers={"Content-Type": "application/json"})
        return status, json.loads(data.decode("utf-8"))
