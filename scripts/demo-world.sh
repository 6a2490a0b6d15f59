#!/usr/bin/env bash
# make demo-world: the demo's world, left running for trying Vantro by hand.
#
#   scripts/demo-world.sh [BUILD] [start|stop]
#
# start (the default) writes the world into out/demo-world (the catalogue and price files,
# vantro.conf, a registry root with the add-on registered, a data folder and a browser
# profile of its own), starts vantro-devserver for it in the background, writes
# out/demo-world/env.sh with the variables that point Vantro at it, and tells what to open.
# A world that was left running is stopped first. stop ends it (make demo-world-stop).
set -euo pipefail
build=${1:-build}
action=${2:-start}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
world="$root/out/demo-world"
. "$here/demo-lib.sh"

stop_world() {
  if [ -f "$world/devserver.pid" ]; then
    kill "$(cat "$world/devserver.pid")" 2>/dev/null && echo "stopped the demo world's vantro-devserver" || true
    rm -f "$world/devserver.pid"
  fi
}

case "$action" in
  stop) stop_world; exit 0 ;;
  start) ;;
  *) echo "usage: scripts/demo-world.sh [BUILD] [start|stop]" >&2; exit 2 ;;
esac

bin=$(cd "$build/bin" && pwd)
lib=$(cd "$build/lib" && pwd)
stop_world
rm -rf "$world"
mkdir -p "$world/data"

export LC_ALL=C.UTF-8
export VANTRO_REGISTRY="$world/registry" VANTRO_CONFIG="$world/files/vantro.conf"
export XDG_DATA_HOME="$world/data" VANTRO_BROWSER_PROFILE="$world/profile" VANTRO_HOST_RULES="$DEMO_HOST_RULES"

port=$(demo_free_port)
demo_start_server "$bin" "$port" "$world/files" "$world/requests.log"
echo "$server_pid" > "$world/devserver.pid"
if ! demo_register "$bin" "$lib"; then
  echo "demo-world: the add-on is not built in $build (make build); the browser runs without it" >&2
fi

cat > "$world/env.sh" <<ENV
# The demo world's variables: . out/demo-world/env.sh
export LC_ALL=C.UTF-8
export VANTRO_REGISTRY='$VANTRO_REGISTRY'
export VANTRO_CONFIG='$VANTRO_CONFIG'
export XDG_DATA_HOME='$XDG_DATA_HOME'
export VANTRO_BROWSER_PROFILE='$VANTRO_BROWSER_PROFILE'
export VANTRO_HOST_RULES='$VANTRO_HOST_RULES'
ENV

product="http://shop.teapotcorner.test:$port/teapotcorner/product/blue-kettle-xl-2000.html"
cat <<TEXT
The demo world runs: vantro-devserver on http://127.0.0.1:$port (pid $server_pid), its files in out/demo-world.

Set its variables in your shell first (registry, deployment file, data folder, browser profile, resolver rules):
  . out/demo-world/env.sh

Then open, for example:
  $build/bin/vantro-browser --window $product
  $build/bin/vantro-browser --do wait --do report --do 'shot /tmp/product.png' $product    (without a display)

Pages of the world (every *.test host is 127.0.0.1 in the browser):
  http://www.kettleworld.test:$port/kettleworld/          Kettle World, a shop with coupons
  http://shop.teapotcorner.test:$port/teapotcorner/       Teapot Corner
  http://www.vantro.test:$port/tracking/?id=P-1           the product web site's tracking page (sets the partner id cookie)
  http://www.vantro.test:$port/demo/                      the demo page

What the servers saw:    curl http://127.0.0.1:$port/__devserver/requests
The add-on's settings:   $build/bin/vantro-settings
Stop the world:          make demo-world-stop
TEXT
