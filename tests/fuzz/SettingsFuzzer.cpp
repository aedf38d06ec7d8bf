// libFuzzer target: whatever bytes VekDns.ini holds, the settings reader takes
// exactly the files that hold good settings, finds in them the host name and key
// they hold, and refuses every other file for the reason that applies, in words
// that name the file and never show the key.
//
// The file is read a second time here, from the rules of the settings file
// alone: how Windows editors save text, how an INI file's lines, sections and
// values are written, and what a host name and a key must look like. The two
// readings must agree on every file:
//   - the reader takes a file exactly when this reading does, with the same host
//     name and key;
//   - when it refuses one, its words are the very words it gives a file that
//     holds nothing but the same fault (for a host name that is too long, one of
//     the same length), and those name the file: what it says depends on the
//     reason alone, so no text of the file, and no key, can end up in it.
//
// Each input is the file's bytes. One input in 256 is read a second time padded
// with a comment, in the file's own encoding, to one byte under, at or over the
// 64 KiB limit. Which ones is decided by a hash of the input's bytes, so that
// the share stays the same whatever the corpus comes to hold: a file at the
// limit costs a hundred small ones.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Settings.h"
#include "Utf8Reference.h"

namespace {

// libFuzzer saves the input that led here.
[[noreturn]] void Violation(const std::string& what) {
  std::fprintf(stderr, "settings fuzzer: %s\n", what.c_str());
  std::abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Violation(what);
}

const std::wstring kFileName = L"C:\\Archivos de programa\\VekDns\\VekDns.ini";
constexpr std::size_t kLimit = 64 * 1024;
constexpr std::size_t kLongestHost = 50;

enum class Reason {
  Accepted,
  TooLarge,
  OddUtf16,          // a byte order mark of UTF-16, then an odd number of bytes
  Utf16WithoutMark,  // NULs, all at even or all at odd offsets, in an even number of bytes
  NotText,           // any other NUL
  NoSection,
  RepeatedHost,  // DnsHostName given again with another value
  RepeatedKey,
  NoHost,
  HostCharacters,  // something other than an ASCII letter, a digit, "-" or "."
  HostTooLong,
  HostIsAddress,  // digits and dots only
  HostDots,       // an empty part between dots
  HostHyphens,    // a part between dots that starts or ends with "-"
  NoKey,
  BadKey,
};

struct Reading {
  Reason reason = Reason::Accepted;
  std::u32string host, key;  // when accepted
  std::size_t hostLength = 0;
};

// --- The file's text ---

// Windows-1252: 00..7F and A0..FF are the Unicode characters of the same
// value; of 80..9F, the five that the code page leaves out are the C1
// controls of the same value, as Windows reads them.
char32_t FromWindows1252(std::uint8_t b) {
  static constexpr char32_t k80To9F[32] = {U'\u20AC', 0x81,      U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020',
                                           U'\u2021', U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', 0x8D,
                                           U'\u017D', 0x8F,      0x90,      U'\u2018', U'\u2019', U'\u201C', U'\u201D',
                                           U'\u2022', U'\u2013', U'\u2014', U'\u02DC', U'\u2122', U'\u0161', U'\u203A',
                                           U'\u0153', 0x9D,      U'\u017E', U'\u0178'};
  return b >= 0x80 && b <= 0x9F ? k80To9F[b - 0x80] : b;
}

// The text, or the reason it is none: TooLarge, OddUtf16, Utf16WithoutMark or NotText.
Reason Text(std::string_view bytes, std::u32string& text) {
  if (bytes.size() > kLimit) return Reason::TooLarge;
  const auto byte = [&bytes](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const bool bigEndian = byte(0) == 0xFE;
    if (bytes.size() % 2 != 0) return Reason::OddUtf16;
    // Code units, not characters: a surrogate is one unit like any other, and
    // none of them is anything a value may hold.
    for (std::size_t at = 2; at < bytes.size(); at += 2) {
      const char32_t unit = bigEndian ? (byte(at) << 8) | byte(at + 1) : (byte(at + 1) << 8) | byte(at);
      if (unit == 0) return Reason::NotText;
      text += unit;
    }
    return Reason::Accepted;
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::size_t nulsAtEven = 0, nulsAtOdd = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\0') ++(at % 2 == 0 ? nulsAtEven : nulsAtOdd);
  }
  if (nulsAtEven + nulsAtOdd > 0) {
    const bool oneSide = (nulsAtEven == 0) != (nulsAtOdd == 0);
    return bytes.size() % 2 == 0 && oneSide ? Reason::Utf16WithoutMark : Reason::NotText;
  }
  vekfuzz::Utf8Reading utf8 = vekfuzz::ReadUtf8(bytes);
  if (utf8.wellFormed) {
    text = std::move(utf8.chars);
  } else {
    for (const char b : bytes) text += FromWindows1252(static_cast<std::uint8_t>(b));
  }
  return Reason::Accepted;
}

// --- Lines, sections and values ---

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t'; }

std::u32string_view Trimmed(std::u32string_view s) {
  std::size_t first = 0, last = s.size();
  while (first < last && IsBlank(s[first])) ++first;
  while (last > first && IsBlank(s[last - 1])) --last;
  return s.substr(first, last - first);
}

// `name` is ASCII; `text` matches it whatever the case of its ASCII letters.
bool Matches(std::u32string_view text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char32_t c = text[i];
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    char n = name[i];
    if (n >= 'A' && n <= 'Z') n = static_cast<char>(n - 'A' + 'a');
    if (c != static_cast<char32_t>(n)) return false;
  }
  return true;
}

