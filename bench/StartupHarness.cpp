// Start-up under Wine: starts each program in turn (A B A B ...), times it from
// just before CreateProcess until a visible top-level window of that process
// with VekDns's title exists, reads the process's memory counters while the
// window is shown, and closes the window.
//
//   vekbench_startup WARMUP RUNS LABEL PROGRAM [LABEL PROGRAM ...]
//
// Each program runs in its own folder. Prints "name value" lines, which
// scripts/bench.sh turns into its table.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Clock.h"

namespace {

constexpr wchar_t kTitle[] = L"Actualiza dirección del VEK de IP a DNS";
// Bounds two separate waits in RunOnce: the search for the window, and then the wait for input
// idle.
constexpr DWORD kShowTimeoutMs = 30000;
// After the window shows, the program paints it; its peak memory is read once
// it waits for input and a little more time has passed.
constexpr DWORD kSettleMs = 100;

// The first call only measures and the second fills the string. The explicit length keeps a
// terminating null out of the count, and empty text returns early because WideCharToMultiByte
// rejects a length of 0.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

[[noreturn]] void Die(const std::wstring& why) {
  std::fprintf(stderr, "vekbench_startup: %s (error %lu)\n", Utf8(why).c_str(), GetLastError());
  std::exit(1);
}

// Passed through EnumWindows as its LPARAM: the process id goes in, and the window comes back in
// `found`, which stays null until one matches.
struct Search {
  DWORD processId;
  HWND found;
};

// Returning TRUE moves the enumeration on to the next window; FALSE ends it at the first match.
// Owned windows are skipped because EnumWindows also hands over a program's owned popups and
// dialogs.
BOOL CALLBACK FindShownWindow(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  DWORD processId = 0;
  GetWindowThreadProcessId(hwnd, &processId);
  if (processId != search->processId || !IsWindowVisible(hwnd) || GetWindow(hwnd, GW_OWNER)) return TRUE;
  // A title of 128 characters or more arrives cut short, which cannot make it equal to the much
  // shorter kTitle.
  wchar_t title[128] = {};
  const int n = GetWindowTextW(hwnd, title, 128);
  if (std::wstring(title, static_cast<std::size_t>(n)) != kTitle) return TRUE;
  search->found = hwnd;
  return FALSE;
}

// The committed private memory of a process, region by region: under Wine,
// PROCESS_MEMORY_COUNTERS_EX leaves PrivateUsage at 0.
SIZE_T PrivateCommitted(HANDLE process) {
  // Each query describes the region holding `at`, and the next starts where that one ends: base
  // 0x10000 with size 0x3000 leads to 0x13000. Free and reserved regions are stepped over without
  // being added. The walk ends when the query fails past the last user address.
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (auto* at = static_cast<char*>(nullptr); VirtualQueryEx(process, at, &region, sizeof region) == sizeof region;
       at = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
  }
  return total;
}

struct Run {
  double shownMs = 0, idleMs = 0;
  PROCESS_MEMORY_COUNTERS memory = {};
  SIZE_T privateCommitted = 0;
  std::wstring windowClass;
  int clientWidth = 0, clientHeight = 0;
  bool terminated = false;
};

Run RunOnce(const std::wstring& program) {
  // The program's path needs a backslash: without one, find_last_of gives npos and the whole name
  // would be passed as the working folder.
  const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
  // Quoted so that a path with spaces stays one argument, and held in a mutable string because
  // CreateProcessW may write to this buffer.
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  Run run;

  const double start = Now();
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process)) {
    Die(L"no se pudo iniciar " + program);
  }
  Search search = {process.dwProcessId, nullptr};
  // The first look comes at once, and later ones after a wait of about 1 ms, so the shown time is
  // only as fine as this polling.
  for (;;) {
    EnumWindows(FindShownWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) break;
    // Waiting on the process sleeps between looks and notices an early end.
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) Die(program + L" terminó sin mostrar su ventana");
    if ((Now() - start) * 1000 > kShowTimeoutMs) Die(program + L" no mostró su ventana");
  }
  run.shownMs = (Now() - start) * 1000;
  WaitForInputIdle(process.hProcess, kShowTimeoutMs);
  // Counted from the same start as shownMs, so it includes that time. The settling sleep comes
  // after both readings and is in neither.
  run.idleMs = (Now() - start) * 1000;

  Sleep(kSettleMs);
  run.memory.cb = sizeof run.memory;
  if (!GetProcessMemoryInfo(process.hProcess, &run.memory, sizeof run.memory)) {
    Die(L"no se pudo leer la memoria de " + program);
  }
  run.privateCommitted = PrivateCommitted(process.hProcess);
  wchar_t windowClass[64] = {};
  // GetClassNameW fills the buffer while the arguments are evaluated, before assign copies from
  // it; its return value is the length to copy.
  run.windowClass.assign(windowClass, static_cast<std::size_t>(GetClassNameW(search.found, windowClass, 64)));
  RECT client = {};
  GetClientRect(search.found, &client);
  run.clientWidth = client.right - client.left;
  run.clientHeight = client.bottom - client.top;

  // Posted rather than sent, so the harness doesn't block on the program's handling of it and the
  // wait below can time out.
  PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
    // The figures were already taken, so a run ended by force still counts in the medians; the
    // flag only makes it show in the report.
    run.terminated = true;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

