#!/usr/bin/env bash
# Runs every test: the native build under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the 32-bit Windows build under Wine, the
# end-to-end tests of the real program included, and last the Windows build
# and the tests that hand paths around once more from a copy of the tree in a
# folder with spaces and letters outside ASCII (scripts/test-paths.sh).
# Installs what is missing first.
#
# Whatever fails, a build or a step included, the summary comes at the end,
# with what did not build or run, and its last line is
#   total: N passed, N failed, N skipped
# The exit status is 0 only when nothing failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=$(nproc)
summary=()
matrix_log=$(mktemp)
skipped_log=$(mktemp)
failed_total=0
passed_total=0
skipped_total=0
stage=  # the step under way: named in the summary if the script stops in it

# The summary, however the script ends.
finish() {
  local status=$?
  set +e
  if [ -n "$stage" ]; then
    summary+=("$stage: stopped (status $status)")
    failed_total=$((failed_total + 1))
  elif [ "$status" -ne 0 ]; then
    summary+=("scripts/test.sh: stopped (status $status)")
    failed_total=$((failed_total + 1))
  fi
  if declare -F vek_close_session >/dev/null; then vek_close_session; fi
  echo
  cat "$matrix_log"
  rm -f "$matrix_log" "$skipped_log"
  printf '%s\n' "${summary[@]}"
  echo "total: $passed_total passed, $failed_total failed, $skipped_total skipped"
  [ "$failed_total" -eq 0 ] || exit 1
  exit 0
}
trap finish EXIT
trap 'exit 130' INT TERM

# A step that is no test but must work: its failure is counted and said, and
# what needs it is left out.
did_not() {  # WHAT
  summary+=("$1")
  failed_total=$((failed_total + 1))
}

stage="setup (scripts/setup.sh)"
scripts/setup.sh
stage=

run_suite() {  # NAME BUILD_DIR
  local name=$1 dir=$2 log
  stage="$name: the tests in $dir"
  log=$(mktemp)
  set +e
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  set -e
  local line total failed skipped
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  failed=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")
  [ -n "$total" ] || { total=0; failed=1; }
  [ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
  # CTest counts a skipped test among the passed ones, and lists it apart.
  sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$log" >>"$skipped_log"
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)
  rm -f "$log"
  # The fault and crash matrices state their size and outcome; ctest keeps passing tests' output in its log.
  grep -hE '^(fault matrix|double faults|crash matrix):' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null | sed "s/^/$name /" >>"$matrix_log" || true
  summary+=("$name: $((total - failed - skipped)) passed, $failed failed, $skipped skipped")
  passed_total=$((passed_total + total - failed - skipped))
  failed_total=$((failed_total + failed))
  skipped_total=$((skipped_total + skipped))
  stage=
}

# Configures and builds PRESET; when that fails, NAME's tests are said not to have run.
build() {  # NAME PRESET
  if cmake --preset "$2" >/dev/null && cmake --build --preset "$2" -j "$jobs"; then
    return 0
  fi
  did_not "$1: did not build (cmake --preset $2); its tests did not run"
  return 1
}

echo "== Native build (ASan + UBSan)"
if build native native; then run_suite native build/native; fi

# The fuzzers, under libFuzzer: the connection store's for VEKDNS_FUZZ_SECONDS
# (60 by default), the settings reader's, the command line's and the UTF-8
# decoder's, and resumen's JSON reader's, for VEKDNS_FUZZ_PARSER_SECONDS each
# (20 by default). Each runs from
# a copy of its seed corpus, so that what it finds stays out of the repository,
# and counts as one test. A fuzzer whose build writes seeds and a dictionary of
# its own (the command line's, from the table of commands) runs from those too.
run_fuzz() {  # LABEL FUZZER CORPUS SECONDS MAX_LEN [DICTIONARY]
  local label=$1 fuzzer=$2 corpus=$3 seconds=$4 max_len=$5 dictionary=${6:-}
  local run=build/fuzz/corpus-run/$fuzzer artifacts=build/fuzz/artifacts/$fuzzer log status runs
  stage="$label: $fuzzer"
  rm -rf "$run" "$artifacts"
  mkdir -p "$run" "$artifacts"
  cp "tests/fuzz/$corpus"/* "$run/"
  local made=build/fuzz/tests/fuzz/$fuzzer.seeds
  if [ -d "$made" ]; then
    cp "$made/corpus"/* "$run/"
    dictionary=${dictionary:+$root/$made/$dictionary}
  else
    dictionary=${dictionary:+$root/tests/fuzz/$dictionary}
  fi
  log=$(mktemp)
  set +e
  "build/fuzz/tests/fuzz/$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 \
    ${dictionary:+-dict="$dictionary"} -print_final_stats=1 -artifact_prefix="$artifacts/" "$run" >"$log" 2>&1
  status=$?
  set -e
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -1)
  if [ "$status" -eq 0 ] && [ -n "$runs" ]; then
    summary+=("$label: 1 passed, 0 failed, 0 skipped" "$label: ${runs} runs in ${seconds} s")
    passed_total=$((passed_total + 1))
  else
    tail -n 60 "$log"
    echo "$label: the fuzzer failed (status $status); the input is in $artifacts/"
    summary+=("$label: 0 passed, 1 failed, 0 skipped")
    failed_total=$((failed_total + 1))
  fi
  grep -E '^(Done|stat::)' "$log" || true
  rm -f "$log"
  stage=
}

fuzz_seconds=${VEKDNS_FUZZ_SECONDS:-60}
parser_seconds=${VEKDNS_FUZZ_PARSER_SECONDS:-20}
echo "== Fuzzers (clang, libFuzzer + ASan + UBSan): the store ${fuzz_seconds} s, each parser ${parser_seconds} s"
if build fuzz fuzz; then
  run_fuzz "fuzz" connection_store_fuzzer corpus "$fuzz_seconds" 12288
  run_fuzz "fuzz settings" settings_fuzzer corpus-settings "$parser_seconds" 4096 settings.dict
  run_fuzz "fuzz command-line" command_line_fuzzer corpus-command-line "$parser_seconds" 1024 command_line.dict
  run_fuzz "fuzz utf8" utf8_decoding_fuzzer corpus-utf8-decoding "$parser_seconds" 1024
  run_fuzz "fuzz json" json_reader_fuzzer corpus-json-reader "$parser_seconds" 4096
fi

echo "== 32-bit Windows build, tests under Wine"
source scripts/wine-session.sh
# The 144 DPI layout test and the installer's test make prefixes of their own,
# whose servers end too.
stage="the Wine session (scripts/wine-session.sh)"
vek_open_session "$root/build/win/wineprefix" "$root/build/win/wineprefix-144" "$root/build/win/wineprefix-msi"
trap finish EXIT  # the session's own trap, and the summary
stage=
if build windows win; then run_suite windows build/win; fi
# Its servers and display end here: the copy's tests open a session of their own.
vek_close_session

echo "== A copy of the tree in a folder with spaces and letters outside ASCII"
set +e
scripts/test-paths.sh "$skipped_log" 2>&1 | tee "$root/build/paths.log"
set -e
line=$(grep -E '^paths: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' "$root/build/paths.log" | tail -1)
if [ -n "$line" ]; then
  summary+=("$line")
  read -r p f s < <(sed -E 's/^paths: ([0-9]+) passed, ([0-9]+) failed, ([0-9]+) skipped$/\1 \2 \3/' <<<"$line")
  passed_total=$((passed_total + p))
  failed_total=$((failed_total + f))
  skipped_total=$((skipped_total + s))
else
  did_not "paths: scripts/test-paths.sh gave no summary line"
fi
