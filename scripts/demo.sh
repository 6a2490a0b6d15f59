#!/usr/bin/env bash
# make demo: shows the main job end to end, using the programs of the build folder.
set -euo pipefail
build=${1:-build}
echo "demo: nothing to show yet ($build)"
