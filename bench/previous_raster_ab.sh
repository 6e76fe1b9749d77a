#!/usr/bin/env bash
# Runs one benchmark program of build/ and the same program built with an earlier revision's
# coverage rasterizer, alternately (A B B A ...), so that both sides see the same machine.
# The second tree is the working tree's tracked files as they are now with only
# tilvex/render/coverage_rasterizer.{h,cpp} taken from the revision; it lives in
# build-previous/ and is configured like build/ (configure build/ first, e.g. scripts/setup):
# every build setting of build/CMakeCache.txt (build type, compilers, archiver and linker,
# compile and link flags of every build type, and the project's options, precompiled headers
# among them) is copied at every run, and the script stops if the two caches then differ.
#
#   bench/previous_raster_ab.sh [-r REVISION] [-n ROUNDS] [-c CORES] PROGRAM [ARGS...]
#
# e.g. (runs under the shared machine's bench lock, pinned to core 3, four rounds):
#   flock /work/bench.lock bench/previous_raster_ab.sh -n 4 -c 3 bench_map_frames \
#       --benchmark_filter='BM_ScriptedPanAndZoom/200|BM_PaintSettledFrame'
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
revision=5c8c39e3 rounds=4 cores=""
while getopts "r:n:c:" opt; do
  case "$opt" in
    r) revision="$OPTARG" ;;
    n) rounds="$OPTARG" ;;
    c) cores="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
program="${1:?the benchmark program, e.g. bench_map_frames}"
shift

cache="$root/build/CMakeCache.txt"
[[ -f "$cache" ]] || { echo "no $cache: configure build/ first" >&2; exit 1; }
# The settings that decide how the code is built, as NAME:TYPE=VALUE lines of a cache (the
# values cmake works out for itself, of type INTERNAL, are left to it).
settings() {
  grep -E '^(CMAKE_BUILD_TYPE|CMAKE_(C|CXX)_COMPILER|CMAKE_(AR|RANLIB|LINKER)|CMAKE_(C|CXX)_FLAGS(_[A-Z]+)?|CMAKE_(EXE|SHARED|MODULE|STATIC)_LINKER_FLAGS(_[A-Z]+)?|VELMORA_[A-Z0-9_]+):[A-Z]+=' "$1" |
    grep -v ':INTERNAL=' | sort
}
defines=()
while IFS= read -r line; do defines+=("-D$line"); done < <(settings "$cache")

# The copy: tracked files with their times kept (unchanged ones are not rebuilt), then the
# revision's rasterizer, written only when it differs from what is there.
copy="$root/build-previous/src"
mkdir -p "$copy"
(cd "$root" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$copy"
for ext in h cpp; do
  file="tilvex/render/coverage_rasterizer.$ext"
  git -C "$root" show "$revision:$file" >"$copy/$file.new"
  if cmp -s "$copy/$file.new" "$copy/$file"; then rm "$copy/$file.new"; else mv "$copy/$file.new" "$copy/$file"; fi
done

(
  cd "$copy"
  root="$copy"
  # shellcheck source=/dev/null
  source scripts/build-env
  # A tree made with other compilers cannot take new ones: it is configured afresh.
  if [[ -f build/CMakeCache.txt ]] &&
    ! diff -q <(settings build/CMakeCache.txt | grep -E '^CMAKE_(C|CXX)_COMPILER:') \
      <(settings "$cache" | grep -E '^CMAKE_(C|CXX)_COMPILER:') >/dev/null; then
    rm -rf build/CMakeCache.txt build/CMakeFiles
  fi
  # Unchanged settings leave the tree as it is; changed ones rebuild what they touch.
  cmake -S . -B build -G Ninja "${defines[@]}" >/dev/null
  if ! diff <(settings "$cache") <(settings build/CMakeCache.txt) >&2; then
    echo "build-previous/ is not configured like build/ (above: build/'s settings <, its own >)" >&2
    exit 1
  fi
  ninja -C build -j "${VELMORA_JOBS:-3}" "$program" >/dev/null
)
ninja -C "$root/build" -j "${VELMORA_JOBS:-3}" "$program" >/dev/null

pin=()
[[ -n "$cores" ]] && pin=(taskset -c "$cores")
# Odd rounds run today's side first, even rounds the earlier one (A B B A ...), so neither side
# is always the first run after the build, which tends to be the slowest.
for ((round = 1; round <= rounds; ++round)); do
  order=(today previous)
  ((round % 2 == 0)) && order=(previous today)
  for side in "${order[@]}"; do
    dir="$root/build"
    [[ "$side" == previous ]] && dir="$copy/build"
    echo "=== round $round: $side ($( [[ $side == today ]] && git -C "$root" rev-parse --short HEAD || echo "rasterizer of $revision"))"
    "${pin[@]}" "$dir/bench/$program" "$@"
  done
done
