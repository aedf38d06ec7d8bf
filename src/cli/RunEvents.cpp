#include "RunEvents.h"

#include <string_view>

#include "CliTexts.h"
#include "DecimalText.h"
#include "ExitCode.h"

namespace vek::cli {

namespace {

struct Kind {
  std::wstring_view outcome;
  EventId id;
  EventType type;
};

// comprobar finding changes is what it is for, not a fault; a file written
// with something left over, and a folder without VEK, want a look, not a retry.
constexpr Kind kKinds[] = {
    {kOutcomeDone, kEventDone, EventType::Information},
    {kOutcomeNoChanges, kEventNothingToDo, EventType::Information},
    {kOutcomePending, kEventPending, EventType::Information},
    {kOutcomeFailed, kEventFailed, EventType::Error},
    {kOutcomeWrittenLeft, kEventWrittenLeft, EventType::Warning},
    {kOutcomeUsage, kEventUsage, EventType::Error},
    {kOutcomeNotInstalled, kEventNotInstalled, EventType::Warning},
};

std::wstring OrDash(std::wstring text) { return text.empty() ? L"-" : text; }

}  // namespace

RunEvent EventOf(const Report& report) {
  RunEvent event;
  // An outcome that this table does not know yet is told by its exit code.
  event.id = report.exitCode == 0 ? kEventDone : kEventFailed;
  event.type = report.exitCode == 0 ? EventType::Information : EventType::Error;
  for (const Kind& kind : kKinds) {
    if (kind.outcome != report.outcome) continue;
    event.id = kind.id;
    event.type = kind.type;
    break;
  }
  // What the run printed, as --json's message has it, and then its notices.
  std::wstring message = report.error;
  if (message.empty()) {
    for (const std::wstring& result : report.results) message += (message.empty() ? L"" : L"\r\n") + result;
  }
  for (const std::wstring& notice : report.notices) {
    message += (message.empty() ? L"" : L"\r\n") + texts::Notice(notice);
  }
  event.strings.resize(kEventStrings);
  event.strings[kEventCommand] = report.command ? CommandName(*report.command) : L"-";
  event.strings[kEventFolder] = OrDash(report.folder);
  event.strings[kEventMessage] = OrDash(std::move(message));
  event.strings[kEventExitCode] = DecimalText(report.exitCode);
  // The reason is ASCII letters.
  const std::string_view reason = report.reason != nullptr ? report.reason : "";
  event.strings[kEventReason] = OrDash(std::wstring(reason.begin(), reason.end()));
  return event;
}

}  // namespace vek::cli
