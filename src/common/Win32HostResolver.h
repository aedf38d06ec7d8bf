// The system's resolver, as VEK itself will use it: GetAddrInfoW.
#pragma once

#include "HostResolver.h"

namespace vek {

// GetAddrInfoW waits as long as the system's DNS client does (on Windows 7 and
// 8 no call takes a limit), so the lookup runs on a thread of its own and is
// waited for kResolveSeconds at most. A lookup still running then is left to
// finish on its own: it holds nothing but what it was given, freed by whichever
// of the two lets go last.
class Win32HostResolver final : public HostResolver {
 public:
  HostResolution Resolve(const std::wstring& hostName) override;
};

}  // namespace vek
