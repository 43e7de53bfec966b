"""tests/scripts/leaves-nothing.sh: the command runs in a fresh temporary folder and home, and
whatever it leaves in either fails the run, by name."""
import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "leaves-nothing.sh")


class LeavesNothingTest(unittest.TestCase):
    def run_script(self, shell):
        with tempfile.TemporaryDirectory() as outer:
            env = dict(os.environ, TMPDIR=outer)
            done = subprocess.run(["bash", SCRIPT, "sh", "-c", shell], env=env, capture_output=True, text=True,
                                  stdin=subprocess.DEVNULL, timeout=60)
            self.assertEqual(os.listdir(outer), [], "the script's own folders are removed")
        return done

    def test_outcomes(self):
        home = os.path.expanduser("~")
        cases = [
            # (command, fails, names in the report)
            ("true", False, []),
            ("exit 3", True, []),
            ('f=$(mktemp) && rm "$f" && d=$(mktemp -d) && rmdir "$d"', False, []),
            ('test -z "$(ls -A "$TMPDIR")$(ls -A "$HOME")" && test "$HOME" != "%s"' % home, False, []),
            ('test "$XDG_CONFIG_HOME" = "$HOME/.config" && test -z "$XDG_CACHE_HOME$XDG_DATA_HOME"', False, []),
            ('touch "$TMPDIR/left"', True, ["tmp/left"]),
            ('mkdir -p "$XDG_CONFIG_HOME" && touch "$XDG_CONFIG_HOME/QtProject.conf"', True,
             ["home/.config", "home/.config/QtProject.conf"]),
            ('mkdir "$TMPDIR/qt_temp-x" && exit 4', True, ["tmp/qt_temp-x"]),
        ]
        for shell, fails, names in cases:
            with self.subTest(shell=shell):
                done = self.run_script(shell)
                self.assertEqual(done.returncode != 0, fails, done.stderr)
                for name in names:
                    self.assertIn("  " + name + "\n", done.stderr)
                if not names:
                    self.assertNotIn("left these behind", done.stderr)
        self.assertEqual(self.run_script("exit 3").returncode, 3, "the command's own failure is kept")


if __name__ == "__main__":
    unittest.main()
