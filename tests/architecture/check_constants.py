"""Header constants: one name, one definition.

An inline variable defined under the same name in two headers of one namespace breaks the
one-definition rule without a word from compiler or linker: the program keeps one of the two
values, and a window shows another window's text. Every header constant of the tree lives
in the one namespace, so a name defined in two headers is a fault.
"""
import os
import re
import sys

FOLDERS = ("client", "platform", "shared", "updater")
DEFINITION = re.compile(
    r"^\s*inline\s+(?:static\s+)?(?:const|constexpr)\s+[\w:<>, ]+?[\s*&]+(?:const\s+)?(\w+)\s*(?:=|\{|\[)")


def check(root):
    seen = {}
    for folder in FOLDERS:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith(".h"):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = DEFINITION.match(line)
                        if m:
                            seen.setdefault(m.group(1), []).append(f"{os.path.relpath(path, root)}:{number}")
    faults = []
    for constant, places in sorted(seen.items()):
        files = {p.rsplit(":", 1)[0] for p in places}
        if len(files) > 1:
            faults.append(f"{constant} is defined in more than one header: {', '.join(places)}")
    return faults


if __name__ == "__main__":
    found = check(sys.argv[1] if len(sys.argv) > 1 else ".")
    print("\n".join(found))
    sys.exit(1 if found else 0)
