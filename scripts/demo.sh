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
. "$here/demo-lib.sh"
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
# The demo's browser keeps no profile and reaches only the demo's own hosts.
export VANTRO_BROWSER_PROFILE=temp VANTRO_HOST_RULES="$DEMO_HOST_RULES"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

step() { printf '\n== %s\n' "$*"; }

port=$(demo_free_port)
demo_start_server "$bin" "$port" "$work/world" "$work/requests.log"

web="http://www.vantro.test:$port"
product="http://shop.teapotcorner.test:$port/teapotcorner/product/blue-kettle-xl-2000.html"

step "Registering the add-on: vantro-regsvr $build/lib/libvantro.so"
if demo_register "$bin" "$lib"; then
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
