#include "CliTexts.h"

#include "DecimalText.h"
#include "StoreFailure.h"

namespace vek::cli::texts {

using describe::Around;
using describe::Joined;
using describe::Quoted;
using describe::Wide;

namespace {
constexpr char kSeeHelp[] = " Vea «VekDnsCmd --ayuda».";
}

std::wstring NoCommand() { return Joined({"Falta la orden: comprobar, aplicar o restaurar.", kSeeHelp}); }

std::wstring UnknownCommand(const std::wstring& command) {
  return Joined({Quoted(command), " no es una orden de VekDnsCmd: use comprobar, aplicar o restaurar.", kSeeHelp});
}

std::wstring UnknownOption(const std::wstring& option, const std::wstring& command) {
  return Joined({Quoted(option), " no es una opción de la orden ", command, ".", kSeeHelp});
}

std::wstring OptionValueMissing(const std::wstring& option) {
  return Joined({"Falta el valor de la opción ", option, ".", kSeeHelp});
}

std::wstring RepeatedOption(const std::wstring& option) { return Joined({"La opción ", option, " está repetida."}); }

std::wstring ExtraArgument(const std::wstring& argument) {
  return Joined({"Sobra el argumento ", Quoted(argument), ".", kSeeHelp});
}

std::wstring MissingFolder() { return Joined({"Falta la carpeta de instalación del VEK.", kSeeHelp}); }

std::wstring MissingCopy() { return Joined({"Falta la copia que restaurar.", kSeeHelp}); }

std::wstring QuoteInPath(const std::wstring& path) {
  return Around("La ruta ", path,
                " contiene comillas: si termina en una barra \\ seguida de comillas, quite esa barra final.");
}

std::wstring BadDnsOption(const std::wstring& problem) { return Joined({"La opción --dns no es válida: ", problem}); }

std::wstring FilesNotFound() { return Wide("No se han podido ubicar los archivos de configuración del vek."); }

std::wstring LeftoverTemp(const std::wstring& tempPath) {
  return Around("Ya hay un archivo ", tempPath,
                " en la carpeta: puede guardar sin cifrar las conexiones originales de un intento anterior que falló, "
                "la única copia buena que queda, y VekDnsCmd nunca lo elimina. Cópielo a un lugar seguro y quítelo de "
                "la carpeta antes de volver a intentarlo. No se ha leído ni modificado nada.");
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

std::wstring Applied(const std::wstring& connectionPath, const std::wstring& dnsHostName, int changes) {
  return Joined({"Se ha actualizado el archivo de conexiones ", Quoted(connectionPath), " al DNS ", dnsHostName, ": ",
                 DecimalText(changes), " conexiones cambiadas, comprobado al descifrarlo de nuevo."});
}

std::wstring RestoredCopy(const std::wstring& copyPath, const std::wstring& connectionPath) {
  return Joined({"Se ha restaurado la copia ", Quoted(copyPath), " en el archivo de conexiones ",
                 Quoted(connectionPath), ", comprobado al descifrarlo de nuevo."});
}

std::wstring FolderLine(const std::wstring& folder) { return Joined({"Carpeta: ", folder}); }

std::wstring HostLine(const std::wstring& dnsHostName) { return Joined({"DNS: ", dnsHostName}); }

std::wstring NumberCell(std::int16_t before, int after) {
  if (before == after) return Wide("igual");
  return Joined({"de ", DecimalText(before), " a ", DecimalText(after)});
}

std::wstring Help() {
  return Wide(
      "VekDnsCmd: pone un nombre de host DNS como dirección de las conexiones LAN del VEK, sin ventana.\r\n"
      "\r\n"
      "  VekDnsCmd comprobar CARPETA [--dns HOST] [--ini ARCHIVO] [--json]\r\n"
      "      Muestra qué cambiaría en el archivo de conexiones de CARPETA, sin escribir nada.\r\n"
      "  VekDnsCmd aplicar CARPETA [--dns HOST] [--ini ARCHIVO] [--json] [--copia]\r\n"
      "      Hace el cambio y lo comprueba descifrando el archivo. Si no hay nada que cambiar, no escribe.\r\n"
      "      --copia guarda antes, junto al archivo, una copia cifrada Vekconex-AAAAMMDD-HHMMSS.cfg.\r\n"
      "  VekDnsCmd restaurar CARPETA COPIA [--ini ARCHIVO] [--json]\r\n"
      "      Vuelve a poner una copia guardada con --copia (un nombre en CARPETA o una ruta).\r\n"
      "  VekDnsCmd --ayuda | /?\r\n"
      "\r\n"
      "  CARPETA   la carpeta de instalación del VEK (con Vekconex.cfg y Vekconf.cfg)\r\n"
      "  --dns     el nombre de host DNS, en lugar del DnsHostName del archivo de configuración\r\n"
      "  --ini     el archivo de configuración; si no, VekDns.ini junto a VekDnsCmd.exe.\r\n"
      "            La clave FileCipherKey solo se lee de ese archivo.\r\n"
      "  --json    un solo objeto JSON en la salida, en lugar del texto\r\n"
      "\r\n"
      "Códigos de salida:\r\n"
      "  0  hecho: aplicar ha escrito y comprobado, o no había nada que cambiar; comprobar no encuentra\r\n"
      "     nada que cambiar; restaurar ha puesto la copia y la ha comprobado\r\n"
      "  1  error; el archivo de conexiones está como estaba (comprobado, o no se ha tocado)\r\n"
      "  2  solo comprobar: hay cambios pendientes\r\n"
      "  3  error; el archivo de conexiones no ha podido volver a un estado comprobado (el mensaje dice\r\n"
      "     dónde quedan las conexiones originales sin cifrar), o está cambiado y comprobado pero ha\r\n"
      "     quedado un archivo temporal\r\n"
      "  4  línea de órdenes o configuración incorrecta; no se ha leído nada\r\n");
}

}  // namespace vek::cli::texts
