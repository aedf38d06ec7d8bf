// A run's work folder, and all that the program knows of work folders: where
// they live (in the installation folder, beside the connection file, so that
// the new file takes the old one's place in one step on the same volume), how
// they are named and recognised, what they add to a path, the names of the
// files in them, and how those that earlier runs left are found and settled.
// The platform only creates one, exclusively, at the name the store gives it,
// and removes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Leftovers.h"
#include "Platform.h"

namespace vek {

class WorkArea {
 public:
  // A work folder's name: this prefix and 16 hexadecimal digits that nobody
  // can predict, drawn from the platform's random source.
  static constexpr std::string_view kPrefix = "VekDns-";
  static constexpr std::size_t kNameLength = kPrefix.size() + 16;
  // The name of the work folder drawn from `randomBits`: what the platform
  // is given to create one with.
  static std::string NameFor(std::uint64_t randomBits);
  // Whether `name` is one that NameFor gives, letters in either case.
  static bool IsName(std::string_view name);

  // In a work folder: the new connection file, before it takes the old one's
  // place, and a copy of the connection file, before it takes its name.
  static constexpr std::string_view kNewConnectionFile = "Vekconex.nuevo";
  static constexpr std::string_view kCopyFile = "Vekconex.copia";
  // The longest name of a file in a work folder.
  static constexpr std::size_t kMaxFileName = 16;
  // The length of the longest path that VEK's library gets for files of the
  // installation folder `folder`: that of a file in its work folder.
  static std::size_t LongestLibraryPath(std::wstring_view folder);

  // The work folder of a run in the installation folder `folderAnsi`, which
  // Make creates.
  WorkArea(Platform& platform, std::string folderAnsi) : platform_(platform), folder_(std::move(folderAnsi)) {}
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  // Creates the work folder, with a name of its own.
  void Make();
  // Its own name, and its path with no final "\": empty before Make.
  const std::string& Name() const { return name_; }
  const std::string& Path() const { return path_; }

  // A path in the work folder that nothing has used yet: "Vekconex.tmp" first,
  // then "Vekconex2.tmp", and so on. The library never gets a destination that
  // exists.
  std::string NewFile();
  std::string NewConnectionPath() const { return FilePath(kNewConnectionFile); }
  std::string CopyPath() const { return FilePath(kCopyFile); }

  // Removes the work folder and everything in it, if it was made. Throws
  // (Reason::WorkFolderLeft) when any of it stays.
  void Remove();

  // The leftovers of earlier runs in the installation folder, this run's work
  // folder not among them. Never throws.
  Leftovers FindLeftovers() const;
  // Once the connection file has been checked to decrypt to connections, none
  // of them is the only good copy: they are removed. What could not be is a notice.
  std::vector<std::wstring> RemoveLeftovers(const Leftovers& found) const;
  // When the connection file does not decrypt to connections: the leftovers'
  // new encrypted files are removed, their plaintexts kept. A plaintext is
  // offered only when a run of this program made it (in a work folder that
  // the platform vouches for, read through its own handle: ReadLeftover), its
  // length is a whole number of records, it holds connections, and it is not
  // the beginning of another; an older version's Vekconex.tmp beside the
  // connection file never is. Every other one stays where it is and is named
  // in a notice.
  RecoverySurvey RecoverableLeftovers(const Leftovers& found) const;
  // The leftover that the file `path` is part of (the old plaintext, or a file
  // right in a work folder), none when it is no leftover of this folder.
  std::optional<Leftovers> LeftoverHolding(const std::string& path) const;

 private:
  std::string FilePath(std::string_view name) const;
  // A plaintext of the work folder `work`: offered (in `candidates`) or left
  // out (in `notices`); its encrypted files removed.
  void SurveyWorkFolder(const std::string& work, std::vector<Recoverable>& candidates,
                        std::vector<std::wstring>& notices) const;

  Platform& platform_;
  const std::string folder_;
  std::unique_ptr<WorkFolder> work_;
  std::string name_, path_;
  int files_ = 0;
};

}  // namespace vek
