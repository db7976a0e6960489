#!/usr/bin/env bash
# The main job: installs what is missing, builds optimised, then runs the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" run
exec "$here/build/run/apps/vsd-plugin/vsd-plugin" "$@"
