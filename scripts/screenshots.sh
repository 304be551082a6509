#!/usr/bin/env bash
# Makes the README's screenshots, docs/screenshots/*.png, from the real program
# against the reader emulator under Xvfb: the four pages in use and the block
# listing window.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target ondrik ondrik-emulator

tests/e2e/run-in-x.sh /usr/bin/python3 scripts/screenshots.py \
  build/release/app/ondrik build/release/emulator/ondrik-emulator docs/screenshots
