// What the files of Win32Platform share (Win32Files.cpp, Win32Library.cpp,
// Win32Claim.cpp, Win32PinnedLibrary.cpp). The pinned library's checks are in
// an object file of their own, which only the console program links: the
// window never pulls in their hashing, nor its imports.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"

namespace vek {

// Throws StoreFailure with `sentence` about `path` and the reason of the last
// call that failed (GetLastError).
[[noreturn]] void Fail(std::wstring (*sentence)(const std::wstring&, const std::wstring&), const std::string& path);
// A folder that cannot be opened, with the reason of the call that failed.
[[noreturn]] void FailFolder(const std::string& folder, DWORD code);

// Two paths the file system takes for one (ordinal, in any case).
bool SameText(const std::wstring& a, const std::wstring& b);

// Where a handle leads, as the system resolves it: links and junctions
// followed, in one spelling for one place (\\?\C:\..., \\?\UNC\...).
std::wstring FinalPath(HANDLE handle);

// A file's bytes from where its pointer stands to its end; a file larger than
// kMaxWholeFile is refused, never read in part.
std::string ReadToEnd(HANDLE file, const std::string& path);

// A folder opened for what its identity and its final path need.
win32::KernelHandle OpenFolder(const std::string& folder, DWORD access);

// The final path that the entry `name` of `folder` has when a handle leads to
// that very entry, not through a link: the folder's own final path and the
// name. Throws as OpenFolder does.
std::wstring EntryFinalPath(const std::string& folder, const std::wstring& name);

// The flags with which VEK.dll is loaded by its full path.
DWORD LibraryLoadFlags();

// A file, not a folder, that is there.
bool IsFile(const std::wstring& path);

// The full path of the first VEK.dll in the search; empty when there is none.
std::wstring FirstLibraryFound();

// That VEK.dll, loaded; null when there is none or it does not load.
win32::Library SearchedLibrary();

}  // namespace vek
