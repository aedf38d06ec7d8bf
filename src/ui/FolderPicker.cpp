#include "FolderPicker.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>

#include "Handles.h"
#include "OptionalCalls.h"

namespace vek {

struct FolderPicker::Shell {
  // Freed in the reverse order: shell32 before ole32, once COM is uninitialised.
  win32::Library ole32;
  win32::Library shell32;
  decltype(&CoInitializeEx) initialize = nullptr;
  decltype(&CoUninitialize) uninitialize = nullptr;
  decltype(&CoTaskMemFree) taskMemFree = nullptr;
  decltype(&SHBrowseForFolderW) browseForFolder = nullptr;
  decltype(&SHGetPathFromIDListW) pathFromIdList = nullptr;
  bool comInitialised = false;

  Shell()
      : ole32(win32::LoadSystemLibrary(L"ole32.dll")),
        shell32(win32::LoadSystemLibrary(L"shell32.dll")),
        initialize(win32::EntryOf<decltype(initialize)>(ole32, "CoInitializeEx")),
        uninitialize(win32::EntryOf<decltype(uninitialize)>(ole32, "CoUninitialize")),
        taskMemFree(win32::EntryOf<decltype(taskMemFree)>(ole32, "CoTaskMemFree")),
        browseForFolder(win32::EntryOf<decltype(browseForFolder)>(shell32, "SHBrowseForFolderW")),
        pathFromIdList(win32::EntryOf<decltype(pathFromIdList)>(shell32, "SHGetPathFromIDListW")) {
    if (!initialize || !uninitialize || !taskMemFree || !browseForFolder || !pathFromIdList) {
      throw Unavailable();
    }
    // The dialog needs a single-threaded apartment on this thread. When COM
    // was already set up otherwise, the dialog is tried all the same, as it
    // would be on a thread this program did not start.
    comInitialised = SUCCEEDED(initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  }
  ~Shell() {
    if (comInitialised) uninitialize();
  }
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
};

FolderPicker::FolderPicker() = default;
FolderPicker::~FolderPicker() = default;

std::wstring FolderPicker::Pick(HWND owner, const std::wstring& prompt) {
  if (!shell_) shell_ = std::make_unique<Shell>();
  // In Unicode throughout, so that the folder arrives whole: the workflow
  // decides what to do with a name the ANSI code page cannot hold.
  BROWSEINFOW info;
  std::memset(&info, 0, sizeof info);
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;
  info.pszDisplayName = nullptr;
  info.lpszTitle = prompt.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = nullptr;
  info.lParam = 0;
  info.iImage = 0;
  // The item the dialog returns belongs to the caller, who frees it with COM's allocator.
  const std::unique_ptr<ITEMIDLIST, decltype(shell_->taskMemFree)> item(shell_->browseForFolder(&info),
                                                                        shell_->taskMemFree);
  if (!item) return {};
  wchar_t path[MAX_PATH];
  std::memset(path, 0, sizeof path);
  if (!shell_->pathFromIdList(item.get(), path)) return {};
  return std::wstring(path, wcsnlen(path, MAX_PATH));
}

}  // namespace vek
