#include "Settings.h"

#include <algorithm>

#include "AnsiText.h"
#include "AsciiCase.h"
#include "DecimalText.h"
#include "Text.h"
#include "Utf8Decoding.h"

namespace vek {

using describe::Around;
using describe::Joined;
using describe::Quoted;

namespace {

constexpr std::wstring_view kSection = L"VEK";
constexpr std::wstring_view kHostKey = L"DnsHostName";
constexpr std::wstring_view kCipherKey = L"FileCipherKey";

// A label of a DNS name may have up to 63 characters; the whole name's limit
// keeps every label within that.
static_assert(kMaxHostNameLength <= 63);
static_assert(kMaxSettingsFileBytes % 1024 == 0);

std::wstring_view Trim(std::wstring_view s) {
  const auto first = s.find_first_not_of(L" \t");
  if (first == std::wstring_view::npos) return {};
  return s.substr(first, s.find_last_not_of(L" \t") - first + 1);
}

bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Four numbers between dots is an address: the very thing the program is
// there to replace with a name.
bool IsAddress(std::wstring_view host) {
  bool numeric = true, digits = false;
  for (const wchar_t c : host) {
    numeric = numeric && (IsAsciiDigit(c) || c == L'.');
    digits = digits || IsAsciiDigit(c);
  }
  return numeric && digits;
}

// The file's text, or what keeps it from being read as text.
struct Text {
  std::wstring chars;
  std::wstring problem;
};

// UTF-16 code units as they are: a value is valid only in ASCII, so nothing
// here needs whole characters.
std::wstring FromUtf16(std::string_view bytes, bool bigEndian) {
  std::wstring out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
    out += static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  return out;
}

// ASCII text saved as UTF-16 has a zero byte in every character, all on the
// same side of it: that is how a file without its byte order mark shows.
bool LooksLikeUtf16(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return false;
  bool zeroAtEven = false, zeroAtOdd = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') (i % 2 == 0 ? zeroAtEven : zeroAtOdd) = true;
  }
  return zeroAtEven != zeroAtOdd;
}

std::wstring NotText(const std::wstring& fileName) {
  return Around("El archivo de configuración ", fileName,
                " no es un archivo de texto: contiene caracteres nulos. Guárdelo de nuevo con un editor de texto.");
}

// The encodings Windows editors save text in: UTF-16 little- or big-endian
// with its byte order mark, UTF-8 with or without one, and ANSI.
Text Decode(std::string_view bytes, const std::wstring& fileName) {
  Text text;
  const bool littleEndian = bytes.substr(0, 2) == "\xFF\xFE", bigEndian = bytes.substr(0, 2) == "\xFE\xFF";
  if (littleEndian || bigEndian) {
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) {
      text.problem = Joined({"El archivo de configuración ", Quoted(fileName),
                             " está guardado como Unicode (UTF-16), pero tiene un número impar de bytes: le falta la "
                             "mitad de su último carácter, así que está cortado o dañado."});
      return text;
    }
    text.chars = FromUtf16(bytes, bigEndian);
    if (text.chars.find(L'\0') != std::wstring::npos) text.problem = NotText(fileName);
    return text;
  }
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) bytes.remove_prefix(kUtf8Mark.size());
  if (bytes.find('\0') != std::string_view::npos) {
    text.problem = LooksLikeUtf16(bytes)
                       ? Joined({"El archivo de configuración ", Quoted(fileName),
                                 " parece estar guardado como Unicode (UTF-16) sin la marca de orden de bytes (BOM) "
                                 "que dice cómo leerlo. Guárdelo de nuevo como ANSI, UTF-8 o Unicode con BOM."})
                       : NotText(fileName);
    return text;
  }
  // UTF-8 and ANSI differ only outside ASCII, where no valid value lies:
  // well-formed UTF-8, with its mark or without, is taken as UTF-8, anything
  // else as ANSI.
  text.chars.reserve(bytes.size());
  if (!AppendUtf8(text.chars, bytes)) text.chars = FromAnsi(bytes);
  return text;
}


// What the [VEK] section gives: each value as first given, and whether there
// was such a section at all.
struct SectionValues {
  std::optional<std::wstring> host, key;
  // A value given twice over, differently: which one was meant cannot be told.
  std::optional<std::wstring_view> repeated;
  bool sawSection = false;
};

// The first line of `rest`, trimmed; `rest` goes on after its end (CR LF, CR or LF).
std::wstring_view TakeLine(std::wstring_view& rest) {
  const auto end = rest.find_first_of(L"\r\n");
  const std::wstring_view line = Trim(rest.substr(0, end));
  if (end == std::wstring_view::npos) {
    rest = {};
  } else {
    rest.remove_prefix(end + (rest.substr(end, 2) == L"\r\n" ? 2 : 1));
  }
  return line;
}

// Whether a section's header line, "[...]", opens [VEK]. A comment may follow
// the header on its line.
bool OpensSection(std::wstring_view header) {
  const auto close = header.find(L']');
  if (close == std::wstring_view::npos) return false;
  const std::wstring_view after = Trim(header.substr(close + 1));
  return (after.empty() || after.front() == L';' || after.front() == L'#') &&
         SameAsciiNoCase(Trim(header.substr(1, close - 1)), kSection);
}

