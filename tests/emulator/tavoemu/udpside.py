"""The UDP side: the batch link (batch and poll ports) and the SQL link."""

import re
import socket
import threading

from . import ciphers
from .codepage import NAME as CP936

POLL_RX = re.compile(r"^B:C:(.*):E$", re.S)


class UdpPort:
    def __init__(self, emu, name, port, foreign_host):
        self.emu = emu
        self.name = name
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.port = self.sock.getsockname()[1]
        # Replies "from a foreign address" leave from another loopback address, on the same
        # port number where possible, so only the address tells them apart.
        self.foreign = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            self.foreign.bind((foreign_host, self.port))
        except OSError:
            self.foreign.bind((foreign_host, 0))
        self.stopping = False
        self.thread = threading.Thread(target=self.run, name="udp-" + name, daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self.stopping = True
        for s in (self.sock, self.foreign):
            try:
                s.close()
            except OSError:
                pass

    def run(self):
        while not self.stopping:
            try:
                data, addr = self.sock.recvfrom(65535)
            except OSError:
                return
            try:
                self.emu.handle_datagram(self, data, addr)
            except Exception as exc:  # keep serving whatever one datagram did
                self.emu.log.add({"channel": "udp", "port": self.name, "from": "%s:%d" % addr,
                                  "kind": "bad", "error": "handler failed: %r" % exc})

    def send(self, data, addr, foreign=False):
        sock = self.foreign if foreign else self.sock
        try:
            sock.sendto(data, addr)
        except OSError:
            pass
        return {"to": "%s:%d" % addr, "from": "%s:%d" % sock.getsockname()}


def handle(emu, port, data, addr):
    """Decodes one datagram, logs it, lets the script and the model answer."""
    model, script, log = emu.model, emu.script, emu.log
    sender = "%s:%d" % addr
    entry = {"channel": "udp", "port": port.name, "from": sender, "size": len(data), "hex": data.hex().upper()}
    replies = []  # (bytes, addr, via port, foreign)
    default = []
    batch_id = None
    kind, packet, text = None, None, ""

    if port.name == "batch":
        frame = ciphers.Frame(data)
        entry.update(head=frame.head, total=frame.total, number=frame.number, length=frame.length,
                     frame_ok=frame.ok)
        if not frame.ok:
            entry.update(kind="bad", error=frame.error)
            log.add(entry)
            return
        kind = "head" if frame.is_head else "packet"
        packet = None if frame.is_head else frame.number
        entry["kind"] = kind
    elif port.name == "poll":
        text = data.decode(CP936, errors="replace")
        entry.update(kind="poll", text=text)
        m = POLL_RX.match(text)
        batch_id = m.group(1) if m else None
        entry["batch"] = batch_id
    else:
        try:
            text = ciphers.udp_open(data)
        except UnicodeDecodeError:
            entry.update(kind="bad", error="does not decipher into GBK text")
            log.add(entry)
            return
        entry.update(kind="sql", text=text)

    idx, rule = script.pick("udp:" + port.name, None, text=text, kind=kind, packet=packet)
    action = rule.action if rule else "answer"
    entry.update(rule=idx, action=action)
    if action == "drop":
        log.add(entry)
        return

    # The model's side, also when the script answers instead (packets are still stored).
    if port.name == "batch":
        if kind == "head":
            b = model.batch_head(sender, frame.head, frame.total)
            batch_id = b.id
            default.append(("B:B:%s:E" % b.id, addr, emu.ports["batch"]))
        else:
            b, completed = model.batch_packet(sender, frame)
            batch_id = b.id if b else None
            if b is None:
                entry["error"] = "packet for no announced batch"
            if completed:
                log.add(dict(b.decoded, channel="batch", port="batch", sender=sender))
        entry["batch"] = batch_id
    elif port.name == "poll":
        if batch_id is None:
            entry["error"] = "not a poll text"
        elif action in ("answer", "silence"):
            state, b, missing = model.batch_poll(batch_id)
            default.append((state, addr, emu.ports["poll"]))
            entry["state"] = state
            if missing:
                host, p = b.sender.rsplit(":", 1)
                default.append(("B:A:%s:E" % ",".join(map(str, missing)), (host, int(p)), emu.ports["batch"]))
            emu.last_poll_sender = addr
    else:
        reply_text, shape = model.sql_reply(text)
        entry["shape"] = shape
        default.append((reply_text, addr, port))

    foreign = bool(rule.get("foreign")) if rule else False
    if action == "answer":
        replies = [(t, a, p, foreign) for t, a, p in default]
    elif action == "reply":
        to = rule.get("to", "sender")
        for t in rule.get("texts"):
            t = t.replace("{batch}", batch_id or "")
            dest, via = addr, port
            if to == "batch":
                b = model.batches.get(batch_id or "")
                if b is not None:
                    host, p = b.sender.rsplit(":", 1)
                    dest = (host, int(p))
                via = emu.ports["batch"]
            elif to == "poll" and emu.last_poll_sender:
                dest, via = emu.last_poll_sender, emu.ports["poll"]
            replies.append((t, dest, via, foreign))
    elif action == "raw":
        replies = [(bytes.fromhex(rule.get("hex")), addr, port, foreign)]
    elif action == "empty":
        replies = [(b"", addr, port, foreign)]

    entry["replies"] = []
    log.add(entry)

    def send_all():
        sent = []
        for payload, dest, via, frgn in replies:
            if isinstance(payload, str):
                wire = ciphers.udp_seal(payload) if via.name == "sql" else payload.encode(CP936)
                info = via.send(wire, dest, frgn)
                info["text"] = payload
            else:
                info = via.send(payload, dest, frgn)
                info["hex"] = payload.hex().upper()
            sent.append(info)
        log.update(entry, replies=sent)

    delay = int(rule.get("delay_ms", 0)) if rule else 0
    if delay > 0:
        timer = threading.Timer(delay / 1000.0, send_all)
        timer.daemon = True
        timer.start()
    else:
        send_all()
