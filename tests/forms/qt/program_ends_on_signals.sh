#!/usr/bin/env bash
# The real program, started on a path as a file manager starts it, ends as its window closes
# when it is sent SIGTERM, SIGINT or SIGHUP: exit status 0, not death by the signal. Under
# nohup it keeps SIGHUP ignored, so that it lives on after it.
set -uo pipefail
# Job control: a program started in the background then takes SIGINT as from a terminal,
# instead of having it ignored.
set -m
program=$(realpath "$1")
folder=$(mktemp -d)
pid=""
finish() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$folder"
}
trap finish EXIT
trap 'exit 124' INT TERM

readonly HUP=0x1 INT=0x2 TERM=0x4000
# Ten times what the program takes to start or to end on a loaded machine.
readonly PATIENCE_POLLS=600

# A mask of signals (bit n-1 for signal n) from /proc/PID/status: SigCgt or SigIgn.
signal_mask() {
    awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status" 2>/dev/null
}

# Waits until the program itself, not the shell that forks it, catches every signal of the
# mask: before the exec the child has the shell's own handlers, and a signal sent then kills
# what the exec starts.
wait_catching() {
    local pid=$1 wanted=$2 mask
    for _ in $(seq $PATIENCE_POLLS); do
        if [ "$(readlink "/proc/$pid/exe")" = "$program" ]; then
            mask=$(signal_mask "$pid" SigCgt)
            [ -n "$mask" ] && (((0x$mask & wanted) == wanted)) && return 0
        fi
        sleep 0.05
    done
    return 1
}

# Whether it has ended within the patience; killed if not.
ended() {
    local pid=$1
    for _ in $(seq $PATIENCE_POLLS); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    kill -KILL "$pid"
    return 1
}

start() {
    "$@" env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$folder" XDG_STATE_HOME="$folder" \
        "$program" "$folder" >/dev/null 2>&1 &
    pid=$!
}

status=0
for signal in TERM INT HUP; do
    start
    wait_catching "$pid" $((TERM | INT | HUP)) || echo "SIG$signal: not caught"
    kill -"$signal" "$pid"
    ended "$pid" || echo "SIG$signal: the program did not end"
    wait "$pid"
    code=$?
    pid=""
    echo "SIG$signal: exit status $code"
    [ "$code" -eq 0 ] || status=1
done

# The program installs its handlers for the three at once: once it catches SIGTERM and SIGINT,
# what it does with SIGHUP is settled. Ignored, a SIGHUP is dropped as it is sent.
start nohup
wait_catching "$pid" $((TERM | INT)) || echo "under nohup: SIGTERM and SIGINT not caught"
caught=$(signal_mask "$pid" SigCgt)
ignored=$(signal_mask "$pid" SigIgn)
if (((0x${caught:-0} & HUP) != 0 || (0x${ignored:-0} & HUP) == 0)); then
    echo "under nohup: SIGHUP is not left ignored (caught $caught, ignored $ignored)"
    status=1
fi
kill -HUP "$pid"
kill -TERM "$pid"
ended "$pid" || status=1
wait "$pid"
code=$?
pid=""
echo "under nohup: exit status $code after SIGHUP, then SIGTERM"
[ "$code" -eq 0 ] || status=1
exit $status
