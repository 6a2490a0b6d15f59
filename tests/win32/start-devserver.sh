# Sourced by scripts/win32-test.sh (which sets source_dir and prefix): starts the Linux build's
# vantro-devserver on a free port of 127.0.0.1 for the network tests of the Windows build, with
# files of this run and a price-service configuration, and exports VANTRO_DEVSERVER_URL and
# VANTRO_DEVSERVER_FILES (the files' folder by its Z: drive path). Sets devserver_pid. Without
# the program ($VANTRO_DEVSERVER, else the build/ folder's) the network tests skip.
devserver_program=${VANTRO_DEVSERVER:-$source_dir/build/bin/vantro-devserver}
if [ ! -x "$devserver_program" ]; then
  echo "win32-test: no vantro-devserver at $devserver_program (build the Linux build): the network tests skip"
  return 0
fi
www="$prefix/www"
mkdir -p "$www"
# An update archive's worth of bytes, several times the platform's first progress step.
head -c 300000 /dev/urandom >"$www/update.bin"
# 5,007 bytes of XML, and a document whose entities would stand for 10^10 bytes.
{ printf '<a>'; head -c 5000 /dev/zero | tr '\0' x; printf '</a>'; } >"$www/big.xml"
{
  printf "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e0 'xxxxxxxxxx'>"
  for i in 1 2 3 4 5 6 7 8 9; do
    printf "<!ENTITY e%d '" "$i"
    for _ in 1 2 3 4 5 6 7 8 9 10; do printf '&e%d;' $((i - 1)); done
    printf "'>"
  done
  printf ']><a>&e9;</a>'
} >"$www/bomb.xml"
# The account and namespace that tests/win32/DevServer.h expects.
cat >"$www/price.conf" <<'CONF'
pangora.namespace=urn:vantro:test:livexml
pangora.demo.user=demoacc
pangora.demo.password=demo pass 1
CONF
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
