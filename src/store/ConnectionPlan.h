// What an update will do to the loaded connections, worked out before it runs:
// the console program's check shows it, and decides from it whether there is
// anything to write at all. Each record's "after" is the update's own rule,
// UpdatedRecord (ConnectionRecord.h), and a record changes when its 315 bytes
// as they will be written differ from those the file holds: whatever that rule
// comes to change in a record, the plan sees it, the check shows it and the
// update writes it. The marks of the two fields the report shows, the address
// and the number, are for the report alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ConnectionRecord.h"

namespace vek {

class ConnectionStore;

struct PlannedRecord {
  int position = 0;
  std::wstring type;           // ConnType, its whole width
  std::wstring text1;          // the connection's name, its whole width
  std::wstring addressBefore;  // Address now, its whole width
  std::wstring addressAfter;   // Address once updated
  std::int16_t numberBefore = 0;
  bool lan = false;
  bool addressChanges = false;  // the field's bytes change (padding included)
  bool numberChanges = false;
  bool bytesChange = false;  // the record as written differs from the file's, in any byte
  bool Changes() const { return bytesChange; }
};

struct ConnectionPlan {
  std::vector<PlannedRecord> records;
  int lanRecords = 0;
  int changedRecords = 0;
  // Bytes behind the last whole record: the update does not write them back.
  std::uint64_t trailingBytes = 0;
  // Whether the update would write anything other than what the file holds.
  bool AnyChange() const { return changedRecords > 0 || trailingBytes > 0; }
};

// The plan for the connections that `store` has loaded.
ConnectionPlan PlanUpdate(const ConnectionStore& store, std::wstring_view dnsHostName);

}  // namespace vek
