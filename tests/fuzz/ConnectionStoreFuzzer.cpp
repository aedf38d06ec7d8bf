// libFuzzer target: whatever plaintext VEK's library hands the connection store,
// the store loads it and rewrites it without losing or inventing a byte.
//
// Each input is the plaintext that decrypting Vekconex.cfg yields. The store loads
// it and, when the load succeeds, updates it twice, once with a short host name and
// once with one longer than the address field. What the connection file must hold
// afterwards is worked out here from the record format itself, not from the
// store's own record code, so that a fault there shows up as a difference.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ConnectionStore.h"
#include "MemoryPlatform.h"

namespace {

using vekfuzz::Violation;

// The plaintext record format: 315-byte records, no header; the signed 16-bit
// little-endian Number at 0, the 5-byte ConnType at 4, the 50-byte Address at 109.
constexpr std::size_t kRecord = 315;
constexpr std::size_t kNumberAt = 0;
constexpr std::size_t kConnTypeAt = 4, kConnTypeWidth = 5;
constexpr std::size_t kAddressAt = 109, kAddressWidth = 50;
constexpr std::size_t kTableSlots = 26;

// Larger inputs only repeat what 27 records already show; -max_len keeps to this too.
constexpr std::size_t kMaxInput = 12288;

const std::wstring kFolder = L"C:\\Archivos de programa\\VEK";
const std::string kConnectionPath = "C:\\Archivos de programa\\VEK\\Vekconex.cfg";
const std::string kTempPath = "C:\\Archivos de programa\\VEK\\Vekconex.tmp";
const std::string kKey = "ClaveFuz";

// ASCII, so that the conversion to the ANSI code page keeps every character.
constexpr std::string_view kShortHost = "vek.empresa.es";
constexpr std::string_view kLongHost = "servidor-de-conexiones-principal.oficina-central.empresa.es";
static_assert(kLongHost.size() > kAddressWidth, "the long host name must not fit the address field");

void Check(bool ok, const char* what) {
  if (!ok) Violation(what);
}

// LAN when the five ConnType bytes, with spaces (and only spaces) removed at both
// ends and ASCII letters upper-cased, are exactly "LAN".
bool IsLan(std::string_view record) {
  std::string_view type = record.substr(kConnTypeAt, kConnTypeWidth);
  while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  if (type.size() != 3) return false;
  std::string upper(type);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper == "LAN";
}

// The plaintext an update must leave: every loaded record numbered by its
// position, and every LAN record with the host name, left-aligned, space-filled
// or cut to the field.
std::string Rewritten(std::string_view input, std::size_t count, std::string_view host) {
  std::string address(host.substr(0, kAddressWidth));
  address.resize(kAddressWidth, ' ');
  std::string out;
  for (std::size_t i = 1; i <= count; ++i) {
    std::string record(input.substr((i - 1) * kRecord, kRecord));
    record[kNumberAt] = static_cast<char>(i & 0xFF);
    record[kNumberAt + 1] = static_cast<char>(i >> 8);
    if (IsLan(record)) record.replace(kAddressAt, kAddressWidth, address);
    out += record;
  }
  return out;
}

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

std::string Decrypted(const vekfuzz::MemoryPlatform& platform) {
  const auto found = platform.files.find(kConnectionPath);
  if (found == platform.files.end()) Violation("the connection file is gone");
  const auto plaintext = vekfuzz::Unseal(found->second, kKey);
  if (!plaintext) Violation("the connection file no longer decrypts with the key");
  return *plaintext;
}

// After every operation: a description exactly when it failed, no record file
// left open, nothing in the folder but the connection file, and the plaintext left
// behind only when the description says so.
void CheckAfter(const vekfuzz::MemoryPlatform& platform, const vek::StoreOutcome& outcome) {
  Check(outcome.succeeded == outcome.description.empty(), "a description without a failure, or a failure without one");
  Check(platform.OpenFiles() == 0, "a record file was left open");
  for (const auto& [path, content] : platform.files) {
    Check(path == kConnectionPath || path == kTempPath, "a file other than the connection files was written");
  }
  if (platform.files.count(kTempPath) != 0) {
    Check(!outcome && outcome.description.find(L"sin cifrar") != std::wstring::npos,
          "the decrypted connections were left in the folder without saying so");
  }
}

void Update(vek::ConnectionStore& store, vekfuzz::MemoryPlatform& platform, std::string_view input, std::size_t count,
            std::string_view host) {
  const vek::StoreOutcome outcome = store.UpdateConnections(kFolder, std::wstring(host.begin(), host.end()), kKey);
  CheckAfter(platform, outcome);
  Check(outcome.succeeded, "the update of a loaded table failed");
  Check(Decrypted(platform) == Rewritten(input, count, host), "the update wrote other records than it should");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return -1;  // kept out of the corpus
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t records = size / kRecord;

  vekfuzz::MemoryPlatform platform;
  platform.files[kConnectionPath] = vekfuzz::Seal(input, kKey);
  const std::string encrypted = platform.files[kConnectionPath];

  vek::ConnectionStore store(platform);
  const vek::StoreOutcome load = store.LoadConnections(kFolder, kKey);
  const bool loaded = load.succeeded;
  CheckAfter(platform, load);
  Check(static_cast<std::size_t>(store.ConnectionCount()) == records, "the record count is not length / 315");

  // An empty plaintext is a decrypt that gave nothing, less than one record holds
  // no connection, more than 26 records do not fit the table, and records whose
  // fields are not text are what a wrong key gives: each must leave the
  // connection file as it was.
  const bool loadable = records >= 1 && records <= kTableSlots && LooksLikeConnections(input, records);
  Check(loaded == loadable, loadable ? "a loadable plaintext was refused" : "an unloadable plaintext was accepted");
  if (!loaded) {
    Check(platform.files.at(kConnectionPath) == encrypted, "a failed load changed the connection file");
    return 0;
  }
  Check(Decrypted(platform) == input, "the load did not write back exactly what it decrypted");

  // Both host names, in an order the input picks, so that a long name written
  // over a short one and a short one over a long one are both seen.
  const bool shortFirst = (data[0] & 1) == 0;
  Update(store, platform, input, records, shortFirst ? kShortHost : kLongHost);
  Update(store, platform, input, records, shortFirst ? kLongHost : kShortHost);
  return 0;
}
