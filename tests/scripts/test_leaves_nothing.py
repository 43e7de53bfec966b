"""tests/scripts/leaves-nothing.sh: the command runs in a fresh temporary folder and home, and
whatever it leaves in either, or in the system's temporary folder, fails the run, by name."""
import glob
import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "leaves-nothing.sh")


class LeavesNothingTest(unittest.TestCase):
    def run_script(self, shell, shared_tmp=False, cwd=None):
        with tempfile.TemporaryDirectory() as outer:
            env = dict(os.environ, TMPDIR=outer, LEAVES_NOTHING_SHARED_TMP="1" if shared_tmp else "0")
            done = subprocess.run(["bash", SCRIPT, "sh", "-c", shell], env=env, capture_output=True, text=True,
                                  stdin=subprocess.DEVNULL, timeout=60, cwd=cwd)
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

    def test_the_system_temporary_folder_is_watched_too(self):
        # A program that ignores TMPDIR writes a fixed name into /tmp. Both ways of telling the
        # run's own files apart catch it: a private /tmp (as root) and "newer than the run".
        probe = "/tmp/leaves-nothing-probe-%d" % os.getpid()
        old = tempfile.NamedTemporaryFile(dir="/tmp", prefix="leaves-nothing-old-")
        self.addCleanup(old.close)
        os.utime(old.name, (1, 1))
        self.addCleanup(self.remove_probes, probe)
        for shared in (False, True):
            with self.subTest(shared_tmp=shared):
                done = self.run_script('touch "%s" && mkdir "%s.d"' % (probe, probe),
                                       shared_tmp=shared)
                self.assertNotEqual(done.returncode, 0, done.stderr)
                self.assertIn("  %s\n" % probe, done.stderr)
                self.assertIn("  %s.d\n" % probe, done.stderr)
                self.assertNotIn(old.name, done.stderr, "a file older than the run is not the run's")
                self.remove_probes(probe)
        # Others may write into the shared /tmp meanwhile, so only the private one shows a clean run.
        if os.geteuid() == 0:
            done = self.run_script('f=$(mktemp /tmp/x.XXXXXX) && rm "$f"')
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertNotIn("left these behind", done.stderr)

    def test_a_folder_under_tmp_it_is_run_from_stays_reachable(self):
        # A checkout under /tmp: the tests it builds reach their build folder and sources by
        # absolute paths, and what they write there is theirs to keep, not a leftover. Only the
        # private /tmp (as root) can hide the folder; the shared one is not tried, since others
        # may write into it meanwhile (a compiler beside the tests) and fail the run.
        with tempfile.TemporaryDirectory(dir="/tmp", prefix="leaves-nothing-checkout-") as checkout:
            checkout = os.path.realpath(checkout)
            os.mkdir(os.path.join(checkout, "build"))
            done = self.run_script('test "$(pwd -P)" = "%s" && cd "%s/build" && touch "%s/build/out"'
                                   % (checkout, checkout, checkout), cwd=checkout)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertNotIn("left these behind", done.stderr)
            self.assertTrue(os.path.exists(os.path.join(checkout, "build", "out")))

    @staticmethod
    def remove_probes(probe):
        for f in glob.glob(probe + "*"):
            os.rmdir(f) if os.path.isdir(f) else os.remove(f)


if __name__ == "__main__":
    unittest.main()
