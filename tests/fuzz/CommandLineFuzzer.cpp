// libFuzzer target: whatever arguments VekDnsCmd is given, its command line is
// read into a command only when it is one of the lines its help shows, and then
// into exactly what that line says; every other line gets a problem, and
// --json, in any case, is seen wherever it is.
//
// The line is read a second time here, from the usage the help shows:
//   comprobar CARPETA [--dns HOST] [--ini ARCHIVO] [--json] [--sin-comprobar-dns]
//   aplicar   CARPETA [--dns HOST] [--ini ARCHIVO] [--json] [--sin-comprobar-dns] [--copia]
//   restaurar CARPETA COPIA [--ini ARCHIVO] [--json]
//   recuperar CARPETA [ARCHIVO] [--ini ARCHIVO] [--json]
//   --ayuda | /? | -?
// with commands and options in any case, options in any order and among the
// other arguments, none twice; an option's value is the next argument, which is
// not empty and no option itself; CARPETA, COPIA and ARCHIVO are not empty; no
// path (CARPETA, COPIA, ARCHIVO, --ini's value) holds a double quote. An
// argument is an option when it begins with "--" or is "/?" or "-?".
//
// The input: its first byte says how the rest becomes wide text, which is then
// cut into arguments at each NUL character (the last argument needs none):
//   0  UTF-8, leniently: an overlong form, a surrogate or a value up to
//      U+1FFFFF is the character it spells, any other byte the character of its
//      value, so that every character is within reach of a short input
//   1  each byte the character of its value
//   2  each four bytes, little-endian, one wchar_t of any value
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"

namespace {

using vek::cli::Command;

// libFuzzer saves the input that led here.
[[noreturn]] void Violation(const char* what) {
  std::fprintf(stderr, "command line fuzzer: %s\n", what);
  std::abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Violation(what);
}

// --- The arguments as the input gives them ---

std::wstring LenientUtf8(const std::uint8_t* data, std::size_t size) {
  std::wstring text;
  for (std::size_t at = 0; at < size;) {
    const std::uint8_t lead = data[at];
    const std::size_t length = lead >= 0xF0 && lead <= 0xF7   ? 4
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xC0 && lead <= 0xDF ? 2
                                                              : 1;
    bool whole = length > 1 && size - at >= length;
    for (std::size_t k = 1; whole && k < length; ++k) whole = (data[at + k] & 0xC0) == 0x80;
    if (!whole) {
      text += static_cast<wchar_t>(lead);
      ++at;
      continue;
    }
    std::uint32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (data[at + k] & 0x3F);
    text += static_cast<wchar_t>(c);
    at += length;
  }
  return text;
}

std::wstring WideText(const std::uint8_t* data, std::size_t size, std::uint8_t how) {
  switch (how % 3) {
    case 0: return LenientUtf8(data, size);
    case 1: return std::wstring(data, data + size);
    default: {
      std::wstring text;
      for (std::size_t at = 0; at < size; at += 4) {
        std::uint32_t c = 0;
        for (std::size_t k = 0; k < 4 && at + k < size; ++k) c |= static_cast<std::uint32_t>(data[at + k]) << (8 * k);
        text += static_cast<wchar_t>(c);
      }
      return text;
    }
  }
}

std::vector<std::wstring> Arguments(const std::wstring& text) {
  std::vector<std::wstring> arguments;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(L'\0', at), text.size());
    arguments.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return arguments;
}

// --- The line as the usage reads it ---

// Windows programs take their commands and options in any case; only ASCII
// letters have cases here, as in the C runtime's default locale.
std::wstring Lower(std::wstring_view text) {
  std::wstring lower;
  for (const wchar_t c : text) lower += c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
  return lower;
}

bool IsOption(std::wstring_view argument) {
  return argument.substr(0, 2) == L"--" || argument == L"/?" || argument == L"-?";
}

struct Usage {
  std::wstring_view word;
  Command command;
  bool dns, copia, si, json;           // the options besides --ini
  std::size_t fewestPaths, mostPaths;  // CARPETA and what follows it
};

constexpr Usage kUsages[] = {
    {L"comprobar", Command::Check, true, false, false, true, 1, 1},
    {L"aplicar", Command::Apply, true, true, false, true, 1, 1},
    {L"restaurar", Command::Restore, false, false, false, true, 2, 2},
    {L"recuperar", Command::Recover, false, false, true, true, 1, 2},
    // Its standard output is its answer: no --json.
    {L"detectar", Command::Detect, true, false, false, false, 1, 1},
};

