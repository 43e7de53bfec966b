"""Every request and datagram the emulator saw, as JSON-ready entries."""

import datetime
import json
import sys
import threading


class EventLog:
    def __init__(self, path=None, verbose=False):
        self.lock = threading.Lock()
        self.entries = []
        self.seq = 0
        self.path = path
        self.verbose = verbose

    def add(self, entry):
        with self.lock:
            self.seq += 1
            entry["seq"] = self.seq
            entry["time"] = datetime.datetime.now().isoformat(timespec="milliseconds")
            self.entries.append(entry)
            line = None
            if self.path or self.verbose:
                line = json.dumps(entry, ensure_ascii=False, default=str)
            if self.path:
                with open(self.path, "a", encoding="utf-8") as f:
                    f.write(line + "\n")
            if self.verbose:
                print(line, file=sys.stderr, flush=True)
        return entry

    def update(self, entry, **values):
        with self.lock:
            entry.update(values)

    def since(self, seq=0, match=None):
        """A copy of the entries after seq; match (field -> text) keeps only the entries whose
        fields read so, which spares copying a long send's packets to look at one batch."""
        match = match or {}
        with self.lock:
            picked = [e for e in self.entries
                      if e["seq"] > seq and all(str(e.get(k)) == v for k, v in match.items())]
            return json.loads(json.dumps(picked, default=str))

    def clear(self):
        with self.lock:
            self.entries = []
