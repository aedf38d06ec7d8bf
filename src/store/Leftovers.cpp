// The leftovers' own rules: which are left once some are used, and whether a
// plaintext holds connections. WorkArea finds and settles them.
#include "Leftovers.h"

#include <algorithm>

#include "AsciiCase.h"
#include "ConnectionRecord.h"

namespace vek {

Leftovers Leftovers::Besides(const Leftovers& used) const {
  Leftovers others;
  others.oldTemp = oldTemp && !used.oldTemp;
  for (const std::string& work : workFolders) {
    const bool isUsed = std::any_of(used.workFolders.begin(), used.workFolders.end(),
                                    [&](const std::string& name) { return SameAsciiNoCase(work, name); });
    if (!isUsed) others.workFolders.push_back(work);
  }
  return others;
}

bool HoldsConnections(const std::string& plaintext) {
  const std::size_t records = plaintext.size() / kRecordSize;
  if (records == 0 || records > static_cast<std::size_t>(kConnectionSlots)) return false;
  RecordsCheck check;
  for (std::size_t i = 0; i < records; ++i) {
    if (!check.Take(RecordAt(plaintext, i))) return false;
  }
  return check.Connections();
}

}  // namespace vek
