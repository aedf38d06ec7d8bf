// VekDnsCmd's commands run in the test's process on a real folder, through the
// recording platform, with settings given by the test and a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "HostResolver.h"
#include "Fixtures.h"
#include "MemoryLedger.h"
#include "RecordingPlatform.h"
#include "RunEvents.h"
#include "Settings.h"
#include "SystemPlatform.h"
#include "Utf8Text.h"

namespace vektest {

inline constexpr wchar_t kStamp[] = L"20261218-174502";
inline constexpr char kCopyName[] = "Vekconex-20261218-174502.cfg";
// The copy that recuperar keeps of the damaged connection file.
inline constexpr char kDamagedCopyName[] = "Vekconex-roto-20261218-174502.cfg";
// Who and where the commands run, as the program would ask the system: a
// version that is not the project's, so that nothing here depends on it.
inline constexpr wchar_t kVersion[] = L"9.8.7";
inline constexpr wchar_t kComputer[] = L"PC001";
inline constexpr wchar_t kAccount[] = L"EMPRESA\\admin";
inline constexpr wchar_t kTime[] = L"2026-12-18T17:45:02Z";

// resumen's reading, on the real files of the test; a path's "\\" is the host's
// separator, as the test platforms take it.
inline std::filesystem::path HostPath(std::wstring path) {
  for (wchar_t& c : path) c = c == L'\\' ? std::filesystem::path::preferred_separator : c;
  return std::filesystem::path(path);
}

inline std::optional<std::vector<std::wstring>> ListFolder(const std::wstring& path) {
  std::error_code error;
  if (!std::filesystem::is_directory(HostPath(path), error)) return std::nullopt;
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(HostPath(path), error)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().wstring());
  }
  return names;
}

// buscar's listing, on the real folders of the test: a symbolic link is a
// reparse point, as a junction is on Windows.
inline std::optional<std::vector<vek::cli::FolderItem>> FolderItems(const std::wstring& path) {
  std::error_code error;
  if (!std::filesystem::is_directory(HostPath(path), error)) return std::nullopt;
  std::vector<vek::cli::FolderItem> items;
  for (const auto& entry : std::filesystem::directory_iterator(HostPath(path), error)) {
    items.push_back({entry.path().filename().wstring(), entry.is_directory(), entry.is_symlink()});
  }
  return items;
}

// In pieces of a few bytes, so that lines arrive cut anywhere.
inline std::wstring ReadFile(const std::wstring& path, const std::function<void(std::string_view)>& take) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(HostPath(path), error)) return L"no se encuentra el archivo";
  const std::string bytes = ReadBytes(HostPath(path));
  for (std::size_t at = 0; at < bytes.size(); at += 7) take(std::string_view(bytes).substr(at, 7));
  return L"";
}

// The events a run writes, kept; registrar's answer as the test sets it.
class RecordingEventLog final : public vek::cli::EventLog {
 public:
  void Write(const vek::cli::RunEvent& event) override { written.push_back(event); }
  vek::cli::SourceRegistration RegisterSource() override {
    ++registrations;
    return registration;
  }

  std::vector<vek::cli::RunEvent> written;
  vek::cli::SourceRegistration registration;
  int registrations = 0;
};

// The host names' lookups, as the test sets them: a name not set does not resolve.
class ScriptedResolver final : public vek::HostResolver {
 public:
  vek::HostResolution Resolve(const std::wstring& hostName) override {
    asked.push_back(hostName);
    const auto found = names.find(hostName);
    if (found != names.end()) return found->second;
    return {false, {}, L"el DNS no conoce ese nombre"};
  }

  std::map<std::wstring, vek::HostResolution> names;
  std::vector<std::wstring> asked;
};

class CliRun {
 public:
  CliRun() : system_(MakeSystemPlatform()), platform(*system_) {
    WriteBytes(folder.File("Vekconf.cfg"), "configuración del VEK");
    settings.settings = vek::Settings{L"vek.empresa.es", kTestKey};
  }

  vek::cli::Output Cli(const std::vector<std::wstring>& arguments) {
    vek::cli::Environment environment(platform);
    environment.readSettings = [this](const std::wstring& path) {
      settingsRead.push_back(path);
      return settings;
    };
    environment.programSettingsFile = L"C:\\Programa\\VekDns.ini";
    environment.stamp = [] { return std::wstring(kStamp); };
    environment.version = kVersion;
    environment.computerName = [] { return std::wstring(kComputer); };
    environment.accountName = [] { return std::wstring(kAccount); };
    environment.utcTime = [] { return std::wstring(kTime); };
    environment.appendRecord = [this](const std::wstring& path, const std::string& line) {
      recordsWritten.push_back({path, line});
      return recordProblem;
    };
    environment.listFolder = ListFolder;
    environment.fixedDrives = [this] { return drives; };
    environment.folderItems = FolderItems;
    environment.readFile = [this](const std::wstring& path, const std::function<void(std::string_view)>& take,
                                  std::wstring& lastWrite) {
      lastWrite = recordFilesWritten;
      return ReadFile(path, take);
    };
    environment.events = &events;
    environment.useLibrary = useLibrary;
    environment.resolver = resolver;
    environment.ledger = &ledger;
    environment.fileFacts = fileFacts;
    return vek::cli::RunCommand(arguments, environment);
  }
  vek::cli::Output Cli(const std::wstring& command, std::vector<std::wstring> options = {}) {
    options.insert(options.begin(), {command, folder.Text()});
    return Cli(options);
  }

  std::filesystem::path Cfg() const { return folder.File("Vekconex.cfg"); }
  std::filesystem::path Tmp() const { return folder.File("Vekconex.tmp"); }
  std::wstring CfgText() const { return folder.Text() + L"\\Vekconex.cfg"; }
  std::wstring TmpText() const { return folder.Text() + L"\\Vekconex.tmp"; }

  TempFolder folder;

 private:
  std::unique_ptr<vek::Platform> system_;

 public:
  RecordingPlatform platform;
  vek::SettingsResult settings;
  std::vector<std::wstring> settingsRead;
  // What --registro appended, and what the append says went wrong (nothing: it went).
  struct Written {
    std::wstring path;
    std::string line;
  };
  std::vector<Written> recordsWritten;
  std::wstring recordProblem;
  // resumen: the last write that every record file read is said to have; none unless a test sets it.
  std::wstring recordFilesWritten;
  RecordingEventLog events;
  // buscar's fixed drives: folders of the test, as their roots.
  std::vector<std::wstring> drives;
  // The program's record of what it wrote, which every run here keeps.
  MemoryLedger ledger;
  // What the program's loading of the library does with --biblioteca and --huella; none unless a test sets it.
  std::function<void(const vek::LibraryPin&)> useLibrary;
  // detectar's look at the connection file; none unless a test sets it.
  std::function<vek::cli::FileFacts(const std::wstring&)> fileFacts;
  // The host name's lookup; none unless a test sets it.
  vek::HostResolver* resolver = nullptr;
};

inline bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

}  // namespace vektest
