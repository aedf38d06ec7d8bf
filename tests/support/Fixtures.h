// Fixtures made by code: temporary folders, connection records and files, and
// the stand-in cipher's switches: its encrypted form and its misbehaviour.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ConnectionRecord.h"

namespace vektest {

// A key for the stand-in cipher; the program itself only ever gets one from its settings.
inline constexpr char kTestKey[] = "PruebaKy";

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::wstring Text() const { return path_.wstring(); }  // the folder text the store gets
  std::filesystem::path File(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

// A record whose every field differs from those of other indexes.
vek::ConnectionRecord SampleRecord(int index, std::string_view connType = "TCP");
// The records as the plaintext of a connection file. Written here, with nothing
// of the test framework, for the benchmarks too.
inline std::string Plaintext(const std::vector<vek::ConnectionRecord>& records) {
  std::string out;
  for (const auto& r : records) {
    const vek::RecordBytes bytes = vek::WriteRecord(r);
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return out;
}
// What someone who can write VEK's folder would plant: three LAN connections
// to a host of their choosing, evil.attacker.example.
std::string PlantedRecords();

std::string ReadBytes(const std::filesystem::path& path);
// A file of the release package's sources (the tree's package/ folder), which
// the test is told at run time through VEKDNS_PACKAGE_SOURCES rather than
// built with, so that no path of the tree gets into a test program. Empty when
// the variable is unset or the file cannot be read.
std::string PackageSource(std::string_view name);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// What a run left in `folder` besides VEK's files and the copies: an old
// Vekconex.tmp, or a work folder.
inline std::vector<std::string> Stray(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    const std::string name = entry.path().filename().string();
    if (name == "Vekconex.tmp" || name.rfind("VekDns-", 0) == 0) names.push_back(name);
  }
  return names;
}

// A work folder of an earlier run that was cut short, holding `plaintext` as its
// decrypt left it: as the program makes one, open to its owner alone (natively,
// mode 0700 and this account's; under Wine, what Wine gives a folder made by hand).
inline std::filesystem::path PlantWorkFolder(const TempFolder& folder, std::string_view plaintext,
                                            const char* name = "VekDns-0123456789ABCDEF") {
  const std::filesystem::path work = folder.File(name);
  std::filesystem::create_directory(work);
  std::filesystem::permissions(work, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  WriteBytes(work / "Vekconex.tmp", plaintext);
  return work;
}


// Whether the stand-in runs in its bare form (VEK_STANDIN_FORMAT=bare): no tag,
// so that a wrong key or a damaged file decrypts to garbage rather than nothing.
bool BareStandIn();
// "tagged" or "bare", for the lines a test prints; anything else as it was set.
std::string StandInFormatName();

// The stand-in's encrypted form of `plaintext` under kTestKey, in the form the
// stand-in uses now, and back. In the bare form anything decrypts.
std::string Sealed(std::string_view plaintext);
// Decrypts an encrypted connection file; fails the test if it cannot.
std::string Unsealed(const std::filesystem::path& encryptedFile);

// Writes Vekconex.cfg in `folder`, encrypted, holding `plaintext`.
void WriteConnectionFile(const TempFolder& folder, std::string_view plaintext);

// Sets the stand-in's VEK_STANDIN_FAULT for as long as it lives.
class StandInFault {
 public:
  explicit StandInFault(const std::string& fault);
  ~StandInFault();
  StandInFault(const StandInFault&) = delete;
  StandInFault& operator=(const StandInFault&) = delete;
};

// Sets the stand-in's VEK_STANDIN_FORMAT ("tagged", "bare", or "" for unset) for
// as long as it lives, then puts back what was set before.
class StandInFormat {
 public:
  explicit StandInFormat(const std::string& format);
  ~StandInFormat();
  StandInFormat(const StandInFormat&) = delete;
  StandInFormat& operator=(const StandInFormat&) = delete;

 private:
  std::string previous_;
};

// A text field's bytes, its whole width.
template <std::size_t Width>
std::string FieldBytes(const vek::FixedText<Width>& field) {
  return std::string(field.Bytes().data(), Width);
}

}  // namespace vektest
