// What an update will do to the loaded connections, worked out before it runs:
// the console program's check shows it, and decides from it whether there is
// anything to write at all. The update itself rewrites each record through
// UpdateRecord, the rule that UpdatedRecord applies too, so that the plan and
// the file can never disagree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ConnectionRecord.h"

namespace vek {

class ConnectionStore;

// The record at `position` (from 1) as the update writes it: numbered by its
// position and, when it is a LAN connection, with `dnsHostName` as its address.
ConnectionRecord UpdatedRecord(const ConnectionRecord& record, std::int16_t position, std::wstring_view dnsHostName);

// The same, done to `record` in place, with the host name already stored as an
// address field: the update stores it once for all its records.
void UpdateRecord(ConnectionRecord& record, std::int16_t position,
                  const decltype(ConnectionRecord::Address)& hostAddress);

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
  bool Changes() const { return addressChanges || numberChanges; }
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
