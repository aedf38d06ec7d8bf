#include "Win32FileFacts.h"

#include <windows.h>

#include "AnsiText.h"
#include "Handles.h"
#include "Platform.h"
#include "WholeFile.h"
#include "Win32Ledger.h"
#include "Win32PlatformParts.h"

namespace vek::cli {

namespace {

constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

std::uint64_t Join(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

// Whether the open `file` is the entry at `path` itself: under Wine a link is
// followed whatever the flags, and only its final path tells.
bool IsTheEntry(HANDLE file, const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return false;
  const std::optional<std::string> folder = ToAnsiLossless(path.substr(0, slash));
  if (!folder) return false;
  try {
    return SameText(FinalPath(file), EntryFinalPath(*folder, path.substr(slash + 1)));
  } catch (...) {
    return false;
  }
}

}  // namespace

FileFacts ConnectionFileFacts(const std::wstring& path) {
  FileFacts facts;
  // The listing opens no file: it answers while VEK holds the file with no sharing.
  WIN32_FIND_DATAW found;
  const win32::FindHandle search(
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
  if (!search.IsSet()) return facts;  // Missing
  if ((found.dwFileAttributes & kNotPlain) != 0) {
    facts.read = FileFacts::Read::NotAFile;
    return facts;
  }
  facts.listed = FileFacts::Listed{Join(found.nFileSizeHigh, found.nFileSizeLow),
                                   Join(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime)};
  // Reading takes nothing from VEK: every sharing mode, and the entry itself, never a link's target.
  const win32::KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                             nullptr));
  facts.read = FileFacts::Read::Held;
  if (!file.IsSet()) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) facts.read = FileFacts::Read::Missing;
    return facts;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & kNotPlain) != 0 || !IsTheEntry(file, path)) {
    facts.read = FileFacts::Read::NotAFile;
    return facts;
  }
  const win32::WholeFile whole = win32::ReadToEnd(file, kMaxWholeFile);
  if (whole.end != win32::WholeFile::End::Read) return facts;  // Held: the listing stands in
  facts.sha256 = ledger::Sum(whole.content.data(), whole.content.size());
  // No sum (the system cannot hash): the listing stands in.
  if (!facts.sha256.empty()) facts.read = FileFacts::Read::Read;
  return facts;
}

}  // namespace vek::cli
