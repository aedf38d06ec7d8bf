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

ParsedCommandLine Problem(std::wstring problem, bool json) {
  ParsedCommandLine parsed;
  parsed.problem = std::move(problem);
  parsed.json = json;
  return parsed;
}

// registrar: no folder, and no option but --json.
ParsedCommandLine RegisterLine(const std::vector<std::wstring>& arguments, bool json) {
  CommandLine line;
  line.command = Command::Register;
  line.json = json;
  bool sawJson = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (!IsOption(argument)) return Problem(texts::ExtraArgument(argument), json);
    if (Lower(argument) != L"--json") return Problem(texts::UnknownOption(argument, L"registrar"), json);
    if (sawJson) return Problem(texts::RepeatedOption(L"--json"), json);
    sawJson = true;
  }
  return {line, L"", json};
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
  bool json = false;
  for (const std::wstring& argument : arguments) json = json || Lower(argument) == L"--json";

  if (arguments.empty()) return Problem(texts::NoCommand(), json);
  const std::wstring first = Lower(arguments[0]);
  if (first == L"--ayuda" || first == L"/?" || first == L"-?") {
    if (arguments.size() > 1) return Problem(texts::ExtraArgument(arguments[1]), json);
    return {CommandLine{}, L"", false};
  }
  if (first == L"registrar") return RegisterLine(arguments, json);

  CommandLine line;
  line.json = json;
  if (first == L"comprobar") {
    line.command = Command::Check;
  } else if (first == L"aplicar") {
    line.command = Command::Apply;
  } else if (first == L"restaurar") {
    line.command = Command::Restore;
  } else if (first == L"recuperar") {
    line.command = Command::Recover;
  } else {
    return Problem(texts::UnknownCommand(arguments[0]), json);
  }

  std::vector<std::wstring> positional;
  bool sawJson = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (!IsOption(argument)) {
      positional.push_back(argument);
      continue;
    }
    const std::wstring option = Lower(argument);
    if (option == L"--biblioteca" || option == L"--huella") {
      const std::wstring problem = TakeLibraryOption(option, arguments, i, line);
      if (!problem.empty()) return Problem(problem, json);
      continue;
    }
    const bool takesHost =
        option == L"--dns" && line.command != Command::Restore && line.command != Command::Recover;
    if (takesHost || option == L"--ini") {
      std::optional<std::wstring>& slot = takesHost ? line.dnsHostName : line.settingsFile;
      if (slot) return Problem(texts::RepeatedOption(option), json);
      if (i + 1 >= arguments.size() || IsOption(arguments[i + 1]))
        return Problem(texts::OptionValueMissing(option), json);
      slot = arguments[++i];
      if (slot->empty()) return Problem(texts::OptionValueMissing(option), json);
    } else if (option == L"--json") {
      if (sawJson) return Problem(texts::RepeatedOption(option), json);
      sawJson = true;
    } else if (option == L"--copia" && line.command == Command::Apply) {
      if (line.keepCopy) return Problem(texts::RepeatedOption(option), json);
      line.keepCopy = true;
    } else {
      return Problem(texts::UnknownOption(argument, first), json);
    }
  }

  // restaurar needs its copy; recuperar may name its plaintext.
  const std::size_t wanted = line.command == Command::Restore || line.command == Command::Recover ? 2 : 1;
  if (positional.empty() || positional[0].empty()) return Problem(texts::MissingFolder(), json);
  if (line.command == Command::Restore && (positional.size() < 2 || positional[1].empty())) {
    return Problem(texts::MissingCopy(), json);
  }
  if (positional.size() > wanted) return Problem(texts::ExtraArgument(positional[wanted]), json);
  if (positional.size() == 2 && positional[1].empty()) return Problem(texts::ExtraArgument(positional[1]), json);
  line.folder = positional[0];
  if (positional.size() == 2) line.copy = positional[1];
  // No Windows path holds a double quote: one here is "C:\VEK\" read by the
  // system's own rules, where the last backslash keeps the closing quote.
  for (const std::wstring* path : {&line.folder, &line.copy, line.settingsFile ? &*line.settingsFile : nullptr}) {
    if (path != nullptr && path->find(L'"') != std::wstring::npos) return Problem(texts::QuoteInPath(*path), json);
  }
  return {line, L"", json};
}

}  // namespace vek::cli
