// VekDnsCmd's commands on the connection store, portable: the Windows program
// supplies the platform, the settings reader, the clock, full paths, who and
// where it runs, and the files of --registro and resumen; the tests supply
// their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Environment.h"
#include "Platform.h"

namespace vek::cli {

// Runs the command that `arguments` (without the program's name) ask for. Never
// throws: every failure becomes its message and exit code.
Output RunCommand(const std::vector<std::wstring>& arguments, Environment& environment);

}  // namespace vek::cli
