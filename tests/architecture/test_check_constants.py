"""The header-constant check: it must find a name defined in two headers, and pass the tree."""
import os
import unittest

import check_constants
from test_check_includes import tree


class CheckConstantsTest(unittest.TestCase):
    def test_a_name_defined_in_two_headers_is_found(self):
        cases = [
            'inline const QString kText = QStringLiteral("a");\n',
            "inline constexpr int kText = 3;\n",
            "inline constexpr const char* kText = \"a\";\n",
            "inline const QStringList kText{QStringLiteral(\"a\")};\n",
        ]
        for text in cases:
            with self.subTest(text=text):
                faults = check_constants.check(tree(self, {"client/a/A.h": text, "client/b/B.h": text}))
                self.assertEqual(len(faults), 1, faults)
                self.assertIn("kText", faults[0])

    def test_distinct_names_and_sources_pass(self):
        files = {
            "client/a/A.h": 'inline const QString kOne = QStringLiteral("a");\n',
            "client/b/B.h": 'inline const QString kTwo = QStringLiteral("a");\n',
            "client/b/B.cpp": 'inline const QString kOne = QStringLiteral("b");\n',
        }
        self.assertEqual(check_constants.check(tree(self, files)), [])

    def test_the_repository_holds(self):
        root = os.environ.get("TAVO_SOURCE_DIR")
        if not root:
            self.skipTest("TAVO_SOURCE_DIR not set")
        self.assertEqual(check_constants.check(root), [])


if __name__ == "__main__":
    unittest.main()
