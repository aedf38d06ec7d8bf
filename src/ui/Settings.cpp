/*
 * Turns the bytes of a settings file into either a checked host name and cipher key or one Spanish
 * message saying what is wrong. ParseSettings drives it: it checks the size, has Decode make wide
 * text of the bytes, scans that text line by line for the two values, then checks them in turn.
 * Each stage stops the work at its first problem. No state is kept between calls, and the file
 * itself is opened and read elsewhere.
 */
#include "Settings.h"

#include "AnsiText.h"
#include "DecimalText.h"
#include "StoreFailure.h"

namespace vek {

using describe::Around;
using describe::Joined;
using describe::Quoted;

namespace {

// These names are matched without regard to ASCII case. The messages below spell them out in their
// own text, so a change here must be made there too.
constexpr std::wstring_view kSection = L"VEK";
constexpr std::wstring_view kHostKey = L"DnsHostName";
constexpr std::wstring_view kCipherKey = L"FileCipherKey";

// A label of a DNS name may have up to 63 characters; the whole name's limit
// keeps every label within that.
static_assert(kMaxHostNameLength <= 63);
// TooLargeSettingsFile shows the limit divided by 1024, and a limit that is not a whole number of
// KiB would be shown rounded down.
static_assert(kMaxSettingsFileBytes % 1024 == 0);

std::wstring_view Trim(std::wstring_view s) {
  // Text of blanks alone has no first character to keep; going on with npos would make substr
  // throw.
  const auto first = s.find_first_not_of(L" \t");
  if (first == std::wstring_view::npos) return {};
  return s.substr(first, s.find_last_not_of(L" \t") - first + 1);
}

// Folds A to Z alone, whatever the locale; other characters must match exactly.
wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool SameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The file's text, or what keeps it from being read as text.
struct Text {
  // Usable only while `problem` is empty: Decode may fill both, so callers look at `problem`
  // first.
  std::wstring chars;
  std::wstring problem;
};

void AppendCodePoint(std::wstring& out, char32_t c) {
  // Where wchar_t has 16 bits, a code point above 0xFFFF becomes a surrogate pair. U+1F600 leaves
  // 0xF600, whose upper bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00. A wider
  // wchar_t takes it whole.
  if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (c >> 10));
    out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<wchar_t>(c);
  }
}

// The text of well-formed UTF-8; nothing when the bytes are not.
std::optional<std::wstring> FromUtf8(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t extra = 0;
    // `least` is the smallest code point that a sequence of this length may carry, kept to catch
    // overlong forms.
    char32_t c = lead, least = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, c = lead & 0x07, least = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0x80) {
      // Reached by stray continuation bytes and by leads that no well-formed sequence has: C0, C1
      // and F5 upwards.
      return std::nullopt;
    }
    // The sequence needs `extra` bytes after its lead. A final C3 leaves 1 byte where 2 are
    // needed, so it is refused before the loop could read past the end.
    if (bytes.size() - i <= extra) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: C3 B1 starts as 3, then 0xC0 | 0x31 gives 0xF1, the
      // letter ñ.
      c = (c << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, values past Unicode's end and lone surrogates. E0 80 AF, for one,
    // decodes to 0x2F, below the 0x800 that three bytes must reach.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    AppendCodePoint(out, c);
    i += extra + 1;
  }
  return out;
}

// UTF-16 code units as they are: a value is valid only in ASCII, so nothing
// here needs whole characters.
std::wstring FromUtf16(std::string_view bytes, bool bigEndian) {
  std::wstring out;
  out.reserve(bytes.size() / 2);
  // An odd last byte would be dropped silently here, which is why Decode refuses an odd length
  // first.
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
  // True only when zeros lie on one side. None at all, or some on both sides, does not point to
  // UTF-16.
  return zeroAtEven != zeroAtOdd;
}

std::wstring NotText(const std::wstring& fileName) {
  return Around(L"El archivo de configuración ", fileName,
                L" no es un archivo de texto: contiene caracteres nulos. Guárdelo de nuevo con un editor de texto.");
}

// The encodings Windows editors save text in: UTF-16 little- or big-endian
// with its byte order mark, UTF-8 with or without one, and ANSI.
Text Decode(std::string_view bytes, const std::wstring& fileName) {
  Text text;
  // On a file shorter than two bytes substr gives what there is, so neither mark matches.
  const bool littleEndian = bytes.substr(0, 2) == "\xFF\xFE", bigEndian = bytes.substr(0, 2) == "\xFE\xFF";
  if (littleEndian || bigEndian) {
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) {
      text.problem = Joined({L"El archivo de configuración ", Quoted(fileName),
                             L" está guardado como Unicode (UTF-16), pero tiene un número impar de bytes: le falta la "
                             L"mitad de su último carácter, así que está cortado o dañado."});
      return text;
    }
    text.chars = FromUtf16(bytes, bigEndian);
    if (text.chars.find(L'\0') != std::wstring::npos) text.problem = NotText(fileName);
    return text;
  }
  // Left in, the mark would become a character before the first line, and a section header there
  // would not be seen to start with a bracket.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // This must come before the UTF-8 attempt, because a zero byte is well-formed UTF-8 and would
  // pass.
  if (bytes.find('\0') != std::string_view::npos) {
    text.problem = LooksLikeUtf16(bytes)
                       ? Joined({L"El archivo de configuración ", Quoted(fileName),
                                 L" parece estar guardado como Unicode (UTF-16) sin la marca de orden de bytes (BOM) "
                                 L"que dice cómo leerlo. Guárdelo de nuevo como ANSI, UTF-8 o Unicode con BOM."})
                       : NotText(fileName);
    return text;
  }
  // UTF-8 and ANSI differ only outside ASCII, where no valid value lies:
  // well-formed UTF-8, with its mark or without, is taken as UTF-8, anything
  // else as ANSI.
  if (auto utf8 = FromUtf8(bytes)) {
    text.chars = std::move(*utf8);
  } else {
    text.chars = FromAnsi(bytes);
  }
  return text;
}

}  // namespace

