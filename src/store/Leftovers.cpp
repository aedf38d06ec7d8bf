// What a run cut short leaves, and what the next one does with it. The
// connection file itself is never written in place, so a run killed at any
// instant leaves it whole, and beside it at most a work folder of its own; an
// older version of the program may also have left its plaintext, Vekconex.tmp.
// Once the connection file has been checked to decrypt to connections, none of
// that is the only good copy of anything, and it goes. If the connection file
// does not decrypt to connections, a leftover plaintext that does hold them may
// be all that is left: it stays, and the outcome names it.
#include "Leftovers.h"

#include <algorithm>

#include "AnsiText.h"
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

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool HoldsConnections(const std::string& plaintext) {
  const std::size_t records = plaintext.size() / kRecordSize;
  if (records == 0 || records > static_cast<std::size_t>(kConnectionSlots)) return false;
  RecordsCheck check;
  for (std::size_t i = 0; i < records; ++i) {
    RecordBytes bytes;
    std::copy_n(reinterpret_cast<const unsigned char*>(plaintext.data()) + i * kRecordSize, kRecordSize,
                bytes.begin());
    if (!check.Take(bytes)) return false;
  }
  return check.Connections();
}

Leftovers FindLeftovers(Platform& platform, const std::string& folderAnsi, const std::string& ownWork) {
  Leftovers found;
  // A folder that cannot be listed shows no leftovers: they stay for a later run.
  try {
    const std::string oldTemp = ToAnsi(ConnectionTempFile);
    for (const FolderEntry& entry : platform.ListEntries(folderAnsi, oldTemp)) {
      if (!entry.folder && SameName(entry.name, oldTemp)) found.oldTemp = true;
    }
    for (const FolderEntry& entry : platform.ListEntries(folderAnsi, std::string(kWorkFolderPrefix))) {
      if (entry.folder && IsWorkFolderName(entry.name) && !SameName(entry.name, ownWork)) {
        found.workFolders.push_back(entry.name);
      }
    }
  } catch (...) {
  }
  return found;
}

std::vector<std::wstring> RemoveLeftovers(Platform& platform, const std::string& folderAnsi, const Leftovers& found) {
  std::vector<std::wstring> notices;
  if (found.oldTemp) RemoveOne(platform, folderAnsi, ToAnsi(ConnectionTempFile), notices);
  for (const std::string& work : found.workFolders) {
    bool emptied = true;
    try {
      for (const FolderEntry& entry : platform.ListEntries(BuildPath(folderAnsi, work), "")) {
        emptied = RemoveOne(platform, folderAnsi, work + "\\" + entry.name, notices) && emptied;
      }
    } catch (...) {
      notices.push_back(describe::LeftoverNotRemoved(FromAnsi(BuildPath(folderAnsi, work)), describe::CurrentFailure()));
      emptied = false;
    }
    if (emptied) RemoveOne(platform, folderAnsi, work, notices);
  }
  return notices;
}

RecoverySurvey RecoverableLeftovers(Platform& platform, const std::string& folderAnsi, const Leftovers& found) {
  RecoverySurvey survey;
  std::vector<Recoverable> candidates;
  const auto leftOut = [&](const std::string& path, LeftoverCheck check, const std::wstring& detail = {}) {
    survey.notices.push_back(describe::LeftoverLeftOut(FromAnsi(path), check, detail));
  };
  // An older version wrote its plaintext beside the connection file, where
  // anyone who can write the folder could have put one: nothing shows that
  // the program made it.
  if (found.oldTemp) leftOut(BuildPath(folderAnsi, ToAnsi(ConnectionTempFile)), LeftoverCheck::NotInWorkFolder);
  for (const std::string& work : found.workFolders) {
    std::vector<FolderEntry> entries;
    try {
      entries = platform.ListEntries(BuildPath(folderAnsi, work), "");
    } catch (...) {
      continue;
    }
    for (const FolderEntry& entry : entries) {
      const std::string relative = work + "\\" + entry.name;
      const std::string path = BuildPath(folderAnsi, relative);
      if (!entry.folder && (SameName(entry.name, kNewConnectionFile) || SameName(entry.name, kCopyFile))) {
        // An encrypted file that never took its place: no copy of anything
        // that the connection file or a plaintext lacks.
        std::vector<std::wstring> ignored;
        RemoveOne(platform, folderAnsi, relative, ignored);
        continue;
      }
      // The plaintext the run started from or meant to write. Its other
      // plaintexts are decrypts made to check that one or the file made from
      // it, and a run cut short in the middle of one leaves it cut: half of
      // the connections, which must never pass for another set of them.
      if (!SameName(entry.name, ToAnsi(ConnectionTempFile))) continue;
      LeftoverRead read;
      try {
        read = platform.ReadLeftover(folderAnsi, work, entry.name);
      } catch (...) {
        leftOut(path, LeftoverCheck::Unreadable, describe::CurrentFailure());
        continue;
      }
      if (read.check != LeftoverCheck::Passed) {
        leftOut(path, read.check);
      } else if (read.content.size() % kRecordSize != 0) {
        // A decrypt cut short; whole records behind it would be a guess.
        leftOut(path, LeftoverCheck::CutShort, DecimalText(read.content.size()));
      } else if (!HoldsConnections(read.content)) {
        leftOut(path, LeftoverCheck::NoConnections);
      } else {
        candidates.push_back({path, std::move(read.content)});
      }
    }
  }
  // A write cut short leaves the beginning of what it was writing: a plaintext
  // that is the beginning of another (or the same as one named before it)
  // holds nothing that the other lacks, and is no choice to be offered.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string& mine = candidates[i].content;
    bool covered = false;
    for (std::size_t j = 0; j < candidates.size() && !covered; ++j) {
      const std::string& other = candidates[j].content;
      covered = j != i && other.compare(0, mine.size(), mine) == 0 && (other.size() > mine.size() || j < i);
    }
    if (covered) {
      leftOut(candidates[i].path, LeftoverCheck::Covered);
    } else {
      survey.offered.push_back(candidates[i]);
    }
  }
  return survey;
}

}  // namespace vek
