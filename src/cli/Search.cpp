/*
 * Walks the folders of each fixed drive to a small depth, collects those whose files include both
 * VEK settings files, and turns the list into text or JSON with an exit code. FindInstallations
 * hands each root to one Search, whose Visit lists a folder, tests it and recurses into its sorted
 * subfolders, so a parent is found ahead of what lies under it. Disk access goes through
 * Environment's callbacks; an unset callback or a listing without a value counts as nothing there,
 * not as an error.
 */
#include "Search.h"

#include "AsciiCase.h"
#include "CliTexts.h"
#include "ConnectionFiles.h"
#include "ExitCode.h"
#include "Report.h"
#include "StableOrder.h"
#include "Text.h"

namespace vek::cli {

namespace {

bool IsProgramFiles(const std::wstring& name) {
  const std::wstring lower = AsciiLowered(name);
  return lower == L"program files" || lower == L"program files (x86)";
}

class Search {
 public:
  explicit Search(const Environment& environment) : environment_(environment) {}

  // The root itself is not tested, only what lies under it: with 1, D:\Apps and D:\Apps\X are
  // reached; with 2, C:\Program Files\A\B is too.
  void Drive(const std::wstring& root) {
    for (const FolderItem& folder : Subfolders(Items(root))) {
      // Program Files: its folders are a level below the root's already.
      Visit(BuildPath(root, folder.name), IsProgramFiles(folder.name) ? 2 : 1);
    }
  }

  std::vector<std::wstring> found;

 private:
  std::optional<std::vector<FolderItem>> Items(const std::wstring& folder) const {
    return environment_.folderItems ? environment_.folderItems(folder) : std::nullopt;
  }

  // The folders among the entries, links left out, in the order of their names.
  static std::vector<FolderItem> Subfolders(const std::optional<std::vector<FolderItem>>& items) {
    std::vector<FolderItem> folders;
    if (!items) return folders;
    std::vector<std::wstring> keys;  // each name lowered once, not at every comparison
    for (const FolderItem& item : *items) {
      // Entering "." or ".." would lead back to the same folder or its parent and find folders
      // twice.
      if (item.folder && !item.link && item.name != L"." && item.name != L"..") {
        folders.push_back(item);
        keys.push_back(AsciiLowered(item.name));
      }
    }
    // The order is complete before Reorder moves anything, and `keys` stays in listing order, so
    // places a and b still match their names.
    Reorder(folders, 0,
            StableOrder(folders.size(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; }));
    return folders;
  }

  static bool HoldsVek(const std::optional<std::vector<FolderItem>>& items) {
    // Two flags, as the files may be listed in either order.
    bool settings = false, connections = false;
    if (!items) return false;
    for (const FolderItem& item : *items) {
      if (item.folder) continue;
      const std::wstring name = AsciiLowered(item.name);
      settings = settings || name == L"vekconf.cfg";
      connections = connections || name == L"vekconex.cfg";
    }
    return settings && connections;
  }

  // `folder`, and `below` levels of folders under it. Each folder is met
  // once: no link is entered, and Program Files is walked from the root alone.
  void Visit(const std::wstring& folder, int below) {
    const std::optional<std::vector<FolderItem>> items = Items(folder);
    if (HoldsVek(items)) found.push_back(folder);
    // Tested after the check above, so the deepest folders are still examined, just not entered.
    if (below == 0) return;
    for (const FolderItem& sub : Subfolders(items)) Visit(BuildPath(folder, sub.name), below - 1);
  }

  const Environment& environment_;
};

}  // namespace

std::vector<std::wstring> FindInstallations(const Environment& environment) {
  Search search(environment);
  if (environment.fixedDrives) {
    for (const std::wstring& root : environment.fixedDrives()) search.Drive(root);
  }
  // A member of a local is not moved implicitly; without std::move the list would be copied.
  return std::move(search.found);
}

Output SearchOutput(const std::vector<std::wstring>& folders, bool json, const Environment& environment) {
  Output output;
  output.exitCode = folders.empty() ? kNotInstalled : kDone;
  const std::wstring message = folders.empty() ? texts::NothingFound() : L"";
  if (!json) {
    for (const std::wstring& folder : folders) output.out += folder + L"\r\n";
    if (folders.empty()) output.out = message + L"\r\n";
    return output;
  }
  // `fields` writes straight into output.out, so the line end waits until Close.
  JsonFields fields(output.out);
  fields.Text(L"command", CommandName(Command::Search)).Texts(L"folders", folders);
  const std::wstring_view outcome = folders.empty() ? kOutcomeNotInstalled : kOutcomeDone;
  fields.Text(L"outcome", outcome).Number(L"exitCode", output.exitCode).Text(L"message", message);
  fields.Text(L"reason", outcome).Text(L"version", environment.version);
  fields.Text(L"computer", environment.computerName ? environment.computerName() : L"");
  fields.Close();
  output.out += L"\r\n";
  return output;
}

}  // namespace vek::cli
