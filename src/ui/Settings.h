// The program's two settings, read from VekDns.ini beside the program:
//   [VEK]
//   DnsHostName=vek.empresa.es
//   FileCipherKey=<the eight letters of VEK's cipher key>
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vek {

inline constexpr std::wstring_view kSettingsFileName = L"VekDns.ini";

struct Settings {
  std::wstring dnsHostName;   // 1 to 50 characters, a valid DNS host name
  std::string fileCipherKey;  // exactly eight ASCII letters; never shown or logged
};

struct SettingsResult {
  std::optional<Settings> settings;
  std::wstring problem;  // when there are none: what is wrong, in Spanish, naming the file
};

// `content` is the file's bytes; `fileName` is how messages name it.
SettingsResult ParseSettings(std::string_view content, const std::wstring& fileName);
std::wstring MissingSettingsFile(const std::wstring& fileName);
std::wstring UnreadableSettingsFile(const std::wstring& fileName);

bool IsValidHostName(std::string_view name);
bool IsValidCipherKey(std::string_view key);

}  // namespace vek
