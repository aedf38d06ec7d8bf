#include "Settings.h"

#include <cctype>

#include "AnsiText.h"
#include "StoreFailure.h"

namespace vek {

using describe::Quoted;

namespace {

constexpr std::string_view kSection = "VEK";
constexpr std::string_view kHostKey = "DnsHostName";
constexpr std::string_view kCipherKey = "FileCipherKey";

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsValidHostName(std::string_view name) {
  if (name.empty() || name.size() > 50) return false;
  std::size_t labelStart = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '.') {
      const std::string_view label = name.substr(labelStart, i - labelStart);
      if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
      labelStart = i + 1;
    } else if (!IsAsciiLetter(name[i]) && !IsAsciiDigit(name[i]) && name[i] != '-') {
      return false;
    }
  }
  return true;
}

bool IsValidCipherKey(std::string_view key) {
  if (key.size() != 8) return false;
  for (char c : key) {
    if (!IsAsciiLetter(c)) return false;
  }
  return true;
}

std::wstring MissingSettingsFile(const std::wstring& fileName) {
  return L"No se encuentra el archivo de configuración " + Quoted(fileName) +
         L". Debe estar junto al programa y contener, en la sección [VEK], los valores DnsHostName y "
         L"FileCipherKey.";
}

std::wstring UnreadableSettingsFile(const std::wstring& fileName) {
  return L"No se puede leer el archivo de configuración " + Quoted(fileName) + L".";
}

SettingsResult ParseSettings(std::string_view content, const std::wstring& fileName) {
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  std::optional<std::string> host, key;
  bool inSection = false;
  while (!content.empty()) {
    const auto end = content.find('\n');
    const std::string_view line = Trim(content.substr(0, end));
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      inSection = line.back() == ']' && SameName(Trim(line.substr(1, line.size() - 2)), kSection);
      continue;
    }
    const auto equals = line.find('=');
    if (!inSection || equals == std::string_view::npos) continue;
    const std::string_view name = Trim(line.substr(0, equals));
    const std::string value(Trim(line.substr(equals + 1)));
    if (SameName(name, kHostKey) && !host) host = value;
    if (SameName(name, kCipherKey) && !key) key = value;
  }

  const std::wstring where = L" del archivo de configuración " + Quoted(fileName);
  SettingsResult result;
  if (!host || host->empty()) {
    result.problem = L"Falta el valor DnsHostName en la sección [VEK]" + where + L".";
  } else if (!IsValidHostName(*host)) {
    result.problem = L"El valor DnsHostName" + where +
                     L" no es un nombre de host DNS válido: debe tener de 1 a 50 caracteres, solo letras, "
                     L"dígitos, guiones y puntos, y partes de 1 a 63 caracteres que no empiecen ni terminen "
                     L"en guion.";
  } else if (!key || key->empty()) {
    result.problem = L"Falta el valor FileCipherKey en la sección [VEK]" + where + L".";
  } else if (!IsValidCipherKey(*key)) {
    result.problem = L"El valor FileCipherKey" + where + L" no es válido: debe tener exactamente ocho letras ASCII.";
  } else {
    result.settings = Settings{FromAnsi(*host), *key};
  }
  return result;
}

}  // namespace vek
