// VekDnsCmd's commands on the connection store, portable: the Windows program
// supplies the platform, the settings reader, the clock and full paths; the
// tests supply their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "LibraryPin.h"
#include "Platform.h"
#include "Settings.h"

namespace vek::cli {

class EventLog;  // RunEvents.h

struct Environment {
  Platform& platform;
  // Reads and checks the settings file at a path.
  std::function<SettingsResult(const std::wstring&)> readSettings;
  // VekDns.ini beside the program: the settings file unless --ini names another.
  std::wstring programSettingsFile;
  // The local date and time as a copy's name carries it: AAAAMMDD-HHMMSS.
  std::function<std::wstring()> stamp;
  // A path as the user gave it, made full (relative to the current folder); none: as given.
  std::function<std::wstring(const std::wstring&)> fullPath;
  // Where the run's event goes, and what registrar registers; none: no event.
  EventLog* events = nullptr;
  // Takes --biblioteca (made full) and --huella before the store begins: loads
  // that library now, or throws StoreFailure saying why not. None: the store's
  // first call finds the library.
  std::function<void(const LibraryPin&)> useLibrary = nullptr;
};

struct Output {
  int exitCode = 1;
  std::wstring out;  // for standard output: the text, or the JSON object
  std::wstring err;  // for standard error: what went wrong (nothing with --json)
};

// Runs the command that `arguments` (without the program's name) ask for. Never
// throws: every failure becomes its message and exit code.
Output RunCommand(const std::vector<std::wstring>& arguments, Environment& environment);

}  // namespace vek::cli
