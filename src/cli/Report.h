// What a command found and did, and its two forms: the text for a person and
// one JSON object for a script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ConnectionPlan.h"
#include "HostResolver.h"

namespace vek::cli {

// Whether the host name resolved, as comprobar and aplicar asked before reading.
struct HostCheck {
  bool waived = false;  // --sin-comprobar-dns: not asked
  HostResolution resolution;
  // Once the connections were read: whether a LAN connection's current
  // address is among the name's.
  std::optional<bool> lanAddressAmong;
};

struct Report {
  std::optional<Command> command;  // none: the command line was not understood
  std::wstring folder;
  std::optional<std::wstring> dnsHostName;
  std::optional<ConnectionPlan> plan;  // once the connections were read
  std::optional<HostCheck> hostCheck;  // comprobar, aplicar: once asked, or waived
  std::wstring copy;                   // the copy kept or restored
  std::wstring recovered;              // the plaintext that recuperar put back
  std::vector<std::wstring> notices;   // what the store found and left alone
  std::vector<std::wstring> results;   // what was done, for standard output
  std::wstring error;                  // what went wrong, for standard error
  int exitCode = 0;
  // One word for scripts: hecho, sinCambios, pendiente, noInstalado, fallido, escritoConAviso, uso.
  std::wstring outcome;
  // The outcome's cause, one word (ExitCode.h, ReasonCode): the same on every
  // machine and in every language.
  const char* reason = "";
  // Who ran it, where and when: for --json and the record.
  std::wstring version, computer, account, time;
};

// The command as the command line names it.
std::wstring CommandName(Command command);

// A text field as shown: up to its first NUL, without surrounding spaces.
std::wstring Shown(std::wstring_view field);

// A cell of a text table: no control character may move the terminal's cursor.
std::wstring Cell(std::wstring_view text);

// Cells, `columns` to a row, in columns two spaces apart, each line after
// `indent` and ended by CR LF; the first column right-aligned when `firstRight`.
std::wstring Table(const std::vector<std::wstring>& cells, std::size_t columns, bool firstRight,
                   std::wstring_view indent);

// The table of records, the summary and the results, CR LF line ends.
std::wstring FormatText(const Report& report);

// One JSON object, in ASCII alone (every other character escaped), so that it
// reads the same in any code page: what PowerShell's ConvertFrom-Json takes.
std::wstring FormatJson(const Report& report);

// The record of --registro: one JSON object on one line, in ASCII alone like
// FormatJson's, ended by CR LF (see LEEME.txt). Never the key: nothing of the
// settings but the host is in a report.
std::string FormatRecord(const Report& report);

// A text as a JSON string, in ASCII alone.
std::wstring JsonString(std::wstring_view text);
void AppendJsonString(std::wstring& out, std::wstring_view text);

// An object's members appended one by one, each as name and value, straight
// into the output: no temporary text for each.
class JsonFields {
 public:
  explicit JsonFields(std::wstring& out) : out_(out) {}
  JsonFields& Text(const wchar_t* name, std::wstring_view value);
  JsonFields& TextOrNull(const wchar_t* name, std::wstring_view value);  // null when empty
  JsonFields& Number(const wchar_t* name, std::int64_t value);
  // A value already in JSON: null, or the opening of an array the caller fills.
  JsonFields& Raw(const wchar_t* name, std::wstring_view json);
  JsonFields& Texts(const wchar_t* name, const std::vector<std::wstring>& values);  // an array of strings
  void Close();
  // The output, for a value the caller writes itself after Raw(name, L"").
  std::wstring& Out() { return out_; }

 private:
  JsonFields& Name(const wchar_t* name);

  std::wstring& out_;
  bool first_ = true;
};

}  // namespace vek::cli
