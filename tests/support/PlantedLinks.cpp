/*
 * Plants Unix links in one folder that lead into another, and tells in words afterwards what a run
 * changed on either side. The constructor writes the outside files, then makes the links, and
 * takes its snapshot of the outside tree last, so that its own work does not show up as a change.
 * OutsideChanges sets that snapshot against a new one; LinksChanged reads the targets again and
 * sets them against the list the constructor kept.
 */
#include "PlantedLinks.h"

#include <windows.h>

#include "DecimalText.h"
#include "Fixtures.h"
#include "StoreFailure.h"
#include "Utf8Text.h"

namespace vektest {

namespace fs = std::filesystem;

std::vector<std::wstring> StampsAround(int from, int to) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file;
  SystemTimeToFileTime(&now, &file);
  // Joined into one count of 100-nanosecond ticks, so that stepping over the end of a minute, a
  // day or a year is plain addition.
  const ULONGLONG base = (ULONGLONG{file.dwHighDateTime} << 32) | file.dwLowDateTime;
  std::vector<std::wstring> stamps;
  for (int second = from; second <= to; ++second) {
    // A second is 10,000,000 ticks. A negative `second` wraps when made unsigned, and the sum
    // wraps back: -1 takes 10,000,000 off `base`.
    const ULONGLONG at = base + static_cast<ULONGLONG>(static_cast<LONGLONG>(second) * 10000000);
    file.dwLowDateTime = static_cast<DWORD>(at);
    file.dwHighDateTime = static_cast<DWORD>(at >> 32);
    SYSTEMTIME t;
    FileTimeToSystemTime(&file, &t);
    stamps.push_back(vek::DecimalText(t.wYear, 4) + vek::DecimalText(t.wMonth, 2) + vek::DecimalText(t.wDay, 2) +
                     L"-" + vek::DecimalText(t.wHour, 2) + vek::DecimalText(t.wMinute, 2) +
                     vek::DecimalText(t.wSecond, 2));
  }
  return stamps;
}

PlantedLinks::PlantedLinks(const fs::path& vek, const fs::path& outside, const Plan& plan)
    : vek_(vek), outside_(outside), plan_(plan) {
  fs::create_directories(outside_ / "ajena");
  WriteBytes(outside_ / "ajeno.txt", "un archivo de otra aplicación");
  WriteBytes(outside_ / "ajena" / "dentro.txt", "otro archivo ajeno");
  const auto in = [&](const std::wstring& name) { return (vek_ / name).wstring(); };
  const auto out = [&](const std::wstring& name) { return (outside_ / name).wstring(); };
  // Nothing here creates the "nada-" names outside, so the links to them lead nowhere.
  links_ = {
      {in(L"Vekconex.tmp"), out(plan_.danglingTemp ? L"nada-temporal" : L"ajeno.txt")},
      {in(L"VekDns-0123456789ABCDEF"), out(L"ajeno.txt")},
      {in(L"VekDns-00000000000000AA"), out(L"ajena")},
      {in(L"VekDns-00000000000000BB"), out(L"nada-trabajo")},
  };
  for (const std::wstring& stamp : plan_.stamps) {
    links_.push_back({in(L"Vekconex-" + stamp + L".cfg"), out(L"nada-" + stamp)});
    links_.push_back({in(L"Vekconex-" + stamp + L"-2.cfg"), out(L"ajeno.txt")});
  }
  // The test has to write this file before building the object, or its writing would count as a
  // change outside.
  if (plan_.connectionFile) links_.push_back({in(L"Vekconex.cfg"), OutsideConnectionFile().wstring()});
  planted_ = MakeUnixLinks(links_);
  outsideBefore_ = StateOf(outside_.wstring());
}

std::string PlantedLinks::OutsideChanges() const { return Differences(outsideBefore_, StateOf(outside_.wstring())); }

std::string PlantedLinks::LinksChanged(bool connectionFileReplaced) const {
  std::vector<std::wstring> paths;
  for (const UnixLink& link : links_) paths.push_back(link.link);
  const std::vector<std::optional<std::string>> targets = LinkTargets(paths);
  std::string changed;
  for (std::size_t i = 0; i < links_.size(); ++i) {
    const UnixLink& link = links_[i];
    const std::string name = Utf8(fs::path(link.link).filename().wstring());
    const std::optional<std::string>& target = targets[i];
    // Once a file has taken the link's place, all that matters is that the name is no link any
    // more.
    if (name == "Vekconex.cfg" && connectionFileReplaced) {
      if (target) changed += name + " is still a link; ";
      continue;
    }
    if (!target) {
      changed += name + " is no longer a link; ";
    } else if (*target != UnixPath(link.target)) {
      // The target read back is in Unix form, so the planted one is converted before the two are
      // compared.
      changed += name + " leads to " + *target + "; ";
    }
  }
  return changed;
}

std::vector<std::wstring> PlantedLinks::Notices(const std::wstring& folder) const {
  // "C:\VEK" and "C:\VEK\" both give "C:\VEK\"; the test for empty comes first because back()
  // needs a character.
  const std::wstring separated = folder.empty() || folder.back() != L'\\' ? folder + L"\\" : folder;
  std::vector<std::wstring> notices;
  // A link that leads nowhere is not seen at all under Wine: there is nothing to say of it.
  if (!plan_.danglingTemp) notices.push_back(vek::describe::LeftoverIsLink(separated + L"Vekconex.tmp"));
  notices.push_back(vek::describe::LeftoverIsLink(separated + L"VekDns-00000000000000AA\\dentro.txt"));
  return notices;
}

std::vector<std::string> PlantedLinks::Names() const {
  std::vector<std::string> names;
  for (const UnixLink& link : links_) names.push_back(Utf8(fs::path(link.link).filename().wstring()));
  return names;
}

}  // namespace vektest
