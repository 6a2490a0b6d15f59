#!/usr/bin/env bash
# make bench: Vantro's work beside the programs a user would pick instead, in one run (both
# sides by turns, medians, ratio and goal), then how the catalogue work grows. BENCH_ROUNDS
# sets the rounds per row (default 7); BENCH_ALL=1 also runs every other benchmark program of
# the build folder afterwards.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
python3 "$here/bench/sidebyside.py" "$build" ${BENCH_MARKDOWN:+--markdown}
[ "${BENCH_ALL:-0}" = 1 ] || exit 0
shopt -s nullglob
for b in "$build"/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  [ "$(basename "$b")" = bench_overlay ] && continue
  echo
  echo "== $(basename "$b")"
  "$b"
done
