#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless: ./test.sh
# SK_SANITIZE=1 ./test.sh builds and runs them under AddressSanitizer and UBSan.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools.sh"
sk_install
if [ "${SK_SANITIZE:-0}" = "1" ]; then
  build="$SK_ROOT/build-asan"
  sk_build "$build" -DCMAKE_BUILD_TYPE=Debug -DSK_SANITIZE=ON -DSK_VALIDATE=ON
else
  build="$SK_ROOT/build-test"
  sk_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Every test's environment (headless Qt, a settings folder of its own) comes from CMake.
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
