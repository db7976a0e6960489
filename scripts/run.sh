#!/usr/bin/env bash
# The main job: installs what is missing, builds optimised, builds the demo network
# once, then starts a director that opens the drive plug-in on that network, sends it
# "Configure" for the demo's first RZT drive and shows its window until the operator
# closes it.
#
# The plug-in runs on a session bus of our own, whose service folder is the build's,
# so nothing needs installing. Without a display the whole job runs under Xvfb and the
# director lists the plug-in's properties instead of waiting for the window.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" run
bin="$here/build/run"
netdb="$bin/apps/tarvos-netdb/tarvos-netdb"
director="$bin/apps/vsd-director/vsd-director"

network=${VSD_DEMO_NETWORK:-Demo}
if ! "$netdb" networks | grep -qx "$network"; then
    "$netdb" init-demo "$network" --xif "$here/share/xif"
fi
echo "Network \"$network\":"
"$netdb" list "$network"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$bin/share/dbus-1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

script=(create "set networkName $network" "send 13 28 $network/System/Drives/RZT1/VSD"
        "set Visible true" get-all)
if [ -n "${DISPLAY:-}" ]; then
    dbus-run-session --config-file="$work/bus.conf" -- "$director" "${script[@]}" wait-window "$@"
    exit 0
fi
echo "No display: running under Xvfb."
xvfb-run -a dbus-run-session --config-file="$work/bus.conf" -- "$director" "${script[@]}" "$@"
