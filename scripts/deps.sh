# Debian packages tplpush needs; sourced by the other scripts.
# Usage: install_packages PACKAGE... -- installs the ones that are missing.

TPLPUSH_BUILD_PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev \
  duktape-dev libpcre2-dev libcurl4-openssl-dev libssl-dev libcpp-httplib-dev \
  nlohmann-json3-dev libboost-dev ca-certificates fonts-wqy-microhei \
  fonts-noto-color-emoji libcsv-dev libzip-dev libexpat1-dev libfreexl-dev libxlsxwriter-dev \
  qt6-translations-l10n"
TPLPUSH_TEST_PACKAGES="libgtest-dev libbenchmark-dev tinyproxy clang-format xvfb xauth \
  dpkg-dev fakeroot file desktop-file-utils appstream lintian systemd"

install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
