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
            # the address of a turn is a turn as well
            "void f() { QTimer::singleShot(0, &QCoreApplication::processEvents); }\n",
        ]
        for text in cases:
            with self.subTest(text=text):
                faults = check_event_loop.check(tree(self, {"client/send/A.cpp": text}))
                self.assertEqual(len(faults), 1, faults)
                self.assertIn("client/send/A.cpp:1", faults[0])

    def test_a_turn_is_found_however_the_code_is_laid_out(self):
        # (text, the line the turn's name stands on)
        cases = [
            ("void f() {\n    QCoreApplication::processEvents\n        (flags);\n}\n", 2),
            ("void f() {\n  QCoreApplication::\n  processEvents();\n}\n", 3),
            ("void f() {\n  QCoreApplication::process\\\nEvents();\n}\n", 2),
            ('auto s = "a \\" quote"; QCoreApplication::processEvents();\n', 1),
            ("char c = '\"'; QCoreApplication::processEvents();\n", 1),
            ("int n = 1'000'000; QCoreApplication::processEvents();\n", 1),
            ("/* a\n comment */ int x;\nvoid f() { QCoreApplication::processEvents(); }\n", 3),
            ('auto s = R"x(text)" ")x"; QCoreApplication::processEvents();\n', 1),
            ("// 说明\nauto s = QStringLiteral(\"正在退出\");\nQEventLoop loop;\n", 3),
        ]
        for text, line in cases:
            with self.subTest(text=text):
                faults = check_event_loop.check(tree(self, {"client/send/A.cpp": text}))
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(f"client/send/A.cpp:{line}:", faults[0])

    def test_comments_and_literals_are_not_code(self):
        cases = [
            "/* QCoreApplication::processEvents(); */ int x;\n",
            "/* spans\n   lines: QEventLoop loop;\n   loop.exec(); */\n",
            "int x; // QCoreApplication::processEvents()\n",
            "// a comment continued \\\nQEventLoop loop;\n",
            'auto s = "QCoreApplication::processEvents()";\n',
            'auto s = u8"QEventLoop";\n',
            'auto s = L"say \\"sendPostedEvents()\\" here";\n',
            'auto s = R"(a raw "QEventLoop" string)";\n',
            'auto s = R"tag(\n)" processEvents(\n)tag";\n',
            "char c = 'Q'; auto k = QEventLoopLocker{};\n",
        ]
        for text in cases:
            with self.subTest(text=text):
                self.assertEqual(check_event_loop.check(tree(self, {"client/send/A.cpp": text})), [])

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
