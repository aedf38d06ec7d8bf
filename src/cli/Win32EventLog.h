// VekDnsCmd's events in Windows' own Application log, under the source
// VekDns, with the texts of the message table built into the program.
#pragma once

#include "RunEvents.h"

namespace vek::cli {

class Win32EventLog final : public EventLog {
 public:
  // Through RegisterEventSourceW, ReportEventW and DeregisterEventSource. A
  // source that was never registered is no failure: Windows writes the event
  // all the same, with its strings and a text of its own that says it has none.
  void Write(const RunEvent& event) override;
  // HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\VekDns, with
  // EventMessageFile this program's full path and TypesSupported 7
  // (error, warning, information). Only an administrator may write there.
  SourceRegistration RegisterSource() override;
};

}  // namespace vek::cli
