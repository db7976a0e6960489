#!/usr/bin/env bash
# Removes what scripts/run.sh installed for the current user under ~/.local: the
# registration, the installed files and the D-Bus service file.
# The networks, the registry hives and the settings are user data and stay, unless
# --all is given, which removes them too (the folders of the README, as the
# environment names them now).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
prefix="$HOME/.local"
all=no
case "${1:-}" in
    "") ;;
    --all) all=yes ;;
    *) echo "usage: uninstall.sh [--all]" >&2; exit 2 ;;
esac

if [ -x "$prefix/bin/vsd-plugin" ]; then
    "$prefix/bin/vsd-plugin" /deregplugin && echo "Registration removed."
fi
manifest="$here/build/run/install_manifest.txt"
if [ -f "$manifest" ]; then
    while IFS= read -r file; do
        case "$file" in
            "$prefix"/*) rm -f -- "$file" ;;
        esac
    done <"$manifest"
    echo "Removed the files listed in $manifest."
fi
# Written by the install step itself, so not in the manifest.
rm -f -- "$prefix/share/dbus-1/services/Quorvex.TarvosPlugInAPI.service" \
    "$prefix/share/dbus-1/services/Tarvos.NetworkService.service"
for folder in "$prefix/share/vsd-plugin/manual" "$prefix/share/vsd-plugin" "$prefix/share/xif" "$prefix/lib/vsd-plugin" \
              "$prefix/lib/welvane/bin" "$prefix/lib/welvane"; do
    [ -d "$folder" ] && rmdir --ignore-fail-on-non-empty -- "$folder"
done

if [ "$all" = yes ]; then
    data=${XDG_DATA_HOME:-$HOME/.local/share}
    config=${XDG_CONFIG_HOME:-$HOME/.config}
    rm -rf -- "${TARVOS_NETWORKS_DIR:-$data/Tarvos/networks}" \
              "${WELVANE_REGISTRY_DIR:-$data/Welvane/registry}"
    rm -f -- "$config/Quorvex.conf"
    echo "Removed the networks, the registry hives and the settings."
fi
echo "Uninstalled."
