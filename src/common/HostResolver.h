// Whether the DNS host name that the LAN connections are to get resolves on
// this machine, the way VEK will look it up when it connects: through the
// system's resolver. Asked before anything is read, so that a name that the
// branch's DNS does not know (yet) changes nothing. Portable: each front end is
// given a resolver, the system's (Win32HostResolver.cpp) or a test's.
#pragma once

#include <string>
#include <vector>

namespace vek {

// How long the lookup is waited for, at most: the system's resolver may take
// far longer on a name its servers never answer for, and no run should wait
// on it. A name that has not resolved by then does not resolve.
inline constexpr unsigned kResolveSeconds = 5;

struct HostResolution {
  bool resolves = false;
  // Every address the name resolves to, numeric, each once, in the system's order.
  std::vector<std::wstring> addresses;
  // When it does not: why, in Spanish ("el DNS no conoce ese nombre").
  std::wstring why;
};

class HostResolver {
 public:
  virtual ~HostResolver() = default;
  // Never throws, and returns within about kResolveSeconds.
  virtual HostResolution Resolve(const std::wstring& hostName) = 0;
};

// Of the connections' current addresses, whether one is among `addresses`:
// the name leads where some LAN connection goes already.
bool AnyAmong(const std::vector<std::wstring>& current, const std::vector<std::wstring>& addresses);

namespace describe {
// The name does not resolve here, and what that means for VEK.
std::wstring HostNotResolved(const std::wstring& hostName, const std::wstring& why);
// Why a name does not resolve: the DNS does not know it, does not answer, it
// has no address, the lookup did not answer in time, or another system error.
std::wstring HostUnknown();
std::wstring DnsNotAnswering();
std::wstring HostWithoutAddress();
std::wstring NoAnswer();
std::wstring ResolverError(int systemCode);
}  // namespace describe

}  // namespace vek
