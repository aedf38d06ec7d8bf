/*
 * Holds the program's words in two constant tables, one of commands and one of options, and
 * answers lookups, usage messages and the help text from them. An option row carries the set of
 * commands that take it and a small function that writes its value into a CommandLine and returns
 * a problem text, empty when the value is accepted. FindOption and Help both test that set with
 * Takes, so what is accepted and what the usage lines show come from the same rows. Row order
 * matters: the help, the list of commands in messages and CommandRow's first match all follow it.
 */
#include "CommandLine.h"

#include <iterator>

#include "CliTexts.h"
#include "Text.h"

namespace vek::cli {

namespace {

// Shared by --ini, --json, --registro, --biblioteca and --huella: a command added here gains all
// five. Detect stays out because it loads no library and leaves no record; --ini adds it back by
// itself.
constexpr CommandSet kOnFolder = Of(Command::Check, Command::Apply, Command::Restore, Command::Recover);

// The empty string is the setters' success value; a setter that refuses its value returns the
// message to show instead.
std::wstring Done() { return std::wstring(); }

// In the help's order; the named ones, in this order, in the messages too.
constexpr CommandSpec kCommands[] = {
    {L"comprobar", Command::Check, Operands::Folder, true, "CARPETA|--buscar",
     "      Muestra qué cambiaría en el archivo de conexiones de CARPETA, sin modificarlo, y a qué\r\n"
     "      direcciones lleva el nombre de host en este equipo.\r\n",
     true},
    {L"aplicar", Command::Apply, Operands::Folder, true, "CARPETA|--buscar",
     "      Hace el cambio y lo comprueba descifrando el archivo. Si no hay nada que cambiar, no escribe.\r\n"
     "      No cambia nada si el nombre de host no se resuelve en este equipo o si se está ejecutando\r\n"
     "      un programa de la carpeta del VEK.\r\n"
     "      --copia guarda antes, junto al archivo, una copia cifrada Vekconex-AAAAMMDD-HHMMSS.cfg.\r\n",
     true},
    {L"restaurar", Command::Restore, Operands::FolderAndCopy, true, "CARPETA COPIA|--ultima",
     "      Vuelve a poner una copia guardada con --copia (un nombre en CARPETA o una ruta);\r\n"
     "      con --ultima, la más reciente que VekDnsCmd guardó de un archivo sano y anotó en el registro\r\n"
     "      de Windows, si sus bytes tienen aún la suma anotada; nunca una por su nombre.\r\n",
     true},
    {L"recuperar", Command::Recover, Operands::FolderAndFile, true, "CARPETA [ARCHIVO [--si]]",
     "      Si el archivo de conexiones no se descifra en conexiones, vuelve a cifrar en él las que dejó\r\n"
     "      sin cifrar un intento anterior cortado en su carpeta de trabajo protegida, tras guardar una\r\n"
     "      copia cifrada del archivo dañado, Vekconex-roto-AAAAMMDD-HHMMSS.cfg. Antes, compruebe que la\r\n"
     "      clave de VekDns.ini es la del VEK. Con ARCHIVO, muestra sus conexiones sin escribir nada\r\n"
     "      (código 2); con --si, además, las cifra en el archivo de conexiones.\r\n",
     true},
    {L"detectar", Command::Detect, Operands::Folder, true, "CARPETA|--buscar",
     "      Para la detección de Intune o Configuration Manager: una línea si lo anotado en el registro\r\n"
     "      de Windows dice que VekDns puso el DNS en el archivo de conexiones y este no ha cambiado;\r\n"
     "      nada si no. Código 0 en los dos casos. No carga VEK.dll, no descifra ni escribe nada.\r\n",
     true},
    {L"resumen", Command::Summary, Operands::Sources, true, "ARCHIVO|CARPETA...",
     "      Cuenta los registros de --registro de muchos equipos (un archivo, o los .jsonl de una carpeta)\r\n"
     "      por resultado y motivo, y dice qué equipos necesitan a una persona. Código 1 si no ha podido\r\n"
     "      leer alguno.\r\n",
     true},
    {L"registrar", Command::Register, Operands::None, true, "",
     "      Registra, como administrador, el origen VekDns de los eventos que deja cada orden en el\r\n"
     "      registro Aplicación de Windows, con los textos de VekDnsCmd.exe.\r\n",
     false},
    {L"buscar", Command::Search, Operands::None, true, "",
     "      Busca el VEK en los discos fijos: las carpetas con Vekconf.cfg y Vekconex.cfg en la raíz de cada\r\n"
     "      disco y un nivel por debajo, y en Program Files y Program Files (x86) hasta dos niveles por\r\n"
     "      debajo, sin seguir enlaces. Una carpeta por línea; código 5 si no encuentra ninguna.\r\n",
     true},
    {L"--ayuda", Command::Help, Operands::None, true, "", "", false},
    {L"/?", Command::Help, Operands::None, true, "", "", false},
    {L"-?", Command::Help, Operands::None, false, "", "", false},
    {L"--version", Command::Version, Operands::None, true, "", "", false},
};

// In the order of the help's usage lines and of its list of options.
constexpr OptionSpec kOptions[] = {
    {L"--dns", Of(Command::Check, Command::Apply, Command::Detect), "HOST", true,
     "  --dns       el nombre de host DNS, en lugar del DnsHostName del archivo de configuración\r\n",
     [](CommandLine& line, const std::wstring& value) {
       // Kept as typed. SettingsOf checks it later with HostNameProblem, and only then lets it
       // replace the settings file's name; a bad one ends the run with kBadCommand.
       line.dnsHostName = value;
       return Done();
     }, L"vek.empresa.es"},
    {L"--sin-comprobar-dns", Of(Command::Check, Command::Apply), nullptr, false,
     "  --sin-comprobar-dns  (comprobar, aplicar)\r\n"
     "              no comprueba que el nombre se resuelva en este equipo, para cuando el DNS\r\n"
     "              lo conocerá después del cambio\r\n",
     [](CommandLine& line, const std::wstring&) {
       // LookUpHost then marks the check as waived and adds a notice, so aplicar goes on without
       // asking the resolver.
       line.skipDnsCheck = true;
       return Done();
     }, L""},
    {L"--ini", kOnFolder | Of(Command::Detect), "ARCHIVO", true,
     "  --ini       el archivo de configuración; si no, VekDns.ini junto a VekDnsCmd.exe.\r\n"
     "              La clave FileCipherKey solo se lee de ese archivo.\r\n",
     [](CommandLine& line, const std::wstring& value) {
       // May be relative: SettingsOf passes it through Environment::Full, and uses
       // programSettingsFile when this is unset.
       line.settingsFile = value;
       return Done();
     },
     L"D:\\conf\\VekDns.ini"},
    {L"--json", kOnFolder | Of(Command::Summary, Command::Register, Command::Search), nullptr, true,
     "  --json      un solo objeto JSON en la salida, en lugar del texto\r\n",
     [](CommandLine& line, const std::wstring&) {
       line.json = true;
       return Done();
     }, L""},
    {L"--registro", kOnFolder, "ARCHIVO", true,
     "  --registro  añade al ARCHIVO una línea JSON con el equipo, la cuenta, la hora, la orden y su\r\n"
     "              resultado, también en una carpeta compartida por muchos equipos\r\n",
     [](CommandLine& line, const std::wstring& value) {
       // The line is appended after the work has ended, so a file that cannot be written adds a
       // message on standard error but leaves the exit code alone.
       line.recordFile = value;
       return Done();
     },
     L"\\\\srv\\registros\\PC001.jsonl"},
    {L"--copia", Of(Command::Apply), nullptr, true, nullptr,
     [](CommandLine& line, const std::wstring&) {
       // Acted on only once the plan shows a change: aplicar with nothing to change ends before
       // KeepCopy and leaves no copy.
       line.keepCopy = true;
       return Done();
     }, L""},
    {L"--ultima", Of(Command::Restore), nullptr, false, nullptr,
     [](CommandLine& line, const std::wstring&) {
       // RestoreCopy then ignores the line's copy and lets the store choose one through the
       // ledger, which also fills in the path reported.
       line.newest = true;
       return Done();
     }, L""},
    {L"--si", Of(Command::Recover), nullptr, false, nullptr,
     [](CommandLine& line, const std::wstring&) {
       // Matters only together with ARCHIVO: without one, Recover lets the store write whether
       // this is set or not.
       line.confirmed = true;
       return Done();
     }, L""},
    {L"--biblioteca", kOnFolder, "RUTA", false,
     "  --biblioteca RUTA  (comprobar, aplicar, restaurar, recuperar)\r\n"
     "              la VEK.dll que se carga, en lugar de buscarla junto a VekDnsCmd.exe y en PATH\r\n",
     [](CommandLine& line, const std::wstring& value) {
       // A Windows path cannot contain a quote. One gets in when a quoted folder ends in a
       // backslash, as in "C:\VEK\", since the usual argument rules read \" as a literal quote and
       // run on into the next words. Refused before the assignment, so library stays unset.
       if (value.find(L'"') != std::wstring::npos) return texts::QuoteInPath(value);
       line.library = value;
       return Done();
     },
     L"C:\\VEK\\VEK.dll"},
    {L"--huella", kOnFolder, "SHA256", false,
     "  --huella SHA256  (las mismas órdenes)\r\n"
     "              la suma SHA-256 que debe tener VEK.dll, 64 cifras hexadecimales (la que da\r\n"
     "              certutil -hashfile VEK.dll SHA256); si tiene otra, no se carga y no se lee nada\r\n",
     [](CommandLine& line, const std::wstring& value) {
       // Assigned before it is tested: a sum that does not parse leaves librarySum empty, as if
       // --huella had not been given. The returned problem is therefore what keeps a mistyped sum
       // from passing as no sum.
       line.librarySum = ParseSha256(value);
       return line.librarySum ? Done() : texts::BadSumOption(value);
     },
     L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
    {L"--buscar", Of(Command::Check, Command::Apply, Command::Detect), nullptr, false,
     "  --buscar    (comprobar, aplicar) en lugar de CARPETA: cada carpeta que encuentra buscar, una tras\r\n"
     "              otra, cada una con su salida, su registro y su evento; el código de salida es el más\r\n"
     "              grave de ellas, en este orden: 3, 1, 4, 6, 2, 0, 5. detectar --buscar: una línea\r\n"
     "              por carpeta si el cambio está en todas las que encuentra; si no, nada\r\n",
     [](CommandLine& line, const std::wstring&) {
       // RunCommand then goes to RunOnEachFound, which clears this flag in the copy of the line it
       // makes for each folder. Detect reads the flag itself.
       line.search = true;
       return Done();
     },
     L""},
};

}  // namespace

// Includes the rows that are not named, such as -?, so code that shows commands has to skip them,
// as Help does.
Rows<CommandSpec> Commands() { return {kCommands, std::size(kCommands)}; }
Rows<OptionSpec> Options() { return {kOptions, std::size(kOptions)}; }

// The match is exact, case included: "aplicar" is found, "Aplicar" gives null. Rows that are not
// named are found too, so -? works although no text mentions it.
const CommandSpec* FindCommand(std::wstring_view word) {
  for (const CommandSpec& command : kCommands) {
    if (command.word == word) return &command;
  }
  return nullptr;
}

// Returns the first row of the command. Help has three, so its row is --ayuda as long as that one
// stays ahead of /? and -?.
const CommandSpec& CommandRow(Command command) {
  for (const CommandSpec& row : kCommands) {
    if (row.command == command) return row;
  }
  return kCommands[0];  // every command has its row (CommandLine.Table)
}

// Null means either an unknown word or an option this command does not take: --copia is found for
// Apply and null for Restore. The search goes on past a row whose word matches but whose commands
// do not, so one word could have separate rows for different commands.
const OptionSpec* FindOption(std::wstring_view word, Command command) {
  for (const OptionSpec& option : kOptions) {
    if (option.word == word && Takes(option, command)) return &option;
  }
  return nullptr;
}

std::wstring CommandList() {
  std::wstring list;
  std::size_t left = 0;
  // Counts the words to be listed, to know where the last separator goes. The condition must stay
  // the exact opposite of the skip in the next loop, or the " o " lands in the wrong place.
  for (const CommandSpec& command : kCommands) left += command.named && !IsInformation(command.command);
  for (const CommandSpec& command : kCommands) {
    if (!command.named || IsInformation(command.command)) continue;
    --left;
    list += command.word;
    // Here left is the number of words still to come. With eight commands, comprobar leaves 7 and
    // gets a comma, registrar leaves 1 and gets " o ", and buscar leaves 0 and gets nothing: "...,
    // registrar o buscar".
    list += left > 1 ? L", " : left == 1 ? L" o " : L"";
  }
  return list;
}

namespace texts {

using describe::Joined;
using describe::Quoted;
using describe::FromUtf8;

std::wstring NoCommand() { return Joined({"Falta la orden: ", CommandList(), ".", kSeeHelp}); }

std::wstring UnknownCommand(const std::wstring& command) {
  return Joined({Quoted(command), " no es una orden de VekDnsCmd: use ", CommandList(), ".", kSeeHelp});
}

// Built from the tables, so a new row appears without a change here; only the opening, the CARPETA
// line and the closing text are written by hand.
std::wstring Help(const std::wstring& version) {
  std::wstring help = Joined({"VekDnsCmd ", version,
                              ": pone un nombre de host DNS como dirección de las conexiones LAN del VEK, sin ventana."
                              "\r\n\r\n"});
  // Each command's usage, its options in their table's order, and what it does.
  for (const CommandSpec& command : Commands()) {
    if (!command.named || IsInformation(command.command)) continue;
    help += Joined({"  VekDnsCmd ", command.word});
    if (*command.usage != '\0') help += Joined({" ", command.usage});
    for (const OptionSpec& option : Options()) {
      // Options left out here are still accepted: registrar takes --json but has optionsInUsage
      // false. For comprobar the line becomes "VekDnsCmd comprobar CARPETA|--buscar [--dns HOST]
      // [--ini ARCHIVO] [--json] [--registro ARCHIVO]".
      if (!command.optionsInUsage || !option.inUsage || !Takes(option, command.command)) continue;
      help += option.value != nullptr ? Joined({" [", option.word, " ", option.value, "]"})
                                      : Joined({" [", option.word, "]"});
    }
    help += Joined({"\r\n", command.description});
  }
  help += L"  VekDnsCmd";
  // A space before the first word and a bar before the later ones, giving "VekDnsCmd --ayuda | /?
  // | --version".
  const wchar_t* between = L" ";
  for (const CommandSpec& command : Commands()) {
    if (!command.named || !IsInformation(command.command)) continue;
    help += between;
    help += command.word;
    between = L" | ";
  }
  help += FromUtf8(
      "\r\n"
      "\r\n"
      "  CARPETA     la carpeta de instalación del VEK (con Vekconex.cfg y Vekconf.cfg)\r\n");
  for (const OptionSpec& option : Options()) {
    // Null for --copia, --ultima and --si, which are explained in the descriptions of their own
    // commands.
    if (option.help != nullptr) help += FromUtf8(option.help);
  }
  // The exit codes are spelled out by hand, so a change in what a code means, or in when a command
  // ends with it, has to be repeated here.
  return help + FromUtf8(
      "\r\n"
      "Mientras trabaja, VekDnsCmd crea en CARPETA una carpeta propia, VekDns-..., para las conexiones sin\r\n"
      "cifrar, y la elimina al terminar; si un intento anterior se cortó, la siguiente orden elimina sus restos.\r\n"
      "\r\n"
      "Códigos de salida:\r\n"
      "  0  hecho: aplicar ha escrito y comprobado, o no había nada que cambiar; comprobar no encuentra\r\n"
      "     nada que cambiar; restaurar o recuperar han puesto las conexiones y las han comprobado\r\n"
      "  1  error que necesita a una persona; el archivo de conexiones está como estaba: nunca se\r\n"
      "     escribe encima de él\r\n"
      "  2  comprobar: hay cambios pendientes; recuperar ARCHIVO sin --si: las muestra, sin escribir\r\n"
      "  3  error después de escribir: el archivo de conexiones está cambiado y comprobado, pero ha\r\n"
      "     quedado una carpeta de trabajo, o el resto que recuperar ha vuelto a cifrar, que no se ha\r\n"
      "     podido eliminar (el mensaje dice cuál)\r\n"
      "  4  línea de órdenes o configuración incorrecta; no se ha leído nada\r\n"
      "  5  el VEK no está instalado en CARPETA (falta Vekconf.cfg o Vekconex.cfg); no se ha leído nada\r\n"
      "  6  no se ha cambiado nada, por algo que pasa solo: vuelva a intentarlo más tarde (el VEK\r\n"
      "     abierto, el archivo en uso, el nombre de host que aún no se resuelve, la carpeta o el\r\n"
      "     recurso compartido que no se alcanza)\r\n");
}

}  // namespace texts

}  // namespace vek::cli
