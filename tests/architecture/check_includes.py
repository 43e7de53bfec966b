#!/usr/bin/env python3
"""Checks that includes run down the layers only.

Usage: check_includes.py <source-root> [<qt-widgets-include-dir>]
Prints one line per forbidden include ("<file>:<line>: <folder> may not include <header>: <why>")
and exits 1 when there is any; exits 0 on a clean tree.
"""
import os
import re
import sys

PAGES = ("send", "catalog", "addressbook", "schedule", "records", "accounts")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def widget_headers(qt_dir):
    names = {"QtWidgets"}
    if qt_dir and os.path.isdir(qt_dir):
        names.update(n for n in os.listdir(qt_dir) if n.startswith("Q") and "." not in n)
    else:  # the usual ones, for a machine without the Qt headers in the usual place
        names.update("QApplication QWidget QDialog QMainWindow QLabel QPushButton QMessageBox QFileDialog "
                     "QLineEdit QTextEdit QPlainTextEdit QTreeWidget QTreeView QTableView QListView QListWidget "
                     "QHeaderView QStyle QVBoxLayout QHBoxLayout QGridLayout QComboBox QCheckBox QProgressBar "
                     "QMenu QMenuBar QToolBar QStatusBar QSystemTrayIcon QTabWidget QStyledItemDelegate".split())
    return names


def page_of(path):
    parts = path.split("/")
    if len(parts) > 2 and parts[0] == "client" and parts[1] in PAGES:
        return parts[1]
    return None


def rules_for(path):
    """(forbidden prefixes with reasons, widgets allowed?) for a file at path."""
    forbid = []
    widgets_ok = True
    if path.startswith("shared/"):
        forbid += [(p, "shared/ includes nothing of ours outside it") for p in ("platform/", "client/", "updater/", "tests/")]
        widgets_ok = False
    elif path.startswith("platform/"):
        forbid += [(p, "platform/ includes nothing of the programs") for p in ("client/", "updater/", "tests/")]
        widgets_ok = path.startswith("platform/gui/")
    elif path.startswith("client/common/"):
        forbid += [(p, "client/common is the lowest client layer")
                   for p in ("client/protocol/", "client/widgets/", "client/shell/", "client/app/", "tests/")]
        forbid += [("client/%s/" % p, "client/common includes no page folder") for p in PAGES]
        widgets_ok = False
    elif path.startswith("client/protocol/ui/"):
        forbid += [(p, "the UDP link's windows sit below the shell") for p in ("client/shell/", "client/app/", "tests/")]
        forbid += [("client/%s/" % p, "the UDP link's windows include no page folder") for p in PAGES]
    elif path.startswith("client/protocol/"):
        forbid += [(p, "client/protocol is widget-free and below the windows")
                   for p in ("client/protocol/ui/", "client/widgets/", "client/shell/", "client/app/", "tests/")]
        forbid += [("client/%s/" % p, "client/protocol includes no page folder") for p in PAGES]
        widgets_ok = False
    elif path.startswith("client/widgets/"):
        forbid += [(p, "client/widgets sits below the shell") for p in ("client/shell/", "client/app/", "tests/")]
        forbid += [("client/%s/" % p, "client/widgets includes no page folder") for p in PAGES]
    elif path.startswith("client/shell/"):
        forbid += [(p, "the shell includes no program or test code") for p in ("client/app/", "tests/")]
        forbid += [("client/%s/" % p, "the shell reaches pages through its slots only") for p in PAGES]
    elif page_of(path):
        own = page_of(path)
        forbid += [(p, "a page folder includes no program or test code") for p in ("client/app/", "tests/")]
        forbid += [("client/%s/" % p, "page folders meet through the shell's slots, never by include")
                   for p in PAGES if p != own]
    elif path.startswith("updater/"):
        forbid += [(p, "the updater uses platform, client/common and client/protocol only")
                   for p in ("client/shell/", "client/widgets/", "client/protocol/ui/", "client/app/", "tests/")]
        forbid += [("client/%s/" % p, "the updater includes no page folder") for p in PAGES]
    return forbid, widgets_ok


def check(root, qt_dir=None):
    widgets = widget_headers(qt_dir)
    faults = []
    for top in ("shared", "platform", "client", "updater"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                forbid, widgets_ok = rules_for(rel)
                with open(full, encoding="utf-8", errors="replace") as f:
                    for no, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        header = m.group(2)
                        for prefix, why in forbid:
                            if header.startswith(prefix):
                                faults.append("%s:%d: may not include %s: %s" % (rel, no, header, why))
                        if not widgets_ok and m.group(1) == "<":
                            base = header.split("/")[-1]
                            if base in widgets or header.startswith("QtWidgets/"):
                                faults.append("%s:%d: may not include the widget header %s: this layer is widget-free"
                                              % (rel, no, header))
    return faults


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    faults = check(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
    for f in faults:
        print(f)
    if faults:
        print("%d forbidden include(s)" % len(faults))
        return 1
    print("include directions hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
