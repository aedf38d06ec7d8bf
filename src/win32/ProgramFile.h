// Where the running program's own file is: both programs look beside it for
// VekDns.ini, and the store for VEK.dll.
#pragma once

#include <string>

namespace vek::win32 {

// The full path of the running program's .exe, however long; empty text when
// the system gives none.
std::wstring ProgramFile();

}  // namespace vek::win32
