"""The include-direction check itself: it must find a forbidden include, and pass a clean file."""
import os
import shutil
import tempfile
import unittest

import check_includes


def tree(case, files):
    """Writes `files` into a new folder, removed when the test case `case` ends."""
    root = tempfile.mkdtemp()
    case.addCleanup(shutil.rmtree, root, ignore_errors=True)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    return root


class CheckIncludesTest(unittest.TestCase):
    def test_forbidden_includes_are_found(self):
        cases = [
            ("shared/crypto/A.cpp", '#include "platform/core/Clock.h"\n'),
            ("platform/store/A.cpp", '#include "client/common/Session.h"\n'),
            ("client/common/A.cpp", '#include "client/shell/mainwindow/frmMain.h"\n'),
            ("client/common/A.cpp", "#include <QWidget>\n"),
            ("client/protocol/A.h", "#include <QDialog>\n"),
            ("client/protocol/A.h", '#include "client/protocol/ui/frmMesg.h"\n'),
            ("client/protocol/A.cpp", '#include "client/send/ComposePage.h"\n'),
            ("client/widgets/A.cpp", '#include "client/shell/mainwindow/PageHooks.h"\n'),
            ("client/shell/login/A.cpp", '#include "client/records/X.h"\n'),
            ("client/send/A.cpp", '#include "client/addressbook/X.h"\n'),
            ("updater/A.cpp", '#include "client/shell/startup/mdlMain.h"\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path, text=text):
                faults = check_includes.check(tree(self, {path: text}))
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(path + ":1:", faults[0])

    def test_allowed_includes_pass(self):
        files = {
            "client/send/A.cpp": '#include "client/shell/mainwindow/PageHooks.h"\n#include "client/send/B.h"\n'
                                 "#include <QWidget>\n",
            "client/protocol/ui/A.cpp": '#include "client/widgets/BusyCursor.h"\n#include <QDialog>\n',
            "client/protocol/A.cpp": '#include "client/common/Session.h"\n#include <QNetworkReply>\n',
            "updater/A.cpp": '#include "client/protocol/HttpSync.h"\n#include <QDialog>\n',
            "platform/gui/A.cpp": "#include <QMessageBox>\n",
        }
        self.assertEqual(check_includes.check(tree(self, files)), [])

    def test_the_repository_holds(self):
        root = os.environ.get("TAVO_SOURCE_DIR")
        if not root:
            self.skipTest("TAVO_SOURCE_DIR not set")
        self.assertEqual(check_includes.check(root, os.environ.get("QT_WIDGETS_INCLUDE_DIR")), [])


if __name__ == "__main__":
    unittest.main()
