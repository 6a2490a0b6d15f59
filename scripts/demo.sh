#!/usr/bin/env bash
# make demo: Vantro at work in vantro-browser, end to end, on this machine only.
#
# It starts vantro-devserver (the update server with a catalogue, both price services, the
# product web site and two demo shops), writes a deployment configuration for it, registers
# the add-on into a fresh registry root and opens a product page of a demo shop. It writes
# out/demo/product.png (the overlay with the offers, the pane "Prices found"), follows one
# offer, writes out/demo/backlink.png (the explorer bar leading back) and tells what it saw.
# With DISPLAY set it opens the browser window instead, for a person to try it.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
bin=$(cd "$build/bin" && pwd)
lib=$(cd "$build/lib" && pwd)
out="$root/out/demo"
mkdir -p "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/vantro-demo-XXXXXX")
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export LC_ALL=C.UTF-8
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export VANTRO_REGISTRY="$work/registry" VANTRO_CONFIG="$work/world/vantro.conf"
export VANTRO_WINDOWS_DIR="$work/windows" VANTRO_INSTANCE_COUNTER="vantro-demo-$$"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

step() { printf '\n== %s\n' "$*"; }

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$here/demo-world.py" "$port" "$work/world"
"$bin/vantro-devserver" --port "$port" --root "$work/world/catalogue" \
  --set "priceoffers=$work/world/price-offers.json" --log "$work/requests.log" > "$work/devserver.out" &
server_pid=$!
python3 - "$port" <<'EOF'
import sys, time, urllib.request
for _ in range(200):
    try:
        urllib.request.urlopen("http://127.0.0.1:%s/__devserver/ping" % sys.argv[1], timeout=1).read()
        sys.exit(0)
    except Exception:
        time.sleep(0.05)
sys.exit("vantro-devserver did not come up")
EOF

web="http://www.vantro.test:$port"
product="http://shop.teapotcorner.test:$port/teapotcorner/product/blue-kettle-xl-2000.html"

step "Registering the add-on: vantro-regsvr $build/lib/libvantro.so"
if [ -x "$bin/vantro-regsvr" ] && [ -f "$lib/libvantro.so" ]; then
  # Arguments that start with "/" are options to it, as to regsvr32: the module goes by a
  # relative path.
  module=$(python3 -c 'import os, sys; print(os.path.relpath(sys.argv[1]))' "$lib/libvantro.so")
  case "$module" in */*) ;; *) module="./$module" ;; esac
  "$bin/vantro-regsvr" /s "$module"
  echo "registered in $VANTRO_REGISTRY"
else
  echo "the add-on is not built in $build; the browser runs without it"
fi

if [ -n "${DISPLAY:-}" ]; then
  # The first start (the notification, the demo page, the catalogue) runs headless, so the
  # window opens on the product page; the window stays for the person until it is closed.
  step "First start, headless: the notification, the demo page and the catalogue"
  "$bin/vantro-browser" --headless --do wait "$web/tracking/" > /dev/null || echo "(the browser reported a problem)"
  step "Opening vantro-browser on $DISPLAY: close the window (or press Ctrl-C) to end"
  echo "  $product"
  echo "  click the Kettle World offer in the panel, then the status-bar pane (\"Coupons available\"),"
  echo "  then the first tab and the explorer bar's \"Go back to ...\" link; type addresses into the top line"
  "$bin/vantro-browser" --window "$product" || echo "(the browser reported a problem)"
  exit 0
fi

step "First start: the first page the browser shows sends the notification and opens the demo page"
{ "$bin/vantro-browser" --do wait --do report "$web/tracking/" || echo "(the browser reported a problem)"; } | sed 's/^/  /'
grep -h "/zelko/start/" "$work/requests.log" | sed 's/^/  partner site saw: /' || true

step "A product page of Teapot Corner: the page check asks the price service and shows the offers"
{ "$bin/vantro-browser" \
  --do wait --do report --do "shot $out/product.png" \
  --do 'click #vantroItemsTable a[href*="kettleworld"]' --do report --do "shot $out/backlink.png" \
  "$product" || echo "(the browser reported a problem)"; } | sed 's/^/  /'

step "What the services were asked"
grep -h -E "GeneralSearch|livexml|prices.txt|coupons.txt" "$work/requests.log" | sed 's/apiKey=[^&]*/apiKey=.../; s/^/  /' || true

step "Pictures"
for f in product.png backlink.png; do
  [ -f "$out/$f" ] && echo "  out/demo/$f ($(wc -c < "$out/$f") bytes)"
done
