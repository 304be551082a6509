#!/usr/bin/env bash
# Installs what is missing, builds, and starts Ondrik with the reader
# emulator on COM4 (a reader at address 00 with a tag in its field). Set
# ONDRIK_COM4 to a real device to use a real reader instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run
cmake --preset release -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target ondrik ondrik-emulator

emulator_pid=
cleanup() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

if [ -z "${ONDRIK_COM4:-}" ]; then
  link="${XDG_RUNTIME_DIR:-/tmp}/ondrik-com4-$$"
  ./build/release/emulator/ondrik-emulator --link "$link" >/dev/null &
  emulator_pid=$!
  for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
  export ONDRIK_COM4="$link"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting Ondrik under Xvfb (the window is not visible)." >&2
  exec_prefix=(xvfb-run -a -s "-screen 0 1024x768x24")
else
  exec_prefix=()
fi
"${exec_prefix[@]}" ./build/release/app/ondrik
