// Linux itself, from a test under Wine: the Unix path of a Windows one, and
// shell scripts run to their end. What the tests need it for: symbolic links,
// which no Windows call under Wine makes; telling a link from what it leads
// to, which Windows calls under Wine cannot (they follow it); removing a tree
// without following its links (DeleteFileW through a link deletes what it
// leads to); and another drive letter for a folder.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fixtures.h"

namespace vektest {

// The Linux path of a Windows one, from Wine's own kernel32; empty outside Wine.
std::string UnixPath(const std::wstring& path);

// `argument` as one word of a Windows command line, as CommandLineToArgvW and
// Wine's start of a Linux program read it back.
std::wstring CommandLineWord(const std::wstring& argument);

// How a Linux program ended: its exit status (-1 when it did not run or did not
// end in time), what it wrote on its standard output and on its standard error
// (or why it did not run).
struct UnixRun {
  int status = -1;
  std::string out;
  std::string errors;
};
// Runs a Linux program, `arguments[0]`, with the rest as its arguments, each as
// it is (no shell reads them), until it has ended.
UnixRun RunUnix(const std::vector<std::string>& arguments);

// Runs `script` with /bin/sh until it has ended: what it wrote on its standard
// output, or nothing when it did not run or ended with a status other than 0.
// Wine starts Linux programs but gives no handle to wait on: the script says
// it has ended through a file of its own.
std::optional<std::string> RunShell(const std::string& script);
// `text` as one word of a shell script.
std::string ShellWord(const std::string& text);

struct UnixLink {
  std::wstring link;    // made here: nothing may have the name yet
  std::wstring target;  // where it leads, which need not exist
};
// Makes every link, in one script; false when one could not be made.
bool MakeUnixLinks(const std::vector<UnixLink>& links);
// Where each path leads when it is a symbolic link; nothing when it is not one.
std::vector<std::optional<std::string>> LinkTargets(const std::vector<std::wstring>& paths);
// Every name in `folder`, as Linux lists it: links that lead nowhere, which
// Wine's file search passes over, included. Sorted.
std::vector<std::string> UnixNames(const std::wstring& folder);
// Removes `path` and everything under it, its links as links: never what they lead to.
bool RemoveTree(const std::wstring& path);

// A temporary folder that may hold links: removed from Linux, links as links,
// before TempFolder's own removal (which would follow them) finds anything.
class LinkFolder : public TempFolder {
 public:
  LinkFolder() = default;
  // A tree that cannot be removed from Linux is a fault of the test's own
  // (Linux not reached, a path mangled on the way): it would stay behind.
  ~LinkFolder() { EXPECT_TRUE(RemoveTree(Text())) << "could not remove " << UnixPath(Text()); }
};

// Another drive letter for `folder`, a link in the prefix's dosdevices, for as
// long as this lives. Letter() is 0 when none could be made.
class MappedDrive {
 public:
  explicit MappedDrive(const std::wstring& folder);
  ~MappedDrive();
  MappedDrive(const MappedDrive&) = delete;
  MappedDrive& operator=(const MappedDrive&) = delete;
  wchar_t Letter() const { return letter_; }
  // `folder` itself, and a path inside it, through the drive: "Y:\", "Y:\name".
  std::wstring Root() const { return std::wstring(1, letter_) + L":\\"; }

 private:
  std::string link_;  // the link in dosdevices, for its removal
  wchar_t letter_ = 0;
};

// A file tree as it is: each file's bytes and last write time and each folder,
// by its path below the root, so that a test can tell that nothing in it was
// written, created or deleted.
using TreeState = std::map<std::wstring, std::string>;
TreeState StateOf(const std::wstring& root);
// What differs between two states, in words; empty when nothing does.
std::string Differences(const TreeState& before, const TreeState& after);

}  // namespace vektest
