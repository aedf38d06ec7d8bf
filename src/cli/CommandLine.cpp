#include "CommandLine.h"

#include <cwctype>

#include "CliTexts.h"

namespace vek::cli {

namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
  return text;
}

bool IsOption(const std::wstring& argument) {
  return argument.size() > 1 && (argument.rfind(L"--", 0) == 0 || argument == L"/?" || argument == L"-?");
}

// --biblioteca RUTA or --huella SHA256 at arguments[i], taken into `line`
// with i moved past the value; what is wrong with them, if anything.
std::wstring TakeLibraryOption(const std::wstring& option, const std::vector<std::wstring>& arguments,
                               std::size_t& i, CommandLine& line) {
  const bool path = option == L"--biblioteca";
  if (path ? line.library.has_value() : line.librarySum.has_value()) return texts::RepeatedOption(option);
  if (i + 1 >= arguments.size() || IsOption(arguments[i + 1]) || arguments[i + 1].empty()) {
    return texts::OptionValueMissing(option);
  }
  const std::wstring& value = arguments[++i];
  if (path) {
    if (value.find(L'"') != std::wstring::npos) return texts::QuoteInPath(value);
    line.library = value;
  } else {
    line.librarySum = ParseSha256(value);
    if (!line.librarySum) return texts::BadSumOption(value);
  }
  return L"";
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::wstring>& arguments) {
  ParsedCommandLine parsed;
  const std::wstring first = arguments.empty() ? L"" : Lower(arguments[0]);
  // detectar's standard output is its answer: a line that is wrong puts nothing there.
  for (const std::wstring& argument : arguments) {
    parsed.json = parsed.json || (first != L"detectar" && Lower(argument) == L"--json");
  }
  // resumen reads records and writes none; registrar runs on no folder; detectar writes nothing.
  if (first != L"resumen" && first != L"registrar" && first != L"detectar") {
    for (std::size_t i = 0; i + 1 < arguments.size() && !parsed.recordFile; ++i) {
      if (Lower(arguments[i]) == L"--registro" && !IsOption(arguments[i + 1]) && !arguments[i + 1].empty()) {
        parsed.recordFile = arguments[i + 1];
      }
    }
  }
  const auto problem = [&parsed](std::wstring text) {
    parsed.problem = std::move(text);
    return parsed;
  };

  if (arguments.empty()) return problem(texts::NoCommand());
  CommandLine line;
  if (first == L"--ayuda" || first == L"/?" || first == L"-?" || first == L"--version") {
    if (arguments.size() > 1) return problem(texts::ExtraArgument(arguments[1]));
    line.command = first == L"--version" ? Command::Version : Command::Help;
    parsed.line = line;
    parsed.json = false;
    return parsed;
  }

  line.json = parsed.json;
  if (first == L"registrar") {
    // No folder, and no option but --json.
    line.command = Command::Register;
    bool sawJson = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      const std::wstring& argument = arguments[i];
      if (!IsOption(argument)) return problem(texts::ExtraArgument(argument));
      if (Lower(argument) != L"--json") return problem(texts::UnknownOption(argument, L"registrar"));
      if (sawJson) return problem(texts::RepeatedOption(L"--json"));
      sawJson = true;
    }
    parsed.line = std::move(line);
    return parsed;
  }
  if (first == L"comprobar") {
    line.command = Command::Check;
  } else if (first == L"aplicar") {
    line.command = Command::Apply;
  } else if (first == L"restaurar") {
    line.command = Command::Restore;
  } else if (first == L"recuperar") {
    line.command = Command::Recover;
  } else if (first == L"detectar") {
    line.command = Command::Detect;
  } else if (first == L"resumen") {
    line.command = Command::Summary;
  } else {
    return problem(texts::UnknownCommand(arguments[0]));
  }
  const bool summary = line.command == Command::Summary;
  // detectar reads the record and the file, and nothing else: no library, no record line, one line or none.
  const bool detect = line.command == Command::Detect;

  std::vector<std::wstring> positional;
  bool sawJson = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (!IsOption(argument)) {
      positional.push_back(argument);
      continue;
    }
    const std::wstring option = Lower(argument);
    if (!summary && !detect && (option == L"--biblioteca" || option == L"--huella")) {
      const std::wstring wrong = TakeLibraryOption(option, arguments, i, line);
      if (!wrong.empty()) return problem(wrong);
      continue;
    }
    std::optional<std::wstring>* slot = nullptr;
    if (option == L"--dns" && (line.command == Command::Check || line.command == Command::Apply || detect)) {
      slot = &line.dnsHostName;
    } else if (option == L"--ini" && !summary) {
      slot = &line.settingsFile;
    } else if (option == L"--registro" && !summary && !detect) {
      slot = &line.recordFile;
    }
    if (slot != nullptr) {
      if (*slot) return problem(texts::RepeatedOption(option));
      if (i + 1 >= arguments.size() || IsOption(arguments[i + 1])) return problem(texts::OptionValueMissing(option));
      *slot = arguments[++i];
      if ((*slot)->empty()) return problem(texts::OptionValueMissing(option));
    } else if (option == L"--json" && !detect) {
      if (sawJson) return problem(texts::RepeatedOption(option));
      sawJson = true;
    } else if (option == L"--copia" && line.command == Command::Apply) {
      if (line.keepCopy) return problem(texts::RepeatedOption(option));
      line.keepCopy = true;
    } else if (option == L"--sin-comprobar-dns" &&
               (line.command == Command::Check || line.command == Command::Apply)) {
      if (line.skipDnsCheck) return problem(texts::RepeatedOption(option));
      line.skipDnsCheck = true;
    } else if (option == L"--si" && line.command == Command::Recover) {
      if (line.confirmed) return problem(texts::RepeatedOption(option));
      line.confirmed = true;
    } else if (option == L"--ultima" && line.command == Command::Restore) {
      if (line.newest) return problem(texts::RepeatedOption(option));
      line.newest = true;
    } else {
      return problem(texts::UnknownOption(argument, first));
    }
  }

  if (summary) {
    if (positional.empty()) return problem(texts::MissingRecords());
    for (const std::wstring& source : positional) {
      if (source.empty()) return problem(texts::MissingRecords());
      if (source.find(L'"') != std::wstring::npos) return problem(texts::QuoteInPath(source));
    }
    line.sources = std::move(positional);
    parsed.line = std::move(line);
    return parsed;
  }

  // restaurar needs its copy, or --ultima; recuperar may name its plaintext.
  const bool named = line.command == Command::Recover || (line.command == Command::Restore && !line.newest);
  const std::size_t wanted = named ? 2 : 1;
  if (positional.empty() || positional[0].empty()) return problem(texts::MissingFolder());
  if (line.newest && positional.size() > 1) return problem(texts::CopyAndNewest());
  if (line.command == Command::Restore && !line.newest && (positional.size() < 2 || positional[1].empty())) {
    return problem(texts::MissingCopy());
  }
  if (positional.size() > wanted) return problem(texts::ExtraArgument(positional[wanted]));
  if (positional.size() == 2 && positional[1].empty()) return problem(texts::ExtraArgument(positional[1]));
  // --si confirms what ARCHIVO holds; what a run of the program left needs no confirming.
  if (line.confirmed && positional.size() < 2) return problem(texts::ConfirmWithoutFile());
  line.folder = positional[0];
  if (positional.size() == 2) line.copy = positional[1];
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
