#!/usr/bin/env bash
# Builds the Windows build and runs its tests under wine64, in a Wine prefix made fresh for
# this run (Wine's first start of a prefix is the slow part, so it happens once).
# Usage: win32-test.sh [build folder, default build-win32]
# Exits 77 (a skip for ctest) when the cross compiler or wine64 is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=${1:-build-win32}
jobs=${JOBS:-4}

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "win32-test: skipped, no cross compiler (apt-get install g++-mingw-w64-x86-64-posix)"
  exit 77
fi
if ! command -v wine64 >/dev/null && [ ! -x /usr/lib/wine/wine64 ]; then
  echo "win32-test: skipped, no wine64 (apt-get install wine64)"
  exit 77
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-posix.cmake" "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$jobs"

wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
prefix=$(mktemp -d "${TMPDIR:-/tmp}/vantro-wine-XXXXXX")
export WINEPREFIX="$prefix/prefix"
devserver_pid=
xvfb_pid=
cleanup() {
  # Ends the development server and the Wine server of this prefix only, then this run's
  # display, then removes the prefix.
  [ -z "$devserver_pid" ] || kill "$devserver_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$prefix"
}
trap cleanup EXIT

# A display of this run's own for every program under Wine (windows, the status bar and the
# visual styles need one), started before Wine so that its desktop process uses it too. Xvfb
# picks a free display number itself and writes it to the pipe once it accepts clients.
unset DISPLAY
if command -v Xvfb >/dev/null; then
  mkfifo "$prefix/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$prefix/display" >"$prefix/xvfb.log" 2>&1 &
  xvfb_pid=$!
  display_number=
  read -r display_number <"$prefix/display" || true
  if [ -z "$display_number" ]; then
    echo "win32-test: Xvfb did not start:"
    cat "$prefix/xvfb.log"
    exit 1
  fi
  export DISPLAY=":$display_number"
else
  echo "win32-test: no Xvfb (apt-get install xvfb): the tests that need a display are skipped"
fi
# A server that stays up for the whole run, so each test program starts quickly.
mkdir -p "$WINEPREFIX"
"$wineserver" -p
if ! "$here/wine-run.sh" wineboot --init >"$prefix/wineboot.log" 2>&1; then
  echo "win32-test: Wine could not set up a prefix:"
  cat "$prefix/wineboot.log"
  exit 1
fi

# Top-level windows on one virtual desktop, a window of Wine's own on the display: without a
# window manager Wine waits two seconds for each top-level window it takes off the screen.
# The desktop process that wineboot started reads this only when it starts, so the server
# starts again (and the next program that shows a window starts the desktop anew).
"$here/wine-run.sh" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$prefix/wineboot.log" 2>&1
"$here/wine-run.sh" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f \
  >>"$prefix/wineboot.log" 2>&1
"$wineserver" -k || true
"$wineserver" -w || true
"$wineserver" -p

# Wine draws the windows' frames itself (there is no window manager), with the symbol font of
# the caption buttons, which Debian's Wine does not find by itself.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true

# COM calls into another process (the shell's window list) need the RPC service; started on
# demand, each such call would first wait for seconds.
"$here/wine-run.sh" net start RpcSs >>"$prefix/wineboot.log" 2>&1 || true

# The update archives for the Updater's tests, signed here (the tools are Linux programs),
# named for the programs under Wine by their Z: drive paths.
cabinets="$prefix/cabinets"
made=0
bash "$source_dir/tests/win32/make-update-cabinets.sh" "$cabinets" "$build/bin/Vantro.dll" || made=$?
if [ "$made" -eq 77 ]; then
  echo "win32-test: skipped, the update archives need gcab, openssl and osslsigncode"
  exit 77
elif [ "$made" -ne 0 ]; then
  echo "win32-test: the update archives could not be made"
  exit 1
fi
export VANTRO_UPDATE_CABINETS="Z:${cabinets//\//\\}"

# The development server for the network tests.
source "$source_dir/tests/win32/start-devserver.sh"

ctest --test-dir "$build" -j "$jobs" --timeout 300 --output-on-failure
