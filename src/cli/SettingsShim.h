// TEMPORARY: stands in for the settings reader's two entries until they are
// merged into src/ui (SettingsFile.h: ReadSettingsFile; Settings.h:
// HostNameProblem). The merge deletes this header, SettingsShim.cpp and
// SettingsShimWin32.cpp, and the includes of this header become those two.
#pragma once

#include <string>
#include <string_view>

#include "Settings.h"

namespace vek {

// The settings file at `path`, read and checked. Windows only.
SettingsResult ReadSettingsFile(const std::wstring& path);

// What is wrong with `host` as a DNS host name, in Spanish; empty when it is valid.
std::wstring HostNameProblem(std::wstring_view host);

}  // namespace vek
