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

# The fuzzers under libFuzzer, from a copy of their seeds so that what they find
# stays out of the repository: the connection store for VEKDNS_FUZZ_SECONDS (60
# by default), from tests/fuzz/corpus; resumen's JSON reader for
# VEKDNS_JSON_FUZZ_SECONDS (20), from a record line and a few values.
run_fuzz() {  # BUILD_DIR FUZZER SECONDS MAX_LEN SEEDS...
  local dir=$1 fuzzer=$2 seconds=$3 max_len=$4 log status runs
  shift 4
  local run="$dir/corpus-run-$fuzzer" artifacts="$dir/artifacts-$fuzzer"
  rm -rf "$run" "$artifacts"
  mkdir -p "$run" "$artifacts"
  cp "$@" "$run/"
  log=$(mktemp)
  set +e
  "$dir/tests/fuzz/$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$run" >"$log" 2>&1
  status=$?
  set -e
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -1)
  if [ "$status" -eq 0 ] && [ -n "$runs" ]; then
    summary+=("$fuzzer: 1 passed, 0 failed" "$fuzzer: ${runs} runs in ${seconds} s")
    passed_total=$((passed_total + 1))
  else
    tail -n 60 "$log"
    echo "$fuzzer: the fuzzer failed (status $status); the input is in $artifacts/"
    summary+=("$fuzzer: 0 passed, 1 failed")
    failed_total=$((failed_total + 1))
  fi
  grep -E '^(Done|stat::)' "$log" || true
  rm -f "$log"
}

fuzz_seconds=${VEKDNS_FUZZ_SECONDS:-60}
json_fuzz_seconds=${VEKDNS_JSON_FUZZ_SECONDS:-20}
echo "== Fuzzers (clang, libFuzzer + ASan + UBSan, ${fuzz_seconds} s and ${json_fuzz_seconds} s)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
run_fuzz build/fuzz connection_store_fuzzer "$fuzz_seconds" 12288 tests/fuzz/corpus/*
json_seeds=$(mktemp -d)
printf '%s\r\n' '{"time":"2026-12-18T17:45:02Z","computer":"PC001","account":"EMPRESA\\admin","version":"1.0.0","command":"aplicar","folder":"C:\\VEK","host":"vek.empresa.es","outcome":"hecho","reason":"hecho","exitCode":0,"records":7,"lanRecords":4,"changes":6,"copy":null,"message":"Direcci\u00f3n \u00abC:\\VEK\u00bb"}' >"$json_seeds/record"
printf '%s' '[true,false,null,-0.5e+3,"\ud83d\ude00",{"a":[]}]' >"$json_seeds/values"
printf '"Direcci\303\263n"' >"$json_seeds/utf8"
run_fuzz build/fuzz json_reader_fuzzer "$json_fuzz_seconds" 4096 "$json_seeds"/*
rm -rf "$json_seeds"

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
