// VekDnsCmd's commands run in the test's process on a real folder, through the
// recording platform, with settings given by the test and a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "Fixtures.h"
#include "RecordingPlatform.h"
#include "RunEvents.h"
#include "Settings.h"
#include "SystemPlatform.h"
#include "Utf8Text.h"

namespace vektest {

inline constexpr wchar_t kStamp[] = L"20261218-174502";
inline constexpr char kCopyName[] = "Vekconex-20261218-174502.cfg";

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

class CliRun {
 public:
  CliRun() : system_(MakeSystemPlatform()), platform(*system_) {
    WriteBytes(folder.File("Vekconf.cfg"), "configuración del VEK");
    settings.settings = vek::Settings{L"vek.empresa.es", kTestKey};
  }

  vek::cli::Output Cli(const std::vector<std::wstring>& arguments) {
    vek::cli::Environment environment{platform,
                                      [this](const std::wstring& path) {
                                        settingsRead.push_back(path);
                                        return settings;
                                      },
                                      L"C:\\Programa\\VekDns.ini", [] { return std::wstring(kStamp); }, nullptr};
    environment.events = &events;
    environment.useLibrary = useLibrary;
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
  RecordingEventLog events;
  // What the program's loading of the library does with --biblioteca and --huella; none unless a test sets it.
  std::function<void(const vek::LibraryPin&)> useLibrary;
};

inline bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

}  // namespace vektest