// The line the arguments are, or none when they are none of the usage's.
std::optional<vek::cli::CommandLine> Read(const std::vector<std::wstring>& arguments) {
  if (arguments.empty()) return std::nullopt;
  const std::wstring word = Lower(arguments[0]);
  if (word == L"--ayuda" || word == L"/?" || word == L"-?") {
    if (arguments.size() != 1) return std::nullopt;
    return vek::cli::CommandLine{};
  }
  const Usage* usage = nullptr;
  for (const Usage& u : kUsages) {
    if (word == u.word) usage = &u;
  }
  if (usage == nullptr) return std::nullopt;

  vek::cli::CommandLine line;
  line.command = usage->command;
  std::vector<std::wstring> paths;
  bool sawJson = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (!IsOption(argument)) {
      paths.push_back(argument);
      continue;
    }
    const std::wstring option = Lower(argument);
    std::optional<std::wstring>* valued = option == L"--ini"                 ? &line.settingsFile
                                          : option == L"--dns" && usage->dns ? &line.dnsHostName
                                                                             : nullptr;
    if (valued != nullptr) {
      if (valued->has_value() || i + 1 == arguments.size()) return std::nullopt;
      const std::wstring& value = arguments[++i];
      if (value.empty() || IsOption(value)) return std::nullopt;
      *valued = value;
    } else if (option == L"--json" && usage->json && !sawJson) {
      sawJson = true;
    } else if (option == L"--copia" && usage->copia && !line.keepCopy) {
      line.keepCopy = true;
    } else if (option == L"--sin-comprobar-dns" && usage->dns && usage->command != Command::Detect &&
               !line.skipDnsCheck) {  // detectar looks no name up: nothing to waive
      line.skipDnsCheck = true;
    } else if (option == L"--si" && usage->si && !line.confirmed) {
      line.confirmed = true;
    } else {
      return std::nullopt;  // not this command's, or given twice
    }
  }
  if (paths.size() < usage->fewestPaths || paths.size() > usage->mostPaths) return std::nullopt;
  // --si confirms the plaintext that recuperar is given: without one, nothing.
  if (line.confirmed && paths.size() < 2) return std::nullopt;
  for (const std::wstring& path : paths) {
    if (path.empty() || path.find(L'"') != std::wstring::npos) return std::nullopt;
  }
  if (line.settingsFile && line.settingsFile->find(L'"') != std::wstring::npos) return std::nullopt;
  line.folder = paths[0];
  if (paths.size() == 2) line.copy = paths[1];
  line.json = sawJson;
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::wstring> arguments = Arguments(WideText(data + 1, size - 1, data[0]));

  bool json = false;
  // detectar's line never answers in JSON, even when it is wrong.
  const bool detect = !arguments.empty() && Lower(arguments[0]) == L"detectar";
  for (const std::wstring& argument : arguments) json = json || (!detect && Lower(argument) == L"--json");
  const std::optional<vek::cli::CommandLine> expected = Read(arguments);
  const vek::cli::ParsedCommandLine parsed = vek::cli::ParseCommandLine(arguments);

  Check(parsed.problem.empty() == parsed.line.has_value(), "a problem and a line, or neither");
  Check(parsed.json == json, "--json was seen where there is none, or missed where there is one");
  if (!expected) {
    Check(!parsed.line, "a line that is none of the usage's was read into a command");
    return 0;
  }
  Check(parsed.line.has_value(), "a line of the usage was refused");
  const vek::cli::CommandLine& line = *parsed.line;
  Check(line.command == expected->command, "the command differs");
  Check(line.folder == expected->folder, "the folder differs");
  Check(line.copy == expected->copy, "the copy differs");
  Check(line.dnsHostName == expected->dnsHostName, "--dns's value differs");
  Check(line.settingsFile == expected->settingsFile, "--ini's value differs");
  Check(line.json == expected->json && line.json == json, "the line's json differs");
  Check(line.keepCopy == expected->keepCopy, "--copia differs");
  Check(line.skipDnsCheck == expected->skipDnsCheck, "--sin-comprobar-dns differs");
  Check(line.confirmed == expected->confirmed, "--si differs");
  return 0;
}
