// VekDnsCmd's command line, read into what the commands need:
//   VekDnsCmd comprobar CARPETA [--dns HOST] [--ini ARCHIVO] [--json] [--registro ARCHIVO]
//   VekDnsCmd aplicar   CARPETA [--dns HOST] [--ini ARCHIVO] [--json] [--registro ARCHIVO] [--copia]
// comprobar and aplicar also take [--sin-comprobar-dns].
//   VekDnsCmd restaurar CARPETA COPIA|--ultima [--ini ARCHIVO] [--json] [--registro ARCHIVO]
//   VekDnsCmd recuperar CARPETA [ARCHIVO [--si]] [--ini ARCHIVO] [--json] [--registro ARCHIVO]
//   VekDnsCmd detectar  CARPETA [--dns HOST] [--ini ARCHIVO]
//   VekDnsCmd resumen ARCHIVO|CARPETA... [--json]
//   VekDnsCmd --ayuda | /? | --version
//   VekDnsCmd registrar [--json]
// The four commands on a folder that may write also take [--biblioteca RUTA] [--huella SHA256].
// The key is never on it: it comes from the settings file alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "LibraryPin.h"

namespace vek::cli {

enum class Command { Help, Version, Check, Apply, Restore, Recover, Summary, Register, Detect };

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

}  // namespace vek::cli
