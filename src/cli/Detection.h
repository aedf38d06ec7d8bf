// detectar: whether the change this program made for a host is in place in an
// installation folder, told by the program's own record of what it wrote and
// by the connection file as it is now, for a deployment tool's detection that
// runs often, as SYSTEM, while VEK may be open. It loads no library, decrypts
// nothing and writes nothing: no work folder, no claim, no record line.
#pragma once

#include <optional>
#include <string>

#include "FileFacts.h"
#include "WriteLedger.h"

namespace vek::cli {

enum class Detected {
  InPlace,        // the record's host is the one given, and the file is still the one written
  NoRecord,       // nothing recorded for the folder (or its record is of no file)
  OtherHost,      // what was written has another host in its LAN connections, or none settled
  FileChanged,    // the file is not the one written: another sum, or another size or time while held
  FileMissing,    // no connection file, or an entry that is not one
  CannotTell,     // held open, and the listing cannot stand in: no time recorded, or nothing listed
};

// The decision, over the record of the folder and the file as it is. `host`
// is compared as the update writes it, exactly.
Detected Decide(const std::optional<RecordedFile>& record, const std::wstring& host, const FileFacts& facts);

struct Environment;  // Environment.h

// detectar on one folder, with the host of the settings or of --dns: the line
// to print when the change is in place (CR LF at its end), or nothing. A
// folder without VEK, or one that cannot be taken, has nothing in place.
// Never throws.
std::wstring DetectIn(const std::wstring& folder, const std::wstring& host, Environment& environment) noexcept;

}  // namespace vek::cli
