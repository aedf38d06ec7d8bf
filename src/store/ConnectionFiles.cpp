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

}  // namespace vek
