#!/usr/bin/env bash
# Runs a command under a fresh Xvfb display and a private D-Bus session, as
# the window tests need.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" dbus-run-session -- "$@"
