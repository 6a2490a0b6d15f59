#!/usr/bin/env bash
# Vantro.dll under Wine: registered and unregistered by Wine's regsvr32 (per machine and per
# user), the keys compared with those the Linux build's module writes into its registry; then
# attached by the test host to a demo shop's product page of vantro-devserver: the catalogue
# comes from the server as the add-on fetches it, the offers of the price service are written
# into the page, the pane in the status bar tells it, an offer followed opens the explorer bar
# with the back link, and the module unloads at the end.
# Last, the Updater installs a signed update archive that carries the DLL, and the update's
# INF registers it where it was installed (the archive comes from make-update-cabinets.sh,
# which scripts/win32-test.sh runs: VANTRO_UPDATE_CABINETS; without it that part is skipped).
# Usage: vantro-dll-test.sh Vantro.dll vantro-testhost.exe Updater.exe
# Needs WINEPREFIX (scripts/win32-test.sh sets it) and the Linux build's vantro-devserver
# ($VANTRO_DEVSERVER, else build/bin of the source folder), with vantro-regsvr and vantro-reg
# beside it and libvantro.so in ../lib; exits 77 without them. Uses $DISPLAY.
set -uo pipefail
module_built=$1
host=$2
updater=$3
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
run="$source_dir/scripts/wine-run.sh"

linux_bin=$(dirname "${VANTRO_DEVSERVER:-$source_dir/build/bin/vantro-devserver}")
linux_module=$(readlink -f "$linux_bin/../lib/libvantro.so" 2>/dev/null)
for program in "$linux_bin/vantro-devserver" "$linux_bin/vantro-regsvr" "$linux_bin/vantro-reg" "$linux_module"; do
  if [ ! -e "$program" ]; then
    echo "vantro-dll-test: skipped, no $program (build the Linux build)"
    exit 77
  fi
done
if [ -z "${DISPLAY:-}" ]; then
  echo "vantro-dll-test: skipped, no display (scripts/win32-test.sh starts Xvfb)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vantro-dll-XXXXXX")
devserver_pid=
winpath() { local p; p=$(readlink -f "$1"); echo "Z:${p//\//\\}"; }
# The module in a folder of its own, with the deployment configuration beside it.
mkdir -p "$work/module"
cp "$module_built" "$work/module/Vantro.dll"
module=$(winpath "$work/module/Vantro.dll")
cleanup() {
  "$run" regsvr32 /u /s "$module" >/dev/null 2>&1
  "$run" regsvr32 /u /s /n /i:user "$module" >/dev/null 2>&1
  [ -z "$devserver_pid" ] || kill "$devserver_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

helper_id="{5E2B7C14-93A1-4D6F-B0C8-7A1F3E9D2C65}"
band_id="{4AB3A2EF-0A18-4191-9E53-5E0434404282}"
helpers_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects'
# Every key the module owns, below the classes root it registers into.
owned_classes=(
  "CLSID\\$helper_id" "CLSID\\$band_id"
  'Vantro.VantroHelper' 'Vantro.VantroHelper.1' 'Vantro.VantroBand' 'Vantro.VantroBand.1'
  'AppID\{B1D5E7A2-3C49-4F8B-8E06-9A2C7D41F5B3}' 'AppID\Vantro.DLL'
  'TypeLib\{C7E2A9F1-5B3D-4A60-9F18-2D4B6E8C0A71}'
  'Interface\{A83F0D52-6C7E-4B19-9D24-E5B1C0F7A3D8}' 'Interface\{D94B1C36-7E28-4F5A-B3C1-6A0E2F8D4B95}'
)

linux_reg() { VANTRO_REGISTRY="$work/linux-registry" "$linux_bin/vantro-reg" "$@"; }
wine_reg() { "$run" reg "$@"; }
# tree QUERY CLASSES MODULE-PATH: every owned key with its values as `reg query /s` prints
# them, one "key | value" line each and a line for each key without values or subkeys,
# sorted, with the module's path and folder named MODULE and MODULEDIR. Where Wine itself
# differs from the platform, both are written one way: the type library's platform key
# (win32 for the Linux module's layout, win64 for a 64-bit DLL) and its FLAGS (Wine's
# RegisterTypeLib adds LIBFLAG_FHASDISKIMAGE, 8).
tree() {
  local query=$1 classes=$2 key
  for key in "${owned_classes[@]}" "${helpers_key#HKLM\\}\\$helper_id"; do
    case $key in Software\\*) "$query" query "HKLM\\$key" /s ;; *) "$query" query "$classes\\$key" /s ;; esac 2>/dev/null
  done | tr -d '\r' | MODULE_PATH=$3 awk '
    BEGIN { path = ENVIRON["MODULE_PATH"]; dir = path; sub(/[^\\/]*$/, "", dir) }
    function norm(s,  i) {
      gsub(/\\\\\?\\/, "", s)
      if ((i = index(s, path))) s = substr(s, 1, i - 1) "MODULE" substr(s, i + length(path))
      if ((i = index(s, dir))) s = substr(s, 1, i - 1) "MODULEDIR" substr(s, i + length(dir))
      return s
    }
    /^HKEY_/ { key = $0; sub(/\\win(32|64)$/, "\\winNN", key); print key; next }
    /^    / { line = norm($0); if (key ~ /\\FLAGS$/) sub(/REG_SZ    [08]$/, "REG_SZ    0 or 8", line); print key " | " line }' |
    LC_ALL=C sort -u | awk 'NR > 1 && index($0, prev "\\") != 1 && index($0, prev " | ") != 1 { print prev } { prev = $0 } END { if (NR) print prev }'
}

