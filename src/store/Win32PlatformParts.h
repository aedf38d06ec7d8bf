// What Win32Platform.cpp shares with Win32PinnedLibrary.cpp. The pinned
// library's checks are in an object file of their own, which only the console
// program links: the window never pulls in their hashing, nor its imports.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"

namespace vek {

// A system error code as the store's messages give the reason.
std::wstring Why(DWORD code);

// Where a handle leads, as the system resolves it: links and junctions
// followed, in one spelling for one place (\\?\C:\..., \\?\UNC\...).
std::wstring FinalPath(HANDLE handle);

// The flags with which VEK.dll is loaded by its full path.
DWORD LibraryLoadFlags();

// A file, not a folder, that is there.
bool IsFile(const std::wstring& path);

// The full path of the first VEK.dll in the search; empty when there is none.
std::wstring FirstLibraryFound();

// That VEK.dll, loaded; null when there is none or it does not load.
win32::Library SearchedLibrary();

}  // namespace vek
