// A whole file read into memory, with a limit: the store's connection file and
// the programs' own files, and the settings file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace vek::win32 {

struct WholeFile {
  enum class End {
    Read,      // content holds the file
    NoSize,    // its size could not be taken
    TooLarge,  // larger than the limit, or grew past it while read
    Failed,    // a read failed
  };
  End end = End::Read;
  std::string content;
  // Its size as taken; for a file that grew past the limit while read, the
  // bytes read, one past the limit.
  std::uint64_t size = 0;
  // The code of the call that failed (NoSize, Failed).
  DWORD error = 0;
};

// The bytes of `file` from where its pointer stands to its end. A file of
// more than `limit` bytes is refused, never read in part, and so is one that
// grows past it while it is read.
WholeFile ReadToEnd(HANDLE file, std::uint64_t limit);

}  // namespace vek::win32
