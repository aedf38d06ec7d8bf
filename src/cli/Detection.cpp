#include "Detection.h"

#include "AnsiText.h"
#include "CliTexts.h"
#include "ConnectionFiles.h"
#include "Environment.h"
#include "Installation.h"

namespace vek::cli {

Detected Decide(const std::optional<RecordedFile>& record, const std::wstring& host, const FileFacts& facts) {
  if (!record || record->sha256.empty()) return Detected::NoRecord;
  // What restaurar or recuperar put back is judged the same way: the file
  // holds the change when its LAN connections have the host, whoever wrote it.
  if (host.empty() || record->lanHost != host) return Detected::OtherHost;
  switch (facts.read) {
    case FileFacts::Read::Read:
      return facts.sha256 == record->sha256 ? Detected::InPlace : Detected::FileChanged;
    case FileFacts::Read::Held:
      // The listing's size and last-write time, as they were when the file was
      // written, stand in for its sum: a file written since has another time.
      if (!facts.listed || record->lastWrite == 0) return Detected::CannotTell;
      return facts.listed->size == record->size && facts.listed->lastWrite == record->lastWrite
                 ? Detected::InPlace
                 : Detected::FileChanged;
    case FileFacts::Read::Missing:
    case FileFacts::Read::NotAFile: break;
  }
  return Detected::FileMissing;
}

std::wstring DetectIn(const std::wstring& folder, const std::wstring& host, Environment& environment) noexcept {
  try {
    if (!environment.ledger || !environment.fileFacts) return L"";
    // Only whether VEK's two files are there, and the folder's text as the
    // store takes it, so that its record is found under the same folder.
    const Installation installation = CheckInstallation(environment.platform, folder);
    if (!installation) return L"";
    const std::optional<std::string> folderAnsi = ToAnsiLossless(installation.folder);
    if (!folderAnsi) return L"";
    const std::optional<RecordedFile> record = environment.ledger->LastFile(*folderAnsi);
    const std::wstring file = BuildPath(installation.folder, ConnectionFile);
    const FileFacts facts = environment.fileFacts(file);
    if (Decide(record, host, facts) != Detected::InPlace) return L"";
    return texts::DetectedInPlace(file, host, record->time, facts.read == FileFacts::Read::Held) + L"\r\n";
  } catch (...) {
    // Out of memory, or the platform failed: nothing can be said to be in place.
    return L"";
  }
}

}  // namespace vek::cli
