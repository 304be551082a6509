#!/usr/bin/env bash
# Makes the README's screenshots, docs/screenshots/*.png, from the real program
# against the reader emulator under Xvfb: the four pages in use, the block
# listing window, and the Memory page on the NDEF tag and in a comparison with
# a file (also at a scale factor of 1.5, the files ending in -1.5x).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target ondrik ondrik-emulator

tests/e2e/run-in-x.sh /usr/bin/python3 scripts/screenshots.py \
  build/release/app/ondrik build/release/emulator/ondrik-emulator docs/screenshots
