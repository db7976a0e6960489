#!/usr/bin/env bash
# The main job, end to end:
#   1. installs the Debian packages that are missing (scripts/setup.sh),
#   2. builds optimised (build/run),
#   3. installs the plug-in for the current user under ~/.local: the programs, the
#      D-Bus service files of the plug-in and of the network service in
#      ~/.local/share/dbus-1/services, the manual, the XIF files
#      and the converter in the platform folder, the parameter editor with its menu
#      entry (not started); registers the plug-in ("/regplugin")
#      and writes the platform folder into the registry,
#   4. builds the demo network once,
#   5. starts a session bus when there is none, and runs vsd-director to open the demo
#      network and send "Configure" (13, 28) for its RZT drive, showing the drive window
#      until the operator closes it.
# Without a display it says so and runs under Xvfb on a session bus of its own: the
# window is saved as a screenshot, whose path it prints.
# A second run reuses what the first one set up: the build is incremental, the
# install and the registration are rewritten in place, the demo network is kept.
#
# Extra arguments are further vsd-director commands, run after the window is shown.
# Every failure ends with one line that says what went wrong, after the messages of
# the step that failed (the director's log included).
#
# Environment: VSD_DEMO_NETWORK (default "Demo"), VSD_SCREENSHOT (where the screenshot
# of a run without display goes), VSD_BUILD_DIR (the build to install, default
# build/run), and the folders of the README.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
prefix="$HOME/.local"
bin="$prefix/bin"
build=${VSD_BUILD_DIR:-$here/build/run}
network=${VSD_DEMO_NETWORK:-Demo}
rzt="$network/System/Drives/RZT1/VSD"
screenshot=${VSD_SCREENSHOT:-$build/drive-window.png}
# A session bus of our own looks for services in the account's home, which need not be
# $HOME: it is told the folder that this script installs into.
bus_config="$prefix/share/vsd-plugin/session-bus.conf"

step="starting"
failed() {
    echo "run.sh: $step failed (exit status $1); the messages above say why." >&2
}
trap 'failed $?' ERR

# Shows the window on a display of our own and saves it; runs inside Xvfb and the
# session bus that the steps below start.
if [ "${1:-}" = "--headless-session" ]; then
    shift
    trap - ERR
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    "$bin/vsd-director" create "set networkName $network" "send 13 28 $rzt" \
        "set Visible true" get-all "$@" hold >"$log" 2>&1 &
    director=$!
    # The window is up once the director has listed the properties after showing it.
    for _ in $(seq 300); do
        grep -q '^Visible = ' "$log" 2>/dev/null && break
        kill -0 "$director" 2>/dev/null || break
        sleep 0.1
    done
    # Let the first status answers of the simulated drive reach the window.
    sleep 3
    status=0
    shown=1
    mkdir -p "$(dirname "$screenshot")" || status=$?
    "$build/apps/vsd-screenshot/vsd-screenshot" "$screenshot" || { status=1; shown=0; }
    # Ending the director releases its object, and the unused plug-in ends; it is
    # let go before the display goes away. A plug-in that never started has no owner.
    plugin=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:Quorvex.TarvosPlugInAPI 2>/dev/null |
        awk '/uint32/ {print $2}') || true
    kill -TERM "$director" 2>/dev/null || true
    wait "$director" || true
    if [ -n "$plugin" ]; then
        for _ in $(seq 30); do
            kill -0 "$plugin" 2>/dev/null || break
            sleep 0.1
        done
        # A plug-in whose window is still shown stays; this session's bus started it.
        kill -TERM "$plugin" 2>/dev/null && tail --pid="$plugin" -f /dev/null || true
    fi
    cat "$log"
    first_error=$(grep -m1 '^error:' "$log" || true)
    [ -z "$first_error" ] || status=1
    if [ "$status" -eq 0 ]; then
        echo "Screenshot of the drive window: $screenshot"
    elif [ -n "$first_error" ]; then
        echo "run.sh: the director failed (its log is above), first with: $first_error" >&2
    elif ((!shown)); then
        echo "run.sh: the drive window was not shown, and the director's log above says nothing of it" >&2
    else
        echo "run.sh: the screenshot could not be saved to $screenshot" >&2
    fi
    exit "$status"
fi

step="installing the missing packages (scripts/setup.sh)"
"$here/scripts/setup.sh"
# What is installed, and the screenshot tool; the tests are built by scripts/test.sh.
targets=(vsd-plugin vsd-manual-viewer vsd-strip-chart vsd-director tarvos-netdb tarvos-netd vsd-screenshot vsd_manual)
for program in ZEPHRAN vsd-params vsd-trace vsd-param-editor; do
    [ -f "$here/apps/$program/CMakeLists.txt" ] && targets+=("$program")
done
step="the build"
"$here/scripts/build.sh" run "${targets[@]}"

step="installing under $prefix"
echo "Installing for $(id -un) under $prefix"
# A failing install is a failure, whatever the filter of its listing finds.
cmake --install "$build" --prefix "$prefix" | { grep -v '^-- Up-to-date' || true; }
mkdir -p "$(dirname "$bus_config")"
cat >"$bus_config" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <servicedir>$prefix/share/dbus-1/services</servicedir>
</busconfig>
CONF
platform="$prefix/lib/welvane"
step="registering the plug-in"
# The help folder is where the registration runs from: the manual's folder.
(cd "$prefix/share/vsd-plugin/manual" && "$bin/vsd-plugin" /regplugin)
if [ -x "$platform/bin/ZEPHRAN" ]; then
    "$bin/tarvos-netdb" platform-folder "$platform"
fi
"$bin/vsd-plugin" --show-registration

step="building the demo network \"$network\""
if ! "$bin/tarvos-netdb" networks | grep -qxF "$network"; then
    "$bin/tarvos-netdb" init-demo "$network" --xif "$prefix/share/xif"
fi
echo "Network \"$network\":"
"$bin/tarvos-netdb" list "$network"

if [ -z "${DISPLAY:-}" ]; then
    echo "No display: running under Xvfb on a session bus of its own; the window is saved as a screenshot."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" \
        dbus-run-session --config-file="$bus_config" -- "$0" --headless-session "$@"
fi

script=(create "set networkName $network" "send 13 28 $rzt" "set Visible true" "$@" wait-window)
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    if [ -S "/run/user/$(id -u)/bus" ]; then
        export DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$(id -u)/bus"
    else
        echo "No session bus: starting one for this run."
        exec dbus-run-session --config-file="$bus_config" -- "$bin/vsd-director" "${script[@]}"
    fi
fi
exec "$bin/vsd-director" "${script[@]}"
