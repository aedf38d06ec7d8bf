// VekDnsCmd's command line, read into what the commands need, by the table of
// its commands and options below (the help shows them). The key is never on
// it: it comes from the settings file alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LibraryPin.h"

namespace vek::cli {

enum class Command { Help, Version, Check, Apply, Restore, Recover, Summary, Register, Search, Detect };

struct CommandLine {
  Command command = Command::Help;
  std::wstring folder;
  std::wstring copy;  // restaurar: a name in the folder or a path; recuperar: the plaintext, if named
  std::vector<std::wstring> sources;  // resumen: the record files and folders, in order
  std::optional<std::wstring> dnsHostName;
  std::optional<std::wstring> settingsFile;
  std::optional<std::wstring> recordFile;  // --registro
  bool json = false;
  bool keepCopy = false;  // aplicar --copia
  bool newest = false;    // restaurar --ultima
  bool skipDnsCheck = false;  // comprobar, aplicar --sin-comprobar-dns
  bool confirmed = false;  // recuperar ARCHIVO --si: what was shown is encrypted into place
  bool search = false;     // --buscar: every folder that buscar finds, in place of CARPETA
  // --biblioteca: the VEK.dll to load instead of the search, as given; --huella: the sum it must have.
  std::optional<std::wstring> library;
  std::optional<Sha256> librarySum;
};

struct ParsedCommandLine {
  std::optional<CommandLine> line;
  std::wstring problem;  // when there is none: what is wrong, in Spanish
  bool json = false;     // --json was asked for, even on a line that is wrong
  // The record file of --registro, even on a line that is wrong: the first
  // --registro followed by a value, so that a deployment whose line is wrong
  // leaves its record where the right ones go.
  std::optional<std::wstring> recordFile;
};

// `arguments` without the program's own name. Commands and options are
// recognised in any case, as Windows programs do.
ParsedCommandLine ParseCommandLine(const std::vector<std::wstring>& arguments);

// VekDnsCmd's commands and options, once: the parser reads the line by these
// tables, the help and the messages for a missing or wrong command are made
// from them, the record and the event name a command by its row, and the
// command line fuzzer checks the parser against them and takes its dictionary
// and seeds from them. A command is one row of kCommands; an option is one row
// of kOptions, which says which commands take it (CommandTable.cpp).

// What a command takes besides its options.
enum class Operands {
  None,           // --ayuda, --version, registrar, buscar
  Folder,         // CARPETA, or --buscar in its place
  FolderAndCopy,  // CARPETA COPIA, or CARPETA with --ultima
  FolderAndFile,  // CARPETA [ARCHIVO], and --si only with ARCHIVO
  Sources,        // ARCHIVO|CARPETA...
};

struct CommandSpec {
  std::wstring_view word;  // lower case: the line's word in any case
  Command command;
  Operands operands;
  // Listed in the help and in the messages for a missing or wrong command;
  // for --ayuda and its like, on the help's last line of usage.
  bool named;
  // The help: what follows the word on its usage line, before the options,
  // and the lines under it, each "      ...\r\n" (UTF-8).
  const char* usage;
  const char* description;
  // Whether the usage line shows the command's options ([--json]...).
  bool optionsInUsage;
};

// A set of commands, for the options' rows.
using CommandSet = std::uint32_t;
constexpr CommandSet Of(Command command) { return CommandSet{1} << static_cast<unsigned>(command); }
template <typename... More>
constexpr CommandSet Of(Command command, More... more) {
  return Of(command) | Of(more...);
}

struct OptionSpec {
  std::wstring_view word;  // lower case: the line's option in any case
  CommandSet commands;     // the commands that take it
  // Its value's name on the help's usage line (HOST); none: it takes no value.
  const char* value;
  // Shown on the usage lines of its commands as [--dns HOST]; the others are
  // in a command's own usage (--ultima, --si, --buscar) or in the list below them.
  bool inUsage;
  // Its lines in the help's list of options (UTF-8), or none.
  const char* help;
  // Takes the option, with its value when it has one, into the line; what is
  // wrong with it, in Spanish, or nothing.
  std::wstring (*take)(CommandLine& line, const std::wstring& value);
  // A value that `take` accepts, for the fuzzer's seeds and the tests.
  std::wstring_view example;
};

// The rows of a table, for a range for.
template <typename Row>
struct Rows {
  const Row* first;
  std::size_t count;
  const Row* begin() const { return first; }
  const Row* end() const { return first + count; }
};

Rows<CommandSpec> Commands();
Rows<OptionSpec> Options();

// The row of a command's word in lower case, or none.
const CommandSpec* FindCommand(std::wstring_view word);
// The row of a command.
const CommandSpec& CommandRow(Command command);
// The row of an option in lower case that `command` takes, or none.
const OptionSpec* FindOption(std::wstring_view word, Command command);

inline bool Takes(const OptionSpec& option, Command command) { return (option.commands & Of(command)) != 0; }
// --ayuda, /?, -? and --version: a word alone, no command on anything.
inline bool IsInformation(Command command) { return command == Command::Help || command == Command::Version; }

// The named commands, as the messages list them: "comprobar, aplicar ... o registrar".
std::wstring CommandList();

}  // namespace vek::cli
