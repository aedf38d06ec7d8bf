#include "CommandLine.h"

#include <cstdint>

#include "AsciiCase.h"
#include "CliTexts.h"

namespace vek::cli {

namespace {

bool IsOption(const std::wstring& argument) {
  return argument.size() > 1 && (argument.rfind(L"--", 0) == 0 || argument == L"/?" || argument == L"-?");
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::wstring>& arguments) {
  ParsedCommandLine parsed;
  for (const std::wstring& argument : arguments) parsed.json = parsed.json || AsciiLowered(argument) == L"--json";
  const std::wstring first = arguments.empty() ? L"" : AsciiLowered(arguments[0]);
  const CommandSpec* spec = FindCommand(first);
  // A command that takes no --json (detectar, whose standard output is its
  // answer) answers no wrong line in JSON either.
  if (spec != nullptr && !IsInformation(spec->command) && FindOption(L"--json", spec->command) == nullptr) {
    parsed.json = false;
  }
  // A command that takes no --registro (resumen reads records and writes
  // none) leaves no record, even on a wrong line.
  const OptionSpec* recordOption = spec != nullptr ? FindOption(L"--registro", spec->command) : nullptr;
  if (spec == nullptr || IsInformation(spec->command) || recordOption != nullptr) {
    for (std::size_t i = 0; i + 1 < arguments.size() && !parsed.recordFile; ++i) {
      if (AsciiLowered(arguments[i]) == L"--registro" && !IsOption(arguments[i + 1]) && !arguments[i + 1].empty()) {
        parsed.recordFile = arguments[i + 1];
      }
    }
  }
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
  std::uint64_t seen = 0;  // the options given, by their row
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (!IsOption(argument)) {
      positional.push_back(argument);
      continue;
    }
    const std::wstring word = AsciiLowered(argument);
    const OptionSpec* option = FindOption(word, spec->command);
    if (option == nullptr) return problem(texts::UnknownOption(argument, first));
    const std::uint64_t bit = std::uint64_t{1} << (option - Options().begin());
    if ((seen & bit) != 0) return problem(texts::RepeatedOption(word));
    seen |= bit;
    std::wstring value;
    if (option->value != nullptr) {
      if (i + 1 >= arguments.size() || IsOption(arguments[i + 1]) || arguments[i + 1].empty()) {
        return problem(texts::OptionValueMissing(word));
      }
      value = arguments[++i];
    }
    std::wstring wrong = option->take(line, value);
    if (!wrong.empty()) return problem(std::move(wrong));
  }

  switch (spec->operands) {
    case Operands::Sources:
      if (positional.empty()) return problem(texts::MissingRecords());
      for (const std::wstring& source : positional) {
        if (source.empty()) return problem(texts::MissingRecords());
        if (source.find(L'"') != std::wstring::npos) return problem(texts::QuoteInPath(source));
      }
      line.sources = std::move(positional);
      parsed.line = std::move(line);
      return parsed;
    case Operands::None:
      if (!positional.empty()) return problem(texts::ExtraArgument(positional[0]));
      parsed.line = std::move(line);
      return parsed;
    case Operands::Folder:
    case Operands::FolderAndCopy:
    case Operands::FolderAndFile: break;
  }

  if (line.search) {
    // --buscar stands for CARPETA: the folders are the ones buscar finds.
    if (!positional.empty()) return problem(texts::FolderAndSearch());
  } else {
    // restaurar needs its copy, or --ultima; recuperar may name its plaintext.
    const bool copy = spec->operands == Operands::FolderAndCopy;
    const std::size_t wanted = spec->operands == Operands::FolderAndFile || (copy && !line.newest) ? 2 : 1;
    if (positional.empty() || positional[0].empty()) return problem(texts::MissingFolder());
    if (line.newest && positional.size() > 1) return problem(texts::CopyAndNewest());
    if (copy && !line.newest && (positional.size() < 2 || positional[1].empty())) return problem(texts::MissingCopy());
    if (positional.size() > wanted) return problem(texts::ExtraArgument(positional[wanted]));
    if (positional.size() == 2 && positional[1].empty()) return problem(texts::ExtraArgument(positional[1]));
    // --si confirms what ARCHIVO holds; what a run of the program left needs no confirming.
    if (line.confirmed && positional.size() < 2) return problem(texts::ConfirmWithoutFile());
    line.folder = positional[0];
    if (positional.size() == 2) line.copy = positional[1];
  }
  // No Windows path holds a double quote: one here is "C:\VEK\" read by the
  // system's own rules, where the last backslash keeps the closing quote.
  for (const std::wstring* path : {&line.folder, &line.copy, line.settingsFile ? &*line.settingsFile : nullptr,
                                   line.recordFile ? &*line.recordFile : nullptr}) {
    if (path != nullptr && path->find(L'"') != std::wstring::npos) return problem(texts::QuoteInPath(*path));
  }
  parsed.line = std::move(line);
  return parsed;
}

}  // namespace vek::cli
