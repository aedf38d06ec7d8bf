// The update workflow behind the browse button: settings, folder, presence of
// VEK's files, confirmation, load, update, success. Portable: the window
// supplies what it needs of the screen through WorkflowHost.
#pragma once

#include <string>
#include <string_view>

#include "ConnectionStore.h"
#include "HostResolver.h"
#include "Platform.h"
#include "Settings.h"

namespace vek {

// The program's name, the title of the boxes that speak for it rather than for
// the update. A C string: the last box, when memory has run out, takes it as it is.
inline constexpr wchar_t kApplicationTitle[] = L"VekDns";
inline constexpr std::wstring_view kBrowsePrompt = L"Seleccionar directorio de Instalación del VEK : ";
inline constexpr std::wstring_view kWorkflowTitle = L"Actualización del VEK";

// Message box styles, as the platform numbers them.
inline constexpr unsigned kStyleOk = 0;
inline constexpr unsigned kStyleYesNoQuestion = 36;
inline constexpr unsigned kStyleInformation = 64;
inline constexpr unsigned kStyleExclamation = 48;
// Yes and No, a warning, No the default (MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2).
inline constexpr unsigned kStyleYesNoWarningNoFirst = 4 | 48 | 256;
inline constexpr int kAnswerYes = 6;

class WorkflowHost {
 public:
  virtual ~WorkflowHost() = default;
  // The settings file beside the program, read afresh.
  virtual SettingsResult ReadSettings() = 0;
  // The chosen folder's path, or empty text when the user cancelled.
  virtual std::wstring BrowseForFolder(const std::wstring& prompt) = 0;
  virtual void SetPathCaption(const std::wstring& caption) = 0;
  virtual std::wstring PathCaption() = 0;
  virtual int ShowBox(const std::wstring& text, const std::wstring& title, unsigned style) = 0;
  // Whether the host name resolves on this machine, as VEK will look it up.
  virtual HostResolution ResolveHost(const std::wstring& hostName) = 0;
  // Ends the process at once; does not return on Windows.
  virtual void EndProgram() = 0;
};

// One click of the browse button. A failure that the load does not trap
// (UntrappedFailure) passes through to the caller.
//
// The host name is looked up before the confirmation; when it does not
// resolve, a box says so and what it means for VEK, and only Yes (No is the
// default) goes on to the confirmation.
void cmdExaminar_Click(WorkflowHost& host, Platform& platform, ConnectionStore& store);

// The box that asks, when the host name does not resolve, whether to go on.
std::wstring UnresolvedQuestion(const std::wstring& dnsHostName, const std::wstring& why);

}  // namespace vek
