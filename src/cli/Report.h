// What a command found and did, and its two forms: the text for a person and
// one JSON object for a script.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ConnectionPlan.h"

namespace vek::cli {

struct Report {
  std::optional<Command> command;  // none: the command line was not understood
  std::wstring folder;
  std::optional<std::wstring> dnsHostName;
  std::optional<ConnectionPlan> plan;  // once the connections were read
  std::wstring copy;                   // the copy kept or restored
  std::wstring recovered;              // the plaintext that recuperar put back
  std::vector<std::wstring> notices;   // what the store found and left alone
  std::vector<std::wstring> results;   // what was done, for standard output
  std::wstring error;                  // what went wrong, for standard error
  int exitCode = 0;
  std::wstring outcome;  // one word for scripts: hecho, sinCambios, pendiente, fallido, escritoConAviso, uso
  std::wstring reason;   // a code for scripts of why, when there is one
};

// The command as the command line names it.
const wchar_t* CommandName(Command command);

// A text field as shown: up to its first NUL, without surrounding spaces.
std::wstring Shown(std::wstring_view field);

// The table of records, the summary and the results, CR LF line ends.
std::wstring FormatText(const Report& report);

// One JSON object, in ASCII alone (every other character escaped), so that it
// reads the same in any code page: what PowerShell's ConvertFrom-Json takes.
std::wstring FormatJson(const Report& report);

}  // namespace vek::cli
