#include "Win32EventLog.h"

#include <windows.h>

#include <vector>

#include "ProgramFile.h"
#include "VekDnsCmdEvents.h"

namespace vek::cli {

// The IDs the program writes are the message table's.
static_assert(kEventDone == VEKDNS_EVENT_DONE);
static_assert(kEventNothingToDo == VEKDNS_EVENT_NOTHING_TO_DO);
static_assert(kEventPending == VEKDNS_EVENT_PENDING);
static_assert(kEventFailed == VEKDNS_EVENT_FAILED);
static_assert(kEventWrittenLeft == VEKDNS_EVENT_WRITTEN_LEFT);
static_assert(kEventUsage == VEKDNS_EVENT_USAGE);
static_assert(kEventNotInstalled == VEKDNS_EVENT_NOT_INSTALLED);

namespace {

constexpr wchar_t kSource[] = L"VekDns";
// Under SYSTEM, which WOW64 shares between 32-bit and 64-bit programs: the
// Event Viewer reads the same key that this 32-bit program writes.
constexpr wchar_t kSourceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\VekDns";

WORD TypeOf(EventType type) {
  switch (type) {
    case EventType::Information: return EVENTLOG_INFORMATION_TYPE;
    case EventType::Warning: return EVENTLOG_WARNING_TYPE;
    case EventType::Error: break;
  }
  return EVENTLOG_ERROR_TYPE;
}

SourceRegistration Refused(LSTATUS status) {
  SourceRegistration refused;
  refused.result = status == ERROR_ACCESS_DENIED ? SourceRegistration::Result::NotAdministrator
                                                 : SourceRegistration::Result::Failed;
  refused.systemCode = static_cast<std::uint32_t>(status);
  return refused;
}

}  // namespace

// Any account may write to the Application log, SYSTEM and ordinary users
// alike; what fails is lost, and the run ends as it would have.
void Win32EventLog::Write(const RunEvent& event) {
  const HANDLE source = RegisterEventSourceW(nullptr, kSource);
  if (!source) return;
  std::vector<const wchar_t*> strings;
  for (const std::wstring& text : event.strings) strings.push_back(text.c_str());
  ReportEventW(source, TypeOf(event.type), 0, event.id, nullptr, static_cast<WORD>(strings.size()), 0,
               strings.data(), nullptr);
  DeregisterEventSource(source);
}

SourceRegistration Win32EventLog::RegisterSource() {
  SourceRegistration registration;
  registration.messageFile = win32::ProgramFile();
  if (registration.messageFile.empty()) return Refused(static_cast<LSTATUS>(GetLastError()));
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSourceKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return Refused(status);
  const std::wstring& file = registration.messageFile;
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  status = RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                          static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                            sizeof types);
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Refused(status);
  registration.result = SourceRegistration::Result::Done;
  return registration;
}

}  // namespace vek::cli