// A "name = value" line of the section, into the value it names.
void TakeValue(std::wstring_view line, SectionValues& values) {
  const auto equals = line.find(L'=');
  if (equals == std::wstring_view::npos) return;
  const std::wstring_view name = Trim(line.substr(0, equals));
  const std::wstring_view value = Trim(line.substr(equals + 1));
  for (auto [wanted, slot] : {std::pair{kHostKey, &values.host}, std::pair{kCipherKey, &values.key}}) {
    if (!SameAsciiNoCase(name, wanted)) continue;
    if (!*slot) {
      *slot = std::wstring(value);
    } else if (**slot != value && !values.repeated) {
      values.repeated = wanted;
    }
  }
}

// The values of the [VEK] section of an INI file's text; comments, the other
// sections and the lines that are no value left aside.
SectionValues ReadSection(std::wstring_view text) {
  SectionValues values;
  bool inSection = false;
  for (std::wstring_view rest = text; !rest.empty();) {
    const std::wstring_view line = TakeLine(rest);
    if (line.empty() || line.front() == L';' || line.front() == L'#') continue;
    if (line.front() == L'[') {
      inSection = OpensSection(line);
      values.sawSection = values.sawSection || inSection;
      continue;
    }
    if (inSection) TakeValue(line, values);
  }
  return values;
}

// What keeps the section's values from being the settings, or nothing.
std::wstring ValuesProblem(const SectionValues& values, const std::wstring& fileName) {
  const std::wstring where = Around(" del archivo de configuración ", fileName, "");
  const auto missing = [&where](std::wstring_view name) {
    return Joined({"Falta el valor ", name, " en la sección [VEK]", where, "."});
  };
  if (!values.sawSection) {
    return Joined({"Falta la sección [VEK] en el archivo de configuración ", Quoted(fileName),
                   "; en ella deben estar los valores DnsHostName y FileCipherKey."});
  }
  if (values.repeated) {
    // Neither value is shown: one of them may be the key.
    return Joined({"El valor ", *values.repeated, " aparece más de una vez en la sección [VEK]", where,
                   ", y no siempre igual: deje solo uno."});
  }
  if (!values.host || values.host->empty()) return missing(kHostKey);
  if (std::wstring problem = HostNameProblem(*values.host, Joined({"El valor DnsHostName", where})); !problem.empty()) {
    return problem;
  }
  if (!values.key || values.key->empty()) return missing(kCipherKey);
  if (!IsValidCipherKey(*values.key)) {
    return Joined({"El valor FileCipherKey", where, " no es válido: debe tener exactamente ocho letras ASCII."});
  }
  return {};
}

}  // namespace

std::wstring HostNameProblem(std::wstring_view host, std::wstring_view subject) {
  const auto invalid = [subject](describe::Piece why) {
    return Joined({subject, " no es un nombre de host DNS válido: ", why});
  };
  if (host.empty()) return invalid("está vacío.");
  for (const wchar_t c : host) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != L'-' && c != L'.') {
      return invalid(
          "contiene caracteres que no son letras de la A a la Z (sin ñ ni acentos), "
          "dígitos, guiones ni puntos.");
    }
  }
  if (host.size() > kMaxHostNameLength) {
    return invalid(Joined({"tiene ", DecimalText(host.size()), " caracteres y debe tener de 1 a ",
                           DecimalText(kMaxHostNameLength), "."}));
  }
  if (IsAddress(host)) {
    return invalid(
        "es una dirección IP. Aquí hace falta un nombre, el que el DNS resuelve, porque el programa pone ese "
        "nombre en lugar de las direcciones IP de las conexiones LAN.");
  }
  // The labels, the parts between the dots.
  for (std::size_t start = 0; start <= host.size();) {
    const std::size_t end = std::min(host.find(L'.', start), host.size());
    const std::wstring_view label = host.substr(start, end - start);
    if (label.empty()) return invalid("tiene un punto al principio, al final o junto a otro punto.");
    if (label.front() == L'-' || label.back() == L'-') {
      return invalid("una de sus partes entre puntos empieza o termina en guion.");
    }
    start = end + 1;
  }
  return {};
}

bool IsValidCipherKey(std::wstring_view key) {
  if (key.size() != 8) return false;
  for (const wchar_t c : key) {
    if (!IsAsciiLetter(c)) return false;
  }
  return true;
}

std::wstring MissingSettingsFile(const std::wstring& fileName) {
  return Around("No se encuentra el archivo de configuración ", fileName,
                ". Debe estar junto al programa y contener, en la sección [VEK], los valores DnsHostName y "
                "FileCipherKey.");
}

std::wstring UnreadableSettingsFile(const std::wstring& fileName) {
  return Around("No se puede leer el archivo de configuración ", fileName, ".");
}

std::wstring TooLargeSettingsFile(const std::wstring& fileName) {
  return Joined({"El archivo de configuración ", Quoted(fileName), " es demasiado grande: ocupa más de ",
                 DecimalText(kMaxSettingsFileBytes / 1024),
                 " KiB, y el programa no lo lee. Solo debe contener la sección [VEK] con los valores DnsHostName y "
                 "FileCipherKey."});
}

SettingsResult ParseSettings(std::string_view content, const std::wstring& fileName) {
  SettingsResult result;
  if (content.size() > kMaxSettingsFileBytes) {
    result.problem = TooLargeSettingsFile(fileName);
    return result;
  }
  const Text text = Decode(content, fileName);
  if (!text.problem.empty()) {
    result.problem = text.problem;
    return result;
  }
  const SectionValues values = ReadSection(text.chars);
  result.problem = ValuesProblem(values, fileName);
  if (result.problem.empty()) {
    result.settings = Settings{*values.host, std::string(values.key->begin(), values.key->end())};  // ASCII letters only, checked
  }
  return result;
}

}  // namespace vek
