// The program's two settings, read from VekDns.ini beside the program:
//   [VEK]
//   DnsHostName=vek.empresa.es
//   FileCipherKey=<the eight letters of VEK's cipher key>
// The file may be saved as Windows editors save it: ANSI, UTF-8 with or without
// a byte order mark, or UTF-16 little- or big-endian with one; lines may end in
// CR LF, LF or CR.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vek {

inline constexpr std::wstring_view kSettingsFileName = L"VekDns.ini";

// A settings file is a few lines; anything larger is not one, and is refused
// whole rather than read in part.
inline constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

inline constexpr std::size_t kMaxHostNameLength = 50;

struct Settings {
  std::wstring dnsHostName;   // 1 to 50 characters, a valid DNS host name
  std::string fileCipherKey;  // exactly eight ASCII letters; never shown or logged
};

struct SettingsResult {
  std::optional<Settings> settings;
  std::wstring problem;  // when there are none: what is wrong, in Spanish, naming the file
};

// `content` is the file's bytes, all of them; `fileName` is how messages name it.
SettingsResult ParseSettings(std::string_view content, const std::wstring& fileName);

std::wstring MissingSettingsFile(const std::wstring& fileName);
std::wstring UnreadableSettingsFile(const std::wstring& fileName);
std::wstring TooLargeSettingsFile(const std::wstring& fileName);

// What is wrong with `host` as a DNS host name, as a Spanish sentence whose
// subject is `subject` (for the settings file, L"El valor DnsHostName del
// archivo de configuración «…»"); empty when `host` is a valid one. This is
// the check the settings file's DnsHostName goes through.
std::wstring HostNameProblem(std::wstring_view host, std::wstring_view subject);

bool IsValidCipherKey(std::wstring_view key);

}  // namespace vek
