/*
 * Asks Windows for the process account's SID and the computer's name, retrying with a larger
 * buffer until the answer fits; a failure comes back as an empty value.
 */
#include "Account.h"

#include <windows.h>

#include "GrownText.h"
#include "Handles.h"

namespace vek::win32 {

std::vector<unsigned char> AccountSid() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return {};
  const KernelHandle token(opened);
  const std::vector<unsigned char> user = GrownBytes([&](void* buffer, DWORD size, DWORD& needed) {
    return GetTokenInformation(token, TokenUser, buffer, size, &needed) != FALSE;
  });
  if (user.empty()) return {};
  // The SID pointer leads into `user`'s own buffer, which dies on return, so the bytes are copied
  // out.
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  std::vector<unsigned char> copy(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return {};
  return copy;
}

std::wstring ComputerName() {
  const std::wstring name = GrownText([](wchar_t* buffer, DWORD size) -> DWORD {
    DWORD length = size;
    // On success the length leaves out the null, on failure it counts it: a 15-character name
    // gives 15 when it fits, 16 when it does not.
    if (GetComputerNameExW(ComputerNameNetBIOS, buffer, &length)) return length;
    return GetLastError() == ERROR_MORE_DATA ? length : 0;  // the size it needs, or none
  });
  if (!name.empty()) return name;
  return GrownText([](wchar_t* buffer, DWORD size) -> DWORD {
    DWORD length = size;
    if (GetComputerNameW(buffer, &length)) return length;
    // This older call reports a short buffer with a different error code than the one above.
    return GetLastError() == ERROR_BUFFER_OVERFLOW ? length : 0;
  });
}

}  // namespace vek::win32