// CR LF, LF and CR each end a line, in any mix.
std::vector<std::u32string_view> Lines(std::u32string_view text) {
  std::vector<std::u32string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != U'\r' && text[i] != U'\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

Reason HostReason(std::u32string_view host) {
  bool onlyDigitsAndDots = true, anyDigit = false;
  for (const char32_t c : host) {
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != U'-' && c != U'.') return Reason::HostCharacters;
    onlyDigitsAndDots = onlyDigitsAndDots && (IsDigit(c) || c == U'.');
    anyDigit = anyDigit || IsDigit(c);
  }
  if (host.size() > kLongestHost) return Reason::HostTooLong;
  if (onlyDigitsAndDots && anyDigit) return Reason::HostIsAddress;
  // The parts between dots, from the first: the first that is wrong says how.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i < host.size() && host[i] != U'.') continue;
    const std::u32string_view part = host.substr(start, i - start);
    if (part.empty()) return Reason::HostDots;
    if (part.front() == U'-' || part.back() == U'-') return Reason::HostHyphens;
    start = i + 1;
  }
  return Reason::Accepted;
}

Reading Read(std::string_view bytes) {
  Reading reading;
  std::u32string text;
  if ((reading.reason = Text(bytes, text)) != Reason::Accepted) return reading;

  struct Value {
    std::string_view name;
    Reason repeated;
    bool given = false;
    std::u32string_view first;
  };
  Value host{"DnsHostName", Reason::RepeatedHost, false, {}}, key{"FileCipherKey", Reason::RepeatedKey, false, {}};
  Reason repeated = Reason::Accepted;
  bool anySection = false, inSection = false;
  for (const std::u32string_view raw : Lines(text)) {
    const std::u32string_view line = Trimmed(raw);
    if (line.empty() || line[0] == U';' || line[0] == U'#') continue;
    if (line[0] == U'[') {
      // A header: "[", the name, "]", then nothing or a comment.
      const std::size_t close = line.find(U']');
      inSection = false;
      if (close != std::u32string_view::npos) {
        const std::u32string_view after = Trimmed(line.substr(close + 1));
        inSection = (after.empty() || after[0] == U';' || after[0] == U'#') &&
                    Matches(Trimmed(line.substr(1, close - 1)), "VEK");
      }
      anySection = anySection || inSection;
      continue;
    }
    const std::size_t equals = line.find(U'=');
    if (!inSection || equals == std::u32string_view::npos) continue;
    const std::u32string_view name = Trimmed(line.substr(0, equals));
    const std::u32string_view value = Trimmed(line.substr(equals + 1));
    for (Value* v : {&host, &key}) {
      if (!Matches(name, v->name)) continue;
      if (!v->given) {
        v->given = true;
        v->first = value;
      } else if (v->first != value && repeated == Reason::Accepted) {
        repeated = v->repeated;
      }
    }
  }

  if (!anySection) {
    reading.reason = Reason::NoSection;
  } else if (repeated != Reason::Accepted) {
    reading.reason = repeated;
  } else if (host.first.empty()) {
    reading.reason = Reason::NoHost;
  } else if (const Reason why = HostReason(host.first); why != Reason::Accepted) {
    reading.reason = why;
    reading.hostLength = host.first.size();
  } else if (key.first.empty()) {
    reading.reason = Reason::NoKey;
  } else if (key.first.size() != 8 || !std::all_of(key.first.begin(), key.first.end(), IsAsciiLetter)) {
    reading.reason = Reason::BadKey;
  } else {
    reading.host = std::u32string(host.first);
    reading.key = std::u32string(key.first);
  }
  return reading;
}

// --- What each refusal says ---

// A file that holds nothing but the one fault, and words its text must hold.
// The keys in them begin "Secreto": the texts must not.
struct Example {
  std::string content;
  std::wstring_view says;
};