// Takes a copy, so the caller's order survives the sort, and needs at least one value. With an
// even count the two middle values are averaged: 3 and 4 give 3.5 as double, but 3 for SIZE_T,
// whose division drops the fraction.
template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Needs at least one run, since the medians, min_element and back() all read an element. Sizes are
// cut to whole KiB per run, before the median is taken.
void Report(const std::string& label, const std::wstring& program, const std::vector<Run>& runs) {
  std::vector<double> shown, idle;
  std::vector<SIZE_T> peakWorkingSet, workingSet, peakPagefile, privateCommitted;
  int terminated = 0;
  for (const Run& r : runs) {
    shown.push_back(r.shownMs);
    idle.push_back(r.idleMs);
    peakWorkingSet.push_back(r.memory.PeakWorkingSetSize / 1024);
    workingSet.push_back(r.memory.WorkingSetSize / 1024);
    peakPagefile.push_back(r.memory.PeakPagefileUsage / 1024);
    privateCommitted.push_back(r.privateCommitted / 1024);
    terminated += r.terminated;
  }
  const char* name = label.c_str();
  std::printf("%s.program %s\n", name, Utf8(program).c_str());
  std::printf("%s.runs %zu\n", name, runs.size());
  std::printf("%s.shown_median_ms %.2f\n", name, Median(shown));
  std::printf("%s.shown_min_ms %.2f\n", name, *std::min_element(shown.begin(), shown.end()));
  std::printf("%s.idle_median_ms %.2f\n", name, Median(idle));
  std::printf("%s.peak_working_set_kib %lu\n", name, static_cast<unsigned long>(Median(peakWorkingSet)));
  std::printf("%s.working_set_kib %lu\n", name, static_cast<unsigned long>(Median(workingSet)));
  std::printf("%s.peak_pagefile_kib %lu\n", name, static_cast<unsigned long>(Median(peakPagefile)));
  std::printf("%s.private_committed_kib %lu\n", name, static_cast<unsigned long>(Median(privateCommitted)));
  // Class and client size come from the last run alone, unlike the medians above.
  std::printf("%s.window_class %s\n", name, Utf8(runs.back().windowClass).c_str());
  std::printf("%s.client %dx%d\n", name, runs.back().clientWidth, runs.back().clientHeight);
  std::printf("%s.terminated %d\n", name, terminated);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // One program makes argc 5 and two make 7; 6 would leave a label without its program and is
  // refused.
  if (argc < 5 || (argc - 3) % 2 != 0) {
    std::fprintf(stderr, "uso: vekbench_startup WARMUP RUNS LABEL PROGRAM [LABEL PROGRAM ...]\n");
    return 2;
  }
  const int warmup = _wtoi(argv[1]), runs = _wtoi(argv[2]);
  std::vector<std::string> labels;
  std::vector<std::wstring> programs;
  for (int i = 3; i + 1 < argc; i += 2) {
    labels.push_back(Utf8(argv[i]));
    programs.push_back(argv[i + 1]);
  }

  for (int i = 0; i < warmup; ++i) {
    for (const auto& program : programs) RunOnce(program);
  }
  // Shares its index with labels and programs, so results[p] gathers the runs of programs[p].
  std::vector<std::vector<Run>> results(programs.size());
  for (int i = 0; i < runs; ++i) {
    for (std::size_t p = 0; p < programs.size(); ++p) results[p].push_back(RunOnce(programs[p]));
  }
  // Printed only once every run is over, so no output falls between timed runs.
  for (std::size_t p = 0; p < programs.size(); ++p) Report(labels[p], programs[p], results[p]);
  return 0;
}
