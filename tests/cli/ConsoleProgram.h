// The fixture of the tests of VekDnsCmd.exe itself under Wine, as a script
// runs it: a program folder of its own (the program, VekDns.ini and, unless a
// test leaves it out, the stand-in VEK.dll), a VEK folder, standard output and
// error redirected to files, and the exit code. The connection files are made
// and read through the same VEK.dll, so that these tests hold for whatever
// format the stand-in is built or set to use (VEK_STANDIN_FORMAT).
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ConnectionRecord.h"
#include "Fixtures.h"
#include "Handles.h"
#include "LibraryPin.h"
#include "Rewrite.h"
#include "Sha256.h"
#include "UnixShell.h"
#include "Utf8Text.h"

#undef DecryptFile
#undef EncryptFile

namespace consoletest {

namespace fs = std::filesystem;
using vektest::Utf8;

using Entry = long(__stdcall*)(const char*, const char*, const char*);

// The stand-in's two entries, loaded into the test's process.
struct Cipher {
  HMODULE library = LoadLibraryW(VEKDNS_CMD_CIPHER);
  Entry decrypt =
      library ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "DecryptFile"))) : nullptr;
  Entry encrypt =
      library ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "EncryptFile"))) : nullptr;
};

inline Cipher& TheCipher() {
  static Cipher cipher;
  return cipher;
}

// `plaintext` encrypted into `into` by the stand-in, by way of a file in `scratch`.
inline void EncryptThrough(const fs::path& scratch, const std::string& plaintext, const fs::path& into) {
  const fs::path plain = scratch / "plano.bin";
  vektest::WriteBytes(plain, plaintext);
  TheCipher().encrypt(plain.string().c_str(), into.string().c_str(), vektest::kTestKey);
  fs::remove(plain);
}

// What the stand-in decrypts `encrypted` to, by way of a file in `scratch`:
// empty when it writes none.
inline std::string DecryptThrough(const fs::path& scratch, const fs::path& encrypted) {
  const fs::path plain = scratch / "descifrado.bin";
  fs::remove(plain);
  TheCipher().decrypt(encrypted.string().c_str(), plain.string().c_str(), vektest::kTestKey);
  if (!fs::exists(plain)) return "";
  std::string bytes = vektest::ReadBytes(plain);
  fs::remove(plain);
  return bytes;
}

// The SHA-256 of the file at `path`, as the program shows a sum.
inline std::wstring SumOf(const fs::path& path) {
  const vek::win32::KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  vek::Sha256 sum{};
  EXPECT_EQ(vek::win32::FileSha256(file, sum), 0u) << path;
  return vek::Sha256Text(sum);
}

// An inheritable handle through which a started program writes `path`, made anew.
inline HANDLE OutputFile(const fs::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
}

// Starts `line` from `current`, with no window, the test's input, and `out` and
// `err` (inheritable) for its output and errors, which are closed here once it
// has them. False, and the test failed, when it could not start.
inline bool StartWithOutput(std::wstring line, const fs::path& current, HANDLE out, HANDLE err, DWORD flags,
                            PROCESS_INFORMATION& process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | flags, nullptr,
                                      current.c_str(), &startup, &process);
  const DWORD error = GetLastError();
  CloseHandle(out);
  CloseHandle(err);
  if (!started) ADD_FAILURE() << "CreateProcess failed: " << error;
  return started != FALSE;
}

struct Finished {
  DWORD exitCode = 999;
  std::string out, err;  // as written: UTF-8
  bool windowSeen = false;
};

// A run started and not yet waited for.
struct Started {
  PROCESS_INFORMATION process{};
  fs::path outPath, errPath;
};

class ConsoleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheCipher().decrypt && TheCipher().encrypt) << "the stand-in VEK.dll did not load";
    fs::create_directories(program());
    fs::create_directories(vek());
    fs::copy_file(VEKDNS_CMD_PROGRAM, program() / "VekDnsCmd.exe");
    fs::copy_file(VEKDNS_CMD_CIPHER, program() / "VEK.dll");
    WriteSettings(vektest::kTestKey);
    vektest::WriteBytes(vek() / "Vekconf.cfg", "configuración del VEK");
  }

  fs::path program() const { return folder.Path() / "programa"; }
  fs::path vek() const { return folder.Path() / "VEK"; }
  fs::path cfg() const { return vek() / "Vekconex.cfg"; }
  std::wstring vekText() const { return vek().wstring(); }

  void WriteSettings(const std::string& key) {
    vektest::WriteBytes(program() / "VekDns.ini",
                        "[VEK]\r\nDnsHostName=vek.empresa.es\r\nFileCipherKey=" + key + "\r\n");
  }

  // Encrypts `plaintext` into the connection file through the stand-in.
  void WriteConnections(const std::string& plaintext) { Encrypt(plaintext, cfg()); }
  // The same into any file.
  void Encrypt(const std::string& plaintext, const fs::path& into) {
    EncryptThrough(folder.Path(), plaintext, into);
    ASSERT_EQ(Decrypted(into), plaintext);
  }

  std::string Decrypted(const fs::path& encrypted) { return DecryptThrough(folder.Path(), encrypted); }

  // Runs the program with `arguments`, its output in files; no window of its own
  // may appear while it runs, and it must end by itself.
  Finished Start(const std::wstring& arguments) {
    Started run = Launch(arguments);
    return Wait(run);
  }

  // Starts the program with `arguments`, its output in files, and leaves it
  // running; or, `suspended`, ready to run once resumed (ResumeThread on its
  // thread), so that several can be let go at the same moment.
  Started Launch(const std::wstring& arguments, bool suspended = false) {
    Started run;
    // Files of their own for every run: nothing of an earlier run can be read for this one's.
    ++runs;
    run.outPath = folder.Path() / ("salida-" + std::to_string(runs) + ".txt");
    run.errPath = folder.Path() / ("errores-" + std::to_string(runs) + ".txt");
    const std::wstring line = L"\"" + (program() / "VekDnsCmd.exe").wstring() + L"\" " + arguments;
    if (!StartWithOutput(line, folder.Path(), OutputFile(run.outPath), OutputFile(run.errPath),
                         suspended ? CREATE_SUSPENDED : 0, run.process)) {
      run.process = {};
    }
    return run;
  }

  // Waits for a run that Launch started to end, and gives what it left.
  Finished Wait(Started& run) {
    Finished finished;
    if (run.process.hProcess == nullptr) return finished;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (WaitForSingleObject(run.process.hProcess, 20) == WAIT_TIMEOUT) {
      finished.windowSeen = finished.windowSeen || HasWindow(run.process.dwProcessId);
      if (std::chrono::steady_clock::now() > deadline) {
        TerminateProcess(run.process.hProcess, 999);
        ADD_FAILURE() << "the program did not end by itself (a box waiting for an answer?)";
        break;
      }
    }
    GetExitCodeProcess(run.process.hProcess, &finished.exitCode);
    CloseHandle(run.process.hThread);
    CloseHandle(run.process.hProcess);
    run.process = {};
    finished.out = vektest::ReadBytes(run.outPath);
    finished.err = vektest::ReadBytes(run.errPath);
    return finished;
  }

  struct Search {
    DWORD processId;
    bool found;
  };
  static BOOL CALLBACK FindWindowOf(HWND window, LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == s->processId && IsWindowVisible(window)) s->found = true;
    return !s->found;
  }
  static bool HasWindow(DWORD processId) {
    Search search{processId, false};
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  std::wstring Folder() const { return L"\"" + vekText() + L"\""; }

  // Starts every line of `lines` at once, output to nowhere, errors to a file
  // of each; their exit codes and errors once all have ended by themselves.
  std::vector<Finished> StartTogether(const std::vector<std::wstring>& lines) {
    std::vector<Finished> finished(lines.size());
    std::vector<PROCESS_INFORMATION> processes(lines.size());
    std::vector<fs::path> errors(lines.size());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      errors[i] = folder.Path() / ("errores-" + std::to_string(++runs) + ".txt");
      HANDLE out = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
      const std::wstring line = L"\"" + (program() / "VekDnsCmd.exe").wstring() + L"\" " + lines[i];
      StartWithOutput(line, folder.Path(), out, OutputFile(errors[i]), 0, processes[i]);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (processes[i].hProcess == nullptr) continue;
      if (WaitForSingleObject(processes[i].hProcess, 120000) != WAIT_OBJECT_0) {
        TerminateProcess(processes[i].hProcess, 999);
        ADD_FAILURE() << "a run did not end by itself";
      }
      GetExitCodeProcess(processes[i].hProcess, &finished[i].exitCode);
      CloseHandle(processes[i].hThread);
      CloseHandle(processes[i].hProcess);
      finished[i].err = vektest::ReadBytes(errors[i]);
    }
    return finished;
  }

  // Removed from Linux: a test may have planted links in it.
  vektest::LinkFolder folder;
  int runs = 0;
};

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline std::vector<vek::ConnectionRecord> Records() {
  return {vektest::SampleRecord(1, "LAN"), vektest::SampleRecord(2, "TCP"), vektest::SampleRecord(3, "lan")};
}

inline std::string Rewrite() { return vektest::Rewritten(vektest::Plaintext(Records()), "vek.empresa.es"); }

}  // namespace consoletest
