// What detectar knows of the connection file without writing anything
// (Detection.h): what the Windows program finds (Win32FileFacts.h) or a test gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vek::cli {

// The connection file as it is now, as far as it can be known without
// writing anything.
struct FileFacts {
  enum class Read {
    Read,     // read whole, with every sharing mode: `sha256` is its sum
    Held,     // it is there but could not be read (VEK holds it open with no sharing)
    Missing,  // no such file
    NotAFile  // the entry is a link, a folder or a device: not the file the program wrote
  };
  Read read = Read::Missing;
  std::string sha256;  // 64 hexadecimal digits, lower case, when read
  // What the folder's listing says of it (FindFirstFile's data), when it
  // lists a plain file by that name: what stands in for the sum while it is held.
  struct Listed {
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;  // FILETIME, UTC
  };
  std::optional<Listed> listed;
};

}  // namespace vek::cli
