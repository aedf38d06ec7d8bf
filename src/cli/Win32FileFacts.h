// detectar's look at the connection file on Windows (Detection.h): read with
// every sharing mode, never through a link, and as the folder's listing gives it.
#pragma once

#include <string>

#include "FileFacts.h"

namespace vek::cli {

FileFacts ConnectionFileFacts(const std::wstring& path);

}  // namespace vek::cli
