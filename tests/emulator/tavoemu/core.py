"""Ties the emulator together: model, script, log, HTTP and UDP ports."""

import shutil
import ssl
import tempfile
import threading

from . import ciphers, eventlog, httpside, model, script, tlsmaker, udpside
from .codepage import NAME as CP936

HTTP_PORTS = (("http", "plain"), ("https", "dual"), ("certhttp", "plain"), ("certhttps", "tls"))
UDP_PORTS = ("batch", "poll", "sql")


class Emulator:
    def __init__(self, ports=None, foreign_host="127.0.0.2", log_path=None, verbose=False):
        self.requested = dict(ports or {})
        self.foreign_host = foreign_host
        self.model = model.Model()
        self.script = script.Script()
        self.log = eventlog.EventLog(log_path, verbose)
        self.ports = {}
        self.http = {}
        self.threads = []
        self.last_poll_sender = None
        self._silence = threading.Event()
        self._silence_lock = threading.Lock()
        self.tmpdir = None
        self.paths = {}

    def start(self):
        self.tmpdir = tempfile.mkdtemp(prefix="tavoemu-")
        self.paths = tlsmaker.make(self.tmpdir)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(self.paths["server.pem"], self.paths["server.key"])
        for name, mode in HTTP_PORTS:
            srv = httpside.EmuHTTPServer(self, name, int(self.requested.get(name, 0)), mode, ctx)
            self.http[name] = srv
            t = threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.1}, name="http-" + name,
                                 daemon=True)
            t.start()
            self.threads.append(t)
        for name in UDP_PORTS:
            port = udpside.UdpPort(self, name, int(self.requested.get(name, 0)), self.foreign_host)
            self.ports[name] = port
            port.start()
        return self

    def port(self, name):
        if name in self.http:
            return self.http[name].server_address[1]
        return self.ports[name].port

    def ready_line(self):
        return ("READY http=%d https=%d certhttp=%d certhttps=%d udpbatch=%d udppoll=%d udpsql=%d ca=%s"
                % (self.port("http"), self.port("https"), self.port("certhttp"), self.port("certhttps"),
                   self.port("batch"), self.port("poll"), self.port("sql"), self.paths["ca.pem"]))

    def silence_event(self):
        with self._silence_lock:
            return self._silence

    def release_silent(self):
        with self._silence_lock:
            self._silence.set()
            self._silence = threading.Event()

    def reset(self):
        self.model.reset()
        self.script.set([])
        self.log.clear()
        self.last_poll_sender = None
        self.release_silent()

    def handle_datagram(self, port, data, addr):
        udpside.handle(self, port, data, addr)

    def udp_send(self, payload):
        port = self.ports[payload["port"]]
        host, p = payload["to"].rsplit(":", 1)
        if "hex" in payload:
            data = bytes.fromhex(payload["hex"])
        elif port.name == "sql":
            data = ciphers.udp_seal(payload.get("text", ""))
        else:
            data = payload.get("text", "").encode(CP936)
        port.send(data, (host, int(p)), bool(payload.get("foreign")))

    def stop(self):
        self.release_silent()
        for srv in self.http.values():
            srv.shutdown()
            srv.server_close()
        for port in self.ports.values():
            port.stop()
        if self.tmpdir:
            shutil.rmtree(self.tmpdir, ignore_errors=True)
            self.tmpdir = None
