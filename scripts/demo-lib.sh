# Shared by scripts/demo.sh and scripts/demo-world.sh (sourced, not run): the demo world of
# vantro-devserver, its deployment configuration and the registered add-on.

# Chromium's resolver rules of the demo and the tests: every *.test host is 127.0.0.1 and
# nothing else resolves.
DEMO_HOST_RULES="MAP *.test 127.0.0.1, MAP localhost 127.0.0.1, MAP * ~NOTFOUND"

demo_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# demo_start_server BIN PORT WORLD LOG: writes the world into WORLD, starts vantro-devserver
# in the background (its pid in $server_pid) and waits until it answers.
demo_start_server() {
  local bin=$1 port=$2 world=$3 log=$4 here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  python3 "$here/demo-world.py" "$port" "$world"
  setsid "$bin/vantro-devserver" --port "$port" --root "$world/catalogue" \
    --set "priceoffers=$world/price-offers.json" --log "$log" > "$world/devserver.out" 2> "$world/devserver.err" < /dev/null &
  server_pid=$!
  python3 - "$port" <<'PYEOF'
import sys, time, urllib.request
for _ in range(200):
    try:
        urllib.request.urlopen("http://127.0.0.1:%s/__devserver/ping" % sys.argv[1], timeout=1).read()
        sys.exit(0)
    except Exception:
        time.sleep(0.05)
sys.exit("vantro-devserver did not come up")
PYEOF
}

# demo_register BIN LIB: registers libvantro.so into $VANTRO_REGISTRY; false when not built.
demo_register() {
  local bin=$1 lib=$2 module
  [ -x "$bin/vantro-regsvr" ] && [ -f "$lib/libvantro.so" ] || return 1
  # Arguments that start with "/" are options to it, as to regsvr32: the module goes by a
  # relative path.
  module=$(python3 -c 'import os, sys; print(os.path.relpath(sys.argv[1]))' "$lib/libvantro.so")
  case "$module" in */*) ;; *) module="./$module" ;; esac
  "$bin/vantro-regsvr" /s "$module"
}
