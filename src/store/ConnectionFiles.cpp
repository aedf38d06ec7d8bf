#include "ConnectionFiles.h"

namespace vek {

std::wstring BuildPath(std::wstring_view folder, std::wstring_view fileName) {
  std::wstring path(folder);
  if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
  path.append(fileName);
  return path;
}

}  // namespace vek
