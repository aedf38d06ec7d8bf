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

# The fuzzers, under libFuzzer: the connection store's for VEKDNS_FUZZ_SECONDS
# (60 by default), the settings reader's, the command line's and the UTF-8
# decoder's, and resumen's JSON reader's, for VEKDNS_FUZZ_PARSER_SECONDS each
# (20 by default). Each runs from
# a copy of its seed corpus, so that what it finds stays out of the repository,
# and counts as one test.
run_fuzz() {  # LABEL FUZZER CORPUS SECONDS MAX_LEN [DICTIONARY]
  local label=$1 fuzzer=$2 corpus=$3 seconds=$4 max_len=$5 dictionary=${6:-}
  local run=build/fuzz/corpus-run/$fuzzer artifacts=build/fuzz/artifacts/$fuzzer log status runs
  rm -rf "$run" "$artifacts"
  mkdir -p "$run" "$artifacts"
  cp "tests/fuzz/$corpus"/* "$run/"
  log=$(mktemp)
  set +e
  "build/fuzz/tests/fuzz/$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 \
    ${dictionary:+-dict="tests/fuzz/$dictionary"} -print_final_stats=1 -artifact_prefix="$artifacts/" "$run" >"$log" 2>&1
  status=$?
  set -e
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -1)
  if [ "$status" -eq 0 ] && [ -n "$runs" ]; then
    summary+=("$label: 1 passed, 0 failed" "$label: ${runs} runs in ${seconds} s")
    passed_total=$((passed_total + 1))
  else
    tail -n 60 "$log"
    echo "$label: the fuzzer failed (status $status); the input is in $artifacts/"
    summary+=("$label: 0 passed, 1 failed")
    failed_total=$((failed_total + 1))
  fi
  grep -E '^(Done|stat::)' "$log" || true
  rm -f "$log"
}

fuzz_seconds=${VEKDNS_FUZZ_SECONDS:-60}
parser_seconds=${VEKDNS_FUZZ_PARSER_SECONDS:-20}
echo "== Fuzzers (clang, libFuzzer + ASan + UBSan): the store ${fuzz_seconds} s, each parser ${parser_seconds} s"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
run_fuzz "fuzz" connection_store_fuzzer corpus "$fuzz_seconds" 12288
run_fuzz "fuzz settings" settings_fuzzer corpus-settings "$parser_seconds" 4096 settings.dict
run_fuzz "fuzz command-line" command_line_fuzzer corpus-command-line "$parser_seconds" 1024 command_line.dict
run_fuzz "fuzz utf8" utf8_decoding_fuzzer corpus-utf8-decoding "$parser_seconds" 1024
run_fuzz "fuzz json" json_reader_fuzzer corpus-json-reader "$parser_seconds" 4096

echo "== 32-bit Windows build, tests under Wine"
source scripts/wine-session.sh
# The 144 DPI layout test and the installer's test make prefixes of their own,
# whose servers end too.
vek_open_session "$root/build/win/wineprefix" "$root/build/win/wineprefix-144" "$root/build/win/wineprefix-msi"
cmake --preset win >/dev/null
cmake --build --preset win -j "$jobs"
run_suite windows build/win

echo
cat "$matrix_log"
rm -f "$matrix_log"
printf '%s\n' "${summary[@]}"
echo "total: $passed_total passed, $failed_total failed"
[ "$failed_total" -eq 0 ]
