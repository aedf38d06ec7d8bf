// --registro's append on Windows: the console program's appendRecord.
#pragma once

#include <string>

namespace vek::cli {

// Appends `line` to the record file at the full path `path`, created if need
// be; what went wrong, in Spanish, or nothing.
std::wstring AppendRecord(const std::wstring& path, const std::string& line);

}  // namespace vek::cli
