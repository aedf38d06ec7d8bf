// What each of VekDnsCmd's commands is given by the program that runs it (the
// Windows program, or a test), and what it gives back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileFacts.h"
#include "HostResolver.h"
#include "LibraryPin.h"
#include "Platform.h"
#include "Settings.h"
#include "WriteLedger.h"

namespace vek::cli {

class EventLog;  // RunEvents.h

// An entry of a folder, as buscar sees it.
struct FolderItem {
  std::wstring name;
  bool folder = false;
  bool link = false;  // a reparse point: a junction, a symbolic link, a mount point
};

struct Environment {
  explicit Environment(Platform& platform) : platform(platform) {}

  Platform& platform;
  // Reads and checks the settings file at a path.
  std::function<SettingsResult(const std::wstring&)> readSettings;
  // VekDns.ini beside the program: the settings file unless --ini names another.
  std::wstring programSettingsFile;
  // The local date and time as a copy's name carries it: AAAAMMDD-HHMMSS.
  std::function<std::wstring()> stamp;
  // A path as the user gave it, made full (relative to the current folder); none: as given.
  std::function<std::wstring(const std::wstring&)> fullPath;
  std::wstring Full(const std::wstring& path) const { return fullPath ? fullPath(path) : path; }

  // The program's version, from project(VERSION): --version, --ayuda, --json and the record.
  std::wstring version;
  // The computer's name, the account that runs the program, and the time now
  // in UTC as 2026-12-18T17:45:02Z, for --json and the record; none: empty.
  std::function<std::wstring()> computerName, accountName, utcTime;
  // --registro: appends `line` to the file at `path` whole, or not at all;
  // what went wrong, in Spanish, or nothing.
  std::function<std::wstring(const std::wstring& path, const std::string& line)> appendRecord;
  // resumen: the names of the files in the folder `path`, or none when it is no folder.
  std::function<std::optional<std::vector<std::wstring>>(const std::wstring& path)> listFolder;
  // resumen: reads the file at `path` from its first byte to its last, in
  // pieces given to `take` in order; what went wrong, in Spanish, or nothing.
  // Before the first piece, `lastWrite` is the file's last write as a record's
  // time (UTC, 2026-12-18T17:45:02Z), or stays empty when it cannot be told.
  std::function<std::wstring(const std::wstring& path, const std::function<void(std::string_view)>& take,
                             std::wstring& lastWrite)>
      readFile;
  // buscar and --buscar: the roots of the fixed drives (C:\), in order, and
  // the entries of a folder, or none when it cannot be listed.
  std::function<std::vector<std::wstring>()> fixedDrives;
  std::function<std::optional<std::vector<FolderItem>>(const std::wstring& path)> folderItems;
  // comprobar and aplicar: whether the host name resolves, asked before the
  // folder is read; none: not asked.
  HostResolver* resolver = nullptr;
  // Where the run's event goes, and what registrar registers; none: no event.
  EventLog* events = nullptr;
  // Takes --biblioteca (made full) and --huella before the store begins: loads
  // that library now, or throws StoreFailure saying why not. None: the store's
  // first call finds the library.
  std::function<void(const LibraryPin&)> useLibrary = nullptr;
  // The program's own record of what it wrote: every verified connection file
  // and copy goes in it, and restaurar --ultima takes its copy from it. None:
  // nothing is recorded, and --ultima finds no copy.
  Ledger* ledger = nullptr;
  // detectar: the connection file at `path` as it is now, read with every
  // sharing mode and never through a link, and as the folder's listing gives
  // it; nothing written. None: detectar finds nothing in place.
  std::function<FileFacts(const std::wstring& path)> fileFacts;
};

struct Output {
  int exitCode = 1;
  std::wstring out;  // for standard output: the text, or the JSON object
  std::wstring err;  // for standard error: what went wrong (with --json, only a record not written)
};

// A command's output when memory runs out before it wrote anything: exit
// code 1, and the one line on standard error (ExitCode.cpp).
Output OutOfMemoryOutput();

}  // namespace vek::cli
