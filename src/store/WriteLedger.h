// The program's own record of what it wrote in an installation folder: each
// connection file it put in place, checked, and each encrypted copy it kept,
// with their SHA-256. It is kept where only administrators and SYSTEM may
// write (on Windows, the registry under HKLM\SOFTWARE\VekDns,
// Win32Ledger.h), never in VEK's folder, which ordinary users may write: a
// file there is believed to be the program's own only when this record says
// so and its bytes still have the sum recorded. restaurar --ultima takes its
// copy from here, and detection reads from here what was written.
//
// The key is never recorded, nor anything decrypted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// How many copies a folder's record keeps, the newest: older ones are
// forgotten, so that the record stays small however often a folder is updated.
inline constexpr std::size_t kLedgerCopies = 20;

// What a copy was kept of.
enum class CopyOf {
  GoodFile,     // a connection file that decrypted to connections (aplicar --copia)
  DamagedFile,  // the file recuperar replaced, which did not: never put back by --ultima
};

struct RecordedCopy {
  std::string name;    // its file name in the installation folder
  std::string sha256;  // 64 hexadecimal digits, lower case
  std::uint64_t size = 0;
  CopyOf of = CopyOf::GoodFile;
};

// What the record says of the connection file last written: what detection
// compares with the file as it is, and with the host it is given.
struct RecordedFile {
  std::string file;       // its path, as the store took it
  std::string sha256;     // 64 hexadecimal digits, lower case
  std::uint64_t size = 0;
  // Its last-write time as the folder's listing gives it, a FILETIME in UTC:
  // what stands in for the sum while VEK holds the file open. 0 where unknown.
  std::uint64_t lastWrite = 0;
  std::string operation;  // cargar, actualizar, restaurar, recuperar; comprobado: read and checked, not written
  std::wstring lanHost;   // WriteLedger::RecordConnectionFile's
  std::wstring computer, time;  // who wrote it, and when (UTC, 2026-12-18T17:45:02Z)
};

// A recorded copy read back from the folder.
struct CopyRead {
  enum class Result {
    Vouched,     // `bytes` are the copy's, and have the sum recorded
    Missing,     // no entry has its name any more
    NotTheFile,  // the entry is not a file of the folder's own: a link, a way out, a folder, a device
    SumDiffers,  // its bytes are not those the program wrote
    Unreadable,  // it could not be read; `why` says why
  };
  Result result = Result::Missing;
  std::string bytes;
  std::wstring why;
};

// What every program that writes keeps of it: the window records, and reads nothing back.
class WriteLedger {
 public:
  virtual ~WriteLedger() = default;

  // Records that the connection file `file` of `folder` now holds `bytes`,
  // put there and checked by `operation` (cargar, actualizar, restaurar,
  // recuperar), or found there by aplicar, checked, with nothing to change
  // (comprobado). `lanHost`: the address every LAN connection in it carries
  // when the file has no change pending for that address; empty otherwise.
  // Empty when it was recorded; otherwise why not, in Spanish, and nothing
  // was recorded.
  virtual std::wstring RecordConnectionFile(const std::string& folder, const std::string& file,
                                            const std::string& bytes, std::string_view operation,
                                            const std::wstring& lanHost) = 0;
  // Records the copy `name` of `folder`, which holds `bytes`. The same answer.
  virtual std::wstring RecordCopy(const std::string& folder, const std::string& name, const std::string& bytes,
                                  CopyOf of) = 0;
};

// The record read back, for restaurar --ultima (and detection).
class Ledger : public WriteLedger {
 public:
  // The copies recorded for `folder`, the newest first: none when nothing is
  // recorded, or what is recorded is of another folder that had its path.
  virtual std::vector<RecordedCopy> Copies(const std::string& folder) = 0;
  // The copy read from the entry itself, never through a link, and checked
  // against its recorded sum. Files of more than kMaxWholeFile bytes are not read.
  virtual CopyRead ReadCopy(const std::string& folder, const RecordedCopy& copy) = 0;
  // The connection file last recorded for `folder`; none as Copies says none.
  virtual std::optional<RecordedFile> LastFile(const std::string& folder) = 0;
};

}  // namespace vek
