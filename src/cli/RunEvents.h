// The one event that each run of VekDnsCmd on a folder, and each command line
// it cannot take, leaves in Windows' Application log under the source VekDns:
// one ID for each outcome, of the type that fits it, with the run's details as
// the strings that the texts of the message table insert (VekDnsCmdEvents.mc,
// built into the program). --ayuda and registrar leave none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Report.h"

namespace vek::cli {

// The message table's IDs, which the Windows build checks against it: the
// program's own, clear of the IDs that other sources write to the same log
// (1000 Application Error, 1001 Windows Error Reporting), so that a dashboard
// that counts crashes by ID counts none of these. No
// severity or facility bits: the number that the Event Viewer shows, the one
// Get-WinEvent filters on and Get-EventLog's InstanceId are then all the same.
enum EventId : std::uint32_t {
  kEventDone = 3100,          // hecho
  kEventNothingToDo = 3101,   // sinCambios
  kEventPending = 3102,       // pendiente
  kEventFailed = 3103,        // fallido
  kEventWrittenLeft = 3104,   // escritoConAviso
  kEventUsage = 3105,         // uso
  kEventNotInstalled = 3106,  // noInstalado
};

enum class EventType { Information, Warning, Error };

// The strings, in the order the texts insert them.
enum EventString : std::size_t {
  kEventCommand,   // %1: comprobar, aplicar...
  kEventFolder,    // %2: the installation folder
  kEventMessage,   // %3: what the run said, its notices included
  kEventExitCode,  // %4
  kEventReason,    // %5: the reason code
  kEventStrings
};

struct RunEvent {
  std::uint32_t id = kEventFailed;
  EventType type = EventType::Error;
  std::vector<std::wstring> strings;  // kEventStrings of them; "-" for what the run does not have
};

struct SourceRegistration {
  enum class Result { Done, NotAdministrator, Failed };
  Result result = Result::Failed;
  std::wstring messageFile;      // the file of the texts registered: the program itself
  std::uint32_t systemCode = 0;  // Failed: what the system said
};

// Where the events go: Windows' event log in the program, a list in the tests.
class EventLog {
 public:
  virtual ~EventLog() = default;
  // Never fails the run: an event that cannot be written is lost.
  virtual void Write(const RunEvent& event) = 0;
  // Makes VekDns a source of the Application log whose texts are the program's own.
  virtual SourceRegistration RegisterSource() = 0;
};

// The event of a run that ended as `report` says. Nothing in a report holds
// the key, so neither does the event.
RunEvent EventOf(const Report& report);

}  // namespace vek::cli
