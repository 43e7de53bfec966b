"""scripts/install-deps.sh: fetches the package lists and installs only when a package is
missing; with everything there it runs no apt-get at all (so it works offline too)."""
import os
import stat
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "install-deps.sh")

# dpkg-query that knows every package but those named in MISSING; apt-get and sudo that log.
STUBS = {
    "dpkg-query": r'''#!/bin/sh
shift 2
for p in "$@"; do
  case " $MISSING " in *" $p "*) echo "dpkg-query: no packages found matching $p" >&2 ;; *) printf 'installed:%s ' "$p" ;; esac
done
''',
    "apt-get": '#!/bin/sh\necho "apt-get $*" >> "$LOG"\n',
    "sudo": '#!/bin/sh\nexec "$@"\n',
}


class InstallDepsTest(unittest.TestCase):
    def run_script(self, missing):
        with tempfile.TemporaryDirectory() as d:
            for name, text in STUBS.items():
                path = os.path.join(d, name)
                with open(path, "w") as f:
                    f.write(text)
                os.chmod(path, stat.S_IRWXU)
            log = os.path.join(d, "log")
            env = dict(os.environ, PATH=d + ":" + os.environ["PATH"], MISSING=missing, LOG=log)
            done = subprocess.run(["bash", SCRIPT], env=env, capture_output=True, text=True,
                                  stdin=subprocess.DEVNULL, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            calls = open(log).read().splitlines() if os.path.exists(log) else []
        return calls

    def test_apt_runs_only_for_a_missing_package(self):
        self.assertEqual(self.run_script(""), [])
        calls = self.run_script("libfreexl-dev")
        self.assertEqual(len(calls), 2, calls)
        self.assertTrue(calls[0].startswith("apt-get update"), calls)
        self.assertTrue(calls[1].startswith("apt-get install"), calls)
        self.assertIn(" libfreexl-dev", calls[1])
        self.assertIn(" cmake", calls[1], "the whole list goes to apt-get, as before")


if __name__ == "__main__":
    unittest.main()