// Returns empty text for a valid name. `subject` opens the sentence, so the caller decides how the
// value is called.
std::wstring HostNameProblem(std::wstring_view host, std::wstring_view subject) {
  const auto invalid = [subject](const std::wstring& why) {
    return std::wstring(subject) + L" no es un nombre de host DNS válido: " + why;
  };
  if (host.empty()) return invalid(L"está vacío.");
  for (const wchar_t c : host) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != L'-' && c != L'.') {
      return invalid(
          L"contiene caracteres que no son letras de la A a la Z (sin ñ ni acentos), "
          L"dígitos, guiones ni puntos.");
    }
  }
  if (host.size() > kMaxHostNameLength) {
    return invalid(L"tiene " + DecimalText(host.size()) + L" caracteres y debe tener de 1 a " +
                   DecimalText(kMaxHostNameLength) + L".");
  }
  std::size_t labelStart = 0;
  // Runs one step past the end so that the last label is checked like those ended by a dot. In
  // "a.b." the step at i = 4 finds an empty label and refuses the final dot.
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i < host.size() && host[i] != L'.') continue;
    const std::wstring_view label = host.substr(labelStart, i - labelStart);
    // Must precede the hyphen test, since front() and back() need a label that is not empty.
    if (label.empty()) return invalid(L"tiene un punto al principio, al final o junto a otro punto.");
    if (label.front() == L'-' || label.back() == L'-') {
      return invalid(L"una de sus partes entre puntos empieza o termina en guion.");
    }
    labelStart = i + 1;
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
  return Around(L"No se encuentra el archivo de configuración ", fileName,
                L". Debe estar junto al programa y contener, en la sección [VEK], los valores DnsHostName y "
                L"FileCipherKey.");
}

std::wstring UnreadableSettingsFile(const std::wstring& fileName) {
  return Around(L"No se puede leer el archivo de configuración ", fileName, L".");
}

// Also used by ReadSettingsFile, which checks the size before it reads. It states the limit, not
// the file's own size.
std::wstring TooLargeSettingsFile(const std::wstring& fileName) {
  return Joined({L"El archivo de configuración ", Quoted(fileName), L" es demasiado grande: ocupa más de ",
                 DecimalText(kMaxSettingsFileBytes / 1024),
                 L" KiB, y el programa no lo lee. Solo debe contener la sección [VEK] con los valores DnsHostName y "
                 L"FileCipherKey."});
}

// The result holds either settings or a problem, never both.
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

  std::optional<std::wstring> host, key;
  bool sawSection = false, inSection = false;
  // `rest` and the pieces cut from it are views into `text`, so whatever is kept is copied into a
  // string.
  for (std::wstring_view rest = text.chars; !rest.empty();) {
    const auto end = rest.find_first_of(L"\r\n");
    const std::wstring_view line = Trim(rest.substr(0, end));
    if (end == std::wstring_view::npos) {
      rest = {};
    } else {
      rest.remove_prefix(end + (rest.substr(end, 2) == L"\r\n" ? 2 : 1));
    }
    if (line.empty() || line.front() == L';' || line.front() == L'#') continue;
    if (line.front() == L'[') {
      // A line of just "[" fails the back() test, so size() - 2 is never taken from a length of 1.
      // A header that is malformed or names another section ends the current one.
      inSection = line.back() == L']' && SameName(Trim(line.substr(1, line.size() - 2)), kSection);
      sawSection = sawSection || inSection;
      continue;
    }
    // The first equals sign splits the line, so later ones stay in the value.
    const auto equals = line.find(L'=');
    if (!inSection || equals == std::wstring_view::npos) continue;
    const std::wstring_view name = Trim(line.substr(0, equals));
    const std::wstring_view value = Trim(line.substr(equals + 1));
    // The first occurrence counts, even an empty one: a later line with the same name does not
    // replace it, and the value is then reported as missing.
    if (SameName(name, kHostKey) && !host) host = std::wstring(value);
    if (SameName(name, kCipherKey) && !key) key = std::wstring(value);
  }

  const std::wstring where = L" del archivo de configuración " + Quoted(fileName);
  // The order matters: `host` and `key` are dereferenced only after the tests that they are
  // present, and the user sees just the first problem.
  if (!sawSection) {
    result.problem = Joined({L"Falta la sección [VEK] en el archivo de configuración ", Quoted(fileName),
                             L"; en ella deben estar los valores DnsHostName y FileCipherKey."});
  } else if (!host || host->empty()) {
    result.problem = Joined({L"Falta el valor DnsHostName en la sección [VEK]", where, L"."});
  } else if (std::wstring problem = HostNameProblem(*host, L"El valor DnsHostName" + where); !problem.empty()) {
    result.problem = std::move(problem);
  } else if (!key || key->empty()) {
    result.problem = Joined({L"Falta el valor FileCipherKey en la sección [VEK]", where, L"."});
  } else if (!IsValidCipherKey(*key)) {
    result.problem =
        Joined({L"El valor FileCipherKey", where, L" no es válido: debe tener exactamente ocho letras ASCII."});
  } else {
    // Narrowing each character loses nothing, because IsValidCipherKey has accepted the key by
    // now.
    result.settings = Settings{*host, std::string(key->begin(), key->end())};  // ASCII letters only, checked
  }
  return result;
}

}  // namespace vek
