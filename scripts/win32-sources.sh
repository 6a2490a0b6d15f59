#!/usr/bin/env bash
# Fetches the sources of the third-party libraries that the Windows build compiles itself
# (SQLite and libxml2, whatever versions the machine's Debian archive has) with `apt-get
# source`, into a cache that later builds reuse without fetching again. The Linux build uses
# Debian's own binaries of the same packages.
#
# Usage: win32-sources.sh [cache folder]   (default $VANTRO_WIN32_SOURCES, else
#        ${XDG_CACHE_HOME:-~/.cache}/vantro/win32-sources)
# Prints one line per package: "<package> <folder>": for libxml2 its unpacked sources (built
# with their own CMake files), for sqlite3 the amalgamation (sqlite3.c and sqlite3.h), made
# from its sources here once with the host's compiler and tclsh, as SQLite's own build makes it.
#
# apt-get runs with an apt configuration of its own under the cache (a deb-src line for each
# deb line of the machine's Debian archive), so the machine's configuration stays as it is and
# no root is needed.
set -euo pipefail
cache=${1:-${VANTRO_WIN32_SOURCES:-${XDG_CACHE_HOME:-$HOME/.cache}/vantro/win32-sources}}
packages=(sqlite3 libxml2)

mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
# One fetch at a time per cache: builds configured side by side share it.
exec 9>"$cache/.lock"
flock 9

# The folder of a package, when a complete fetch left one ("<package>.done" names it): for
# SQLite the amalgamation alone (the rest of its tree is not kept).
unpacked() {
  local stamp="$cache/$1.done"
  [ -f "$stamp" ] || return 1
  local dir
  dir=$(cat "$stamp")
  [ -d "$cache/$dir" ] || return 1
  [ "$1" != sqlite3 ] || [ -f "$cache/$dir/sqlite3.c" ] || return 1
  echo "$cache/$dir"
}

# SQLite's one-file form, which the Windows build compiles, made from its unpacked sources.
make_amalgamation() {
  local sources=$1 amalgamation=$2
  command -v tclsh >/dev/null || { echo "win32-sources: tclsh is missing (apt-get install tcl)" >&2; return 1; }
  local work="$amalgamation.work"
  rm -rf "$work" "$amalgamation"
  mkdir -p "$work"
  echo "win32-sources: making the SQLite amalgamation" >&2
  (cd "$work" && "$sources/configure" --disable-tcl >configure.log 2>&1 && make -j "${JOBS:-4}" sqlite3.c >make.log 2>&1) || {
    echo "win32-sources: the SQLite amalgamation could not be made; see $work" >&2
    return 1
  }
  mkdir -p "$amalgamation"
  cp "$work/sqlite3.c" "$work/sqlite3.h" "$work/sqlite3ext.h" "$amalgamation/"
  rm -rf "$work"
}

missing=()
for p in "${packages[@]}"; do
  unpacked "$p" >/dev/null || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  command -v apt-get >/dev/null || { echo "win32-sources: apt-get is missing" >&2; exit 1; }
  command -v dpkg-source >/dev/null || { echo "win32-sources: dpkg-source is missing (apt-get install dpkg-dev)" >&2; exit 1; }
  apt_dir="$cache/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/cache" "$apt_dir/sources.list.d"
  : >"$apt_dir/sources.list"
  # deb822 files: the same stanzas as deb-src.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -qi 'debian' "$f" || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  # One-line files: each deb line of a Debian archive as a deb-src line.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    { grep -E '^[[:space:]]*deb[[:space:]].*debian' "$f" || true; } | sed -e 's/^[[:space:]]*deb[[:space:]]/deb-src /' >>"$apt_dir/sources.list"
  done
  apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
               -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
               -o "Dir::Cache::Archives=$apt_dir/archives"
               -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
  echo "win32-sources: fetching the sources of ${missing[*]} into $cache" >&2
  apt-get "${apt_options[@]}" -qq update >&2
  for p in "${missing[@]}"; do
    work="$cache/fetch-$p"
    rm -rf "$work"
    mkdir -p "$work"
    (cd "$work" && apt-get "${apt_options[@]}" -qq source "$p" >"$cache/fetch-$p.log" 2>&1) || {
      cat "$cache/fetch-$p.log" >&2
      exit 1
    }
    rm -f "$cache/fetch-$p.log"
    dir=$(cd "$work" && find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | head -n 1)
    [ -n "$dir" ] || { echo "win32-sources: apt-get source $p unpacked nothing" >&2; exit 1; }
    rm -rf "${cache:?}/$dir"
    mv "$work/$dir" "$cache/$dir"
    rm -rf "$work"
    if [ "$p" = sqlite3 ]; then
      make_amalgamation "$cache/$dir" "$cache/$dir-amalgamation"
      rm -rf "${cache:?}/$dir"
      dir="$dir-amalgamation"
    fi
    echo "$dir" >"$cache/$p.done"
  done
  rm -rf "$apt_dir/lists" "$apt_dir/archives" "$apt_dir/cache"
fi

for p in "${packages[@]}"; do
  echo "$p $(unpacked "$p")"
done
