# Shared set-up of run.sh and test.sh: install what the build needs, then configure and build.
# Sourced, not run.

SK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SK_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev)

sk_install() {
  local missing=()
  for p in "${SK_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" || return 1
}

# sk_build DIR [cmake options...]
sk_build() {
  local dir="$1"; shift
  cmake -S "$SK_ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" --parallel "$(nproc)" || return 1
}
