// Unix links planted in VEK's installation folder under every name the program
// uses there, each leading out of it into a folder of the test's own, so that
// a test of the real programs under Wine can tell that nothing was written,
// created or deleted through any of them, and that each is still there.
//
//   Vekconex.tmp             an older version's leftover: to a file, or nowhere
//   VekDns-0123456789ABCDEF  a work folder's name: to a file
//   VekDns-00000000000000AA  a work folder's name: to a folder holding a file
//   VekDns-00000000000000BB  a work folder's name: nowhere
//   Vekconex-<stamp>.cfg     a copy's name: nowhere, for each stamp given
//   Vekconex-<stamp>-2.cfg   the next copy's name: to a file
//   Vekconex.cfg             optionally: to a connection file outside
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "UnixShell.h"

namespace vektest {

// The copy names' stamps (local time, AAAAMMDD-HHMMSS) from `from` to `to`
// seconds from now.
std::vector<std::wstring> StampsAround(int from, int to);

class PlantedLinks {
 public:
  struct Plan {
    // Vekconex.cfg leads to outside\conexiones.cfg, which the test has written.
    bool connectionFile = false;
    // Vekconex.tmp leads nowhere rather than to a file.
    bool danglingTemp = false;
    std::vector<std::wstring> stamps;
  };
  PlantedLinks(const std::filesystem::path& vek, const std::filesystem::path& outside, const Plan& plan);

  bool Planted() const { return planted_; }
  // The file outside that Vekconex.cfg leads to.
  std::filesystem::path OutsideConnectionFile() const { return outside_ / "conexiones.cfg"; }

  // What is amiss afterwards, in words; empty when nothing is. Outside: a file
  // or folder written, created or deleted since the links were planted.
  std::string OutsideChanges() const;
  // In the folder: a planted link gone or leading elsewhere; and Vekconex.cfg,
  // when the run was to put a file in its place, still a link.
  std::string LinksChanged(bool connectionFileReplaced) const;
  // The notices of a run that removes what earlier runs left, with the folder
  // spelt `folder`: every link it would have removed, had it been what its
  // name says, is named as what it is.
  std::vector<std::wstring> Notices(const std::wstring& folder) const;
  // The names the links have in the folder.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path vek_, outside_;
  Plan plan_;
  std::vector<UnixLink> links_;
  TreeState outsideBefore_;
  bool planted_ = false;
};

}  // namespace vektest
