#!/usr/bin/env bash
# Starts the built client against the bundled service emulator, so everything the program
# does can be tried without a real service: the emulator is started on free local ports, the
# client gets a fresh copy of the built program folder and a settings folder of its own, both
# pointed at the emulator, and the login to use is printed. When the client ends, the emulator
# is stopped and the copies are removed; Ctrl+C or closing the terminal ends both.
#
#   bash scripts/run-with-emulator.sh [client arguments]
#
# TAVOSMS_BUILD_DIR names another build folder (default: build/ beside this script's folder).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAVOSMS_BUILD_DIR:-$root/build}"
program="$build/program"
emulator="$root/tests/emulator/tavo_emulator.py"
python=/usr/bin/python3

fail() {
    echo "run-with-emulator: $*" >&2
    exit 1
}

[ -x "$program/TavoSMS" ] || fail "no built client at $program/TavoSMS (build first: cmake --build build)"
[ -f "$program/StanDard.mdb" ] || fail "no store in $program (build first: cmake --build build)"
[ -f "$emulator" ] || fail "no service emulator at $emulator"
[ -x "$python" ] || fail "$python is missing (bash scripts/install-deps.sh installs it)"

work="$(mktemp -d "${TMPDIR:-/tmp}/tavosms-run.XXXXXX")" || fail "cannot make a temporary folder"
emu_pid=""
client_pid=""

# Each child runs in a process group of its own (setsid), so stopping it also stops whatever
# it started.
stop_group() {
    local pid="$1"
    [ -n "$pid" ] || return 0
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

cleanup() {
    trap - EXIT INT TERM HUP
    stop_group "$client_pid"
    exec 3>&-
    stop_group "$emu_pid"
    rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The emulator also ends when its standard input reaches end of file: it reads a pipe that only
# this script holds open, so even a script killed outright leaves no emulator behind.
mkfifo "$work/hold" || fail "cannot make a pipe in $work"
setsid "$python" "$emulator" <"$work/hold" >"$work/ready" 2>"$work/emulator.log" &
emu_pid=$!
exec 3>"$work/hold"

ready=""
for _ in $(seq 300); do
    ready="$(head -n 1 "$work/ready" 2>/dev/null)"
    case "$ready" in READY\ *) break ;; esac
    kill -0 "$emu_pid" 2>/dev/null || break
    sleep 0.1
done
case "$ready" in
READY\ *) ;;
*)
    cat "$work/emulator.log" >&2
    fail "the service emulator did not start"
    ;;
esac

field() {
    local kv
    for kv in $ready; do
        case "$kv" in "$1="*) echo "${kv#*=}" ;; esac
    done
}
http="$(field http)"
https="$(field https)"
certhttp="$(field certhttp)"
certhttps="$(field certhttps)"
ca="$(field ca)"
udp="$(field udpbatch),$(field udppoll),$(field udpsql)"

# The login comes from the emulator's own model: its enterprise and its administrator account.
# The model's replies are moved to today, so the reply list shows them in its default range.
login="$("$python" - "$http" <<'EOF'
import datetime, json, sys, urllib.request
base = "http://127.0.0.1:%s/__emu/" % sys.argv[1]
with urllib.request.urlopen(base + "state", timeout=10) as reply:
    state = json.load(reply)
today = datetime.date.today().isoformat()
tables = state["tables"]
for row in tables.get("tblRM", []):
    row["rmTime"] = today + row["rmTime"][10:]
for row in tables.get("received", []):
    row["ReceivedDate"] = today
body = json.dumps({"tables": {"tblRM": tables.get("tblRM", []), "received": tables.get("received", [])}})
request = urllib.request.Request(base + "state", data=body.encode(), method="POST",
                                 headers={"Content-Type": "application/json"})
urllib.request.urlopen(request, timeout=10).read()
account = next((a for a in state["accounts"] if a.get("admin")), state["accounts"][0])
print(state["enterprise"]["id"], account["name"], account["password"])
EOF
)" || fail "the service emulator did not give its accounts"
read -r enterprise account password <<<"$login"

cp -a "$program" "$work/program" || fail "cannot copy $program"
mkdir -p "$work/config"

export TAVOSMS_HOME="$work/program"
export TAVOSMS_CONFIG="$work/config"
export TAVOSMS_HOSTS="127.0.0.1:$http,127.0.0.1:$http"
export TAVOSMS_WEBHOST="127.0.0.1:$https"
export TAVOSMS_CERTHOST="127.0.0.1:$certhttp,127.0.0.1:$certhttps"
export TAVOSMS_CAFILE="$ca"
export TAVOSMS_UDP_PORTS="$udp"
export TAVOSMS_ONLINE=1

cat <<EOF
TavoSMS against the service emulator (stopped when the client ends).
Log in with:
  企业ID  (enterprise)  $enterprise
  用户名  (account)     $account
  密码    (password)    $password
Settings in use:
  TAVOSMS_HOSTS=$TAVOSMS_HOSTS
  TAVOSMS_WEBHOST=$TAVOSMS_WEBHOST
  TAVOSMS_CERTHOST=$TAVOSMS_CERTHOST
  TAVOSMS_CAFILE=$TAVOSMS_CAFILE
  TAVOSMS_UDP_PORTS=$TAVOSMS_UDP_PORTS
  TAVOSMS_ONLINE=$TAVOSMS_ONLINE
  TAVOSMS_HOME=$TAVOSMS_HOME
  TAVOSMS_CONFIG=$TAVOSMS_CONFIG
EOF

setsid "$TAVOSMS_HOME/TavoSMS" "$@" 3>&- </dev/null &
client_pid=$!
wait "$client_pid"
status=$?
client_pid=""
exit "$status"
