#!/usr/bin/env bash
# make demo: shows the main job end to end, using the programs of the build folder.
# Until the browser runs the add-on, it shows what exists: the settings in the registry
# stand-in and the developer log, through the tools.
set -euo pipefail
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
demo=$(mktemp -d "${TMPDIR:-/tmp}/vantro-demo-XXXXXX")
trap 'rm -rf "$demo"' EXIT
export VANTRO_REGISTRY="$demo/registry" XDG_DATA_HOME="$demo/data" VANTRO_CONFIG="$demo/vantro.conf"
export VANTRO_LOG_LEVEL=3 VANTRO_LOG_FILE="$demo/vantro.log"
reg="$bin/vantro-reg"

step() { printf '\n== %s\n' "$*"; }

step "A fresh installation: every setting has its default"
"$bin/vantro-settings" 2>/dev/null

step "An administrator sets the toast method and a partner id"
"$reg" add 'HKCU\Software\Vantro' /v toastmethod /t REG_DWORD /d 4 /f
"$reg" add 'HKCU\Software\Vantro' /v partnerId /t REG_SZ /d demo-partner /f
"$reg" query 'HKCU\Software\Vantro'

step "The first attachment to a browser records its time"
"$bin/vantro-settings" --attach 2>/dev/null
"$reg" query 'HKCU\Software\Vantro' /v lastupdate

step "Attachments exactly a week apart do not start the version check; a second more does"
last=$(( $("$reg" query 'HKCU\Software\Vantro' /v lastupdate | awk '/lastupdate/ {print $3}') ))
VANTRO_NOW=$((last + 604800)) "$bin/vantro-settings" --attach 2>/dev/null | tail -1
VANTRO_NOW=$((last + 604800 + 604801)) "$bin/vantro-settings" --attach 2>/dev/null | tail -1

step "A wrongly typed value reads as its default"
"$reg" add 'HKCU\Software\Vantro' /v firststart /t REG_SZ /d 0 /f
"$bin/vantro-settings" 2>/dev/null | grep firststart

step "The developer log (VANTRO_LOG_LEVEL=3, VANTRO_LOG_FILE=$demo/vantro.log)"
tr -d '\r' < "$demo/vantro.log"
