// The console program's --biblioteca and --huella: VEK.dll loaded from the
// file named, checked against its sum first. Only VekDnsCmd.exe links this.
#include <windows.h>

#include "LibraryPin.h"
#include "Sha256.h"
#include "StoreFailure.h"
#include "Win32Platform.h"
#include "Win32PlatformParts.h"

namespace vek {

namespace {

// A final path as GetFinalPathNameByHandleW gives it (\\?\C:\..., \\?\UNC\...)
// in the form every loader takes (C:\..., \\server\...), when it fits in one.
std::wstring PlainPath(const std::wstring& final) {
  std::wstring plain = final;
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    plain = L"\\\\" + final.substr(8);
  } else if (final.rfind(L"\\\\?\\", 0) == 0) {
    plain = final.substr(4);
  }
  return plain.size() < MAX_PATH ? plain : final;
}

}  // namespace

// The search's first VEK.dll that does not load gives null, as SearchedLibrary
// says why. A file named by --biblioteca is the user's own choice, and its
// failure to load is said as such.
//
// The swap guard. With a sum, the file is opened here for reading with no
// sharing but reading, hashed through that handle, and loaded while the
// handle is held: from the first byte hashed until the loader has mapped it,
// nobody can open it to write, to rename or to delete it, so what loads is what
// was hashed; once mapped as an image, the system refuses writes to it anyway.
// The loader itself opens the file to read and execute it, which a reader's
// sharing allows. It is loaded by the final path of the handle held, links and
// junctions resolved, so that none on the way can be pointed elsewhere
// meanwhile; renaming a folder on that path needs rights on VEK's folder, or
// the one above it, that no ordinary user may have where the program runs as
// SYSTEM (LEEME.txt says how to check). The other way, loading a checked copy
// from a folder of the account's own, was not taken: VEK.dll's own libraries
// are found in its folder, and beside a copy they would not be.
win32::Library LoadCipherLibrary(const LibraryPin& pin, const std::function<void()>& meanwhile) {
  const bool pinned = !pin.path.empty();
  if (!pinned && !pin.sum) return SearchedLibrary();
  const std::wstring file = pinned ? pin.path : FirstLibraryFound();
  if (file.empty()) return {};
  if (pinned && !IsFile(file)) throw StoreFailure(describe::PinnedLibraryNotFound(file), Reason::LibraryNotFound);
  std::wstring load = file;
  win32::KernelHandle held;
  if (pin.sum) {
    held.Reset(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held.IsSet()) {
      const DWORD code = GetLastError();
      throw StoreFailure(describe::CannotOpen(file, SystemProblem(code)), Reason::FileError);
    }
    Sha256 sum{};
    if (const DWORD code = win32::FileSha256(held, sum)) throw StoreFailure(describe::CannotRead(file, SystemProblem(code)), Reason::FileError);
    if (sum != *pin.sum) throw StoreFailure(describe::LibrarySumDiffers(file, Sha256Text(sum), Sha256Text(*pin.sum)),
                                          Reason::LibrarySumDiffers);
    const std::wstring final = FinalPath(held);
    if (!final.empty()) load = PlainPath(final);
  }
  if (meanwhile) meanwhile();
  win32::Library library(LoadLibraryExW(load.c_str(), nullptr, LibraryLoadFlags()));
  if (!library.IsSet() && pinned) {
    const DWORD code = GetLastError();
    throw StoreFailure(describe::PinnedLibraryNotLoaded(file, code), Reason::LibraryNotLoaded);
  }
  return library;
}

void Win32Platform::UseLibrary(const LibraryPin& pin) {
  if (pin.path.empty() && !pin.sum) return;
  library_ = LoadCipherLibrary(pin);
  if (!library_.IsSet()) throw StoreFailure(describe::LibraryNotFound(), Reason::LibraryNotFound);
}

}  // namespace vek
