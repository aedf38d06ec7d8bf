/*
 * Gives each caller a new Win32 platform, which the caller then owns.
 */
#include "SystemPlatform.h"
#include "Win32Platform.h"

namespace vektest {
std::unique_ptr<vek::Platform> MakeSystemPlatform() { return std::make_unique<vek::Win32Platform>(); }
}  // namespace vektest
