// libFuzzer target: whatever plaintext VEK's library hands the connection store,
// the store loads it and rewrites it without losing or inventing a byte, and
// whatever an earlier run cut short left beside it is settled as it should be.
//
// Each input is the plaintext that decrypting Vekconex.cfg yields. The store loads
// it and, when the load succeeds, updates it twice, once with a short host name and
// once with one longer than the address field. What the connection file must hold
// afterwards, and what may be left in the installation folder, is worked out here
// and in Rewrite.h from the record format itself, not from the store's own record
// code, so that a fault there shows up as a difference; the plan made before each
// update must change exactly the records whose bytes the update changes.
//
// The store renumbers every record it writes, so the first record's Number says
// nothing about what is written back: its bits choose what an earlier run left in
// the folder before the load (see Scene).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ConnectionPlan.h"
#include "ConnectionStore.h"
#include "MemoryPlatform.h"
#include "Rewrite.h"

namespace {

using vekfuzz::Violation;

using namespace vektest::layout;

// Larger inputs only repeat what 27 records already show; -max_len keeps to this too.
constexpr std::size_t kMaxInput = 12288;

const std::string kFolderAnsi = "C:\\Archivos de programa\\VEK";
const std::wstring kFolder(kFolderAnsi.begin(), kFolderAnsi.end());
const std::string kConnectionPath = kFolderAnsi + "\\Vekconex.cfg";
// What an older version of the program left: its plaintext beside the connection file.
const std::string kOldTempPath = kFolderAnsi + "\\Vekconex.tmp";
// A work folder of a run that never finished, when its name is not the one the
// platform makes first.
constexpr std::string_view kStaleWorkName = "VekDns-0123456789ABCDEF";
const std::string kKey = "ClaveFuz";

// ASCII, so that the conversion to the ANSI code page keeps every character.
constexpr std::string_view kShortHost = "vek.empresa.es";
constexpr std::string_view kLongHost = "servidor-de-conexiones-principal.oficina-central.empresa.es";
static_assert(kLongHost.size() > kAddressWidth, "the long host name must not fit the address field");

void Check(bool ok, const char* what) {
  if (!ok) Violation(what);
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// A field as VEK writes it: printable Windows-1252 text (no C0 or C1 controls,
// no DEL), then nothing but NULs and spaces once a NUL has appeared.
bool TextThenPadding(std::string_view field) {
  const std::size_t nul = field.find('\0');
  const std::string_view text = field.substr(0, nul);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  }
  if (nul == std::string_view::npos) return true;
  return field.substr(nul).find_first_not_of(std::string_view("\0 ", 2)) == std::string_view::npos;
}

// Every record the table can hold must look like a connection before anything is
// written back: the fields the program reads and writes, ConnType and Address.
bool LooksLikeConnections(std::string_view input, std::size_t records) {
  for (std::size_t i = 0; i < records && i < kTableSlots; ++i) {
    const std::string_view record = input.substr(i * kRecord, kRecord);
    if (!TextThenPadding(record.substr(kConnTypeAt, kConnTypeWidth)) ||
        !TextThenPadding(record.substr(kAddressAt, kAddressWidth))) {
      return false;
    }
  }
  return true;
}

// Whether the field holds anything but NULs and spaces.
bool Filled(std::string_view field) { return field.find_first_not_of(std::string_view("\0 ", 2)) != std::string_view::npos; }

// An empty plaintext is a decrypt that gave nothing, less than one record holds
// no connection, more than 26 records do not fit the table, records whose
// fields are not text are what a wrong key gives, and records that all have an
// empty type and an empty address are what a library that decrypts anything
// to zeros gives. Bytes behind the last whole record do not count.
bool HoldsConnections(std::string_view plaintext) {
  const std::size_t records = plaintext.size() / kRecord;
  if (records < 1 || records > kTableSlots || !LooksLikeConnections(plaintext, records)) return false;
  for (std::size_t i = 0; i < records; ++i) {
    const std::string_view record = plaintext.substr(i * kRecord, kRecord);
    if (Filled(record.substr(kConnTypeAt, kConnTypeWidth)) || Filled(record.substr(kAddressAt, kAddressWidth))) {
      return true;
    }
  }
  return false;
}

// One LAN connection, every other byte a space: a leftover that holds
// connections whatever the input is.
std::string GoodPlaintext() {
  std::string record(kRecord, ' ');
  record[kNumberAt] = 1;
  record[kNumberAt + 1] = 0;
  record.replace(kConnTypeAt, 3, "LAN");
  record.replace(kAddressAt, 8, "10.0.0.1");
  return record;
}

// What an earlier run cut short left in the installation folder, as the first
// record's Number picks it (little-endian, so its low byte comes first):
//   bit 0      the order of the two updates' host names
//   bit 1      an older version's plaintext, Vekconex.tmp, beside the connection file
//   bit 2      a work folder of a run that never finished, holding a plaintext
//   bits 3-4   what the old plaintext holds, bits 5-6 what the work folder's holds:
//              the input itself, its last whole record, one good connection, or
//              its first 26 whole records
//   bit 7      the work folder also holds the new connection file that never took
//              the old one's place
//   bit 8      the work folder has the name the platform makes first, which the
//              new run must then pass over
//   bit 9      the work folder's name is in lower case
//   bits 10-11 what the platform finds wrong with it: nothing (a run of the
//              program left it), another owner, an access list open to
//              others, or its plaintext is a link
//   bit 12     its plaintext is cut short: bits 13-15 and one bytes fewer
// Only a plaintext that a run of the program left, whose length is a whole
// number of records and which holds connections, is ever offered for recovery;
// every other one is named in a notice, and kept.
struct Scene {
  struct Plaintext {
    std::string path, content;
    bool programs = false;  // in a work folder that the platform vouches for
  };
  std::vector<Plaintext> plaintexts;
  std::string staleFolder;  // empty when none
};

std::string LeftoverContent(std::string_view input, unsigned choice) {
  const std::size_t records = input.size() / kRecord;
  switch (choice & 3) {
    case 0: return std::string(input);
    case 1: return records == 0 ? std::string() : std::string(input.substr((records - 1) * kRecord, kRecord));
    case 2: return GoodPlaintext();
    default: return std::string(input.substr(0, std::min(records, kTableSlots) * kRecord));
  }
}

Scene Plant(vekfuzz::MemoryPlatform& platform, std::string_view input) {
  Scene scene;
  if (input.empty()) return scene;
  const unsigned bits =
      static_cast<unsigned char>(input[0]) | (input.size() > 1 ? static_cast<unsigned char>(input[1]) << 8 : 0U);
  if (bits & (1U << 1)) {
    scene.plaintexts.push_back({kOldTempPath, LeftoverContent(input, bits >> 3)});
  }
  if (bits & (1U << 2)) {
    std::string name = (bits & (1U << 8)) ? platform.NextWorkFolderName() : std::string(kStaleWorkName);
    if (bits & (1U << 9)) {
      for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    scene.staleFolder = kFolderAnsi + "\\" + name;
    platform.folders.insert(scene.staleFolder);
    const std::string path = scene.staleFolder + "\\Vekconex.tmp";
    std::string content = LeftoverContent(input, bits >> 5);
    if (bits & (1U << 12)) {
      const std::size_t fewer = ((bits >> 13) & 7U) + 1;
      content.resize(content.size() > fewer ? content.size() - fewer : 0);
    }
    const unsigned distrust = (bits >> 10) & 3U;
    if (distrust == 1) platform.distrusted[scene.staleFolder] = vek::LeftoverCheck::FolderOwner;
    if (distrust == 2) platform.distrusted[scene.staleFolder] = vek::LeftoverCheck::FolderAccess;
    if (distrust == 3) platform.distrusted[path] = vek::LeftoverCheck::FileIsLink;
    scene.plaintexts.push_back({path, content, distrust == 0});
    if (bits & (1U << 7)) {
      platform.files[scene.staleFolder + "\\Vekconex.nuevo"] = vekfuzz::Seal(GoodPlaintext(), kKey);
    }
  }
  for (const Scene::Plaintext& plaintext : scene.plaintexts) platform.files[plaintext.path] = plaintext.content;
  return scene;
}

std::string Decrypted(const vekfuzz::MemoryPlatform& platform) {
  const auto found = platform.files.find(kConnectionPath);
  if (found == platform.files.end()) Violation("the connection file is gone");
  const auto plaintext = vekfuzz::Unseal(found->second, kKey);
  if (!plaintext) Violation("the connection file no longer decrypts with the key");
  return *plaintext;
}

// Whether recovery may offer the plaintext: one that a run of the program left,
// whole records that hold connections.
bool Offered(const Scene::Plaintext& plaintext) {
  return plaintext.programs && plaintext.content.size() % kRecord == 0 && HoldsConnections(plaintext.content);
}

// After every operation: a description exactly when it failed, no file left
// open, no work folder held, `notices` notices (a failed load names each
// leftover plaintext that it does not offer), and nothing in the installation
// folder but the connection file and the leftovers in `kept` (with their bytes
// as they were planted).
void CheckAfter(const vekfuzz::MemoryPlatform& platform, const vek::StoreOutcome& outcome,
                const Scene& kept = Scene(), std::size_t notices = 0) {
  Check(outcome.succeeded == outcome.description.empty(), "a description without a failure, or a failure without one");
  Check(platform.OpenFiles() == 0, "a file was left open");
  Check(platform.held.empty(), "a work folder was still held after the operation");
  Check(outcome.notices.size() == notices, "the notices are not one for each leftover plaintext left out");
  std::size_t leftovers = 0;
  for (const auto& [path, content] : platform.files) {
    if (path == kConnectionPath) continue;
    bool planted = false;
    for (const Scene::Plaintext& plaintext : kept.plaintexts) {
      if (path == plaintext.path) {
        Check(content == plaintext.content, "a leftover plaintext was changed");
        planted = true;
      }
    }
    Check(planted, "a file other than the connection file was left in the installation folder");
    ++leftovers;
  }
  Check(leftovers == kept.plaintexts.size(), "a leftover plaintext that had to be kept is gone");
  for (const std::string& folder : platform.folders) {
    Check(folder == kFolderAnsi || folder == kept.staleFolder, "a work folder was left in the installation folder");
  }
  Check(platform.folders.count(kFolderAnsi) != 0, "the installation folder is gone");
  Check(kept.staleFolder.empty() || platform.folders.count(kept.staleFolder) != 0,
        "a work folder holding a plaintext that had to be kept is gone");
}

// A load that failed because the connection file does not decrypt to
// connections: every leftover plaintext stays, and those that may be offered
// are named, once for each content, in keptLeftovers and in the description.
void CheckKept(const vek::StoreOutcome& outcome, const Scene& scene) {
  std::set<std::string> contents;
  for (const Scene::Plaintext& plaintext : scene.plaintexts) {
    if (Offered(plaintext)) contents.insert(plaintext.content);
  }
  Check(outcome.keptLeftovers.size() == contents.size(),
        "the leftovers that hold connections are not named once for each content");
  std::set<std::string> named;
  for (const std::wstring& kept : outcome.keptLeftovers) {
    const Scene::Plaintext* found = nullptr;
    for (const Scene::Plaintext& plaintext : scene.plaintexts) {
      if (kept == Wide(plaintext.path)) found = &plaintext;
    }
    Check(found != nullptr && Offered(*found), "a leftover was offered that the program did not make, or is no connections");
    Check(named.insert(found->content).second, "two kept leftovers with the same content were named");
    Check(outcome.description.find(kept) != std::wstring::npos, "the description does not name a kept leftover");
  }
}

// The plan of an update, made before it runs, against the plaintext the file
// holds and the one the update must leave: a record changes exactly when its
// bytes differ between the two, in whatever field, and the two fields the report
// shows are marked when theirs do.
void CheckPlan(const vek::ConnectionPlan& plan, const std::string& before, const std::string& expected) {
  Check(plan.records.size() == expected.size() / kRecord, "the plan does not hold every loaded record");
  int changed = 0;
  for (std::size_t i = 0; i < plan.records.size(); ++i) {
    const vek::PlannedRecord& planned = plan.records[i];
    const std::string_view was = std::string_view(before).substr(i * kRecord, kRecord);
    const std::string_view will = std::string_view(expected).substr(i * kRecord, kRecord);
    Check(planned.position == static_cast<int>(i + 1), "a planned record is out of its place");
    Check(planned.Changes() == (was != will), "the plan misses a change of a record's bytes, or invents one");
    Check(planned.numberChanges == (was.substr(kNumberAt, 2) != will.substr(kNumberAt, 2)),
          "the plan marks the number wrongly");
    Check(planned.addressChanges == (was.substr(kAddressAt, kAddressWidth) != will.substr(kAddressAt, kAddressWidth)),
          "the plan marks the address wrongly");
    Check(planned.lan == vektest::IsLanRecord(was), "the plan takes a record for LAN wrongly");
    changed += was != will ? 1 : 0;
  }
  Check(plan.changedRecords == changed, "the plan counts its changed records wrongly");
  Check(plan.trailingBytes == before.size() % kRecord, "the plan misses the bytes behind the last record");
  Check(plan.AnyChange() == (before != expected), "the plan misjudges whether the update writes anything new");
}

void Update(vek::ConnectionStore& store, vekfuzz::MemoryPlatform& platform, std::string_view input,
            std::string_view host) {
  const std::string before = Decrypted(platform);
  const std::string expected = vektest::Rewritten(input, host);
  const std::wstring wideHost(host.begin(), host.end());
  CheckPlan(vek::PlanUpdate(store, wideHost), before, expected);
  const vek::StoreOutcome outcome = store.UpdateConnections(kFolder, wideHost, kKey);
  CheckAfter(platform, outcome);
  Check(outcome.succeeded, "the update of a loaded table failed");
  Check(outcome.keptLeftovers.empty(), "an update named leftovers");
  Check(Decrypted(platform) == expected, "the update wrote other records than it should");
  const vek::ConnectionFileState state =
      expected == before ? vek::ConnectionFileState::Unchanged : vek::ConnectionFileState::Rewritten;
  Check(outcome.file == state, "the update misreports whether the connections in the file changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return -1;  // kept out of the corpus
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t records = size / kRecord;

  vekfuzz::MemoryPlatform platform;
  platform.folders.insert(kFolderAnsi);
  platform.files[kConnectionPath] = vekfuzz::Seal(input, kKey);
  const std::string encrypted = platform.files[kConnectionPath];
  const Scene scene = Plant(platform, input);

  vek::ConnectionStore store(platform);
  const vek::StoreOutcome load = store.LoadConnections(kFolder, kKey);
  const bool loaded = load.succeeded;
  Check(static_cast<std::size_t>(store.ConnectionCount()) == records, "the record count is not length / 315");
  Check(load.file == vek::ConnectionFileState::Unchanged, "the load reports the connections in the file changed");

  // Whatever does not hold connections must leave the connection file as it
  // was, and every leftover plaintext beside it: it may be all that is left of
  // the connections.
  const bool loadable = HoldsConnections(input);
  Check(loaded == loadable, loadable ? "a loadable plaintext was refused" : "an unloadable plaintext was accepted");
  if (!loaded) {
    std::size_t offered = 0;
    for (const Scene::Plaintext& plaintext : scene.plaintexts) offered += Offered(plaintext) ? 1 : 0;
    CheckAfter(platform, load, scene, scene.plaintexts.size() - offered);
    CheckKept(load, scene);
    Check(platform.files.at(kConnectionPath) == encrypted, "a failed load changed the connection file");
    return 0;
  }
  // It holds connections: nothing an earlier run left is the only copy of them.
  CheckAfter(platform, load);
  Check(load.keptLeftovers.empty(), "a successful load named leftovers");
  Check(Decrypted(platform) == input, "the load did not write back exactly what it decrypted");

  // Both host names, in an order the input picks, so that a long name written
  // over a short one and a short one over a long one are both seen.
  const bool shortFirst = (data[0] & 1) == 0;
  Update(store, platform, input, shortFirst ? kShortHost : kLongHost);
  Update(store, platform, input, shortFirst ? kLongHost : kShortHost);
  return 0;
}
