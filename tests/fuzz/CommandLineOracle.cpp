/*
 * Works out from the rows of commands and options what an argument list must be read as, and
 * builds fuzzing seeds and a dictionary from the same rows. ExpectedLine finds the command, lets
 * each option's row write into the line, and judges the operands last, because options change how
 * many are allowed. TableSeeds tries its option lines on ExpectedLine, so a rule changed there
 * also changes the seeds; FuzzerInput then encodes a seed the way the fuzz target decodes it.
 * Nothing is kept between calls.
 */
#include "CommandLineOracle.h"

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string_view>


namespace vekfuzz {

using vek::cli::Command;
using vek::cli::CommandLine;
using vek::cli::CommandSpec;
using vek::cli::Operands;
using vek::cli::OptionSpec;

namespace {

// A bare "--" counts as an option too, while "-x" is an operand. substr(0, 2) is valid on an empty
// or one-character argument: it just yields less.
bool IsOption(std::wstring_view argument) {
  return argument.substr(0, 2) == L"--" || argument == L"/?" || argument == L"-?";
}

// The comparison is exact, so callers pass the word through Lower first. The result points into
// the table and is not owned.
const CommandSpec* Row(std::wstring_view word) {
  for (const CommandSpec& command : vek::cli::Commands()) {
    if (command.word == word) return &command;
  }
  return nullptr;
}

// The search goes on past a row with the right word whose command mask lacks this command, so one
// word may have separate rows for different commands.
const OptionSpec* OptionRow(std::wstring_view word, Command command) {
  for (const OptionSpec& option : vek::cli::Options()) {
    if (option.word == word && (option.commands & vek::cli::Of(command)) != 0) return &option;
  }
  return nullptr;
}

bool Information(Command command) { return command == Command::Help || command == Command::Version; }

bool Quoted(const std::wstring& path) { return path.find(L'"') != std::wstring::npos; }

}  // namespace

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
  return text;
}

std::optional<CommandLine> ExpectedLine(const std::vector<std::wstring>& arguments) {
  if (arguments.empty()) return std::nullopt;
  const CommandSpec* command = Row(Lower(arguments[0]));
  if (command == nullptr) return std::nullopt;
  CommandLine line;
  line.command = command->command;
  if (Information(command->command)) {
    if (arguments.size() != 1) return std::nullopt;
    return line;
  }

  std::vector<std::wstring> operands;
  // Rows are identified by address, so "--json --JSON" is caught as a repeat: both spellings lead
  // to the same row.
  std::set<const OptionSpec*> given;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (!IsOption(argument)) {
      operands.push_back(argument);
      continue;
    }
    const OptionSpec* option = OptionRow(Lower(argument), command->command);
    if (option == nullptr || !given.insert(option).second) return std::nullopt;  // not its own, or twice
    std::wstring value;
    if (option->value != nullptr) {
      if (i + 1 == arguments.size()) return std::nullopt;
      // Advancing i here consumes the value, so the loop does not see it again as an operand. With
      // --ini at index 1 and its file at 2, the loop resumes at 3.
      value = arguments[++i];
      // Without the IsOption test, "--ini --json" would take "--json" as the file name.
      if (value.empty() || IsOption(value)) return std::nullopt;
    }
    // take stores the value, or sets the flag, in the line and returns the problem as text; empty
    // text means accepted. An option without a value gets an empty string.
    if (!option->take(line, value).empty()) return std::nullopt;
  }

  // Counted only after the loop, since --buscar or --ultima may stand behind the operands and
  // still change the range.
  std::size_t fewest = 0, most = 0;
  switch (command->operands) {
    case Operands::None: break;
    case Operands::Folder: fewest = most = line.search ? 0 : 1; break;
    case Operands::FolderAndCopy: fewest = most = line.newest ? 1 : 2; break;
    case Operands::FolderAndFile: fewest = 1, most = 2; break;
    // No real upper limit: the command's word is one of the arguments, so the operands are always
    // fewer than arguments.size().
    case Operands::Sources: fewest = 1, most = arguments.size(); break;
  }
  if (operands.size() < fewest || operands.size() > most) return std::nullopt;
  // --si confirms the plaintext that recuperar is given: without one, nothing.
  if (line.confirmed && operands.size() < 2) return std::nullopt;
  for (const std::wstring& operand : operands) {
    if (operand.empty() || Quoted(operand)) return std::nullopt;
  }
  if ((line.settingsFile && Quoted(*line.settingsFile)) || (line.recordFile && Quoted(*line.recordFile))) {
    return std::nullopt;
  }
  if (command->operands == Operands::Sources) {
    line.sources = operands;
  } else if (!operands.empty()) {
    line.folder = operands[0];
    // copy takes the second operand of both FolderAndCopy and FolderAndFile.
    if (operands.size() == 2) line.copy = operands[1];
  }
  return line;
}

