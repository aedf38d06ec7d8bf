// What a run cut short may have left in an installation folder, and the one
// policy for it: removed once the connection file is known to decrypt to
// connections, kept (and named) while it may be all that is left of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform.h"

namespace vek {

// What an earlier run cut short may have left in a folder: an older version's
// plaintext (Vekconex.tmp), and work folders of runs that never finished.
struct Leftovers {
  bool oldTemp = false;
  std::vector<std::string> workFolders;
  bool Any() const { return oldTemp || !workFolders.empty(); }
};

// The leftovers that `folder` holds besides the work folder `ownWork`. Never throws.
Leftovers FindLeftovers(Platform& platform, const std::string& folderAnsi, const std::string& ownWork);
// Once the connection file has been checked to decrypt to connections, none of
// them is the only good copy: they are removed. What could not be is a notice.
std::vector<std::wstring> RemoveLeftovers(Platform& platform, const std::string& folderAnsi, const Leftovers& found);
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
// When the connection file does not decrypt to connections: the leftovers'
// new encrypted files are removed, their plaintexts kept. A plaintext is
// offered only when a run of this program made it (in a work folder that the
// platform vouches for, read through its own handle: ReadLeftover), its length
// is a whole number of records, it holds connections, and it is not the
// beginning of another; an older version's Vekconex.tmp beside the connection
// file never is. Every other one stays where it is and is named in a notice.
RecoverySurvey RecoverableLeftovers(Platform& platform, const std::string& folderAnsi, const Leftovers& found);
// Whether two names are the same, letters A to Z in either case.
bool SameName(std::string_view a, std::string_view b);

// Whether a plaintext holds connection records: at least one whole record, no
// more than the table's slots, and its whole records connections by the load's
// own rule (RecordsCheck): each as VEK writes it, not all of them empty.
bool HoldsConnections(const std::string& plaintext);

}  // namespace vek
