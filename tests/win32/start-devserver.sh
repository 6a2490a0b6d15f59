# Sourced by scripts/win32-test.sh (which sets source_dir and prefix): starts the Linux build's
# vantro-devserver on a free port of 127.0.0.1 for the network tests of the Windows build, on
# a folder of this run that the tests fill (tests/net/DevServer.h: the files and the price
# services' configuration), and exports VANTRO_DEVSERVER_URL and VANTRO_DEVSERVER_FILES (the
# folder by its Z: drive path). Sets devserver_pid. Without the program ($VANTRO_DEVSERVER,
# else the build/ folder's) the network tests skip.
devserver_program=${VANTRO_DEVSERVER:-$source_dir/build/bin/vantro-devserver}
if [ ! -x "$devserver_program" ]; then
  echo "win32-test: no vantro-devserver at $devserver_program (build the Linux build): the network tests skip"
  return 0
fi
www="$prefix/www"
mkdir -p "$www"
"$devserver_program" --root "$www" --set priceconfig="$www/price.conf" >"$prefix/devserver.out" 2>"$prefix/devserver.err" &
devserver_pid=$!
devserver_url=
for _ in $(seq 200); do
  devserver_url=$(sed -n 's/^vantro-devserver port=[0-9]* url=//p' "$prefix/devserver.out")
  [ -z "$devserver_url" ] || break
  kill -0 "$devserver_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$devserver_url" ]; then
  echo "win32-test: vantro-devserver did not start:"
  cat "$prefix/devserver.err"
  exit 1
fi
export VANTRO_DEVSERVER_URL=$devserver_url
export VANTRO_DEVSERVER_FILES="Z:${www//\//\\}"
