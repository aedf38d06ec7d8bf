// Where --registro writes: the record file's own entry and no other. Someone
// who can write the records' share could put a link where the file or its
// folder should be; the program, run as SYSTEM, must then write nothing
// through it. What the system tells of the opened file is judged here;
// Win32RecordAppend.cpp asks it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vek::cli {

// The length of the root of a full path the record may be written under,
// its last "\" included: "C:\", "\\servidor\recurso\", "\\?\C:\",
// "\\?\UNC\servidor\recurso\". 0 for any other: a device's or a pipe's
// (\\.\COM1, \\.\pipe\...), the object namespace's (\\?\GLOBALROOT\...), a
// path that is not full.
std::size_t RecordPathRoot(std::wstring_view full);

// The final path that a file or folder at `rest` below a root must have when
// nothing on its way is a link: the root's own final path (\\?\C:\,
// \\?\UNC\servidor\recurso, or where a substituted or mapped drive leads), then
// `rest` in its long form.
std::wstring ExpectedFinalPath(std::wstring_view rootFinal, std::wstring_view rest);

}  // namespace vek::cli
