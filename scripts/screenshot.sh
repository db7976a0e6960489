#!/usr/bin/env bash
# Makes the documentation's picture of the drive window (docs/drive-window.png): the
# real programs on a display and a session bus of their own, with settings, registry
# and networks in a temporary folder (nothing of the user's is touched).
#   1. builds the demo network, starts vsd-director: Configure (13, 28) for the RZT
#      drive, window shown;
#   2. works the window from the keyboard as an operator would: Alt+M brings the
#      Monitor tab forward (monitoring on), Tab to the start/stop switch, Space starts
#      the motor, Tab to the speed knob, Page Up to 60 %, Enter sends it;
#   3. lets the status words arrive and the chart record, then saves the screen.
# Usage: scripts/screenshot.sh [OUTPUT.png] (default docs/drive-window.png).
# Environment: VSD_BUILD (default build/run when built, else build/test),
# VSD_SCREENSHOT_WAIT seconds of recording before the picture (default 12),
# VSD_SCREENSHOT_DEVICE the demo network's drive (default RZT1; QX1 for the other family).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$here/docs/drive-window.png}")
build=${VSD_BUILD:-}
if [ -z "$build" ]; then
    build="$here/build/run"
    [ -x "$build/apps/vsd-plugin/vsd-plugin" ] || build="$here/build/test"
fi
wait_s=${VSD_SCREENSHOT_WAIT:-12}
device=${VSD_SCREENSHOT_DEVICE:-RZT1}
for tool in xvfb-run xdotool dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done
for program in vsd-plugin vsd-director tarvos-netdb vsd-screenshot; do
    [ -x "$build/apps/$program/$program" ] ||
        { echo "screenshot: $build/apps/$program/$program is not built" >&2; exit 1; }
done

# Inside Xvfb: a private bus whose service folder is the build's, then the steps.
if [ "${VSD_SCREENSHOT_INNER:-}" = 1 ]; then
    work=$VSD_SCREENSHOT_WORK
    # shellcheck source=scripts/private-bus.sh
    . "$here/scripts/private-bus.sh"
    start_private_bus "$build" "$work"
    director_pid=
    cleanup() {
        local plugin
        plugin=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID string:Quorvex.TarvosPlugInAPI 2>/dev/null |
            awk '/uint32/ {print $2}' || true)
        if [ -n "$director_pid" ]; then
            kill "$director_pid" 2>/dev/null || true
            wait "$director_pid" 2>/dev/null || true
        fi
        # With its window shown the plug-in outlives its director; this run started it.
        if [ -n "$plugin" ]; then
            kill -TERM "$plugin" 2>/dev/null && tail --pid="$plugin" -f /dev/null || true
        fi
        kill "$bus_pid" 2>/dev/null || true
    }
    trap cleanup EXIT
    "$build/apps/tarvos-netdb/tarvos-netdb" init-demo Demo --xif "$here/share/xif" >/dev/null
    "$build/apps/vsd-director/vsd-director" create "set networkName Demo" \
        "send 13 28 Demo/System/Drives/$device/VSD" "set Visible true" get-all hold >"$work/director.log" 2>&1 &
    director_pid=$!
    # The window is up once the director has listed the properties after showing it.
    for _ in $(seq 600); do
        grep -q '^Visible = ' "$work/director.log" 2>/dev/null && break
        kill -0 "$director_pid" 2>/dev/null || { cat "$work/director.log" >&2; exit 1; }
        sleep 0.1
    done
    window=$(xdotool search --sync --onlyvisible --name "Variable Speed Drive" | head -n 1)
    sleep 1
    xdotool windowfocus --sync "$window"
    # Monitor tab; Tab from the tab bar: channel list, six lamps, the switch.
    xdotool key --delay 150 alt+m
    sleep 0.5
    xdotool key --delay 100 Tab Tab Tab Tab Tab Tab Tab Tab space
    sleep 1
    # Switch → reset → knob; 60 % and Enter sends the speed reference.
    xdotool key --delay 100 Tab Tab
    for _ in $(seq 60); do xdotool key Prior; done
    xdotool key Return
    sleep "$wait_s"
    "$build/apps/vsd-screenshot/vsd-screenshot" "$out"
    if grep -q '^error:' "$work/director.log"; then
        cat "$work/director.log" >&2
        exit 1
    fi
    echo "Saved $out"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$(dirname "$out")"
VSD_SCREENSHOT_INNER=1 VSD_SCREENSHOT_WORK="$work" VSD_BUILD="$build" \
    WELVANE_REGISTRY_DIR="$work/registry" TARVOS_NETWORKS_DIR="$work/networks" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" \
    QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out"
