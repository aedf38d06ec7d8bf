// The store's platform on Windows: VEK.dll, looked for where the system would
// look for a library, never in the current folder, and its two entries.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "AnsiText.h"
#include "GrownText.h"
#include "Handles.h"
#include "OptionalCalls.h"
#include "ProgramFile.h"
#include "StoreFailure.h"
#include "Win32Platform.h"
#include "Win32PlatformParts.h"

// windows.h maps these names to unrelated system functions; VEK.dll's entries
// are ours to name.
#undef DecryptFile
#undef EncryptFile

namespace vek {

namespace {

std::wstring PathVariable() {
  return win32::GrownText([](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(L"PATH", buffer, size); });
}

// A path that names the same place whatever the current folder is: a drive's
// ("C:\...") or a share's ("\\server\..."). ".", "bin", "C:bin" and "\bin"
// all depend on it.
bool IsFullPath(const std::wstring& path) {
  const auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const bool letter =
      path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  if (letter && path[1] == L':' && slash(path[2])) return true;
  return path.size() >= 3 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
}

// Where VEK.dll may be, in the order of the system's own search for a library
// without the current folder: beside this program, the system folder, the
// Windows folder, then each folder on PATH as it stands. The current folder is
// wherever the program was started from (a shortcut's "Start in", a download
// folder, a share); whoever could write there must not choose the code that
// runs with the user's rights. PATH's relative entries name places inside it.
std::vector<std::wstring> LibraryFolders() {
  std::vector<std::wstring> folders{win32::ProgramFolder(), win32::SystemFolder(), win32::WindowsFolder()};
  const std::wstring path = PathVariable();
  for (std::size_t begin = 0; begin <= path.size();) {
    const std::size_t end = std::min(path.find(L';', begin), path.size());
    folders.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  std::vector<std::wstring> full;
  for (std::wstring& folder : folders) {
    if (IsFullPath(folder)) full.push_back(std::move(folder));
  }
  return full;
}

}  // namespace

// How VEK.dll's own libraries are found once it loads: in its folder and the
// system's, never in the current folder. The LOAD_LIBRARY_SEARCH_* flags say
// exactly that, where the system has them (see HasLibrarySearchFlags). Without
// them, the altered search starts in VEK.dll's folder, and HardenLibrarySearch
// has taken the current folder out of the rest. (Wine keeps the current folder
// in the altered search whatever SetDllDirectoryW says, but has the flags.)
DWORD LibraryLoadFlags() {
  return win32::HasLibrarySearchFlags() ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                                        : LOAD_WITH_ALTERED_SEARCH_PATH;
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The full path of the first VEK.dll in LibraryFolders; empty when there is none.
std::wstring FirstLibraryFound() {
  for (const std::wstring& folder : LibraryFolders()) {
    const bool separated = folder.back() == L'\\' || folder.back() == L'/';
    const std::wstring file = folder + (separated ? L"" : L"\\") + L"VEK.dll";
    if (IsFile(file)) return file;
  }
  return {};
}

// The first VEK.dll in LibraryFolders, loaded by its full path. Null when there
// is none, or when the first one found cannot be loaded: one further on is not
// the one the user put first, and the message then sends them to the
// installation. What the window does, and the console program without
// --biblioteca or --huella: neither needs LoadCipherLibrary's checks.
win32::Library SearchedLibrary() {
  const std::wstring file = FirstLibraryFound();
  if (file.empty()) return {};
  return win32::Library(LoadLibraryExW(file.c_str(), nullptr, LibraryLoadFlags()));
}

// Windows XP SP1 on: the current folder leaves the search of every library the
// process loads by name from now on (the shell's folder dialog loads many).
void HardenLibrarySearch() { SetDllDirectoryW(L""); }

Win32Platform::Win32Platform() = default;
Win32Platform::~Win32Platform() = default;

// VEK.dll is looked for on the first call that needs it and stays loaded, each
// entry bound once found.
Win32Platform::CipherEntry Win32Platform::BindEntry(const char* name, CipherEntry& slot) {
  if (slot) return slot;
  if (!library_.IsSet()) library_ = SearchedLibrary();
  if (!library_.IsSet()) throw StoreFailure(describe::LibraryNotFound(), Reason::LibraryNotFound);
  slot = win32::EntryOf<CipherEntry>(library_, name);
  if (!slot) throw StoreFailure(describe::EntryNotFound(FromAnsi(name)), Reason::EntryNotFound);
  return slot;
}

void Win32Platform::CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) {
  BindEntry("DecryptFile", decryptEntry_)(source.c_str(), destination.c_str(), key.c_str());
}

void Win32Platform::CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) {
  BindEntry("EncryptFile", encryptEntry_)(source.c_str(), destination.c_str(), key.c_str());
}

}  // namespace vek
