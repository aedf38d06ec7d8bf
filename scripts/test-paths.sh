#!/usr/bin/env bash
# The tree as it is here (its files, committed or not), copied into a folder
# whose path has spaces and letters outside ASCII and outside Windows-1252, and
# there: the 32-bit Windows build, the tests that hand a path to a Windows
# program or to a Linux shell (programs started from the tests, Linux commands
# run from Wine, the cipher library loaded from the build folder, the package's
# scripts, an end-to-end run of the window), and scripts/run.sh up to its
# window's picture.
# A path quoted nowhere, or sent through an ANSI code page, fails here, and so
# does a test that skips here but not in the tree itself (a skip that a path
# caused). scripts/test.sh runs it last, with the tree's own Windows tests
# done; it reads the last line: "paths: N passed, N failed, N skipped".
#
#   scripts/test-paths.sh [SKIPPED_IN_THE_TREE_FILE]
#
# The file, one test name a line, lists the tests that skipped in the tree's
# own run: they may skip here too.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
allowed_skips=${1:-/dev/null}

jobs=$(nproc)
base="$root/build/paths"
# Spaces; ñ, which Windows-1252 holds; Ł, ó, ź and Ω, which it does not: a path
# sent through the ANSI code page loses them.
copy="$base/Nuevo Usuario/Año 2027 ñandú/Łódź Ωmega/vek dns"
passed=0 failed=0 skipped=0
result() {  # OUTCOME WHAT
  case $1 in
    passed) passed=$((passed + 1)) ;;
    failed) failed=$((failed + 1)); echo "paths: FAILED: $2" ;;
  esac
}
finish() {
  echo "paths: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
  exit
}

echo "== The tree copied to: $copy"
rm -rf "$base"
mkdir -p "$copy"
# Every file of the tree but what git ignores (the builds), as it is now.
if ! (git ls-files -z --cached --others --exclude-standard |
      tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$copy"); then
  result failed "copying the tree"
  finish
fi
# The PowerShell parser that scripts/setup.sh installed here: the copy needs no registry.
if [ -d build/powershell-parser ]; then
  mkdir -p "$copy/build"
  cp -a build/powershell-parser "$copy/build/"
fi
cd "$copy" || { result failed "entering the copy"; finish; }

echo "== The Windows build in the copy"
if cmake --preset win >/dev/null && cmake --build --preset win -j "$jobs" >"$base/build.log" 2>&1; then
  result passed "the Windows build"
else
  tail -n 40 "$base/build.log"
  result failed "the Windows build (its log: $base/build.log)"
  finish
fi

echo "== The tests that hand a path to a Windows program or a Linux shell"
# Each kind once: programs started from a test (hold_file, hold_folder, the
# stand-in's helper, VekDnsCmd.exe, cmd.exe), Linux commands from Wine (links,
# chattr, removal), the library loaded from the build's folders, the package's
# Python and shell checks, and the real window end to end.
selection='^win\.((bare\.)?RealFiles\.|StandIn\.|Cases/LibrarySearch\.|ConsoleProgram\.default$'
selection+='|GuideExamples\.InstallThenUninstall|Package\.|Resources\.BuiltProgram$|Binaries\.'
selection+='|e2e\.VekDnsE2e\.YesRewritesEveryConnectionAndTheProgramEnds$|e2e\.ConnectionFile/VekDnsLinks\.'
selection+='|e2e\.PicturesAsPng$)'
source scripts/wine-session.sh
log="$base/ctest.log"
(
  vek_open_session "$copy/build/win/wineprefix"
  ctest --test-dir build/win -R "$selection" -j "$jobs" --output-on-failure --timeout 300
) >"$log" 2>&1
status=$?
line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
total=$(sed -nE 's/.* out of ([0-9]+).*/\1/p' <<<"$line")
bad=$(sed -nE 's/.*, ([0-9]+) tests failed.*/\1/p' <<<"$line")
if [ -z "$total" ] || [ "$total" -lt 10 ]; then
  tail -n 60 "$log"
  result failed "the tests' selection ran ${total:-nothing} (its log: $log)"
else
  grep -E '\*\*\*(Failed|Timeout|Exception)|Not Run' "$log" || true
  # A skip the tree's own run did not have is a path's doing: a failure here.
  mapfile -t skips < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$log")
  new_skips=0
  for name in "${skips[@]}"; do
    if grep -qxF "$name" "$allowed_skips"; then
      skipped=$((skipped + 1))
    else
      echo "paths: $name skips here, and not in the tree itself"
      new_skips=$((new_skips + 1))
    fi
  done
  [ "$status" -eq 0 ] || [ "$bad" -gt 0 ] || bad=1
  passed=$((passed + total - bad - ${#skips[@]}))
  failed=$((failed + bad + new_skips))
  [ "$bad" -eq 0 ] || echo "paths: $bad of the tests failed (their output: $log)"
fi

echo "== scripts/run.sh in the copy, up to its window's picture"
if env -u DISPLAY scripts/run.sh --captura >"$base/run.log" 2>&1 && [ -s build/win/ventana.png ]; then
  result passed "run.sh"
else
  tail -n 30 "$base/run.log"
  result failed "scripts/run.sh --captura (its output: $base/run.log)"
fi
finish
