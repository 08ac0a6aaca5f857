#!/usr/bin/env bash
# The real program, started on a path as a file manager starts it, ends as its window closes
# when it is sent SIGTERM, SIGINT or SIGHUP: exit status 0, not death by the signal. Under
# nohup it lives on after SIGHUP.
set -uo pipefail
# Job control: a program started in the background then takes SIGINT as from a terminal,
# instead of having it ignored.
set -m
program=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

readonly HUP=0x1 INT=0x2 TERM=0x4000

# Waits until the process catches every signal of the mask (SigCgt: bit n-1 for signal n).
wait_catching() {
    local pid=$1 wanted=$2 mask
    for _ in $(seq 200); do
        mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
        [ -n "$mask" ] && (((0x$mask & wanted) == wanted)) && return 0
        sleep 0.05
    done
    return 1
}

# Whether it has ended within 10 s; killed if not.
ended() {
    local pid=$1
    for _ in $(seq 200); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    kill -KILL "$pid"
    return 1
}

start() {
    "$@" env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$folder" "$program" "$folder" \
        >/dev/null 2>&1 &
}

status=0
for signal in TERM INT HUP; do
    start
    pid=$!
    wait_catching "$pid" $((TERM | INT | HUP)) || echo "SIG$signal: not caught"
    kill -"$signal" "$pid"
    ended "$pid" || echo "SIG$signal: the program did not end"
    wait "$pid"
    code=$?
    echo "SIG$signal: exit status $code"
    [ "$code" -eq 0 ] || status=1
done

start nohup
pid=$!
wait_catching "$pid" $((TERM | INT)) || echo "under nohup: SIGTERM and SIGINT not caught"
kill -HUP "$pid"
sleep 0.5
kill -0 "$pid" 2>/dev/null || { echo "under nohup: SIGHUP ended the program"; status=1; }
kill -TERM "$pid"
ended "$pid" || status=1
wait "$pid"
echo "under nohup: exit status $? after SIGHUP, then SIGTERM"
exit $status
