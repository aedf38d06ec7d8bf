// Start-up: the window, the message loop, and the final report of a failure
// that escaped a click. COM and the shell, which only the folder dialog needs,
// are set up at the first click (FolderPicker).
#include <windows.h>

#include "ConnectionStore.h"
#include "Win32Ledger.h"
#include "Win32Platform.h"
#include "Text.h"
#include "Workflow.h"
#include "frmSearchPath.h"

namespace {

int Run(HINSTANCE instance, int showCommand) {
  vek::Win32Platform platform;
  vek::ConnectionStore store(platform);
  vek::Win32WriteLedger ledger;
  store.UseLedger(&ledger);
  vek::frmSearchPath window(instance, platform, store);
  if (!window.Create(showCommand)) return 1;

  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) return 1;
    // Enter presses the browse button as Space does; IsDialogMessage alone
    // would turn it into IDOK.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && msg.hwnd == window.BrowseButton()) {
      SendMessageW(window.BrowseButton(), BM_CLICK, 0, 0);
      continue;
    }
    if (window.Handle() && IsDialogMessageW(window.Handle(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  if (!window.EscapedFailure().empty()) {
    MessageBoxW(window.Handle(), window.EscapedFailure().c_str(), vek::kApplicationTitle, MB_OK | MB_ICONERROR);
    return 1;
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  vek::HardenLibrarySearch();
  int code = 1;
  try {
    code = Run(instance, showCommand);
  } catch (...) {
    // Nothing may leave WinMain as an exception; the click handler already
    // turns every failure into the final report, so this is out of memory at start.
    // The window is gone with Run: this one box has no owner.
    MessageBoxW(nullptr, vek::describe::kOutOfMemory.data(), vek::kApplicationTitle, MB_OK | MB_ICONERROR);
  }
  return code;
}
