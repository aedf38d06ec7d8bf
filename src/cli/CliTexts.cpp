/*
 * Builds the Spanish messages of the command-line tool as new wide strings, joining fixed narrow
 * text with the values the caller passes. ParseCommandLine returns the ones about a wrong line as
 * its problem text. Some results are whole sentences, while others are fragments that go inside
 * another message, so each one's leading space and final full stop matter to whoever joins them.
 * The functions keep no state and check nothing themselves. A claim such as "No se ha escrito
 * nada" is therefore true only if the caller picks the text that matches what it did.
 */
#include "CliTexts.h"

#include "DecimalText.h"
#include "HostResolver.h"
#include "Text.h"

namespace vek::cli::texts {

using describe::Around;
using describe::Joined;
using describe::Quoted;
using describe::FromUtf8;

// The parser passes `option` as it was typed but `command` already in lower case, so `APLICAR
// --Foo` is answered with --Foo and aplicar. kSeeHelp brings its own leading space, so the piece
// before it ends at the full stop.
std::wstring UnknownOption(const std::wstring& option, const std::wstring& command) {
  return Joined({Quoted(option), " no es una opción de la orden ", command, ".", kSeeHelp});
}

// `option` arrives in lower case from TakeOptions. An absent value, an empty one and a next
// argument that is itself an option all lead here: `--dns --json` reports --dns.
std::wstring OptionValueMissing(const std::wstring& option) {
  return Joined({"Falta el valor de la opción ", option, ".", kSeeHelp});
}

std::wstring RepeatedOption(const std::wstring& option) { return Joined({"La opción ", option, " está repetida."}); }

// `argument` can be empty: TakeFolder passes an empty ARCHIVO of recuperar here.
std::wstring ExtraArgument(const std::wstring& argument) {
  return Joined({"Sobra el argumento ", Quoted(argument), ".", kSeeHelp});
}

// Also the answer to a first operand that is present but empty, as a script's unset variable in
// quotes would give.
std::wstring MissingFolder() { return Joined({"Falta la carpeta de instalación del VEK.", kSeeHelp}); }

// TakeOperands tests this before TakeFolder, so --buscar with any operand gets this text and not
// one about a surplus argument.
std::wstring FolderAndSearch() {
  return Joined({"Indique la carpeta de instalación del VEK o --buscar, no las dos.", kSeeHelp});
}

std::wstring MissingCopy() { return Joined({"Falta la copia que restaurar.", kSeeHelp}); }

// The unclosed quote can swallow what follows: `"C:\VEK\" --json` arrives as the single argument
// `C:\VEK" --json`, so the path shown may contain later options. The doubled backslash in the
// literal prints as one.
std::wstring QuoteInPath(const std::wstring& path) {
  return Around("La ruta ", path,
                " contiene comillas: si termina en una barra \\ seguida de comillas, quite esa barra final.");
}

// Nothing is added after `problem`, so it must carry its own closing punctuation.
std::wstring BadDnsOption(const std::wstring& problem) { return Joined({"La opción --dns no es válida: ", problem}); }

std::wstring CopyAndNewest() {
  return Joined({"Indique la copia que restaurar o --ultima, no las dos.", kSeeHelp});
}

std::wstring ConfirmWithoutFile() {
  return Joined({"La opción --si de recuperar solo va con ARCHIVO: confirma las conexiones de ese archivo, que la orden "
                 "sin --si muestra.", kSeeHelp});
}

// One empty name among several sources is enough to get this text; TakeSources then takes none of
// them.
std::wstring MissingRecords() {
  return Joined({"Falta el archivo o la carpeta de registros que resumir.", kSeeHelp});
}

std::wstring NothingFound() {
  return FromUtf8(
      "No se ha encontrado el VEK en este equipo: ninguna de las carpetas en las que se busca en los discos fijos "
      "tiene Vekconf.cfg y Vekconex.cfg. No se ha leído nada.");
}

// `why` sits between a colon and a full stop, so it must be a lower-case fragment with no stop of
// its own, as the texts from RecordIsLink to RecordHasOtherNames are. With RecordIsLink it reads
// "...: es un enlace o un punto de unión, que VekDnsCmd no sigue. El código...".
std::wstring RecordNotWritten(const std::wstring& recordFile, const std::wstring& why) {
  return Joined({"No se ha podido escribir el registro de esta orden en el archivo ", Quoted(recordFile), ": ", why,
                 ". El código de salida es el de la orden, que no cambia por ello."});
}

std::wstring RecordIsLink() { return FromUtf8("es un enlace o un punto de unión, que VekDnsCmd no sigue"); }

std::wstring RecordLeadsElsewhere(const std::wstring& finalPath) {
  return Around("lleva a ", finalPath, " a través de un enlace, que VekDnsCmd no sigue");
}

std::wstring RecordFolderLeadsElsewhere(const std::wstring& finalPath) {
  return Around("su carpeta lleva a ", finalPath, " a través de un enlace, que VekDnsCmd no sigue");
}

std::wstring RecordLinkToNothing() {
  return FromUtf8("su nombre es el de un enlace que no lleva a ningún archivo, que VekDnsCmd no sigue");
}

std::wstring RecordNotAFile() { return FromUtf8("no es un archivo, sino un dispositivo, una canalización o una carpeta"); }

std::wstring RecordHasOtherNames() { return FromUtf8("el archivo tiene más de un nombre (vínculos físicos)"); }

// The three counts share one type, so swapped arguments would still compile. (12, 5, 3) gives
// "Registros: 12. Equipos: 5. Archivos leídos: 3."
std::wstring SummaryTotals(std::size_t records, std::size_t machines, std::size_t files) {
  return Joined({"Registros: ", DecimalText(records), ". Equipos: ", DecimalText(machines),
                 ". Archivos leídos: ", DecimalText(files), "."});
}

// The order of the arguments fixes the label: `fine` is listo, `later` is reintentar and `person`
// is persona.
std::wstring SummaryByClass(std::size_t fine, std::size_t later, std::size_t person) {
  return Joined({"Equipos por clase: listo ", DecimalText(fine), ", reintentar ", DecimalText(later), ", persona ",
                 DecimalText(person), "."});
}

std::wstring SummaryByOutcome() { return FromUtf8("Equipos por clase, resultado y motivo de su último registro:"); }

std::wstring SummaryNeedPerson(std::size_t machines) {
  return Joined({"Equipos que necesitan a una persona: ", DecimalText(machines), "."});
}

std::wstring SummarySuspectLines(std::size_t lines) {
  return Joined({"Registros sospechosos, que no se han tomado por el estado de ningún equipo: ", DecimalText(lines),
                 "."});
}

// Ends without a full stop, as SummarySuspectTime and SummaryInvalidLine do, whereas the totals
// close their sentence.
std::wstring SummarySuspectComputer(const std::wstring& file, std::size_t line, const std::wstring& computer) {
  return Joined({Quoted(file), ", línea ", DecimalText(line), ": nombra al equipo ", computer,
                 " en el archivo de otro equipo"});
}

std::wstring SummarySuspectTime(const std::wstring& file, std::size_t line, const std::wstring& time) {
  return Joined({Quoted(file), ", línea ", DecimalText(line), ": su hora, ", time,
                 ", es posterior a la última escritura del archivo"});
}

std::wstring SummaryInvalidLines(std::size_t lines) {
  return Joined({"Líneas que no son registros de VekDnsCmd y no se han contado: ", DecimalText(lines), "."});
}

std::wstring SummaryInvalidLine(const std::wstring& file, std::size_t line) {
  return Joined({Quoted(file), ", línea ", DecimalText(line)});
}

std::wstring RecordsUnreadable(const std::wstring& file, const std::wstring& why) {
  return Joined({"No se ha podido leer el archivo de registros ", Quoted(file), ": ", why, "."});
}

std::wstring NoRecordFiles(const std::wstring& folder) {
  return Around("En la carpeta ", folder, " no hay ningún archivo de registros (.jsonl).");
}

std::wstring Summary(int records, int lanRecords, int changes) {
  return Joined({"Conexiones: ", DecimalText(records), ". Conexiones LAN: ", DecimalText(lanRecords),
                 ". Conexiones que cambian: ", DecimalText(changes), "."});
}

std::wstring TrailingBytes(std::uint64_t bytes) {
  return Joined({"Tras la última conexión hay ", DecimalText(bytes),
                 " bytes que no forman una conexión completa: la actualización no los conserva."});
}

std::wstring NothingToChange(const std::wstring& dnsHostName) {
  return Joined({"No hay nada que cambiar: las conexiones LAN tienen ya el DNS ", dnsHostName,
                 " y cada conexión su número. No se ha escrito nada."});
}

std::wstring ChangesPending(int changes) {
  return Joined({"Hay cambios pendientes en ", DecimalText(changes),
                 " conexiones: la orden aplicar los hará. No se ha escrito nada."});
}

std::wstring CopyKept(const std::wstring& copyPath) {
  return Around("Copia cifrada del archivo de conexiones, tal como estaba: ", copyPath, ".");
}

// The text says that the file was checked by decrypting it again, so it may be shown only after
// that check has passed. The same holds for RestoredCopy and Recovered.
std::wstring Applied(const std::wstring& connectionPath, const std::wstring& dnsHostName, int changes) {
  return Joined({"Se ha actualizado el archivo de conexiones ", Quoted(connectionPath), " al DNS ", dnsHostName, ": ",
                 DecimalText(changes), " conexiones cambiadas, comprobado al descifrarlo de nuevo."});
}

// An empty `writtenAt` leaves out the parenthesis together with its leading space, so no gap
// remains before what follows.
std::wstring DetectedInPlace(const std::wstring& connectionPath, const std::wstring& dnsHostName,
                             const std::wstring& writtenAt, bool held) {
  // Each arm of the `held` choice brings the final full stop, so nothing may be added after it.
  // The arms of the `writtenAt` choice meet as a std::wstring, a temporary that lives until the
  // return expression ends.
  return Joined({"Conforme: el archivo de conexiones ", Quoted(connectionPath), " tiene el DNS ", dnsHostName,
                 " y es el que escribió VekDns", writtenAt.empty() ? L"" : L" (" + writtenAt + L")",
                 held ? "; está abierto por otro programa y se ha comprobado por su tamaño y su fecha." : "."});
}

std::wstring RestoredCopy(const std::wstring& copyPath, const std::wstring& connectionPath) {
  return Joined({"Se ha restaurado la copia ", Quoted(copyPath), " en el archivo de conexiones ",
                 Quoted(connectionPath), ", comprobado al descifrarlo de nuevo."});
}

std::wstring Recovered(const std::wstring& plaintextPath, const std::wstring& connectionPath) {
  return Joined({"Se han vuelto a cifrar las conexiones de ", Quoted(plaintextPath), " en el archivo de conexiones ",
                 Quoted(connectionPath), ", comprobado al descifrarlo de nuevo."});
}

std::wstring NothingToRecoverHealthy(const std::wstring& connectionPath) {
  return Around("El archivo de conexiones ", connectionPath,
                " se descifra en conexiones del VEK con la clave del archivo de configuración: no hay nada que "
                "recuperar. No se ha modificado.");
}

// Names only the file; the caller must show the connections themselves, and must stop before
// writing anything.
std::wstring RecoverUnconfirmed(const std::wstring& plaintextPath) {
  return Joined({"Estas son las conexiones de ", Quoted(plaintextPath),
                 ". Si son las del VEK, repita la orden con --si para cifrarlas en el archivo de conexiones, después de "
                 "guardar una copia cifrada del archivo tal como está. No se ha escrito nada."});
}

std::wstring Notice(const std::wstring& notice) { return Joined({"Aviso: ", notice}); }

std::wstring FolderLine(const std::wstring& folder) { return Joined({"Carpeta: ", folder}); }

std::wstring HostLine(const std::wstring& dnsHostName) { return Joined({"DNS: ", dnsHostName}); }

// `before` is widened to int for the comparison, so an `after` beyond 16 bits is never cut down to
// a false match. (3, 3) gives "igual" and (3, 1) gives "de 3 a 1".
std::wstring NumberCell(std::int16_t before, int after) {
  if (before == after) return FromUtf8("igual");
  return Joined({"de ", DecimalText(before), " a ", DecimalText(after)});
}

std::wstring VersionLine(const std::wstring& version) { return Joined({"VekDnsCmd ", version}); }

// Promises that nothing was read or modified, so the lookup has to come before any work on the
// files. The added text starts with a space because it follows a finished sentence.
std::wstring HostNotResolvedRefused(const std::wstring& dnsHostName, const std::wstring& why) {
  return describe::HostNotResolved(dnsHostName, why) +
         FromUtf8(
             " No se ha leído ni modificado nada. Vuelva a intentarlo cuando el DNS de este equipo conozca el "
             "nombre; para hacer el cambio antes, añada --sin-comprobar-dns.");
}

std::wstring DnsCheckWaived(const std::wstring& dnsHostName) {
  return Joined({"No se ha comprobado que el nombre ", dnsHostName,
                 " se resuelva en este equipo (--sin-comprobar-dns): el VEK no conectará con él hasta que el DNS lo "
                 "conozca."});
}

// Which arguments count depends on the flags: `why` is used only when `resolves` is false,
// `addresses` only when it is true, and `lanAddressAmong` only when `connectionsRead` is true as
// well.
std::wstring ResolvedLine(bool resolves, const std::wstring& dnsHostName, const std::wstring& addresses,
                          const std::wstring& why, bool lanAddressAmong, bool connectionsRead) {
  if (!resolves) {
    return Joined({"Resolución: ", dnsHostName, " no se resuelve en este equipo (", why,
                   "); el VEK no podría conectar con él."});
  }
  // Left without a full stop because the ending depends on whether there are LAN addresses to
  // compare with.
  std::wstring line = Joined({"Resolución: ", dnsHostName, " se resuelve en ", addresses});
  if (connectionsRead) {
    line += lanAddressAmong ? FromUtf8("; una de las direcciones LAN actuales está entre ellas.")
                            : FromUtf8("; ninguna de las direcciones LAN actuales está entre ellas.");
  } else {
    // Without the connections, saying that no LAN address matches would be unfounded, so the line
    // ends at the addresses.
    line += L".";
  }
  return line;
}

// A SHA-256 sum is 32 bytes, written as two hexadecimal digits each, hence 64.
std::wstring BadSumOption(const std::wstring& value) {
  return Joined({"La opción --huella no es válida: ", Quoted(value),
                 " no son las 64 cifras hexadecimales (de 0 a 9 y de la A a la F) de una suma SHA-256.", kSeeHelp});
}

std::wstring SourceRegistered(const std::wstring& programFile) {
  return Around("Se ha registrado el origen de eventos VekDns: el Visor de eventos mostrará los eventos de VekDnsCmd "
                "del registro Aplicación con los textos de ",
                programFile, ".");
}

std::wstring RegisterNeedsAdministrator() {
  return FromUtf8(
      "Solo un administrador puede registrar el origen de eventos VekDns: abra la consola con «Ejecutar como "
      "administrador» y repita VekDnsCmd registrar. No se ha cambiado nada.");
}

// The code is shown in decimal, so 5 reads "(código 5)".
std::wstring RegisterFailed(std::uint32_t systemCode) {
  return Joined({"No se ha podido registrar el origen de eventos VekDns en el registro de Windows (código ",
                 DecimalText(systemCode), ")."});
}

}  // namespace vek::cli::texts
