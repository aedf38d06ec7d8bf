// Where the running program's own file is, and the system's folders: both
// programs look beside the program for VekDns.ini, and the store there and in
// the system's folders for VEK.dll.
#pragma once

#include <string>

namespace vek::win32 {

// The full path of the running program's .exe, however long; empty text when
// the system gives none.
std::wstring ProgramFile();

// The folder of the running program's .exe, with no final "\"; empty text
// when the system gives none.
std::wstring ProgramFolder();

// The system folder (GetSystemDirectoryW) and the Windows folder
// (GetWindowsDirectoryW); empty text when the system gives none.
std::wstring SystemFolder();
std::wstring WindowsFolder();

}  // namespace vek::win32
