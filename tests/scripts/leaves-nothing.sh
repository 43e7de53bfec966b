#!/usr/bin/env bash
# Runs a command (the test suite) with a temporary folder and a home of its own, both fresh and
# empty, and fails when the command fails or leaves anything in either of them.
#
#   bash tests/scripts/leaves-nothing.sh <command> [arguments]
#
# The command sees TMPDIR and HOME pointing at the fresh folders, XDG_CONFIG_HOME under the
# home, and no other XDG folder of the caller's, so every per-user default falls in the home.
set -uo pipefail

[ $# -gt 0 ] || { echo "usage: $0 <command> [arguments]" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/leaves-nothing.XXXXXX")" || exit 2
trap 'rm -rf -- "$work"' EXIT
mkdir "$work/tmp" "$work/home" || exit 2

(
    unset XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
    export TMPDIR="$work/tmp" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
    exec "$@"
)
status=$?

left="$(cd "$work" && find tmp home -mindepth 1 -maxdepth 3 | sort)"
if [ -n "$left" ]; then
    echo "leaves-nothing: the run left these behind (TMPDIR=tmp, HOME=home):" >&2
    echo "$left" | sed 's/^/  /' >&2
    [ "$status" -ne 0 ] || status=1
fi
exit "$status"
