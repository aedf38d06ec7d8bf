// Reading the settings file from disk (Windows). The window reads VekDns.ini
// beside the program; a front end may read one given by its path.
#pragma once

#include <string>

#include "Settings.h"

namespace vek {

// Reads the whole file at `path` and parses it; a file larger than
// kMaxSettingsFileBytes is refused, never read in part. Messages name `path`.
SettingsResult ReadSettingsFile(const std::wstring& path);

// Where both programs read their settings when told no other file: VekDns.ini
// (kSettingsFileName) beside the running program.
std::wstring ProgramSettingsFile();

}  // namespace vek
