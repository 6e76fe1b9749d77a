#!/usr/bin/env bash
# Runs one benchmark program of build/ and the same program built with an earlier revision's
# coverage rasterizer, alternately (A B A B ...), so that both sides see the same machine.
# The second tree is the working tree's tracked files as they are now with only
# tilvex/render/coverage_rasterizer.{h,cpp} taken from the revision; it lives in
# build-previous/ and is configured like build/ (configure build/ first, e.g. scripts/setup).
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
setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }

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
  if [[ ! -f build/CMakeCache.txt ]]; then
    CC="$(setting CMAKE_C_COMPILER)" CXX="$(setting CMAKE_CXX_COMPILER)" cmake -S . -B build -G Ninja \
      -DCMAKE_BUILD_TYPE="$(setting CMAKE_BUILD_TYPE)" \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="$(setting CMAKE_C_FLAGS_RELWITHDEBINFO)" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(setting CMAKE_CXX_FLAGS_RELWITHDEBINFO)" \
      -DVELMORA_BUILD_TESTS=OFF -DVELMORA_PCH="$(setting VELMORA_PCH)" >/dev/null
  fi
  ninja -C build -j "${VELMORA_JOBS:-3}" "$program" >/dev/null
)
ninja -C "$root/build" -j "${VELMORA_JOBS:-3}" "$program" >/dev/null

pin=()
[[ -n "$cores" ]] && pin=(taskset -c "$cores")
for ((round = 1; round <= rounds; ++round)); do
  for side in today previous; do
    dir="$root/build"
    [[ "$side" == previous ]] && dir="$copy/build"
    echo "=== round $round: $side ($( [[ $side == today ]] && git -C "$root" rev-parse --short HEAD || echo "rasterizer of $revision"))"
    "${pin[@]}" "$dir/bench/$program" "$@"
  done
done
