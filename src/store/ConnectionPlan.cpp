#include "ConnectionPlan.h"

#include "ConnectionStore.h"

namespace vek {

ConnectionPlan PlanUpdate(const ConnectionStore& store, std::wstring_view dnsHostName) {
  ConnectionPlan plan;
  const int count = store.ConnectionCount();
  for (int position = 1; position <= count && position <= ConnectionStore::kSlots; ++position) {
    const ConnectionRecord& now = store.Slot(position);
    const ConnectionRecord after = UpdatedRecord(now, static_cast<std::int16_t>(position), dnsHostName);
    PlannedRecord planned;
    planned.position = position;
    planned.type = now.ConnType.Text();
    planned.text1 = now.Text1.Text();
    planned.addressBefore = now.Address.Text();
    planned.addressAfter = after.Address.Text();
    planned.numberBefore = now.Number;
    planned.lan = IsLanConnection(planned.type);
    planned.addressChanges = now.Address.Bytes() != after.Address.Bytes();
    planned.numberChanges = now.Number != after.Number;
    planned.bytesChange = WriteRecord(now) != WriteRecord(after);
    plan.lanRecords += planned.lan ? 1 : 0;
    plan.changedRecords += planned.Changes() ? 1 : 0;
    plan.records.push_back(std::move(planned));
  }
  plan.trailingBytes = store.TrailingBytes();
  return plan;
}

}  // namespace vek
