"""One way to turn the event loop: only the work scope does.

A turn of the event loop inside work lets in whatever is queued: clicks, timers, replies.
What may run in such a turn is decided in one place, `client/common/WorkScope`, which holds
the work's window, registers with the quit and says whether the store is held. A
`processEvents` call or a nested `QEventLoop` anywhere else is a turn that nobody guards.

The code is read as C++ tokens, not as lines: a call whose name and parenthesis stand on
different lines is still a call, and a name inside a comment or a string literal is none.
"""
import os
import re
import sys

FOLDERS = ("client", "platform", "shared", "updater")
ALLOWED = {os.path.join("client", "common", "WorkScope.h"), os.path.join("client", "common", "WorkScope.cpp")}
# Any mention in code counts, a call or an address taken: either way the loop turns.
TURNS = {"processEvents", "sendPostedEvents", "QEventLoop"}

IDENT = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")
# A number may hold digit separators (1'000): its quote starts no character literal.
NUMBER = re.compile(r"\.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.'])*")
STRING_PREFIXES = {"L", "u", "U", "u8"}
RAW_PREFIXES = {"R", "LR", "uR", "UR", "u8R"}
RAW_OPEN = re.compile(r'"([^()\\\s"]{0,16})\(')


def _quoted_end(text, i, quote):
    """Index just past the literal whose opening quote is at i (escapes honoured; an
    unterminated literal ends at its line's end, as the compiler would complain there)."""
    n = len(text)
    j = i + 1
    while j < n:
        c = text[j]
        if c == "\\":
            j += 2
            continue
        if c == quote:
            return j + 1
        if c == "\n":
            return j
        j += 1
    return n


def _splice(text):
    out = []
    lines_of = []
    line = 1
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == "\\":
            k = i + 1
            if text.startswith("\r\n", k):
                line += 1
                i = k + 2
                continue
            if text.startswith("\n", k):
                line += 1
                i = k + 1
                continue
        out.append(c)
        lines_of.append(line)
        if c == "\n":
            line += 1
        i += 1
    return "".join(out), lines_of


def tokens(text):
    """Yields (identifier, line) for every identifier of the code, with comments, string,
    character and raw string literals left out. Only identifiers matter to the check."""
    # A backslash at a line's end joins the next line to it before anything else is read
    # (even inside a name); each character keeps the line it was written on.
    text, lines_of = _splice(text)
    n = len(text)
    i = 0
    while i < n:
        c = text[i]
        if c == "\n":
            i += 1
        elif c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            end = n if j < 0 else j + 2
            i = end
        elif c == '"' or c == "'":
            end = _quoted_end(text, i, c)
            i = end
        elif "0" <= c <= "9" or (c == "." and i + 1 < n and "0" <= text[i + 1] <= "9"):
            i = NUMBER.match(text, i).end()
        elif c == "_" or "a" <= c <= "z" or "A" <= c <= "Z":
            m = IDENT.match(text, i)
            word = m.group()
            j = m.end()
            if word in RAW_PREFIXES and j < n and text[j] == '"':
                raw = RAW_OPEN.match(text, j)
                if raw:
                    close = ")" + raw.group(1) + '"'
                    k = text.find(close, raw.end())
                    end = n if k < 0 else k + len(close)
                    i = end
                    continue
            if word in STRING_PREFIXES and j < n and text[j] in "\"'":
                end = _quoted_end(text, j, text[j])
                i = end
                continue
            yield word, lines_of[i]
            i = j
        else:
            i += 1


def check_text(rel, text):
    faults = []
    lines = text.splitlines()
    seen = set()
    for word, number in tokens(text):
        # One fault a line: processEvents(QEventLoop::AllEvents) is one turn.
        if word in TURNS and number not in seen:
            seen.add(number)
            shown = lines[number - 1].strip() if 0 < number <= len(lines) else ""
            faults.append(f"{rel}:{number}: turns the event loop outside WorkScope ({word}): {shown}")
    return faults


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
                    faults.extend(check_text(rel, f.read()))
    return faults


if __name__ == "__main__":
    found = check(sys.argv[1] if len(sys.argv) > 1 else ".")
    print("\n".join(found))
    sys.exit(1 if found else 0)
