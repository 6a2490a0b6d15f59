#!/usr/bin/env bash
# The test host under Wine with its own helper and bar (testhost_helper.dll), registered with
# Wine's regsvr32, on pages of vantro-devserver: the helper is attached, the events arrive with
# their arguments, what it writes lands in the page and the status bar, clicks reach it, the bar
# opens inside the frame, and the module unloads at the end.
# Usage: testhost-test.sh vantro-testhost.exe testhost_helper.dll
# Needs WINEPREFIX and VANTRO_DEVSERVER_URL (scripts/win32-test.sh sets both); exits 77 without
# the devserver. Uses $DISPLAY, or an Xvfb of its own when there is none.
set -uo pipefail
host=$1
helper=$2
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../scripts/wine-run.sh"

if [ -z "${VANTRO_DEVSERVER_URL:-}" ]; then
  echo "testhost-test: skipped, no VANTRO_DEVSERVER_URL (scripts/win32-test.sh starts vantro-devserver)"
  exit 77
fi
base=$VANTRO_DEVSERVER_URL
work=$(mktemp -d "${TMPDIR:-/tmp}/vantro-testhost-XXXXXX")
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  "$run" regsvr32 /u /s "$(winpath "$helper")" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

winpath() { local p; p=$(readlink -f "$1"); echo "Z:${p//\//\\}"; }

if [ -z "${DISPLAY:-}" ]; then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
fi
# Wine draws the windows' frames itself, as Windows does (there is no window manager here),
# with the symbol font of the caption buttons, which Debian's Wine does not find by itself.
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
for font in /usr/share/wine/fonts/marlett.ttf; do
  [ ! -f "$font" ] || cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
done

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# run_host NAME ARGS...: the host with the args; output in NAME.out, markup in NAME.html.
run_host() {
  local name=$1; shift
  "$run" "$host" --dump-markup "$(winpath "$work")\\$name.html" "$@" >"$work/$name.out" 2>"$work/$name.err"
  local rc=$?
  [ "$rc" -eq 0 ] || fail "$name: exit code $rc"
}
# expect NAME FILE-SUFFIX TEXT / reject NAME FILE-SUFFIX TEXT: a line of NAME.out or NAME.html
# holds the text, or none does.
expect() { grep -qF -- "$3" "$work/$1.$2" || { fail "$1: nothing in the $2 with: $3"; sed 's/^/  | /' "$work/$1.$2" | head -60; }; }
reject() { ! grep -qF -- "$3" "$work/$1.$2" || fail "$1: the $2 has: $3"; }

helper_id="{A1C0E7D2-5B3F-4C8E-9F21-6D4B7A8E3C10}"
band_id="{B2D1F8E3-6C40-4D9F-8A32-7E5C8B9F4D21}"
helpers_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects'
product="$base/kettleworld/product/steel-teapot-classic.html"

"$run" regsvr32 /s "$(winpath "$helper")" || fail "regsvr32 failed"
"$run" reg query "$helpers_key\\$helper_id" >/dev/null 2>&1 || fail "regsvr32 wrote no helper key"

