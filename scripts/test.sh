#!/usr/bin/env bash
# Runs every test: the native build under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the 32-bit Windows build under Wine, the
# end-to-end tests of the real program included. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh

jobs=$(nproc)
summary=()
matrix_log=$(mktemp)
failed_total=0
passed_total=0

run_suite() {  # NAME BUILD_DIR
  local name=$1 dir=$2 log
  log=$(mktemp)
  set +e
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  set -e
  local line total failed
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  failed=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")
  [ -n "$total" ] || { total=0; failed=1; }
  [ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
  rm -f "$log"
  # The fault and crash matrices state their size and outcome; ctest keeps passing tests' output in its log.
  grep -hE '^(fault matrix|double faults|crash matrix):' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null | sed "s/^/$name /" >>"$matrix_log" || true
  summary+=("$name: $((total - failed)) passed, $failed failed")
  passed_total=$((passed_total + total - failed))
  failed_total=$((failed_total + failed))
}

echo "== Native build (ASan + UBSan)"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
run_suite native build/native

# The connection store under libFuzzer, for VEKDNS_FUZZ_SECONDS (60 by default),
# from a copy of the seed corpus so that what it finds stays out of the repository.
run_fuzz() {  # BUILD_DIR SECONDS
  local dir=$1 seconds=$2 log status runs
  rm -rf "$dir/corpus-run" "$dir/artifacts"
  mkdir -p "$dir/corpus-run" "$dir/artifacts"
  cp tests/fuzz/corpus/* "$dir/corpus-run/"
  log=$(mktemp)
  set +e
  "$dir/tests/fuzz/connection_store_fuzzer" -max_total_time="$seconds" -max_len=12288 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/corpus-run" >"$log" 2>&1
  status=$?
  set -e
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -1)
  if [ "$status" -eq 0 ] && [ -n "$runs" ]; then
    summary+=("fuzz: 1 passed, 0 failed" "fuzz: ${runs} runs in ${seconds} s")
    passed_total=$((passed_total + 1))
  else
    tail -n 60 "$log"
    echo "fuzz: the fuzzer failed (status $status); the input is in $dir/artifacts/"
    summary+=("fuzz: 0 passed, 1 failed")
    failed_total=$((failed_total + 1))
  fi
  grep -E '^(Done|stat::)' "$log" || true
  rm -f "$log"
}

fuzz_seconds=${VEKDNS_FUZZ_SECONDS:-60}
echo "== Connection store fuzzer (clang, libFuzzer + ASan + UBSan, ${fuzz_seconds} s)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
run_fuzz build/fuzz "$fuzz_seconds"

echo "== 32-bit Windows build, tests under Wine"
source scripts/wine-session.sh
# The 144 DPI layout test makes a prefix of its own, whose server ends too.
vek_open_session "$root/build/win/wineprefix" "$root/build/win/wineprefix-144"
cmake --preset win >/dev/null
cmake --build --preset win -j "$jobs"
run_suite windows build/win

echo
cat "$matrix_log"
rm -f "$matrix_log"
printf '%s\n' "${summary[@]}"
echo "total: $passed_total passed, $failed_total failed"
[ "$failed_total" -eq 0 ]