// Does not depend on ExpectedLine, so a refused line still has its record file. An unknown or
// missing command does not stop the search; even a name holding a quote is returned.
std::optional<std::wstring> ExpectedRecordFile(const std::vector<std::wstring>& arguments) {
  if (!arguments.empty()) {
    const CommandSpec* command = Row(Lower(arguments[0]));
    if (command != nullptr && !Information(command->command) && OptionRow(L"--registro", command->command) == nullptr) {
      return std::nullopt;
    }
  }
  // Starts at 0 because --registro may stand where the command should. In "--registro --json
  // --registro r.jsonl" the first is passed over, an option following it, and r.jsonl is returned.
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (Lower(arguments[i]) == L"--registro" && !arguments[i + 1].empty() && !IsOption(arguments[i + 1])) {
      return arguments[i + 1];
    }
  }
  return std::nullopt;
}

// Names the first field that differs, in the order below. A field added to CommandLine needs its
// own test here, or a wrong value in it goes unnoticed.
const char* Difference(const CommandLine& expected, const CommandLine& actual) {
  if (expected.command != actual.command) return "the command differs";
  if (expected.folder != actual.folder) return "the folder differs";
  if (expected.copy != actual.copy) return "the copy differs";
  if (expected.sources != actual.sources) return "resumen's sources differ";
  if (expected.dnsHostName != actual.dnsHostName) return "--dns's value differs";
  if (expected.settingsFile != actual.settingsFile) return "--ini's value differs";
  if (expected.recordFile != actual.recordFile) return "--registro's value differs";
  if (expected.json != actual.json) return "--json differs";
  if (expected.keepCopy != actual.keepCopy) return "--copia differs";
  if (expected.newest != actual.newest) return "--ultima differs";
  if (expected.skipDnsCheck != actual.skipDnsCheck) return "--sin-comprobar-dns differs";
  if (expected.confirmed != actual.confirmed) return "--si differs";
  if (expected.search != actual.search) return "--buscar differs";
  if (expected.library != actual.library) return "--biblioteca's value differs";
  if (expected.librarySum != actual.librarySum) return "--huella's value differs";
  return nullptr;
}

namespace {

// The order matters: Taken drops operands from the end, so the folder must come first.
std::vector<std::wstring> SampleOperands(Operands operands) {
  switch (operands) {
    case Operands::None: return {};
    case Operands::Folder: return {L"C:\\VEK"};
    case Operands::FolderAndCopy: return {L"C:\\VEK", L"Vekconex-20261218-174502.cfg"};
    case Operands::FolderAndFile: return {L"C:\\Program Files\\VEK", L"C:\\VEK\\VekDns-1\\Vekconex.tmp"};
    case Operands::Sources: return {L"PC001.jsonl", L"\\\\srv\\registros"};
  }
  return {};
}

std::wstring Upper(std::wstring_view text) {
  std::wstring upper(text);
  for (wchar_t& c : upper) c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - (L'a' - L'A')) : c;
  return upper;
}

// Only the option's word changes case; the example value stays as its row spells it.
void Append(std::vector<std::wstring>& arguments, const OptionSpec& option, bool upper) {
  arguments.push_back(upper ? Upper(option.word) : std::wstring(option.word));
  if (option.value != nullptr) arguments.emplace_back(option.example);
}

// The word, the options and as many of the sample operands as make a line
// the rules take, from all of them down to none; none: no count does.
std::optional<std::vector<std::wstring>> Taken(const CommandSpec& command, const std::vector<const OptionSpec*>& options,
                                               bool upper) {
  std::vector<std::wstring> operands = SampleOperands(command.operands);
  for (;;) {
    std::vector<std::wstring> arguments = {upper ? Upper(command.word) : std::wstring(command.word)};
    arguments.insert(arguments.end(), operands.begin(), operands.end());
    for (const OptionSpec* option : options) Append(arguments, *option, upper);
    if (ExpectedLine(arguments)) return arguments;
    if (operands.empty()) return std::nullopt;
    // With --ultima, folder and copy are refused as two operands, so the copy is dropped and the
    // folder alone is accepted.
    operands.pop_back();
  }
}

