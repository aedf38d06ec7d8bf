#include "RecordEntry.h"

#include "AsciiCase.h"
#include "ConnectionFiles.h"

namespace vek::cli {

namespace {

bool StartsWithNoCase(std::wstring_view text, std::wstring_view start) {
  return text.size() >= start.size() && SameAsciiNoCase(text.substr(0, start.size()), start);
}

// "X:\" at the start.
bool DriveRoot(std::wstring_view path) { return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' && path[2] == L'\\'; }

// After a UNC path's start, "servidor\recurso\": its length, or 0.
std::size_t ServerAndShare(std::wstring_view rest) {
  // In "servidor\recurso\f" the separators are at 8 and 16, so the result is 17; an empty server
  // or share gives 0.
  const std::size_t server = rest.find(L'\\');
  if (server == 0 || server == std::wstring_view::npos) return 0;
  const std::size_t share = rest.find(L'\\', server + 1);
  if (share == server + 1 || share == std::wstring_view::npos) return 0;
  const std::wstring_view name = rest.substr(server + 1, share - server - 1);
  // A share named "." or ".." is a step, not a share.
  if (name == L"." || name == L"..") return 0;
  return share + 1;
}

}  // namespace

std::size_t RecordPathRoot(std::wstring_view full) {
  if (DriveRoot(full)) return 3;
  if (StartsWithNoCase(full, L"\\\\?\\UNC\\")) {
    const std::size_t rest = ServerAndShare(full.substr(8));
    return rest == 0 ? 0 : 8 + rest;
  }
  if (full.substr(0, 4) == L"\\\\?\\") return DriveRoot(full.substr(4)) ? 7 : 0;
  if (full.substr(0, 2) == L"\\\\" && full.size() > 2 && full[2] != L'.' && full[2] != L'?') {
    const std::size_t rest = ServerAndShare(full.substr(2));
    return rest == 0 ? 0 : 2 + rest;
  }
  return 0;
}

std::wstring ExpectedFinalPath(std::wstring_view rootFinal, std::wstring_view rest) {
  // With nothing below the root, its final path is kept exactly as given.
  return rest.empty() ? std::wstring(rootFinal) : BuildPath(rootFinal, rest);
}

}  // namespace vek::cli
