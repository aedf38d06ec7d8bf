#include "WholeFile.h"

#include <algorithm>

namespace vek::win32 {

WholeFile ReadToEnd(HANDLE file, std::uint64_t limit) {
  WholeFile whole;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    whole.end = WholeFile::End::NoSize;
    whole.error = GetLastError();
    return whole;
  }
  whole.size = static_cast<std::uint64_t>(size.QuadPart);
  if (whole.size > limit) {
    whole.end = WholeFile::End::TooLarge;
    return whole;
  }
  // One byte more than it had: the read that finds the end is the last, and a
  // file that grew since its size was taken is seen to have.
  std::string& content = whole.content;
  content.resize(static_cast<std::size_t>(whole.size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == content.size()) {
      if (done > limit) {
        whole.end = WholeFile::End::TooLarge;
        whole.size = done;
        content.clear();
        return whole;
      }
      content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{done} * 2, limit + 1)));
    }
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
    if (!ReadFile(file, content.data() + done, want, &got, nullptr)) {
      whole.end = WholeFile::End::Failed;
      whole.error = GetLastError();
      content.clear();
      return whole;
    }
    if (got == 0) break;
    done += got;
  }
  content.resize(done);
  return whole;
}

}  // namespace vek::win32
