// The platform that the store runs on in this build: Win32 on Windows; natively,
// POSIX files in a real folder with the stand-in cipher linked in.
#pragma once

#include <memory>

#include "Platform.h"

namespace vektest {
std::unique_ptr<vek::Platform> MakeSystemPlatform();
}
