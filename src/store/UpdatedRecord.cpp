// UpdatedRecord apart from the plan: the update writes through it in both
// programs, and only the console program shows a plan.
#include "ConnectionPlan.h"

namespace vek {

ConnectionRecord UpdatedRecord(const ConnectionRecord& record, std::int16_t position, std::wstring_view dnsHostName) {
  ConnectionRecord updated = record;
  updated.Number = position;
  if (IsLanConnection(updated.ConnType.Text())) updated.Address.Store(dnsHostName);
  return updated;
}

}  // namespace vek
