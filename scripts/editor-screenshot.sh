#!/usr/bin/env bash
# Makes the documentation's picture of the parameter editor (docs/param-editor.png): the
# real programs on a display and a session bus of their own, with networks and settings
# in a temporary folder (nothing of the user's is touched).
#   1. builds the demo network, backs up its RZT drive with vsd-params, changes one
#      setting of the drive from vsd-params (a sealed, edited copy restored);
#   2. opens vsd-param-editor on the drive, compared with the first backup;
#   3. lets "Read all" finish, then saves the screen.
# Usage: scripts/editor-screenshot.sh [OUTPUT.png] (default docs/param-editor.png).
# Environment: VSD_BUILD (default build/run when built, else build/test).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$here/docs/param-editor.png}")
build=${VSD_BUILD:-}
if [ -z "$build" ]; then
    build="$here/build/run"
    [ -x "$build/apps/vsd-param-editor/vsd-param-editor" ] || build="$here/build/test"
fi
for tool in xvfb-run dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "editor-screenshot: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done
for program in vsd-param-editor vsd-params tarvos-netdb tarvos-netd vsd-screenshot; do
    [ -x "$build/apps/$program/$program" ] ||
        { echo "editor-screenshot: $build/apps/$program/$program is not built" >&2; exit 1; }
done

if [ "${VSD_SCREENSHOT_INNER:-}" = 1 ]; then
    work=$VSD_SCREENSHOT_WORK
    # shellcheck source=scripts/private-bus.sh
    . "$here/scripts/private-bus.sh"
    start_private_bus "$build" "$work"
    editor_pid=
    cleanup() {
        if [ -n "$editor_pid" ]; then
            kill "$editor_pid" 2>/dev/null || true
            wait "$editor_pid" 2>/dev/null || true
        fi
        service=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID string:Tarvos.NetworkService 2>/dev/null |
            awk '/uint32/ {print $2}' || true)
        [ -z "$service" ] || kill -TERM "$service" 2>/dev/null || true
        kill "$bus_pid" 2>/dev/null || true
    }
    trap cleanup EXIT
    drive=Demo/System/Drives/RZT1/VSD
    "$build/apps/tarvos-netdb/tarvos-netdb" init-demo Demo --xif "$here/share/xif" >/dev/null
    "$build/apps/vsd-params/vsd-params" backup Demo "$drive" "$work/rzt1.txt" >/dev/null
    sed -e 's/^202\t500\t/202\t650\t/' "$work/rzt1.txt" >"$work/rzt1-new.txt"
    "$build/apps/vsd-params/vsd-params" seal "$work/rzt1-new.txt" >/dev/null
    "$build/apps/vsd-params/vsd-params" restore Demo "$drive" "$work/rzt1-new.txt" >/dev/null
    "$build/apps/vsd-param-editor/vsd-param-editor" --compare "$work/rzt1.txt" Demo "$drive" \
        >"$work/editor.log" 2>&1 &
    editor_pid=$!
    # Read all: some 65 parameters, each a command and the waits for its answer.
    sleep 25
    kill -0 "$editor_pid" 2>/dev/null || { cat "$work/editor.log" >&2; exit 1; }
    "$build/apps/vsd-screenshot/vsd-screenshot" "$out"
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
