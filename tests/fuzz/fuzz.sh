#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UBSan in build-fuzz/
# and fuzzes one target: tests/fuzz/fuzz.sh TARGET [SECONDS]   (default 600 seconds)
# Installs what is missing first, as run.sh and test.sh do, and clang with its fuzzing runtime.
# Targets: read_binary read_text parse_formula run_frames (the engine's), read_document
# read_clipboard (the program's documents). New inputs go to
# build-fuzz/corpus/TARGET (seeded from tests/fuzz/corpus/TARGET); a crashing input is
# written to build-fuzz/artifacts/. Keep the inputs that showed a fault in tests/fuzz/corpus/.
# The document targets take whole documents (up to 64 KB); the engine's targets refuse
# streams above 4 KB to run and formulas above 512 bytes, so longer inputs only cost time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
target="${1:?usage: fuzz.sh TARGET [SECONDS]}"
seconds="${2:-600}"
case "$target" in
  read_binary|read_text|parse_formula|run_frames|read_document|read_clipboard) ;;
  *) echo "fuzz.sh: no target $target (read_binary read_text parse_formula run_frames read_document read_clipboard)" >&2; exit 2 ;;
esac
source "$root/tools.sh"
# libclang-rt-dev holds libFuzzer and the sanitizer runtimes of Debian's default clang.
sk_install clang libclang-rt-dev
build="$root/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSK_SANITIZE=ON -DSK_FUZZ=ON -DSK_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
fi
cmake --build "$build" --target "fuzz_$target"
case "$target" in
  read_document|read_clipboard) max_len=65536 ;;
  *) max_len=4096 ;;
esac
mkdir -p "$build/corpus/$target" "$build/artifacts"
cp -n "$root/tests/fuzz/corpus/$target/"* "$build/corpus/$target/" 2>/dev/null || true
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# -timeout: within the harness's bounds no input takes more than a second in an optimised
# build; the sanitizers and the coverage counters make this build up to fifty times slower
# on the formula compiler's worst inputs (0.2 s optimised, 5 s here).
exec "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout="${SK_FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 \
  -max_len="$max_len" -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
  "$build/corpus/$target"
