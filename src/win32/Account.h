// The account that runs the program: SYSTEM for a start-up script or a
// deployment tool, the user for the window.
#pragma once

#include <string>
#include <vector>

namespace vek::win32 {

// Its SID, as the process's token gives it; empty when the token says nothing.
std::vector<unsigned char> AccountSid();

// The computer's NetBIOS name, as the network and the administrators know it;
// empty when the system gives none.
std::wstring ComputerName();

}  // namespace vek::win32
