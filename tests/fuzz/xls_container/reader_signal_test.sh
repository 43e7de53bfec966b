#!/bin/sh
# The harness fails when the reader child ends on a signal: over a sound workbook, a reader
# that faults once told to go stands in for the built one (the program folder named by
# TAVOSMS_HOME is searched before it). The replay must abort and say why.
#
#   reader_signal_test.sh <fuzz_xls_container_replay> <make_xls.py> <work folder>
set -eu
replay=$1
make_xls=$2
work=$3
rm -rf "$work"
mkdir -p "$work/home" "$work/seed"
printf '#!/bin/sh\nhead -c 1 >/dev/null\nkill -SEGV $$\n' >"$work/home/TavoXlsReader"
chmod +x "$work/home/TavoXlsReader"
printf '{"sheets": [{"name": "s", "rows": [["x"], [13900000001]]}]}' >"$work/book.json"
/usr/bin/python3 "$make_xls" "$work/book.json" "$work/seed/book.xls"
status=0
TAVOSMS_HOME="$work/home" "$replay" "$work/seed" 2>"$work/stderr" || status=$?
if ! grep -q "reader child ended on a signal" "$work/stderr"; then
    cat "$work/stderr"
    echo "the replay (exit $status) reported no finding" >&2
    exit 1
fi
if [ "$status" -eq 0 ]; then
    echo "the replay passed" >&2
    exit 1
fi
