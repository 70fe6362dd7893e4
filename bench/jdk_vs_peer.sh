#!/usr/bin/env bash
# Runs bench/jdk_vs_peer.py inside a Wine session (SFX_DISPLAY picks the X
# display); the arguments go to the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/wine_session.sh"
trap wine_session_stop EXIT
wine_session_start
python3 "$root/bench/jdk_vs_peer.py" "$@"
