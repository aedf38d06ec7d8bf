// The update's rule for a record apart from the plan: the update writes through
// it in both programs, and only the console program shows a plan.
#include "ConnectionPlan.h"

namespace vek {

ConnectionRecord UpdatedRecord(const ConnectionRecord& record, std::int16_t position, std::wstring_view dnsHostName) {
  ConnectionRecord updated = record;
  decltype(ConnectionRecord::Address) hostAddress;
  hostAddress.Store(dnsHostName);
  UpdateRecord(updated, position, hostAddress);
  return updated;
}

void UpdateRecord(ConnectionRecord& record, std::int16_t position,
                  const decltype(ConnectionRecord::Address)& hostAddress) {
  record.Number = position;
  if (IsLanConnection(record.ConnType)) record.Address = hostAddress;
}

}  // namespace vek
