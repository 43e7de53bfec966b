#!/usr/bin/env bash
# Runs a command (the test suite) with a temporary folder and a home of its own, both fresh and
# empty, and fails when the command fails or leaves anything in either of them, or anything in
# the system's temporary folder /tmp (a program that ignores TMPDIR writes there).
#
#   bash tests/scripts/leaves-nothing.sh <command> [arguments]
#
# The command sees TMPDIR and HOME pointing at the fresh folders, XDG_CONFIG_HOME under the
# home, and no other XDG folder of the caller's, so every per-user default falls in the home.
#
# /tmp is shared with every other program on the machine, so what the command writes there is
# told apart in one of two ways. Run as root, the command gets a mount namespace of its own in
# which /tmp is a third fresh folder (the folder the command's TMPDIR lies in, and the folder it
# is run from, such as a checkout under /tmp, stay reachable at their own paths), and whatever is
# in it afterwards was left by the command. Otherwise every entry
# of /tmp that is newer than the run is counted, which is exact only where nothing else writes
# there meanwhile (a CI machine); LEAVES_NOTHING_SHARED_TMP=1 chooses that way as root too.
set -uo pipefail

[ $# -gt 0 ] || { echo "usage: $0 <command> [arguments]" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/leaves-nothing.XXXXXX")" || exit 2
work="$(realpath -- "$work")" || exit 2
trap 'rm -rf -- "$work"' EXIT
mkdir "$work/tmp" "$work/home" "$work/sys" && chmod 1777 "$work/sys" || exit 2
touch "$work/started" || exit 2
# File times advance by the kernel's tick (4 ms here), so a file written within the same tick
# as the stamp would not count as newer than the run: wait until a fresh file is newer.
for _ in $(seq 200); do
    touch "$work/tick" && [ "$work/tick" -nt "$work/started" ] && break
    sleep 0.005
done
rm -f -- "$work/tick"

# The folders that must stay reachable at their own paths inside the namespace: the run's own,
# and the one the command runs from unless that is /tmp itself (what it starts reaches it by
# absolute paths: a build folder, the sources).
here="$(pwd -P)"
kept_here=""
case "$here" in
    "$work" | "$work"/*) ;;
    /tmp/*) kept_here="$here" ;;
esac

# Inside the namespace: /tmp becomes $work/sys, with each folder to keep that lies under /tmp
# bound at its own path, then the command runs in the caller's environment and folder.
isolate='
set -e
mount --make-rprivate /
for kept in "$LN_WORK" "$LN_KEPT_HERE"; do
    case "$kept" in
        /tmp/*) rel="${kept#/tmp/}"; mkdir -p -- "$LN_WORK/sys/$rel"; mount --bind -- "$kept" "$LN_WORK/sys/$rel" ;;
    esac
done
mount --rbind -- "$LN_WORK/sys" /tmp
cd -- "$LN_HERE"
unset LN_WORK LN_KEPT_HERE LN_HERE
exec "$@"
'
private=0
if [ "${LEAVES_NOTHING_SHARED_TMP:-0}" != 1 ] && [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then private=1; fi

(
    unset XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
    export TMPDIR="$work/tmp" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
    if [ "$private" -eq 1 ]; then
        export LN_WORK="$work" LN_KEPT_HERE="$kept_here" LN_HERE="$here"
        exec unshare -m bash -c "$isolate" leaves-nothing "$@"
    fi
    exec "$@"
)
status=$?

if [ "$private" -eq 1 ]; then
    # The empty folders that held the bind points are ours, not the command's.
    for kept in "$work" "$kept_here"; do
        case "$kept" in
            /tmp/*)
                dir="$work/sys/${kept#/tmp/}"
                while [ "$dir" != "$work/sys" ] && rmdir -- "$dir" 2>/dev/null; do dir="$(dirname -- "$dir")"; done
                ;;
        esac
    done
    system="$(cd "$work/sys" && find . -mindepth 1 -maxdepth 3 | sed 's|^\./|/tmp/|')"
else
    system="$(find /tmp -mindepth 1 -maxdepth 1 -newer "$work/started" ! -path "$work" ! -path "$work/*" 2>/dev/null)"
    # The folder the run's own folder was made in may be new itself.
    system="$(printf '%s\n' "$system" | grep -v -x -F -- "$(dirname -- "$work")" || true)"
fi
left="$(cd "$work" && find tmp home -mindepth 1 -maxdepth 3; printf '%s\n' "$system")"
left="$(printf '%s\n' "$left" | sed '/^$/d' | sort)"
if [ -n "$left" ]; then
    echo "leaves-nothing: the run left these behind (TMPDIR=tmp, HOME=home, system /tmp as is):" >&2
    echo "$left" | sed 's/^/  /' >&2
    [ "$status" -ne 0 ] || status=1
fi
exit "$status"