# register LABEL CLASSES ARGS...: Wine's regsvr32 and the Linux build's vantro-regsvr with the
# same switches, each into an empty registry; their trees must be the same, and not empty.
register() {
  local label=$1 classes=$2; shift 2
  rm -rf "$work/linux-registry"
  (cd "$(dirname "$linux_module")" && VANTRO_REGISTRY="$work/linux-registry" "$linux_bin/vantro-regsvr" "$@" ./libvantro.so) ||
    fail "$label: vantro-regsvr failed"
  tree linux_reg "$classes" "$linux_module" >"$work/$label.linux"
  "$run" regsvr32 "$@" "$module" || fail "$label: regsvr32 $* failed"
  tree wine_reg "$classes" "$module" >"$work/$label.wine"
  grep -q "InprocServer32 | .*(Default).*MODULE$" "$work/$label.wine" || fail "$label: no InprocServer32 naming the module"
  grep -q "Implemented Categories\\\\{00021494-0000-0000-C000-000000000046}" "$work/$label.wine" ||
    fail "$label: the band's category is missing"
  grep -q "ThreadingModel    REG_SZ    Apartment" "$work/$label.wine" || fail "$label: no ThreadingModel"
  grep -q "^HKEY_LOCAL_MACHINE.*Browser Helper Objects.$helper_id | .*NoExplorer    REG_DWORD    0x1" "$work/$label.wine" ||
    fail "$label: no Browser Helper Objects key"
  grep -q "winNN | .*MODULE$" "$work/$label.wine" || fail "$label: the type library is not registered"
  diff -u "$work/$label.linux" "$work/$label.wine" >"$work/$label.diff" ||
    { fail "$label: the keys differ from the Linux build's (- Linux, + Wine)"; sed 's/^/  | /' "$work/$label.diff"; }
}
# unregistered LABEL CLASSES ARGS...: regsvr32 /u with the switches leaves none of the keys.
unregistered() {
  local label=$1 classes=$2; shift 2
  "$run" regsvr32 /u "$@" "$module" || fail "$label: regsvr32 /u $* failed"
  tree wine_reg "$classes" "$module" >"$work/$label.left"
  [ ! -s "$work/$label.left" ] || { fail "$label: regsvr32 /u left keys"; sed 's/^/  | /' "$work/$label.left"; }
}

register machine 'HKLM\Software\Classes' /s
unregistered machine 'HKLM\Software\Classes' /s
# Per user: the classes go into the user's classes, and nothing into the machine's.
register user 'HKCU\Software\Classes' /s /n /i:user
"$run" reg query "HKLM\\Software\\Classes\\CLSID\\$helper_id" >/dev/null 2>&1 && fail "user: the helper's class is in the machine's classes"
unregistered user 'HKCU\Software\Classes' /s /n /i:user

