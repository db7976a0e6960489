#!/usr/bin/env bash
# The main job, end to end:
#   1. installs the Debian packages that are missing (scripts/setup.sh),
#   2. builds optimised (build/run),
#   3. installs the plug-in for the current user under ~/.local: the programs, the
#      D-Bus service files of the plug-in and of the network service in
#      ~/.local/share/dbus-1/services, the manual, the XIF files
#      and the converter in the platform folder; registers the plug-in ("/regplugin")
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
# Environment: VSD_DEMO_NETWORK (default "Demo"), VSD_SCREENSHOT (where the screenshot
# of a run without display goes), and the folders of the README.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
prefix="$HOME/.local"
bin="$prefix/bin"
network=${VSD_DEMO_NETWORK:-Demo}
rzt="$network/System/Drives/RZT1/VSD"
screenshot=${VSD_SCREENSHOT:-$here/build/run/drive-window.png}

# Shows the window on a display of our own and saves it; runs inside Xvfb and the
# session bus that the steps below start.
if [ "${1:-}" = "--headless-session" ]; then
    shift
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
    mkdir -p "$(dirname "$screenshot")"
    "$here/build/run/apps/vsd-screenshot/vsd-screenshot" "$screenshot" || status=$?
    # Ending the director releases its object, and the unused plug-in ends; it is
    # let go before the display goes away.
    plugin=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:Quorvex.TarvosPlugInAPI 2>/dev/null |
        awk '/uint32/ {print $2}')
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
    if grep -q '^error:' "$log"; then
        status=1
    fi
    if [ "$status" -eq 0 ]; then
        echo "Screenshot of the drive window: $screenshot"
    fi
    exit "$status"
fi

"$here/scripts/setup.sh"
# What is installed, and the screenshot tool; the tests are built by scripts/test.sh.
targets=(vsd-plugin vsd-manual-viewer vsd-strip-chart vsd-director tarvos-netdb tarvos-netd vsd-screenshot vsd_manual)
for program in ZEPHRAN vsd-params vsd-trace; do
    [ -f "$here/apps/$program/CMakeLists.txt" ] && targets+=("$program")
done
"$here/scripts/build.sh" run "${targets[@]}"

echo "Installing for $(id -un) under $prefix"
cmake --install "$here/build/run" --prefix "$prefix" | grep -v '^-- Up-to-date' || true
platform="$prefix/lib/welvane"
# The help folder is where the registration runs from: the manual's folder.
(cd "$prefix/share/vsd-plugin/manual" && "$bin/vsd-plugin" /regplugin)
if [ -x "$platform/bin/ZEPHRAN" ]; then
    "$bin/tarvos-netdb" platform-folder "$platform"
fi
"$bin/vsd-plugin" --show-registration

if ! "$bin/tarvos-netdb" networks | grep -qxF "$network"; then
    "$bin/tarvos-netdb" init-demo "$network" --xif "$prefix/share/xif"
fi
echo "Network \"$network\":"
"$bin/tarvos-netdb" list "$network"

if [ -z "${DISPLAY:-}" ]; then
    echo "No display: running under Xvfb on a session bus of its own; the window is saved as a screenshot."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" \
        dbus-run-session -- "$0" --headless-session "$@"
fi

script=(create "set networkName $network" "send 13 28 $rzt" "set Visible true" "$@" wait-window)
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    if [ -S "/run/user/$(id -u)/bus" ]; then
        export DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$(id -u)/bus"
    else
        echo "No session bus: starting one for this run."
        exec dbus-run-session -- "$bin/vsd-director" "${script[@]}"
    fi
fi
exec "$bin/vsd-director" "${script[@]}"
