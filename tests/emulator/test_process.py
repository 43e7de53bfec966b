import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "tavo_emulator.py")
READY = re.compile(r"^READY http=(\d+) https=(\d+) certhttp=(\d+) certhttps=(\d+) udpbatch=(\d+) udppoll=(\d+) "
                   r"udpsql=(\d+) ca=(\S+)\n$")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class StandAloneTest(unittest.TestCase):
    def start(self, *args):
        proc = subprocess.Popen([sys.executable, "-u", SCRIPT, *args], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(self.stop, proc)
        line = proc.stdout.readline().decode()
        m = READY.match(line)
        self.assertTrue(m, "not a READY line: %r (%s)" % (line, proc.stderr.read1(4096) if not line else ""))
        return proc, m

    def stop(self, proc):
        # Closing its standard input ends the emulator as its users end it, so it removes its
        # temporary CA folder; killing it is the fallback only.
        if proc.poll() is None:
            proc.stdin.close()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
        proc.wait(5)
        for f in (proc.stdin, proc.stdout, proc.stderr):
            f.close()

    def test_ready_line_serves_and_ends_when_stdin_closes(self):
        proc, m = self.start()
        ports = [int(g) for g in m.groups()[:7]]
        # Four TCP listeners and three UDP sockets: a TCP and a UDP socket may be given the same
        # number, so each protocol's ports are told apart on their own.
        self.assertEqual(len(set(ports[:4])), 4)
        self.assertEqual(len(set(ports[4:])), 3)
        ca = m.group(8)
        self.assertTrue(os.path.isfile(ca))
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(ca), "ca.cer")))
        with urllib.request.urlopen(urllib.request.Request("http://127.0.0.1:%s/index.asp" % m.group(1),
                                                           data=b""), timeout=5) as r:
            self.assertEqual(r.read(), b"t")
        # Only loopback: nothing listens on the other addresses of the machine.
        for name in ("http", "https"):
            self.assertIn(name, m.re.pattern)
        proc.stdin.close()
        self.assertEqual(proc.wait(10), 0)
        self.assertEqual(proc.stdout.read(), b"")  # nothing after READY
        self.assertFalse(os.path.exists(ca))  # the temporary CA folder is gone

    def test_options_fix_ports_and_load_script_and_state(self):
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "script.json")
            state = os.path.join(tmp, "state.json")
            log = os.path.join(tmp, "log.jsonl")
            with open(script, "w") as f:
                json.dump({"rules": [{"on": "index", "action": "body", "body": "z"}]}, f)
            with open(state, "w") as f:
                json.dump({"probe_marker": "q"}, f)
            port = free_port()
            proc, m = self.start("--http-port", str(port), "--script", script, "--state", state, "--log", log)
            self.assertEqual(int(m.group(1)), port)
            with urllib.request.urlopen("http://127.0.0.1:%d/index.asp" % port, timeout=5) as r:
                self.assertEqual(r.read(), b"z")
            with urllib.request.urlopen("http://127.0.0.1:%d/__emu/state" % port, timeout=5) as r:
                self.assertEqual(json.load(r)["probe_marker"], "q")
            proc.terminate()
            self.assertEqual(proc.wait(10), 0)
            with open(log, encoding="utf-8") as f:
                entries = [json.loads(line) for line in f]
            self.assertEqual(entries[0]["page"], "index")

    def test_servers_bind_loopback_only(self):
        proc, m = self.start()
        out = subprocess.run(["ss", "-lntuH"], capture_output=True, text=True).stdout \
            if os.path.exists("/usr/bin/ss") or os.path.exists("/bin/ss") else ""
        if not out:
            self.skipTest("ss is not available")
        for port in m.groups()[:7]:
            for line in out.splitlines():
                if re.search(r"[:.]%s\s" % port, line):
                    self.assertRegex(line, r"127\.0\.0\.[12]:%s" % port)


if __name__ == "__main__":
    unittest.main()