# A product page: attached, events, markup, status bar, detached, unloaded; and a picture.
run_host product --screenshot "$(winpath "$work")\\product.png" "$product"
expect product out "helper $helper_id attached from Z:"
expect product out ": SetSite 0x00000000"
expect product out "event BeforeNavigate2 $product"
expect product out "event DocumentComplete $product"
expect product out "event DocumentComplete (frame) $base/kettleworld/banner.html"
expect product out ": TestHelper: 1"
expect product out "helper $helper_id detached: SetSite(NULL) 0x00000000"
expect product out "DllCanUnloadNow 0x00000000"
expect product out "testhost_helper.dll unloaded"
reject product out "event sinks left subscribed"
expect product html "<div id=\"testhelper\"><b>TestHelper</b> page 1 mode CSS1Compat height "
expect product html " at $product <a id=\"testhelper-link\" href=\"/testhelper-followed\">inside</a></div><p id=\"testhelper-end\">end of TestHelper</p></body>"
expect product html "<style type=\"text/css\">#testhelper { color: red }</style></head>"
reject product html "height 0 "
reject product html "getElementById gave another object"
[ "$(head -c 8 "$work/product.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "product: no PNG written"

# A click on the link inside the helper's div: the helper hears it and cancels it, so the link
# is not followed.
run_host click "$product" --click testhelper-link --print testhelper-end
expect click out "click #testhelper-link"
expect click out "element #testhelper-end: <p id=\"testhelper-end\">end of TestHelper</p>"
expect click html "<i>clicked testhelper-link</i></div>"
reject click out "event BeforeNavigate2 $base/testhelper-followed"

# A click on a link of the page nobody cancels: followed, and the helper sees the second page.
run_host follow "$product" --click-link /kettleworld/
expect follow out "event BeforeNavigate2 $base/kettleworld/"
expect follow out "event DocumentComplete $base/kettleworld/"
expect follow out ": TestHelper: 2"
expect follow html "<b>TestHelper</b> page 2 mode CSS1Compat"

# A click on the helper's pane in the status bar reaches the status bar, which the helper
# subclassed.
run_host pane "$product" --click-pane
expect pane out "click status pane at "
expect pane out ": TestHelper: pane clicked"
expect pane out "          Static id=333 \"pane\" visible"

# A navigation the helper cancels in BeforeNavigate2 never loads.
run_host cancel "$base/kettleworld/?testhelper-cancel"
expect cancel out "navigation cancelled: $base/kettleworld/?testhelper-cancel"
reject cancel out "event DocumentComplete"

# A page that loads itself again on every load: the host stops after a number of navigations
# instead of going on for ever. A page asked for in a new tab is noted, not opened.
run_host again "$base/kettleworld/?testhelper-again"
expect again out "navigation limit reached: 1 left"
expect again out "testhost_helper.dll unloaded"
run_host newtab "$base/kettleworld/?testhelper-newtab"
expect newtab out "new tab asked for (not opened): $base/kettleworld/?testhelper-newtab"
expect newtab out ": TestHelper: 1"

# The bar: created through ShowBrowserBar, sited in the frame, showing the browser's address.
run_host bar --screenshot "$(winpath "$work")\\bar.png" "$product?testhelper-bar"
expect bar out "bar $band_id created from Z:"
expect bar out "bar $band_id shown"
expect bar out "Static id=0 \"TestBand: $product?testhelper-bar\" visible 0,0"
expect bar out "BaseBar id=0 \"\" visible"
expect bar out "bar $band_id closed"
expect bar out "testhost_helper.dll unloaded"

# A server that does not answer: the error, then the error page completes.
run_host unreachable "http://127.0.0.1:1/"
expect unreachable out "event NavigateError http://127.0.0.1:1/"
expect unreachable out "event DocumentComplete http://127.0.0.1:1/"
expect unreachable html "Internet Explorer cannot display the webpage"

# Unregistered: the key is gone and the host attaches nothing.
"$run" regsvr32 /u /s "$(winpath "$helper")" || fail "regsvr32 /u failed"
! "$run" reg query "$helpers_key\\$helper_id" >/dev/null 2>&1 || fail "regsvr32 /u left the helper key"
run_host none "$product"
expect none out "no helpers registered"
reject none html "testhelper"

# Command lines it cannot follow: a clear word and exit code 2, no window.
for args in "--click testhelper $product" "--size 10x10 $product" "--bogus" "--dump-markup"; do
  # shellcheck disable=SC2086
  "$run" "$host" $args >"$work/usage.out" 2>"$work/usage.err"
  rc=$?
  [ "$rc" -eq 2 ] || fail "usage '$args': exit code $rc, not 2"
  grep -q "^vantro-testhost: " "$work/usage.err" || fail "usage '$args': no message"
done

if [ -n "${VANTRO_TESTHOST_PICTURES:-}" ]; then
  mkdir -p "$VANTRO_TESTHOST_PICTURES" && cp "$work"/*.png "$VANTRO_TESTHOST_PICTURES"/
fi
[ "$failures" -eq 0 ] && echo "testhost-test: all passed"
exit $((failures > 0))
