#include "StandInCipher.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace standin {

namespace {

constexpr std::string_view kMagic = "VEKS\x01";
// Magic, nonce and length: 5 + 8 + 4 = 17 bytes before the body. With the tag, sealing adds 25
// bytes, so three bytes of plaintext give 28.
constexpr std::size_t kHeader = 5 + 8 + 4;
constexpr std::size_t kTag = 8;
// The bare form's keystream depends on the key alone: every file gets the same one.
constexpr std::uint64_t kBareNonce = 0xBA2Eull;

std::uint64_t Mix(std::uint64_t x) {  // splitmix64 finaliser
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// FNV-1a. The starting value can be passed in, so Tag can run the plaintext on from the key's
// hash. The loop takes unsigned bytes: a signed char from 0x80 up would be widened with ones and
// change the result.
std::uint64_t Fnv(std::string_view data, std::uint64_t h = 0xCBF29CE484222325ull) {
  for (unsigned char c : data) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

// XORs the data with a stream made from key and nonce alone, so a second call with the same two
// restores it. Each state gives eight bytes, lowest first; ten bytes of data use one whole state
// and two bytes of the next.
void Crypt(std::string& data, std::string_view key, std::uint64_t nonce) {
  std::uint64_t state = Fnv(key) ^ Mix(nonce);
  for (std::size_t i = 0; i < data.size(); i += 8) {
    state = Mix(state);
    for (std::size_t j = 0; j < 8 && i + j < data.size(); ++j) {
      data[i + j] = static_cast<char>(data[i + j] ^ static_cast<char>(state >> (8 * j)));
    }
  }
}

std::uint64_t Tag(std::string_view key, std::uint64_t nonce, std::string_view plaintext) {
  return Mix(Fnv(plaintext, Fnv(key) ^ Mix(nonce ^ 0x5EA1ull)) ^ plaintext.size());
}

void PutLe(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint64_t GetLe(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

std::optional<std::string> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const char* path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A cut in the middle of the library's write: the first half of what the entry
// would have written (nothing, when it would have written nothing) reaches the
// destination and the system, then the process ends with nothing more of its
// own run, as a machine that loses power or a process killed from outside.
[[noreturn]] void DieWriting(const char* destination, const std::optional<std::string>& content) {
  if (content) WriteFile(destination, std::string_view(*content).substr(0, content->size() / 2));
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), kKilledExitCode);
#endif
  _exit(kKilledExitCode);
}

// Creates the file VEK_STANDIN_WAIT names, then waits until someone removes it
// (two minutes at most): a run that stays inside the library for as long as a
// test needs.
void WaitInside() {
  const std::string marker = Setting("VEK_STANDIN_WAIT");
  if (marker.empty()) return;
  WriteFile(marker.c_str(), "");
  for (int i = 0; i < 1200 && ReadFile(marker.c_str()); ++i) {
#ifdef _WIN32
    Sleep(100);
#else
    usleep(100000);
#endif
  }
}

// The fault that applies to this call of `entry` ("decrypt" or "encrypt"), or "".
std::string FaultFor(std::string_view entry) {
  // Calls are counted for each entry since the setting last changed. The whole text is compared,
  // the part from ';' on included, so changing only that part restarts the counts with the same
  // fault.
  static std::string lastSetting;
  static int decryptCalls = 0, encryptCalls = 0;
  const std::string setting = Setting("VEK_STANDIN_FAULT");
  if (setting != lastSetting) {
    lastSetting = setting;
    decryptCalls = encryptCalls = 0;
  }
  const int call = entry == "decrypt" ? ++decryptCalls : ++encryptCalls;
  // With "decrypt-cut@2;b" the part from ';' is dropped, 2 goes to only, and the second decrypt
  // gets "cut". Without '@', or with no number after it, only stays 0 and the fault applies to
  // every call of the entry.
  std::string fault = setting.substr(0, setting.find(';'));
  int only = 0;
  if (const auto at = fault.find('@'); at != std::string::npos) {
    only = std::atoi(fault.c_str() + at + 1);
    fault.resize(at);
  }
  if (fault.compare(0, entry.size(), entry) != 0 || fault.size() <= entry.size() + 1) return "";
  if (only != 0 && only != call) return "";
  return fault.substr(entry.size() + 1);
}

}  // namespace

std::string Setting(const char* name) {
#ifdef _WIN32
  // The process environment itself: this library's C runtime keeps its own copy.
  char buffer[256];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
#else
  const char* value = std::getenv(name);
  return value ? value : "";
#endif
}


Format CurrentFormat() {
  const std::string setting = Setting("VEK_STANDIN_FORMAT");
  if (setting.empty() || setting == "tagged") return Format::Tagged;
  if (setting == "bare") return Format::Bare;
  // An unknown word does not fall back to the tagged form: both entries then write nothing.
  return Format::Unknown;
}

std::string Seal(std::string_view plaintext, std::string_view key, std::uint64_t nonce, Format format) {
  if (format == Format::Unknown) return {};
  if (format == Format::Bare) {
    std::string out(plaintext);
    Crypt(out, key, kBareNonce);
    return out;
  }
  std::string out(kMagic);
  PutLe(out, nonce, 8);
  PutLe(out, plaintext.size(), 4);
  std::string body(plaintext);
  Crypt(body, key, nonce);
  out += body;
  PutLe(out, Tag(key, nonce, plaintext), 8);
  return out;
}

std::optional<std::string> Open(std::string_view sealed, std::string_view key, Format format) {
  if (format == Format::Unknown) return std::nullopt;
  if (format == Format::Bare) {
    std::string out(sealed);
    // Nothing can be checked in this form: a wrong key gives wrong bytes of the same length, not a
    // refusal.
    Crypt(out, key, kBareNonce);
    return out;
  }
  // The smallest size is checked before the fixed offsets are read, and the exact size before the
  // tag is, so neither read can pass the end.
  if (sealed.size() < kHeader + kTag || sealed.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  const std::uint64_t nonce = GetLe(sealed, 5, 8);
  const std::uint64_t length = GetLe(sealed, 13, 4);
  if (sealed.size() != kHeader + length + kTag) return std::nullopt;
  std::string body(sealed.substr(kHeader, length));
  Crypt(body, key, nonce);
  if (GetLe(sealed, kHeader + length, 8) != Tag(key, nonce, body)) return std::nullopt;
  return body;
}

void DecryptFileEntry(const char* source, const char* destination, const char* key) {
  const std::string fault = FaultFor("decrypt");
  const Format format = CurrentFormat();
  if (fault == "none" || format == Format::Unknown) return;
  if (fault == "empty") return WriteFile(destination, "");
  if (fault == "wait") WaitInside();
  const auto sealed = ReadFile(source);
  const auto plaintext = sealed ? Open(*sealed, key, format) : std::nullopt;
  if (fault == "kill") DieWriting(destination, plaintext);
  // As a library might decrypt anything, a wrong key or a damaged file
  // included: zero bytes of the file's length, the same every time.
  if (fault == "zeros") return WriteFile(destination, std::string(plaintext ? plaintext->size() : sealed ? sealed->size() : 0, '\0'));
  if (!plaintext) return;  // tagged form, wrong key or damaged file: no destination at all
  if (fault == "cut") return WriteFile(destination, std::string_view(*plaintext).substr(0, plaintext->size() / 2));
  WriteFile(destination, *plaintext);
}

void EncryptFileEntry(const char* source, const char* destination, const char* key) {
  const std::string fault = FaultFor("encrypt");
  const Format format = CurrentFormat();
  if (fault == "none" || format == Format::Unknown) return;
  const auto plaintext = ReadFile(source);
  if (!plaintext) {
    if (fault == "kill") DieWriting(destination, std::nullopt);
    return;
  }
  const auto nonce = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string sealed = Seal(*plaintext, key, Mix(nonce), format);
  if (fault == "kill") DieWriting(destination, sealed);
  if (fault == "garbage") {  // as long as the encrypted form, in either form
    for (std::size_t i = 0; i < sealed.size(); ++i) sealed[i] = static_cast<char>(Mix(nonce + i));
  } else if (fault == "cut") {
    sealed.resize(sealed.size() / 2);
  }
  // A fault name that no branch knows also ends here, with the whole result written.
  WriteFile(destination, sealed);
}

}  // namespace standin