Example ExampleOf(Reason reason, std::size_t hostLength) {
  const std::string head = "[VEK]\nDnsHostName=vek.es\n";
  switch (reason) {
    case Reason::TooLarge: return {std::string(kLimit + 1, ' '), L"es demasiado grande"};
    case Reason::OddUtf16: return {"\xFF\xFE[", L"número impar de bytes"};
    case Reason::Utf16WithoutMark: return {std::string("[\0", 2), L"sin la marca de orden de bytes"};
    case Reason::NotText: return {std::string("\0", 1), L"no es un archivo de texto"};
    case Reason::NoSection: return {"FileCipherKey=SecretoA\n", L"Falta la sección [VEK]"};
    case Reason::RepeatedHost:
      return {"[VEK]\nDnsHostName=a.es\nDnsHostName=b.es\n", L"El valor DnsHostName aparece más de una vez"};
    case Reason::RepeatedKey:
      return {head + "FileCipherKey=SecretoA\nFileCipherKey=SecretoB\n",
              L"El valor FileCipherKey aparece más de una vez"};
    case Reason::NoHost: return {"[VEK]\nFileCipherKey=SecretoA\n", L"Falta el valor DnsHostName"};
    case Reason::HostCharacters: return {"[VEK]\nDnsHostName=vek_es\n", L"no son letras de la A a la Z"};
    case Reason::HostTooLong:
      return {"[VEK]\nDnsHostName=" + std::string(hostLength, 'a') + "\n", L" caracteres y debe tener de 1 a 50."};
    case Reason::HostIsAddress: return {"[VEK]\nDnsHostName=10.0.0.1\n", L"es una dirección IP."};
    case Reason::HostDots: return {"[VEK]\nDnsHostName=vek..es\n", L"junto a otro punto."};
    case Reason::HostHyphens: return {"[VEK]\nDnsHostName=vek-.es\n", L"empieza o termina en guion."};
    case Reason::NoKey: return {head, L"Falta el valor FileCipherKey"};
    case Reason::BadKey: return {head + "FileCipherKey=Secreto\n", L"exactamente ocho letras ASCII"};
    case Reason::Accepted: break;
  }
  Violation("no example for a file that is accepted");
}

// The reader's words for a reason, taken from its example once, after checking
// that they say what they must.
const std::wstring& WordsFor(Reason reason, std::size_t hostLength) {
  static std::map<std::pair<Reason, std::size_t>, std::wstring> known;
  const auto id = std::pair{reason, reason == Reason::HostTooLong ? hostLength : 0};
  if (const auto found = known.find(id); found != known.end()) return found->second;
  const Example example = ExampleOf(reason, hostLength);
  const vek::SettingsResult result = vek::ParseSettings(example.content, kFileName);
  if (result.settings || result.problem.find(example.says) == std::wstring::npos ||
      result.problem.find(L"\u00AB" + kFileName + L"\u00BB") == std::wstring::npos ||
      result.problem.find(L"Secreto") != std::wstring::npos) {
    Violation("the example of a refusal is not refused with the words it must have");
  }
  return known.emplace(id, result.problem).first->second;
}

// --- The file at the limit ---

// FNV-1a: any mutation of an input moves it, so one input in 256 passes the test below.
std::uint32_t Hash(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char b : bytes) hash = (hash ^ static_cast<std::uint8_t>(b)) * 16777619u;
  return hash;
}

// The file followed by a comment line, in its own encoding so that it changes
// nothing but the size, to `size` bytes (cut there, half a UTF-16 unit if it falls so).
std::string Padded(std::string file, std::size_t size) {
  const bool little = file.rfind("\xFF\xFE", 0) == 0, big = file.rfind("\xFE\xFF", 0) == 0;
  for (std::size_t i = 0; file.size() < size; ++i) {
    const char c = i == 0 ? '\n' : i == 1 ? ';' : 'x';
    if (big) file += '\0';
    file += c;
    if (little) file += '\0';
  }
  file.resize(size);
  return file;
}

std::u32string Wide32(const std::wstring& text) { return std::u32string(text.begin(), text.end()); }
std::u32string Wide32(const std::string& text) {
  std::u32string wide;
  for (const char c : text) wide += static_cast<std::uint8_t>(c);
  return wide;
}

void CheckFile(const std::string& file) {
  const Reading expected = Read(file);
  const vek::SettingsResult result = vek::ParseSettings(file, kFileName);

  if (expected.reason == Reason::Accepted) {
    Check(result.settings.has_value(), "good settings were refused");
    Check(result.problem.empty(), "settings that were taken came with a problem");
    Check(Wide32(result.settings->dnsHostName) == expected.host, "the host name taken is not the file's");
    Check(Wide32(result.settings->fileCipherKey) == expected.key, "the key taken is not the file's");
    return;
  }
  Check(!result.settings, "a file that holds no good settings was taken");
  Check(result.problem.find(L"\u00AB" + kFileName + L"\u00BB") != std::wstring::npos,
        "the refusal does not name the file");
  if (result.problem != WordsFor(expected.reason, expected.hostLength)) {
    Violation("the refusal does not say what the example of its reason says (reason " +
              std::to_string(static_cast<int>(expected.reason)) + ")");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  CheckFile(file);
  if (const std::uint32_t hash = Hash(file); hash % 256 == 0 && size + 1 < kLimit) {
    CheckFile(Padded(file, kLimit - 1 + (hash >> 8) % 3));
  }
  return 0;
}
