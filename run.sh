#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program: ./run.sh [document]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools.sh"
sk_install
build="$SK_ROOT/build-release"
sk_build "$build" -DCMAKE_BUILD_TYPE=Release -DSK_BUILD_TESTS=OFF -DSK_BUILD_BENCH=OFF
exec "$build/sk" "$@"
