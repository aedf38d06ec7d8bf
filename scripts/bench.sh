#!/usr/bin/env bash
# Benchmarks, not tests: each figure is measured side by side with a floor in
# the same run and printed as a ratio.
#   1. start-up under Wine: VekDns.exe against an empty window built the same way
#   2. the store natively: LoadConnections and UpdateConnections of 26 records
#      against the same cipher calls and whole-file reads and writes alone
#   3. the size of VekDns.exe and its memory while its window is shown
# Builds in build/bench (optimised, no sanitizers) with its own Wine prefix and
# session. Installs what is missing first.
#
#   scripts/bench.sh [START_RUNS [STORE_ITERATIONS]]     (defaults: 20 and 3000)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start_runs=${1:-20}
store_iterations=${2:-3000}
start_warmup=3

scripts/setup.sh

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
out=$root/build/bench/results
mkdir -p "$out"

echo "== Compilando (build/bench/native: -O2 sin sanitizers; build/bench/win: Release)"
cmake --preset bench-native >/dev/null
cmake --build --preset bench-native -j "$jobs" --target vekbench_store >/dev/null
cmake --preset bench-win >/dev/null
cmake --build --preset bench-win -j "$jobs" --target VekDns vekbench_floor vekbench_startup >/dev/null

vekdns_exe=build/bench/win/src/app/VekDns.exe
floor_exe=build/bench/win/bench/vekbench_floor.exe

echo "== Almacén nativo ($store_iterations + $store_iterations operaciones alternas)"
store_folder=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then store_folder=/dev/shm; fi
build/bench/native/bench/vekbench_store --folder "$store_folder" --iterations "$store_iterations" --rounds 10 \
  >"$out/store.txt"

echo "== Arranque bajo Wine ($start_warmup + $start_runs ejecuciones de cada programa, alternas)"
# Each program from a scratch folder of its own with nothing beside it: VekDns
# shows its window without settings.
scratch=$root/build/bench/startup
rm -rf "$scratch"
mkdir -p "$scratch/floor" "$scratch/vekdns"
cp "$floor_exe" "$scratch/floor/Floor.exe"
cp "$vekdns_exe" "$scratch/vekdns/VekDns.exe"

source scripts/wine-session.sh
vek_open_session "$root/build/bench/win/wineprefix"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
vek_wine build/bench/win/bench/vekbench_startup.exe "$start_warmup" "$start_runs" \
  floor "$(winpath "$scratch/floor/Floor.exe")" vekdns "$(winpath "$scratch/vekdns/VekDns.exe")" \
  </dev/null >"$out/startup.raw"
tr -d '\r' <"$out/startup.raw" >"$out/startup.txt"

strip_size() {  # FILE: its size without symbols
  local copy
  copy=$(mktemp)
  i686-w64-mingw32-strip -o "$copy" "$1"
  stat -c %s "$copy"
  rm -f "$copy"
}
{
  echo "vekdns.size $(stat -c %s "$vekdns_exe")"
  echo "floor.size $(stat -c %s "$floor_exe")"
  echo "vekdns.stripped $(strip_size "$vekdns_exe")"
  echo "floor.stripped $(strip_size "$floor_exe")"
} >"$out/size.txt"

# The table. Every figure comes from this run.
cat "$out/store.txt" "$out/startup.txt" "$out/size.txt" | python3 bench/table.py
echo "Datos en bruto: $out"
