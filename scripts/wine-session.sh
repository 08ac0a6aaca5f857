# shellcheck shell=bash
# Sourced by scripts/test-windows, scripts/screenshots-windows and scripts/bench: a throw-away
# Wine session that behaves like a Russian Windows, and the virtual display the windows are
# shown on. Everything lives in one folder that goes with the session; every process started
# is ended by its id.
#
#   wine_session_begin                  the folder, WINEPREFIX and the clean-up at exit
#   wine_session_display 1024x768       Xvfb, on a number it picks itself, and openbox; DISPLAY;
#                                       tried three times
#   wine_session_prefix BUILD           the prefix, in code page 1251, checked with BUILD's
#                                       vespra_code_page.exe; one Wine server for the session
#   wine_session_run COMMAND...         runs it, in the background so that a signal to the
#                                       script ends the session at once, COMMAND first
#
# Each returns non-zero, with the reason in $wine_session_error, when it cannot be done.

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
wine_session_error=""
wine_session_started=()
wine_session_running=""

wine_session_end() {
    local pid
    if [ -n "$wine_session_running" ]; then
        kill "$wine_session_running" 2>/dev/null || true
        wait "$wine_session_running" 2>/dev/null || true
    fi
    # The programs of the session's prefix, whoever started them.
    "$wineserver" -k 2>/dev/null || true
    wine_session_stop "${wine_session_started[@]}"
    [ -n "${wine_session_folder:-}" ] && rm -rf "$wine_session_folder"
}

wine_session_begin() {
    wine_session_folder=$(mktemp -d /tmp/vespra-wine.XXXXXX)
    export WINEPREFIX=$wine_session_folder/prefix
    trap wine_session_end EXIT
    trap 'exit 124' INT TERM
}

# A display of its own, whose number the server chooses, with a window manager: without one
# Wine waits 2 s on every hidden window. A display that does not come up is tried again, what
# the failed try started ended first: one lost to another server starting beside it (seen with
# every core busy) must not cost the tests.
wine_session_display() {
    local size=$1 try
    for try in 1 2 3; do
        wine_session_display_once "$size" "$try" && return 0
    done
    return 1
}

wine_session_display_once() {
    local size=$1 try=$2 display _ xvfb openbox
    mkfifo "$wine_session_folder/display$try"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi 96 -nolisten tcp \
        3>"$wine_session_folder/display$try" >"$wine_session_folder/xvfb.log" 2>&1 &
    xvfb=$!
    wine_session_started+=("$xvfb")
    if ! read -r -t 30 display <"$wine_session_folder/display$try"; then
        wine_session_error="Xvfb did not start: $(cat "$wine_session_folder/xvfb.log")"
        wine_session_stop "$xvfb"
        return 1
    fi
    export DISPLAY=:$display
    unset WAYLAND_DISPLAY
    openbox --sm-disable >"$wine_session_folder/openbox.log" 2>&1 &
    openbox=$!
    wine_session_started+=("$openbox")
    # The first window tests must not find the display still without its window manager.
    for _ in $(seq 600); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$openbox" 2>/dev/null || break
        sleep 0.05
    done
    wine_session_error="openbox did not start on $DISPLAY: $(cat "$wine_session_folder/openbox.log")"
    wine_session_stop "$openbox" "$xvfb"
    return 1
}

wine_session_stop() {
    local pid
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# A bash script takes a signal only once the command in the foreground has ended.
wine_session_run() {
    local status=0
    "$@" &
    wine_session_running=$!
    wait "$wine_session_running" || status=$?
    wine_session_running=""
    return $status
}

wine_session_prefix() {
    local build=$1 code_page
    # ru_RU.UTF-8 gives Wine code page 1251; with 1252 the window's Cyrillic labels in
    # "MS Sans Serif" would render as bars. The locale is built here rather than for the machine.
    if ! localedef -i ru_RU -f UTF-8 "$wine_session_folder/ru_RU.UTF-8"; then
        wine_session_error="localedef could not build ru_RU.UTF-8"
        return 1
    fi
    export LOCPATH=$wine_session_folder
    # Only the programs started from here need it: this shell cannot take a locale it did not
    # start with, and says so.
    export LC_ALL=ru_RU.UTF-8 2>/dev/null
    # Quiet, without the Mono and Gecko installers a new prefix would offer, and without
    # winedbg, so that a crash fails at once instead of waiting for a debugger.
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
    echo "Creating the Wine prefix $WINEPREFIX${DISPLAY:+ on display $DISPLAY}"
    wine_session_run timeout 300 "$wine" wineboot --init >/dev/null 2>&1
    wine_session_run timeout 60 "$wineserver" -w
    # This Wine does not look where Debian puts its fonts: without them caption buttons show
    # as letters.
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
    # \\localhost\C$ leads to drive C:, as the administrative share does on Windows.
    mkdir -p "$WINEPREFIX/dosdevices/unc/localhost"
    ln -s ../../c: "$WINEPREFIX/dosdevices/unc/localhost/c\$"
    # One server for the whole session: each program then starts in milliseconds, not half a
    # second. Programs started side by side as the first of a new server can hang in Wine's
    # own start-up, so one runs alone first.
    "$wineserver" -f -p 2>"$wine_session_folder/wineserver.log" &
    wine_session_started+=($!)
    wine_session_run timeout 60 "$wine" cmd /c exit
    code_page=$(timeout 60 "$wine" "$build/tests/bin/vespra_code_page.exe" | tr -d '\r')
    echo "ANSI code page under Wine: $code_page"
    if [ "$code_page" != 1251 ]; then
        wine_session_error="Wine gives code page ${code_page:-none}, not 1251"
        return 1
    fi
}