// "--sin-comprobar-dns" becomes "sincomprobardns". "/?" and "-?" both leave nothing and become
// "help", which is why TableSeeds adds "-slash" for the former: equal names would overwrite one
// another's file.
std::string Name(std::wstring_view word) {
  std::string name;
  for (const wchar_t c : word) {
    if ((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')) name += static_cast<char>(c);
  }
  return name.empty() ? "help" : name;
}

}  // namespace

std::vector<Seed> TableSeeds() {
  std::vector<Seed> seeds;
  int how = 0;
  for (const CommandSpec& command : vek::cli::Commands()) {
    const std::string name = "table-" + Name(command.word) + (command.word.substr(0, 1) == L"/" ? "-slash" : "");
    seeds.push_back({name, {std::wstring(command.word)}});
    if (Information(command.command)) continue;
    std::vector<const OptionSpec*> own;
    const OptionSpec* foreign = nullptr;
    for (const OptionSpec& option : vek::cli::Options()) {
      if ((option.commands & vek::cli::Of(command.command)) == 0) {
        if (foreign == nullptr) foreign = &option;
        continue;
      }
      own.push_back(&option);
      // Each option is tried alone, so a row that is valid only together with another option would
      // end in the throw below.
      const auto arguments = Taken(command, {&option}, false);
      // A row whose example its own command refuses fuzzes nothing of it.
      if (!arguments) throw std::logic_error("an option of the table is refused on its own command");
      seeds.push_back({name + "-" + Name(option.word), *arguments});
    }
    // All of them at once, in upper case, in each of the input's spellings in turn.
    if (const auto all = Taken(command, own, true)) seeds.push_back({name + "-all", *all, how++ % 3});
    std::vector<std::wstring> operands = SampleOperands(command.operands);
    if (foreign != nullptr) {
      std::vector<std::wstring> arguments = {std::wstring(command.word)};
      arguments.insert(arguments.end(), operands.begin(), operands.end());
      Append(arguments, *foreign, false);
      seeds.push_back({name + "-foreign", arguments});
    }
  }
  return seeds;
}

std::string FuzzerInput(const Seed& seed) {
  std::string input(1, static_cast<char>(seed.how));
  for (const std::wstring& argument : seed.arguments) {
    for (const wchar_t c : argument) {
      // Below 0x80 a character is one byte that reads the same as UTF-8 and as a plain byte value,
      // so one encoding serves both how 0 and how 1.
      if (c >= 0x80) throw std::logic_error("a seed's text is ASCII");
      input += static_cast<char>(c);
      // Little-endian padding: 'a' becomes 61 00 00 00.
      if (seed.how == 2) input.append(3, '\0');
    }
    // The closing NUL is as wide as a character, which keeps the next argument on a four-byte
    // boundary. An empty argument is this NUL alone.
    input.append(seed.how == 2 ? 4 : 1, '\0');
  }
  return input;
}

std::string Dictionary() {
  // The set merges examples shared by several options and gives the file a stable order.
  std::set<std::wstring> words = {L"C:\\VEK", L"\"", L""};
  for (const CommandSpec& command : vek::cli::Commands()) words.insert(std::wstring(command.word));
  for (const OptionSpec& option : vek::cli::Options()) {
    words.insert(std::wstring(option.word));
    words.insert(Upper(option.word));
    if (option.value != nullptr) words.emplace(option.example);
  }
  std::string dictionary =
      "# The words of VekDnsCmd's command line (src/cli/CommandTable.cpp), for the command line\n"
      "# fuzzer (libFuzzer's -dict), each with the NUL that ends an argument.\n";
  for (const std::wstring& word : words) {
    std::string line = "\"";
    for (const wchar_t c : word) {
      char escaped[8];
      // C:\VEK is written as C:\x5CVEK. The mask keeps an escape at four characters, within the
      // buffer.
      if (c == L'"' || c == L'\\' || c < 0x20 || c >= 0x7F) {
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c) & 0xFF);
        line += escaped;
      } else {
        line += static_cast<char>(c);
      }
    }
    // The lone quote gets no NUL, so it can be inserted inside an argument without ending it. The
    // empty word becomes just the NUL, an argument's end.
    dictionary += line + (word == L"\"" ? "\"\n" : "\\x00\"\n");
  }
  return dictionary;
}

}  // namespace vekfuzz
