// libFuzzer target: whatever arguments VekDnsCmd is given, its command line is
// read into a command only when the rules of its table take it
// (CommandLineOracle.h), and then into exactly what the line says; every other
// line gets a problem, and --json, in any case, is seen wherever it is (but on
// a command that takes none), and the
// record file where the first --registro with a value names it.
//
// The input: its first byte says how the rest becomes wide text, which is then
// cut into arguments at each NUL character (the last argument needs none):
//   0  UTF-8, leniently: an overlong form, a surrogate or a value up to
//      U+1FFFFF is the character it spells, any other byte the character of its
//      value, so that every character is within reach of a short input
//   1  each byte the character of its value
//   2  each four bytes, little-endian, one wchar_t of any value
//
// Run as `command_line_fuzzer --table-seeds FOLDER`, it writes the seeds and
// the dictionary that it takes from the table (CommandLineOracle.h) into
// FOLDER, and ends: the build does so, and scripts/test.sh fuzzes from them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <filesystem>
#include <fstream>

#include "CommandLine.h"
#include "CommandLineOracle.h"

namespace {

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

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  if (!file.flush()) Violation("a seed could not be written");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (*argc == 3 && std::string_view((*argv)[1]) == "--table-seeds") {
    const std::filesystem::path folder = (*argv)[2];
    std::filesystem::remove_all(folder / "corpus");
    std::filesystem::create_directories(folder / "corpus");
    for (const vekfuzz::Seed& seed : vekfuzz::TableSeeds()) WriteFile(folder / "corpus" / seed.name, vekfuzz::FuzzerInput(seed));
    WriteFile(folder / "command_line.dict", vekfuzz::Dictionary());
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::wstring> arguments = Arguments(WideText(data + 1, size - 1, data[0]));

  bool json = false;
  for (const std::wstring& argument : arguments) json = json || vekfuzz::Lower(argument) == L"--json";
  // A command of the table that takes no --json (detectar) answers no line of its in JSON.
  const vek::cli::CommandSpec* spec = arguments.empty() ? nullptr : vek::cli::FindCommand(vekfuzz::Lower(arguments[0]));
  if (spec != nullptr && !vek::cli::IsInformation(spec->command) &&
      vek::cli::FindOption(L"--json", spec->command) == nullptr) {
    json = false;
  }
  const std::optional<vek::cli::CommandLine> expected = vekfuzz::ExpectedLine(arguments);
  const vek::cli::ParsedCommandLine parsed = vek::cli::ParseCommandLine(arguments);

  Check(parsed.problem.empty() == parsed.line.has_value(), "a problem and a line, or neither");
  Check(parsed.json == json, "--json was seen where there is none, or missed where there is one");
  Check(parsed.recordFile == vekfuzz::ExpectedRecordFile(arguments), "the record file differs");
  if (!expected) {
    Check(!parsed.line, "a line that the table's rules refuse was read into a command");
    return 0;
  }
  Check(parsed.line.has_value(), "a line that the table's rules take was refused");
  const char* difference = vekfuzz::Difference(*expected, *parsed.line);
  if (difference != nullptr) Violation(difference);
  return 0;
}
