#include "Win32HostResolver.h"

#include <winsock2.h>
// After winsock2.h:
#include <ws2tcpip.h>

#include <new>

#include "OptionalCalls.h"
#include "StoreFailure.h"

namespace vek {

namespace {

// ws2_32's calls, loaded from the system folder at the first lookup and kept
// for the process's life (a lookup may outlive its wait): a program that is
// never asked to look a name up never loads the library, and starts as fast.
struct Ws2Calls {
  int(WSAAPI* startup)(WORD, LPWSADATA);
  INT(WSAAPI* getAddrInfo)(PCWSTR, PCWSTR, const ADDRINFOW*, PADDRINFOW*);
  void(WSAAPI* freeAddrInfo)(PADDRINFOW);
  INT(WSAAPI* getNameInfo)(const SOCKADDR*, socklen_t, PWCHAR, DWORD, PWCHAR, DWORD, INT);
  // 0 once started; otherwise what kept it from starting, read when it
  // happened (WSAStartup gives its error, it does not set the last one).
  int failure;
};

const Ws2Calls& Ws2() {
  static const Ws2Calls calls = [] {
    const HMODULE ws2 = win32::LoadSystemLibrary(L"ws2_32.dll");
    Ws2Calls loaded{win32::EntryOf<decltype(Ws2Calls::startup)>(ws2, "WSAStartup"),
                    win32::EntryOf<decltype(Ws2Calls::getAddrInfo)>(ws2, "GetAddrInfoW"),
                    win32::EntryOf<decltype(Ws2Calls::freeAddrInfo)>(ws2, "FreeAddrInfoW"),
                    win32::EntryOf<decltype(Ws2Calls::getNameInfo)>(ws2, "GetNameInfoW"), 0};
    const DWORD missing = GetLastError();
    WSADATA data;
    if (loaded.startup && loaded.getAddrInfo && loaded.freeAddrInfo && loaded.getNameInfo) {
      loaded.failure = loaded.startup(MAKEWORD(2, 2), &data);
    } else {
      loaded.failure = static_cast<int>(missing != 0 ? missing : ERROR_PROC_NOT_FOUND);
    }
    return loaded;
  }();
  return calls;
}

// One lookup, shared by the thread that runs it and the one that waits for it.
struct Lookup {
  volatile LONG references = 2;
  std::wstring hostName;
  HostResolution result;
};

void LetGo(Lookup* lookup) {
  if (InterlockedDecrement(&lookup->references) == 0) delete lookup;
}

std::wstring WhyNot(int code) {
  switch (code) {
    case WSAHOST_NOT_FOUND: return describe::HostUnknown();
    case WSATRY_AGAIN: return describe::DnsNotAnswering();
    case WSANO_DATA: return describe::HostWithoutAddress();
    default: return describe::ResolverError(code);
  }
}

void LookUp(Lookup& lookup) {
  const Ws2Calls& ws2 = Ws2();
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* found = nullptr;
  const int code = ws2.getAddrInfo(lookup.hostName.c_str(), nullptr, &hints, &found);
  if (code != 0) {
    lookup.result.why = WhyNot(code);
    return;
  }
  for (const ADDRINFOW* at = found; at != nullptr; at = at->ai_next) {
    wchar_t text[NI_MAXHOST] = {};
    if (ws2.getNameInfo(at->ai_addr, static_cast<socklen_t>(at->ai_addrlen), text, NI_MAXHOST, nullptr, 0,
                        NI_NUMERICHOST) != 0) {
      continue;
    }
    bool seen = false;
    for (const std::wstring& address : lookup.result.addresses) seen = seen || address == text;
    if (!seen) lookup.result.addresses.emplace_back(text);
  }
  ws2.freeAddrInfo(found);
  lookup.result.resolves = !lookup.result.addresses.empty();
  if (!lookup.result.resolves) lookup.result.why = WhyNot(WSANO_DATA);
}

DWORD WINAPI LookUpThread(void* parameter) {
  auto* lookup = static_cast<Lookup*>(parameter);
  try {
    LookUp(*lookup);
  } catch (...) {
    // Out of memory: nothing resolves, and the waiting side says why.
    lookup->result = HostResolution();
  }
  LetGo(lookup);
  return 0;
}

}  // namespace

HostResolution Win32HostResolver::Resolve(const std::wstring& hostName) {
  HostResolution result;
  try {
    // Once per process; never cleaned up, since a lookup may outlive the wait.
    if (const int failure = Ws2().failure; failure != 0) {
      result.why = describe::ResolverError(failure);
      return result;
    }
    auto* lookup = new Lookup;
    lookup->hostName = hostName;
    const HANDLE thread = CreateThread(nullptr, 0, LookUpThread, lookup, 0, nullptr);
    if (thread == nullptr) {
      const DWORD code = GetLastError();
      delete lookup;
      result.why = WhyNot(static_cast<int>(code));
      return result;
    }
    const DWORD waited = WaitForSingleObject(thread, kResolveSeconds * 1000);
    CloseHandle(thread);
    if (waited == WAIT_OBJECT_0) {
      result = lookup->result;
      if (!result.resolves && result.why.empty()) result.why = describe::OutOfMemory();
    } else {
      result.why = describe::NoAnswer();
    }
    LetGo(lookup);
  } catch (...) {
    result = HostResolution();
    result.why = describe::OutOfMemory();
  }
  return result;
}

}  // namespace vek
