#include "WorkArea.h"

#include <algorithm>

#include "AnsiText.h"
#include "AsciiCase.h"
#include "ConnectionFiles.h"
#include "ConnectionRecord.h"
#include "DecimalText.h"
#include "StoreFailure.h"

namespace vek {

namespace {

// Removes `relative` from `folder`, and says in `notices` why not when it cannot.
bool RemoveOne(Platform& platform, const std::string& folderAnsi, const std::string& relative,
               std::vector<std::wstring>& notices) {
  const std::wstring path = FromAnsi(BuildPath(folderAnsi, relative));
  try {
    if (platform.RemoveEntry(folderAnsi, relative)) return true;
    notices.push_back(describe::LeftoverIsLink(path));
  } catch (...) {
    notices.push_back(describe::LeftoverNotRemoved(path, describe::CurrentFailure()));
  }
  return false;
}

// The check that a plaintext's own bytes fail, Passed when they hold
// connections; `detail` receives what the notice adds.
LeftoverCheck ContentCheck(const std::string& content, std::wstring& detail) {
  // A decrypt cut short; whole records behind it would be a guess.
  if (content.size() % kRecordSize != 0) {
    detail = DecimalText(content.size());
    return LeftoverCheck::CutShort;
  }
  return HoldsConnections(content) ? LeftoverCheck::Passed : LeftoverCheck::NoConnections;
}

// A write cut short leaves the beginning of what it was writing: a plaintext
// that is the beginning of another (or the same as one named before it)
// holds nothing that the other lacks, and is no choice to be offered.
bool Covered(const std::vector<Recoverable>& candidates, std::size_t i) {
  const std::string& mine = candidates[i].content;
  for (std::size_t j = 0; j < candidates.size(); ++j) {
    const std::string& other = candidates[j].content;
    if (j != i && other.compare(0, mine.size(), mine) == 0 && (other.size() > mine.size() || j < i)) return true;
  }
  return false;
}

}  // namespace

std::string WorkArea::NameFor(std::uint64_t randomBits) {
  std::string name(kPrefix);
  for (int shift = 60; shift >= 0; shift -= 4) name += "0123456789ABCDEF"[(randomBits >> shift) & 0xF];
  return name;
}

bool WorkArea::IsName(std::string_view name) {
  if (name.size() != kNameLength || !SameAsciiNoCase(name.substr(0, kPrefix.size()), kPrefix)) return false;
  for (char c : name.substr(kPrefix.size())) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::size_t WorkArea::LongestLibraryPath(std::wstring_view folder) {
  const bool separated = !folder.empty() && folder.back() == L'\\';
  // The folder, "\", the work folder's name, "\", the longest file name.
  return folder.size() + (separated ? 0 : 1) + kNameLength + 1 + kMaxFileName;
}

void WorkArea::Make() {
  work_ = platform_.MakeWorkFolder(folder_, &NameFor);
  path_ = work_->Path();
  name_ = path_.substr(path_.find_last_of('\\') + 1);
}

std::string WorkArea::FilePath(std::string_view name) const { return BuildPath(path_, name); }

std::string WorkArea::NewFile() {
  ++files_;
  if (files_ == 1) return FilePath(ToAnsi(ConnectionTempFile));
  return FilePath("Vekconex" + ToAnsi(DecimalText(files_)) + ".tmp");
}

void WorkArea::Remove() {
  if (!work_) return;
  try {
    bool removed = true;
    for (const FolderEntry& entry : platform_.ListEntries(path_, "")) {
      removed = platform_.RemoveEntry(folder_, BuildPath(name_, entry.name)) && removed;
    }
    if (removed) work_->Remove();
    if (!removed) throw StoreFailure(describe::WorkFolderLeft(FromAnsi(path_)), Reason::WorkFolderLeft);
  } catch (const StoreFailure& failure) {
    const std::wstring left = describe::WorkFolderLeft(FromAnsi(path_));
    if (failure.Description() == left) throw;
    // What failed is the removal: the cause a person acts on is the folder left.
    throw StoreFailure(failure.Description() + L" " + left, Reason::WorkFolderLeft);
  }
  work_.reset();
}

// What a run cut short leaves, and what the next one does with it. The
// connection file itself is never written in place, so a run killed at any
// instant leaves it whole, and beside it at most a work folder of its own; an
// older version of the program may also have left its plaintext, Vekconex.tmp.
// Once the connection file has been checked to decrypt to connections, none of
// that is the only good copy of anything, and it goes. If the connection file
// does not decrypt to connections, a leftover plaintext that does hold them may
// be all that is left: it stays, and the outcome names it.

Leftovers WorkArea::FindLeftovers() const {
  Leftovers found;
  // A folder that cannot be listed shows no leftovers: they stay for a later run.
  try {
    const std::string oldTemp = ToAnsi(ConnectionTempFile);
    for (const FolderEntry& entry : platform_.ListEntries(folder_, oldTemp)) {
      if (!entry.folder && SameAsciiNoCase(entry.name, oldTemp)) found.oldTemp = true;
    }
    for (const FolderEntry& entry : platform_.ListEntries(folder_, std::string(kPrefix))) {
      if (entry.folder && IsName(entry.name) && !SameAsciiNoCase(entry.name, name_)) {
        found.workFolders.push_back(entry.name);
      }
    }
  } catch (...) {
  }
  return found;
}

std::vector<std::wstring> WorkArea::RemoveLeftovers(const Leftovers& found) const {
  std::vector<std::wstring> notices;
  if (found.oldTemp) RemoveOne(platform_, folder_, ToAnsi(ConnectionTempFile), notices);
  for (const std::string& work : found.workFolders) {
    bool emptied = true;
    try {
      for (const FolderEntry& entry : platform_.ListEntries(BuildPath(folder_, work), "")) {
        emptied = RemoveOne(platform_, folder_, BuildPath(work, entry.name), notices) && emptied;
      }
    } catch (...) {
      notices.push_back(describe::LeftoverNotRemoved(FromAnsi(BuildPath(folder_, work)), describe::CurrentFailure()));
      emptied = false;
    }
    if (emptied) RemoveOne(platform_, folder_, work, notices);
  }
  return notices;
}

void WorkArea::SurveyWorkFolder(const std::string& work, std::vector<Recoverable>& candidates,
                                std::vector<std::wstring>& notices) const {
  std::vector<FolderEntry> entries;
  try {
    entries = platform_.ListEntries(BuildPath(folder_, work), "");
  } catch (...) {
    return;
  }
  for (const FolderEntry& entry : entries) {
    const std::string relative = BuildPath(work, entry.name);
    const std::string path = BuildPath(folder_, relative);
    if (!entry.folder && (SameAsciiNoCase(entry.name, kNewConnectionFile) || SameAsciiNoCase(entry.name, kCopyFile))) {
      // An encrypted file that never took its place: no copy of anything
      // that the connection file or a plaintext lacks.
      std::vector<std::wstring> ignored;
      RemoveOne(platform_, folder_, relative, ignored);
      continue;
    }
    // The plaintext the run started from or meant to write. Its other
    // plaintexts are decrypts made to check that one or the file made from
    // it, and a run cut short in the middle of one leaves it cut: half of
    // the connections, which must never pass for another set of them.
    if (!SameAsciiNoCase(entry.name, ToAnsi(ConnectionTempFile))) continue;
    LeftoverRead read;
    std::wstring detail;
    try {
      read = platform_.ReadLeftover(folder_, work, entry.name);
    } catch (...) {
      read.check = LeftoverCheck::Unreadable;
      detail = describe::CurrentFailure();
    }
    if (read.check == LeftoverCheck::Passed) read.check = ContentCheck(read.content, detail);
    if (read.check == LeftoverCheck::Passed) {
      candidates.push_back({path, std::move(read.content)});
    } else {
      notices.push_back(describe::LeftoverLeftOut(FromAnsi(path), read.check, detail));
    }
  }
}

RecoverySurvey WorkArea::RecoverableLeftovers(const Leftovers& found) const {
  RecoverySurvey survey;
  // An older version wrote its plaintext beside the connection file, where
  // anyone who can write the folder could have put one: nothing shows that
  // the program made it.
  if (found.oldTemp) {
    survey.notices.push_back(describe::LeftoverLeftOut(FromAnsi(BuildPath(folder_, ToAnsi(ConnectionTempFile))),
                                                       LeftoverCheck::NotInWorkFolder, {}));
  }
  std::vector<Recoverable> candidates;
  for (const std::string& work : found.workFolders) SurveyWorkFolder(work, candidates, survey.notices);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (Covered(candidates, i)) {
      survey.notices.push_back(describe::LeftoverLeftOut(FromAnsi(candidates[i].path), LeftoverCheck::Covered, {}));
    } else {
      survey.offered.push_back(candidates[i]);
    }
  }
  return survey;
}

std::optional<Leftovers> WorkArea::LeftoverHolding(const std::string& path) const {
  const std::string prefix = BuildPath(folder_, "");
  if (path.size() <= prefix.size() || !SameAsciiNoCase(std::string_view(path).substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  const std::string rest = path.substr(prefix.size());
  Leftovers holding;
  if (SameAsciiNoCase(rest, ToAnsi(ConnectionTempFile))) {
    holding.oldTemp = true;
    return holding;
  }
  const std::size_t slash = rest.find('\\');
  if (slash == std::string::npos || !IsName(rest.substr(0, slash))) return std::nullopt;
  if (rest.find('\\', slash + 1) != std::string::npos) return std::nullopt;
  holding.workFolders.push_back(rest.substr(0, slash));
  return holding;
}

}  // namespace vek
