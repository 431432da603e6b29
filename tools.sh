# Shared set-up of run.sh, test.sh and tests/fuzz/fuzz.sh: install what the build needs, then
# configure and build. Sourced, not run.

SK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# coinor-libclp-dev is the engine's search of the contact program in double precision; xvfb,
# openbox and the X libraries run the scenarios: sk on a virtual X server with a window
# manager, driven through the XTest extension.
SK_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev
             coinor-libclp-dev locales xvfb openbox libx11-dev libxtst-dev)
# The locale with a decimal comma that the tests run their locale rows in.
SK_TEST_LOCALE="de_DE.UTF-8"

sk_sudo() {
  if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi
}

# sk_install [more packages...]: installs the Debian packages of the build (and the ones
# named) that are missing, then generates the tests' locale when it is not there yet.
sk_install() {
  local missing=()
  for p in "${SK_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    sk_sudo apt-get update -qq || return 1
    DEBIAN_FRONTEND=noninteractive sk_sudo apt-get install -y -qq "${missing[@]}" || return 1
  fi
  sk_install_locale
}

# Generates $SK_TEST_LOCALE (the locale name without its dash, as `locale -a` lists it).
sk_install_locale() {
  local listed
  listed="$(echo "$SK_TEST_LOCALE" | sed 's/UTF-8$/utf8/')"
  locale -a 2>/dev/null | grep -qx "$listed" && return 0
  echo "Generating the locale $SK_TEST_LOCALE"
  sk_sudo sed -i "s/^# *\($SK_TEST_LOCALE UTF-8\)/\1/" /etc/locale.gen || return 1
  grep -qx "$SK_TEST_LOCALE UTF-8" /etc/locale.gen || echo "$SK_TEST_LOCALE UTF-8" | sk_sudo tee -a /etc/locale.gen >/dev/null
  sk_sudo locale-gen >/dev/null || return 1
}

# sk_build DIR [cmake options...]
sk_build() {
  local dir="$1"; shift
  cmake -S "$SK_ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" --parallel "$(nproc)" || return 1
}
