// An installation folder as the store and VEK's library take it: its text,
// checked, and the paths of its files.
#pragma once

#include <string>

#include "StoreFailure.h"

namespace vek {

class Platform;

// The installation folder's text as the store and VEK's library can take it:
// a path that the ANSI code page holds exactly, short enough that every path
// the library gets fits in kMaxLibraryPath characters; otherwise its short
// (8.3) form, when the system gives one that is both.
struct UsableFolder {
  std::wstring folder;    // the text to use from here on
  std::wstring refusal;   // when there is none: why, in Spanish
  Reason reason;          // and its reason
  explicit operator bool() const { return refusal.empty(); }
};
UsableFolder CheckInstallationFolder(Platform& platform, const std::wstring& folder);

// The files of one folder, as messages name them and as the platform takes them.
// Refuses (throws StoreFailure) a folder the code page cannot hold exactly, or
// whose work files' paths would be too long for VEK's library.
struct StorePaths {
  std::wstring folder, connection;
  std::string folderAnsi, connectionAnsi;
  explicit StorePaths(const std::wstring& folderText);
};

// A path as every platform call takes it: in the ANSI code page, exactly.
std::string AnsiPath(const std::wstring& path);

}  // namespace vek
