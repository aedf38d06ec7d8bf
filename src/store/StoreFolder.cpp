#include "StoreFolder.h"

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "Platform.h"
#include "WorkArea.h"

namespace vek {

std::string AnsiPath(const std::wstring& path) {
  std::optional<std::string> ansi = ToAnsiLossless(path);
  if (!ansi) throw StoreFailure(describe::PathNotAnsi(path), Reason::PathNotAnsi);
  return std::move(*ansi);
}

UsableFolder CheckInstallationFolder(Platform& platform, const std::wstring& folder) {
  const auto usable = [](const std::wstring& text) {
    return !text.empty() && ToAnsiLossless(text) && WorkArea::LongestLibraryPath(text) <= kMaxLibraryPath;
  };
  if (usable(folder)) return {folder, {}, Reason::None};
  // VEK's library and the platform's single-byte calls take the path in the
  // ANSI code page, where a name it cannot hold would become another one, and
  // no longer than MAX_PATH. The short form of such a folder may be both.
  const std::wstring shortName = platform.ShortPathName(folder);
  if (usable(shortName)) return {shortName, {}, Reason::None};
  if (!ToAnsiLossless(folder)) return {{}, describe::PathNotAnsi(folder), Reason::PathNotAnsi};
  return {{}, describe::PathTooLong(folder), Reason::PathTooLong};
}

StorePaths::StorePaths(const std::wstring& folderText)
    : folder(folderText), connection(BuildPath(folder, ConnectionFile)) {
  folderAnsi = AnsiPath(folder);
  connectionAnsi = AnsiPath(connection);
  if (WorkArea::LongestLibraryPath(folder) > kMaxLibraryPath) {
    throw StoreFailure(describe::PathTooLong(folder), Reason::PathTooLong);
  }
}

}  // namespace vek
