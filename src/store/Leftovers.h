// What a run cut short may have left in an installation folder, and the one
// policy for it: removed once the connection file is known to decrypt to
// connections, kept (and named) while it may be all that is left of them.
// WorkArea finds and settles them (WorkArea.cpp).
#pragma once

#include <string>
#include <vector>

namespace vek {

// What an earlier run cut short may have left in a folder: an older version's
// plaintext (Vekconex.tmp), and work folders of runs that never finished.
struct Leftovers {
  bool oldTemp = false;
  std::vector<std::string> workFolders;
  // These leftovers without those of `used`.
  Leftovers Besides(const Leftovers& used) const;
};

// A plaintext that a run of this program cut short left, with its bytes as
// they were read through the handle that was checked.
struct Recoverable {
  std::string path;
  std::string content;
};
struct RecoverySurvey {
  // One for each content that is not the beginning of another's.
  std::vector<Recoverable> offered;
  // One for each plaintext left out, saying which check it failed.
  std::vector<std::wstring> notices;
};

// Whether a plaintext holds connection records: at least one whole record, no
// more than the table's slots, and its whole records connections by the load's
// own rule (RecordsCheck): each as VEK writes it, not all of them empty.
bool HoldsConnections(const std::string& plaintext);

}  // namespace vek
