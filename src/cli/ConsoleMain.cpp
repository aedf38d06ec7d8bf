// VekDnsCmd.exe: the console program. No window and no message box ever: the
// system's critical-error boxes are turned off first, and every failure ends as
// a message on standard error and an exit code.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Commands.h"
#include "DecimalText.h"
#include "ExitCode.h"
#include "ProgramFile.h"
#include "SettingsFile.h"
#include "Win32EventLog.h"
#include "Win32Platform.h"

namespace {

// To a console through WriteConsoleW, so that accents show whatever its code
// page; redirected to a file or a pipe, as UTF-8.
void Write(DWORD which, const std::wstring& text) {
  const HANDLE handle = GetStdHandle(which);
  if (text.empty() || handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    for (std::size_t at = 0; at < text.size();) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 8192));
      DWORD written = 0;
      if (!WriteConsoleW(handle, text.data() + at, chunk, &written, nullptr) || written == 0) return;
      at += written;
    }
    return;
  }
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  for (std::size_t at = 0; at < utf8.size();) {
    DWORD written = 0;
    if (!WriteFile(handle, utf8.data() + at, static_cast<DWORD>(utf8.size() - at), &written, nullptr) || written == 0) {
      return;
    }
    at += written;
  }
}

// The program's folder, with its final "\".
std::wstring ProgramFolder() {
  std::wstring path = vek::win32::ProgramFile();
  path.resize(path.find_last_of(L'\\') + 1);
  return path;
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return path;
  full.resize(n);
  return full;
}

std::wstring Stamp() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return vek::DecimalText(now.wYear, 4) + vek::DecimalText(now.wMonth, 2) + vek::DecimalText(now.wDay, 2) + L"-" +
         vek::DecimalText(now.wHour, 2) + vek::DecimalText(now.wMinute, 2) + vek::DecimalText(now.wSecond, 2);
}

// Ctrl+C and Ctrl+Break do not end a run halfway: a run cut short leaves the
// connection file whole, but its work folder behind, with the plaintext in it,
// until the next run settles it.
BOOL WINAPI IgnoreInterrupt(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

int Run(int argc, wchar_t** argv) {
  std::vector<std::wstring> arguments(argv + 1, argv + argc);
  vek::Win32Platform platform;
  vek::cli::Environment environment{platform, vek::ReadSettingsFile,
                                    ProgramFolder() + std::wstring(vek::kSettingsFileName), Stamp, FullPath};
  environment.useLibrary = [&platform](const vek::LibraryPin& pin) { platform.UseLibrary(pin); };
  vek::cli::Win32EventLog events;
  environment.events = &events;
  const vek::cli::Output output = vek::cli::RunCommand(arguments, environment);
  Write(STD_OUTPUT_HANDLE, output.out);
  Write(STD_ERROR_HANDLE, output.err);
  return output.exitCode;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  vek::HardenLibrarySearch();
  // No "insert a disk" or "the program stopped working" box for an unattended run.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(IgnoreInterrupt, TRUE);
  try {
    return Run(argc, argv);
  } catch (...) {
    // RunCommand never throws; this is out of memory before it ran, and nothing was written.
    Write(STD_ERROR_HANDLE, L"Memoria insuficiente.\r\n");
    return vek::cli::kFailedWhole;
  }
}
