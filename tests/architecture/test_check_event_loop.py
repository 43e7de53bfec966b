"""The event-loop check: it must find a turn outside the work scope, and pass the tree."""
import os
import unittest

import check_event_loop
from test_check_includes import tree


class CheckEventLoopTest(unittest.TestCase):
    def test_a_turn_outside_the_work_scope_is_found(self):
        cases = [
            "void f() { QCoreApplication::processEvents(); }\n",
            "void f() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }\n",
            "void f() { QEventLoop loop; loop.exec(); }\n",
            "#include <QEventLoop>\n",
            "void f() { QCoreApplication::sendPostedEvents(); }\n",
        ]
        for text in cases:
            with self.subTest(text=text):
                faults = check_event_loop.check(tree(self, {"client/send/A.cpp": text}))
                self.assertEqual(len(faults), 1, faults)
                self.assertIn("client/send/A.cpp:1", faults[0])

    def test_the_work_scope_itself_comments_and_the_tray_lock_pass(self):
        files = {
            "client/common/WorkScope.cpp": "void WorkScope::turn() { QCoreApplication::processEvents(); }\n",
            "client/send/B.cpp": "// no processEvents here: the work scope turns\n",
            "client/shell/C.cpp": "std::unique_ptr<QEventLoopLocker> m_inTray;\n",
        }
        self.assertEqual(check_event_loop.check(tree(self, files)), [])

    def test_the_repository_holds(self):
        root = os.environ.get("TAVO_SOURCE_DIR")
        if not root:
            self.skipTest("TAVO_SOURCE_DIR not set")
        self.assertEqual(check_event_loop.check(root), [])


if __name__ == "__main__":
    unittest.main()