# The world: the development server on a port of this test's own, serving the catalogue of
# one shop (the server's Kettle World on 127.0.0.1) and coupons of another, and answering as
# both price services with the configuration the module reads beside itself.
prefix=$work
devserver_options=(--set "priceoffers=$work/www/price-offers.json")
source "$here/start-devserver.sh"
[ -n "$devserver_pid" ] || { echo "vantro-dll-test: no devserver"; exit 1; }
base=$VANTRO_DEVSERVER_URL
hostport=${base#http://}
hostport=${hostport%/}
www="$work/www"
printf '%s|/kettleworld/product/[a-z0-9-]+\\.html|//h1[@id='"'"'productTitle'"'"']||en|shopping\n' "$hostport" >"$www/prices.txt"
printf 'homeandtea.test:1|1|0|1305\n' >"$www/coupons.txt"
{
  echo "# Every server of the module is the test's vantro-devserver."
  for name in update.host web.host partner.host shopping.host pangora.host.de pangora.host.uk pangora.host.it pangora.imagehost; do
    echo "$name=$hostport"
  done
} | tee "$work/module/vantro.conf" >"$www/price.conf"
# The price services' offers, read at each request, with the stores' pages on this server by
# another name of it (offers of the shop's own host are the shop's own and left out).
sed -E "s#\"http://[a-z0-9.-]+\.test/#\"http://localhost:${hostport##*:}/#g" "$source_dir/devserver/fixtures/price-offers.json" \
  >"$www/price-offers.json"
product="$base/kettleworld/product/blue-kettle-xl-2000.html"

"$run" regsvr32 /s "$module" || fail "regsvr32 failed"
# A later start of the add-on (no first-start page), with its version check done a moment ago
# and its catalogue never fetched.
settings='HKCU\Software\Vantro'
"$run" reg add "$settings" /v firststart /t REG_DWORD /d 0 /f >/dev/null
"$run" reg add "$settings" /v showdemo /t REG_DWORD /d 0 /f >/dev/null
"$run" reg add "$settings" /v lastupdate /t REG_DWORD /d "$(date +%s)" /f >/dev/null
"$run" reg delete "$settings" /v lastdownload /f >/dev/null 2>&1

# run_host NAME ARGS...: the test host; its output in NAME.out, the page's markup in NAME.html.
run_host() {
  local name=$1; shift
  "$run" "$host" --dump-markup "$(winpath "$work")\\$name.html" "$@" >"$work/$name.out" 2>"$work/$name.err"
  local rc=$?
  [ "$rc" -eq 0 ] || { fail "$name: exit code $rc"; sed 's/^/  | /' "$work/$name.err" | head -20; }
}
expect() { grep -qF -- "$3" "$work/$1.$2" || { fail "$1: nothing in the $2 with: $3"; sed 's/^/  | /' "$work/$1.$2" | head -80; }; }
reject() { ! grep -qF -- "$3" "$work/$1.$2" || fail "$1: the $2 has: $3"; }
common() {
  expect "$1" out "helper $helper_id attached from $module: SetSite 0x00000000"
  expect "$1" out "helper $helper_id detached: SetSite(NULL) 0x00000000"
  expect "$1" out "module $module: DllCanUnloadNow 0x00000000"
  expect "$1" out "module $module unloaded"
  reject "$1" out "event sinks left subscribed"
}

catalogue=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/LocalLow)/Vantro/vantro.db
rm -f "$catalogue"
# The first start of the helper fetches the catalogue in the background; the host keeps its
# window going until the refresh has recorded its time.
(
  for _ in $(seq 1200); do
    if "$run" reg query "$settings" /v lastdownload 2>/dev/null | grep -q "REG_DWORD    0x[1-9a-f]"; then
      touch "$work/imported"
      exit 0
    fi
    sleep 0.1
  done
) &
poller=$!
run_host import "$base/kettleworld/" --wait-file "$(winpath "$work")\\imported"
kill "$poller" 2>/dev/null
common import
expect import out "waited for "
# The catalogue in the user's data folder holds the server's shop and coupon.
rows=$(python3 -c 'import sqlite3, sys; db = sqlite3.connect(sys.argv[1]);
print(*(db.execute("select count(*) from " + t).fetchone()[0] for t in ("shops", "coupons")))' "$catalogue" 2>&1)
[ "$rows" = "1 1" ] || fail "import: the catalogue $catalogue holds shops and coupons: $rows (not 1 1)"

# The product page: the offers of the shopping service in the page's overlay, the pane says so.
run_host product --screenshot "$(winpath "$work")\\product.png" "$product"
common product
expect product out "event DocumentComplete $product"
expect product out "\"Prices found\""
expect product html 'id="vantro"'
# The shopping service's offers, with their titles and prices (the fixture's Blue Kettle XL 2000).
expect product html 'alt="Second Chance Goods"'
expect product html ">39.00 EUR</a>"
expect product html "vx_showProductInfo('Kettle XL 2000 blue (refurbished)','39.00','EUR'"
expect product html ">Blue Kettle XL 2000 - Electro Bargain</a>"
expect product html ">44.50 EUR</a>"
expect product html '<a href="http://localhost:'"${hostport##*:}"'/teapotcorner/product/blue-kettle-xl-2000.html">46.99 EUR</a>'
[ "$(head -c 8 "$work/product.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "product: no PNG written"

# An offer followed: the other store's page opens with the explorer bar and its link back.
run_host follow --screenshot "$(winpath "$work")\\follow.png" "$product" --click-link teapotcorner
common follow
expect follow out "click link "
expect follow out "bar $band_id created from $module"
expect follow out "bar $band_id shown"
expect follow out "event DocumentComplete http://localhost:${hostport##*:}/teapotcorner/product/blue-kettle-xl-2000.html"
# The offers come again on the store's page, without the one followed.
expect follow html ">39.00 EUR</a>"
reject follow html "/teapotcorner/product/blue-kettle-xl-2000.html\">46.99 EUR</a>"
expect follow out "VantroHyperLink id=202 \"Go back to blue kettle xl 2000 at $hostport\" visible"

"$run" regsvr32 /u /s "$module" || fail "regsvr32 /u failed"
! "$run" reg query "$helpers_key\\$helper_id" >/dev/null 2>&1 || fail "regsvr32 /u left the helper key"

# The Updater with the update archive: the DLL lands in the module's folder and is registered
# from there.
if [ -n "${VANTRO_UPDATE_CABINETS:-}" ]; then
  cabinets=${VANTRO_UPDATE_CABINETS#Z:}
  cabinets=${cabinets//\\//}
  mkdir -p "$work/updated"
  printf 'update.cafile=%s\nupdate.publisher=Vantro Test Publisher\n' "$(winpath "$cabinets/root.pem")" >"$work/updater.conf"
  updated="$(winpath "$work/updated")\\Vantro.dll"
  VANTRO_CONFIG=$(winpath "$work/updater.conf") "$run" "$updater" "$(winpath "$cabinets/module.cab")" "$updated" \
    >"$work/updater.out" 2>&1 || fail "Updater: exit code $?"
  cmp -s "$module_built" "$work/updated/Vantro.dll" || { fail "Updater: Vantro.dll not installed"; sed 's/^/  | /' "$work/updater.out"; }
  "$run" reg query "HKLM\\Software\\Classes\\CLSID\\$helper_id\\InprocServer32" /ve 2>/dev/null | tr -d '\r' >"$work/updater.reg"
  grep -qF "REG_SZ    $updated" "$work/updater.reg" ||
    { fail "Updater: the helper is not registered from $updated"; sed 's/^/  | /' "$work/updater.reg" "$work/updater.out"; }
  "$run" regsvr32 /u /s "$updated" || fail "regsvr32 /u of the updated module failed"
else
  echo "vantro-dll-test: the Updater's part skipped (no VANTRO_UPDATE_CABINETS)"
fi

if [ -n "${VANTRO_DLL_PICTURES:-}" ]; then
  mkdir -p "$VANTRO_DLL_PICTURES" && cp "$work"/*.png "$VANTRO_DLL_PICTURES"/
fi
if [ -n "${VANTRO_DLL_KEEP:-}" ]; then
  mkdir -p "$VANTRO_DLL_KEEP" && cp -r "$work"/* "$VANTRO_DLL_KEEP"/
fi
[ "$failures" -eq 0 ] && echo "vantro-dll-test: all passed"
exit $((failures > 0))
