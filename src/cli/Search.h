// buscar: where VEK is installed on this machine. A folder holds VEK when it
// holds both Vekconf.cfg and Vekconex.cfg. Looked for on every fixed drive: in
// the folders of its root and one level below them, and in the folders of
// Program Files and Program Files (x86) and one level below those (two below
// Program Files). A link (junction, symbolic link, mount point) is never
// followed: what it leads to is another folder's, found there or nowhere.
#pragma once

#include <string>
#include <vector>

#include "Environment.h"

namespace vek::cli {

// The folders, drive by drive, each folder's entries in the order of their
// names (letters in either case alike), each folder once.
std::vector<std::wstring> FindInstallations(const Environment& environment);

// buscar's output: one folder to a line, or one JSON object; exit code 0 with
// folders, 5 without.
Output SearchOutput(const std::vector<std::wstring>& folders, bool json, const Environment& environment);

}  // namespace vek::cli
