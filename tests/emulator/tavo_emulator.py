#!/usr/bin/python3
"""Runs the SMS service emulator on loopback until killed or stdin closes.

Prints one line when it listens:
  READY http=<p> https=<p> certhttp=<p> certhttps=<p> udpbatch=<p> udppoll=<p> udpsql=<p> ca=<path>
See README.md beside this file.
"""

import argparse
import json
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavoemu import core  # noqa: E402


def main(argv=None):
    ap = argparse.ArgumentParser(description="SMS service emulator for tests (loopback only)")
    for name, opt in (("http", "--http-port"), ("https", "--https-port"), ("certhttp", "--certhttp-port"),
                      ("certhttps", "--certhttps-port"), ("batch", "--udp-batch-port"),
                      ("poll", "--udp-poll-port"), ("sql", "--udp-sql-port")):
        ap.add_argument(opt, dest=name, type=int, default=0)
    ap.add_argument("--script", help="JSON file with script rules")
    ap.add_argument("--state", help="JSON file seeding the model")
    ap.add_argument("--log", help="append every log entry to this file (JSON lines)")
    ap.add_argument("--foreign-host", default="127.0.0.2")
    ap.add_argument("--no-stdin", action="store_true", help="do not stop when stdin closes")
    ap.add_argument("--verbose", action="store_true", help="print log entries on stderr")
    args = ap.parse_args(argv)

    ports = {k: getattr(args, k) for k in ("http", "https", "certhttp", "certhttps", "batch", "poll", "sql")}
    emu = core.Emulator(ports, args.foreign_host, args.log, args.verbose)
    try:
        emu.start()
        if args.state:
            with open(args.state, encoding="utf-8") as f:
                emu.model.seed(json.load(f))
        if args.script:
            with open(args.script, encoding="utf-8") as f:
                desc = json.load(f)
            emu.script.set(desc.get("rules", []) if isinstance(desc, dict) else desc)
    except Exception as exc:
        print("emulator failed to start: %s" % exc, file=sys.stderr, flush=True)
        emu.stop()
        return 1

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: done.set())
    signal.signal(signal.SIGINT, lambda *a: done.set())
    if not args.no_stdin:
        def watch_stdin():
            # Unbuffered reads: a daemon thread parked in a buffered read would abort the
            # interpreter's shutdown.
            try:
                while os.read(0, 4096):
                    pass
            except OSError:
                pass
            done.set()

        threading.Thread(target=watch_stdin, daemon=True).start()

    print(emu.ready_line(), flush=True)
    while not done.wait(0.5):
        pass
    emu.stop()
    return 0


if __name__ == "__main__":
    code = main()
    sys.stdout.flush()
    sys.stderr.flush()
    # Server threads are daemons parked in blocking calls; leave without tearing them down.
    os._exit(code)
