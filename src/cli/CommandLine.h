// VekDnsCmd's command line, read into what the commands need:
//   VekDnsCmd comprobar CARPETA [--dns HOST] [--ini ARCHIVO] [--json]
//   VekDnsCmd aplicar   CARPETA [--dns HOST] [--ini ARCHIVO] [--json] [--copia]
//   VekDnsCmd restaurar CARPETA COPIA [--ini ARCHIVO] [--json]
//   VekDnsCmd recuperar CARPETA [ARCHIVO] [--ini ARCHIVO] [--json]
//   VekDnsCmd registrar [--json]
//   VekDnsCmd --ayuda | /?
// The four commands on a folder also take [--biblioteca RUTA] [--huella SHA256].
// The key is never on it: it comes from the settings file alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "LibraryPin.h"

namespace vek::cli {

enum class Command { Help, Check, Apply, Restore, Recover, Register };

struct CommandLine {
  Command command = Command::Help;
  std::wstring folder;
  std::wstring copy;  // restaurar: a name in the folder or a path; recuperar: the plaintext, if named
  std::optional<std::wstring> dnsHostName;
  std::optional<std::wstring> settingsFile;
  bool json = false;
  bool keepCopy = false;  // aplicar --copia
  // --biblioteca: the VEK.dll to load instead of the search, as given; --huella: the sum it must have.
  std::optional<std::wstring> library;
  std::optional<Sha256> librarySum;
};

struct ParsedCommandLine {
  std::optional<CommandLine> line;
  std::wstring problem;  // when there is none: what is wrong, in Spanish
  bool json = false;     // --json was asked for, even on a line that is wrong
};

// `arguments` without the program's own name. Commands and options are
// recognised in any case, as Windows programs do.
ParsedCommandLine ParseCommandLine(const std::vector<std::wstring>& arguments);

}  // namespace vek::cli
