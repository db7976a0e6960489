# Sourced by the screenshot scripts: starts a private session bus whose service folder is
# the build's, with its configuration in folder $2; sets DBUS_SESSION_BUS_ADDRESS (exported)
# and bus_pid. Usage: start_private_bus BUILD WORK
start_private_bus() {
    local build=$1 work=$2
    cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$build/share/dbus-1/services</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
    exec 3< <(dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 --print-pid=1)
    read -r DBUS_SESSION_BUS_ADDRESS <&3
    read -r bus_pid <&3
    export DBUS_SESSION_BUS_ADDRESS
}
