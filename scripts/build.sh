#!/usr/bin/env bash
# Configures (once) and builds incrementally.
# Usage: build.sh run|test [ninja targets...]
#   run   optimised build in build/run
#   test  AddressSanitizer + UndefinedBehaviorSanitizer build in build/test
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:?run or test}
shift || true
# VSD_BUILD_DIR lets several people build side by side in one checkout.
dir="${VSD_BUILD_DIR:-$here/build/$kind}"
case "$kind" in
    run) flags=(-DCMAKE_BUILD_TYPE=Release -DVSD_SANITIZE=OFF) ;;
    test) flags=(-DCMAKE_BUILD_TYPE=Debug -DVSD_SANITIZE=ON) ;;
    *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$here" -B "$dir" -G Ninja "${flags[@]}"
fi
cmake --build "$dir" -- "$@"
