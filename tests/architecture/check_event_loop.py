"""One way to turn the event loop: only the work scope does.

A turn of the event loop inside work lets in whatever is queued: clicks, timers, replies.
What may run in such a turn is decided in one place, `client/common/WorkScope`, which holds
the work's window, registers with the quit and says whether the store is held. A
`processEvents` call or a nested `QEventLoop` anywhere else is a turn that nobody guards.
"""
import os
import re
import sys

FOLDERS = ("client", "platform", "shared", "updater")
ALLOWED = {os.path.join("client", "common", "WorkScope.h"), os.path.join("client", "common", "WorkScope.cpp")}
TURN = re.compile(r"\bprocessEvents\s*\(|\bQEventLoop\b(?!Locker)|\bsendPostedEvents\s*\(")
COMMENT = re.compile(r"//.*$")


def check(root):
    faults = []
    for folder in FOLDERS:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                if rel in ALLOWED:
                    continue
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        if TURN.search(COMMENT.sub("", line)):
                            faults.append(f"{rel}:{number}: turns the event loop outside WorkScope: {line.strip()}")
    return faults


if __name__ == "__main__":
    found = check(sys.argv[1] if len(sys.argv) > 1 else ".")
    print("\n".join(found))
    sys.exit(1 if found else 0)
