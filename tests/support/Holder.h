// Another process that holds something until released, for the tests under
// Wine: hold_file.exe (beside the test program) opens a file with no sharing
// at all, as VEK holds its own; hold_folder.exe claims a folder as VekDns does.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "UnixShell.h"

namespace vektest {

class Holder {
 public:
  Holder(const wchar_t* helper, const std::wstring& path) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program(self);
    program = program.substr(0, program.find_last_of(L'\\') + 1) + helper;
    // Named after this process: tests run side by side, each with its own holder.
    const std::wstring name = L"Local\\vekdns-holder-" + std::to_wstring(GetCurrentProcessId());
    ready_ = CreateEventW(nullptr, TRUE, FALSE, (name + L"-ready").c_str());
    release_ = CreateEventW(nullptr, TRUE, FALSE, (name + L"-release").c_str());
    std::wstring command = CommandLineWord(program) + L" " + CommandLineWord(path) + L" " + name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
      CloseHandle(process_.hThread);
      const HANDLE both[] = {ready_, process_.hProcess};
      started_ = WaitForMultipleObjects(2, both, FALSE, 20000) == WAIT_OBJECT_0;
    }
  }
  ~Holder() { Release(); }
  bool Started() const { return started_; }
  // The helper's exit code once it has ended by itself (hold_folder: 3 when the
  // folder was claimed already), or nothing.
  std::optional<DWORD> EndedWith() const {
    DWORD code = 0;
    if (process_.hProcess == nullptr || WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process_.hProcess, &code)) {
      return std::nullopt;
    }
    return code;
  }
  void Release() { End(false); }
  // Ends the helper as a crash would, with nothing of its own run.
  void Kill() { End(true); }

 private:
  void End(bool kill) {
    if (process_.hProcess != nullptr) {
      if (kill) {
        TerminateProcess(process_.hProcess, 9);
      } else {
        SetEvent(release_);
      }
      if (WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
      CloseHandle(process_.hProcess);
      process_.hProcess = nullptr;
    }
    for (HANDLE* event : {&ready_, &release_}) {
      if (*event != nullptr) CloseHandle(*event);
      *event = nullptr;
    }
  }

  PROCESS_INFORMATION process_{};
  HANDLE ready_ = nullptr;
  HANDLE release_ = nullptr;
  bool started_ = false;
};

}  // namespace vektest
