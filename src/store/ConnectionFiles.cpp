/*
 * Joins folder and file name as text alone, through one template for wide and ANSI paths, and
 * tells by its form whether a name is a run's work folder.
 */
#include "ConnectionFiles.h"

namespace vek {

namespace {

template <typename Char>
std::basic_string<Char> Joined(std::basic_string_view<Char> folder, std::basic_string_view<Char> fileName) {
  std::basic_string<Char> path(folder);
  // An empty folder gives "\name"; an empty file name gives the folder with its ending backslash.
  if (path.empty() || path.back() != Char('\\')) path.push_back(Char('\\'));
  path.append(fileName);
  return path;
}

}  // namespace

std::wstring BuildPath(std::wstring_view folder, std::wstring_view fileName) { return Joined(folder, fileName); }
std::string BuildPath(std::string_view folder, std::string_view fileName) { return Joined(folder, fileName); }

bool IsWorkFolderName(std::string_view name) {
  // With the length settled first, the indexing and substr below stay in range.
  if (name.size() != kWorkFolderNameLength) return false;
  for (std::size_t i = 0; i < kWorkFolderPrefix.size(); ++i) {
    const char a = name[i], b = kWorkFolderPrefix[i];
    // Setting bit 0x20 makes 'V' (0x56) equal 'v' (0x76).
    if (a != b && (a | 0x20) != (b | 0x20)) return false;
  }
  for (char c : name.substr(kWorkFolderPrefix.size())) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace vek
