#!/usr/bin/env bash
# Runs a Windows program of the Windows build under wine64: quiet, without the dialogs that
# offer to install Mono or Gecko, in $WINEPREFIX (scripts/win32-test.sh makes a fresh one per
# run). Usage: wine-run.sh program.exe [arguments...]
set -euo pipefail
wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
  echo "wine-run: wine64 is not installed (apt-get install wine64)" >&2
  exit 77
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec "$wine" "$@"
