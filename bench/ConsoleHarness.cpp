// The console programs under Wine: runs each in turn (A B A B ...), timed from
// just before CreateProcess until the process has ended, with its output going
// to NUL. Before every run, timed or not, the connection file in the program's
// folder is put back from ORIGINAL, so that every aplicar has the same changes
// to make.
//
//   vekbench_console WARMUP RUNS ORIGINAL LABEL PROGRAM COMMAND FOLDER [LABEL PROGRAM COMMAND FOLDER ...]
//
// Prints "name value" lines, which scripts/bench.sh turns into its table.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Clock.h"

namespace {

struct Program {
  std::string label;
  std::wstring path, command, folder;
  std::vector<double> ms;
  DWORD exitCode = 0;
};

[[noreturn]] void Die(const char* why) {
  std::fprintf(stderr, "vekbench_console: %s (error %lu)\n", why, GetLastError());
  std::exit(1);
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

void RunOnce(Program& program, const std::wstring& original, HANDLE nul, bool keep) {
  if (!CopyFileW(original.c_str(), (program.folder + L"\\Vekconex.cfg").c_str(), FALSE)) {
    Die("no se pudo reponer el archivo de conexiones");
  }
  const std::wstring programFolder = program.path.substr(0, program.path.find_last_of(L'\\'));
  std::wstring commandLine = L"\"" + program.path + L"\" " + program.command + L" \"" + program.folder + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION process = {};
  const double start = Now();
  if (!CreateProcessW(program.path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      programFolder.c_str(), &startup, &process)) {
    Die("no se pudo iniciar un programa");
  }
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) Die("un programa no terminó");
  const double ms = (Now() - start) * 1000;
  GetExitCodeProcess(process.hProcess, &program.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (keep) program.ms.push_back(ms);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 8 || (argc - 4) % 4 != 0) {
    std::fprintf(stderr,
                 "uso: vekbench_console WARMUP RUNS ORIGINAL LABEL PROGRAM COMMAND FOLDER [LABEL PROGRAM COMMAND "
                 "FOLDER ...]\n");
    return 2;
  }
  const int warmup = _wtoi(argv[1]), runs = _wtoi(argv[2]);
  const std::wstring original = argv[3];
  std::vector<Program> programs;
  for (int i = 4; i + 3 < argc; i += 4) {
    Program p;
    p.label = Narrow(argv[i]);
    p.path = argv[i + 1];
    p.command = argv[i + 2];
    p.folder = argv[i + 3];
    programs.push_back(p);
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) Die("no se pudo abrir NUL");

  for (int i = 0; i < warmup + runs; ++i) {
    for (Program& p : programs) RunOnce(p, original, nul, i >= warmup);
  }
  for (const Program& p : programs) {
    const char* name = p.label.c_str();
    std::printf("%s.runs %zu\n", name, p.ms.size());
    std::printf("%s.median_ms %.2f\n", name, Median(p.ms));
    std::printf("%s.min_ms %.2f\n", name, *std::min_element(p.ms.begin(), p.ms.end()));
    std::printf("%s.exit %lu\n", name, static_cast<unsigned long>(p.exitCode));
  }
  return 0;
}
