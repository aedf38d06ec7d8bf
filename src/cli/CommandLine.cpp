#include "CommandLine.h"

#include <cstdint>

#include "AsciiCase.h"
#include "CliTexts.h"

namespace vek::cli {

namespace {

// A single dash is not enough: "-dns" counts as an ordinary argument, and so does a path such as
// "/datos". A bare "--" is an option, and ends up reported as unknown.
bool IsOption(const std::wstring& argument) {
  return argument.size() > 1 && (argument.rfind(L"--", 0) == 0 || argument == L"/?" || argument == L"-?");
}

// Whether a wrong line may still carry `option` for `spec`'s command: any
// command may when the line names none, and --ayuda and --version always may.
bool MayCarry(const CommandSpec* spec, std::wstring_view option) {
  return spec == nullptr || IsInformation(spec->command) || FindOption(option, spec->command) != nullptr;
}

// Whether the line asks for JSON, even when it is wrong: --json anywhere. A
// command that takes no --json (detectar, whose standard output is its
// answer) answers no wrong line in JSON either.
bool AsksForJson(const std::vector<std::wstring>& arguments, const CommandSpec* spec) {
  bool json = false;
  for (const std::wstring& argument : arguments) json = json || AsciiLowered(argument) == L"--json";
  if (!MayCarry(spec, L"--json")) return false;
  return json;
}

// The record file, even when the line is wrong: the value of the first
// --registro followed by one. A command that takes no --registro (resumen
// reads records and writes none) leaves no record, even on a wrong line.
std::optional<std::wstring> RecordFileOf(const std::vector<std::wstring>& arguments, const CommandSpec* spec) {
  if (!MayCarry(spec, L"--registro")) return std::nullopt;
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (AsciiLowered(arguments[i]) == L"--registro" && !IsOption(arguments[i + 1]) && !arguments[i + 1].empty()) {
      return arguments[i + 1];
    }
  }
  return std::nullopt;
}

// The options after the command, each into the line by its row, and the
// other arguments, in order, into `positional`; what is wrong, or nothing.
std::wstring TakeOptions(const std::vector<std::wstring>& arguments, const CommandSpec& spec,
                         const std::wstring& command, CommandLine& line, std::vector<std::wstring>& positional) {
  std::uint64_t seen = 0;  // the options given, by their row
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (!IsOption(argument)) {
      positional.push_back(argument);
      continue;
    }
    const std::wstring word = AsciiLowered(argument);
    const OptionSpec* option = FindOption(word, spec.command);
    if (option == nullptr) return texts::UnknownOption(argument, command);
    const std::uint64_t bit = std::uint64_t{1} << (option - Options().begin());
    if ((seen & bit) != 0) return texts::RepeatedOption(word);
    seen |= bit;
    std::wstring value;
    if (option->value != nullptr) {
      if (i + 1 >= arguments.size() || IsOption(arguments[i + 1]) || arguments[i + 1].empty()) {
        return texts::OptionValueMissing(word);
      }
      value = arguments[++i];
    }
    std::wstring wrong = option->take(line, value);
    if (!wrong.empty()) return wrong;
  }
  return {};
}

// resumen's ARCHIVO|CARPETA...
std::wstring TakeSources(std::vector<std::wstring> positional, CommandLine& line) {
  if (positional.empty()) return texts::MissingRecords();
  for (const std::wstring& source : positional) {
    if (source.empty()) return texts::MissingRecords();
    if (source.find(L'"') != std::wstring::npos) return texts::QuoteInPath(source);
  }
  line.sources = std::move(positional);
  return {};
}

// CARPETA, and the copy or the file after it.
std::wstring TakeFolder(const CommandSpec& spec, const std::vector<std::wstring>& positional, CommandLine& line) {
  // restaurar needs its copy, or --ultima; recuperar may name its plaintext.
  const bool copy = spec.operands == Operands::FolderAndCopy;
  const std::size_t wanted = spec.operands == Operands::FolderAndFile || (copy && !line.newest) ? 2 : 1;
  if (positional.empty() || positional[0].empty()) return texts::MissingFolder();
  if (line.newest && positional.size() > 1) return texts::CopyAndNewest();
  if (copy && !line.newest && (positional.size() < 2 || positional[1].empty())) return texts::MissingCopy();
  if (positional.size() > wanted) return texts::ExtraArgument(positional[wanted]);
  if (positional.size() == 2 && positional[1].empty()) return texts::ExtraArgument(positional[1]);
  // --si confirms what ARCHIVO holds; what a run of the program left needs no confirming.
  if (line.confirmed && positional.size() < 2) return texts::ConfirmWithoutFile();
  line.folder = positional[0];
  if (positional.size() == 2) line.copy = positional[1];
  return {};
}

// No Windows path holds a double quote: one here is "C:\VEK\" read by the
// system's own rules, where the last backslash keeps the closing quote.
std::wstring QuoteInAPath(const CommandLine& line) {
  for (const std::wstring* path : {&line.folder, &line.copy, line.settingsFile ? &*line.settingsFile : nullptr,
                                   line.recordFile ? &*line.recordFile : nullptr}) {
    if (path != nullptr && path->find(L'"') != std::wstring::npos) return texts::QuoteInPath(*path);
  }
  return {};
}

// What the command takes besides its options; what is wrong, or nothing.
std::wstring TakeOperands(const CommandSpec& spec, std::vector<std::wstring> positional, CommandLine& line) {
  switch (spec.operands) {
    case Operands::Sources: return TakeSources(std::move(positional), line);
    case Operands::None: return positional.empty() ? std::wstring() : texts::ExtraArgument(positional[0]);
    case Operands::Folder:
    case Operands::FolderAndCopy:
    case Operands::FolderAndFile: break;
  }
  // --buscar stands for CARPETA: the folders are the ones buscar finds.
  if (line.search && !positional.empty()) return texts::FolderAndSearch();
  std::wstring wrong = line.search ? std::wstring() : TakeFolder(spec, positional, line);
  return wrong.empty() ? QuoteInAPath(line) : wrong;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::wstring>& arguments) {
  ParsedCommandLine parsed;
  const std::wstring first = arguments.empty() ? L"" : AsciiLowered(arguments[0]);
  const CommandSpec* spec = FindCommand(first);
  parsed.json = AsksForJson(arguments, spec);
  parsed.recordFile = RecordFileOf(arguments, spec);
  const auto problem = [&parsed](std::wstring text) {
    parsed.problem = std::move(text);
    return parsed;
  };

  if (arguments.empty()) return problem(texts::NoCommand());
  if (spec == nullptr) return problem(texts::UnknownCommand(arguments[0]));
  CommandLine line;
  line.command = spec->command;
  if (IsInformation(spec->command)) {
    if (arguments.size() > 1) return problem(texts::ExtraArgument(arguments[1]));
    parsed.line = line;
    parsed.json = false;
    return parsed;
  }

  line.json = parsed.json;
  std::vector<std::wstring> positional;
  std::wstring wrong = TakeOptions(arguments, *spec, first, line, positional);
  if (wrong.empty()) wrong = TakeOperands(*spec, std::move(positional), line);
  if (!wrong.empty()) return problem(std::move(wrong));
  parsed.line = std::move(line);
  return parsed;
}

}  // namespace vek::cli
