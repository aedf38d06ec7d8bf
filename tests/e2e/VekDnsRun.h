// One end-to-end run of the real VekDns.exe: a program folder of its own
// (VekDns.exe, VEK.dll, VekDns.ini), VEK installation folders beside it, the
// running program, and what a person does with it: click, choose a folder,
// answer the boxes.
//
// Everything lives under /tmp (Z:\tmp), which the folder dialog reaches from
// its "/" item. The helpers throw TimedOut when the program does not get where
// it should, which ends the test with that message.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Desktop.h"

namespace e2e {

inline constexpr wchar_t kHost[] = L"vek.empresa.es";
inline constexpr wchar_t kWorkflowTitle[] = L"Actualización del VEK";
inline constexpr wchar_t kMainTitle[] = L"Actualiza dirección del VEK de IP a DNS";
inline constexpr wchar_t kBrowseName[] = L"Examinar…";  // the browse button's name and tooltip
inline constexpr wchar_t kInitialLabel[] = L"Seleccionar directorio de Instalación del VEK";
inline constexpr wchar_t kBrowsePrompt[] = L"Seleccionar directorio de Instalación del VEK : ";

// The program's confirmation and success texts for kHost.
inline const std::wstring kConfirmation =
    std::wstring(L"Se va a cambiar las IP de las conexiones LAN por el DNS ") + kHost + L"\r\n¿Desea Continuar?";
inline const std::wstring kSuccess =
    std::wstring(L"Se realizo la actualizacón correcta al DNS ") + kHost + L" todas las conexiones LAN.";

// Two connections, the first of them LAN: a connection file's plaintext.
std::string TwoConnections();
// What the update to kHost makes of them (Rewrite.h).
std::string TwoConnectionsRewritten();

// VekDns.ini holding `host` and the test cipher key.
std::string SettingsText(std::wstring_view host = kHost);

class TimedOut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A message box as the user sees it.
struct Box {
  HWND window = nullptr;
  std::wstring title;
  std::wstring text;
  std::vector<std::wstring> buttons;  // captions without their '&', left to right
  BoxIcon icon = BoxIcon::Unknown;
};

// UTF-8 for test messages, with the test cipher key and `secret` masked.
std::string Shown(std::wstring_view text, const std::string& secret = "");

class VekDnsRun {
 public:
  VekDnsRun();   // the program folder, with a valid VekDns.ini and the stand-in VEK.dll
  ~VekDnsRun();  // ends the program if it still runs, removes every folder
  VekDnsRun(const VekDnsRun&) = delete;
  VekDnsRun& operator=(const VekDnsRun&) = delete;

  const std::filesystem::path& ProgramFolder() const { return program_; }
  std::filesystem::path SettingsFile() const { return program_ / "VekDns.ini"; }
  void RemoveCipherLibrary();

  // A folder beside the program folder, with Vekconf.cfg when `withSettingsFile`
  // and Vekconex.cfg (encrypted under the test key) when `connections` is given.
  std::filesystem::path MakeInstallation(const std::string& name, bool withSettingsFile,
                                         std::optional<std::string> connectionsPlaintext);

  void Start() { Start(program_); }
  // Started from `currentFolder` (a shortcut's "Start in"), with this process's
  // environment; again, once an earlier run has ended.
  void Start(const std::filesystem::path& currentFolder);
  DWORD ProcessId() const { return processInfo_.dwProcessId; }
  bool Running() const;
  // The exit code, or nothing if the program is still running after `timeout`.
  std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  HWND Main() const { return main_; }
  HWND Frame() const;
  HWND Button() const;
  HWND Label() const;
  // Clicks the main window away from its controls, so that it has the keyboard.
  void Activate();

  void ClickBrowse();
  HWND WaitForFolderDialog();
  // Walks the dialog's tree to `folder` (a Z:\ path) with the keyboard and clicks Aceptar.
  void ChooseFolder(HWND dialog, const std::filesystem::path& folder);
  void CancelFolderDialog(HWND dialog);
  // The folder dialog, walked to `folder`: what one click of the browse button leads to.
  void BrowseTo(const std::filesystem::path& folder);
  // With the program started: the folder dialog walked to `folder`, and the
  // update's confirmation, which must come next, answered Sí.
  void ConfirmUpdate(const std::filesystem::path& folder);
  // The success box, which must come next, answered; then the program must end with 0.
  void ExpectSuccessAndExit();

  Box WaitForBox();
  // Clicks the button captioned `caption` and waits until the box has closed.
  void Press(const Box& box, std::wstring_view caption);

  // True when, the program having handled all it was given, no window of it
  // but the main one is open and that one takes input.
  bool OnlyMainWindowOpen();

  // Saves a picture of `window` among the test artefacts.
  void Snapshot(HWND window, std::string_view step);

 private:
  HWND FindWindowWhere(bool (*matches)(HWND), std::chrono::milliseconds timeout, const char* what);

  std::filesystem::path root_;
  std::filesystem::path program_;
  PROCESS_INFORMATION processInfo_ = {};
  HWND main_ = nullptr;
  int snapshots_ = 0;
};

}  // namespace e2e
