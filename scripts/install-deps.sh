#!/usr/bin/env bash
# Installs the Debian packages Ondrik needs, only those missing. Safe to run again.
#
#   install-deps.sh run    building and running: a compiler, CMake, Ninja, Qt 6
#                          (base and serial port), nlohmann-json, CLI11, libpq
#                          (a production line's database client), and Xvfb when
#                          there is no display
#   install-deps.sh test   the above, and what the tests, the fuzz targets and the
#                          package checks need (PostgreSQL's server among them:
#                          the line's tests start their own)
#
# As root it calls apt-get; otherwise it uses sudo when there is one, and else
# prints the command to run as root and stops.
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build
  qt6-base-dev qt6-serialport-dev libgl-dev qt6-qpa-plugins fonts-dejavu-core
  nlohmann-json3-dev libcli11-dev
  pkg-config libpq-dev
)
# Without a display the run command starts the program under Xvfb.
display_packages=(xvfb xauth)

test_packages=(
  "${display_packages[@]}"
  clang-format clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  x11-utils xdotool imagemagick openbox
  python3
  postgresql
  dbus dbus-x11 at-spi2-core libatspi2.0-dev python3-pyatspi python3-gi python3-xlib libqt6dbus6
  desktop-file-utils appstream lintian dpkg-dev file
)

usage() {
  echo "usage: $0 run|test" >&2
  exit 2
}

[ $# -eq 1 ] || usage
packages=("${run_packages[@]}")
case "$1" in
run)
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    packages+=("${display_packages[@]}")
  fi
  ;;
test) packages+=("${test_packages[@]}") ;;
*) usage ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
