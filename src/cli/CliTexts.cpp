#include "CliTexts.h"

#include "DecimalText.h"
#include "StoreFailure.h"

namespace vek::cli::texts {

using describe::Around;
using describe::Joined;
using describe::Quoted;

namespace {
const std::wstring kSeeHelp = L" Vea «VekDnsCmd --ayuda».";
}

std::wstring NoCommand() { return L"Falta la orden: comprobar, aplicar o restaurar." + kSeeHelp; }

std::wstring UnknownCommand(const std::wstring& command) {
  return Joined({Quoted(command), L" no es una orden de VekDnsCmd: use comprobar, aplicar o restaurar.", kSeeHelp});
}

std::wstring UnknownOption(const std::wstring& option, const std::wstring& command) {
  return Joined({Quoted(option), L" no es una opción de la orden ", command, L".", kSeeHelp});
}

std::wstring OptionValueMissing(const std::wstring& option) {
  return L"Falta el valor de la opción " + option + L"." + kSeeHelp;
}

std::wstring RepeatedOption(const std::wstring& option) { return L"La opción " + option + L" está repetida."; }

std::wstring ExtraArgument(const std::wstring& argument) {
  return Joined({L"Sobra el argumento ", Quoted(argument), L".", kSeeHelp});
}

std::wstring MissingFolder() { return L"Falta la carpeta de instalación del VEK." + kSeeHelp; }

std::wstring MissingCopy() { return L"Falta la copia que restaurar." + kSeeHelp; }

std::wstring QuoteInPath(const std::wstring& path) {
  return Around(L"La ruta ", path,
                L" contiene comillas: si termina en una barra \\ seguida de comillas, quite esa barra final.");
}

std::wstring BadDnsOption(const std::wstring& problem) { return L"La opción --dns no es válida: " + problem; }

std::wstring FilesNotFound() { return L"No se han podido ubicar los archivos de configuración del vek."; }

std::wstring LeftoverTemp(const std::wstring& tempPath) {
  return Around(L"Ya hay un archivo ", tempPath,
                L" en la carpeta: puede guardar sin cifrar las conexiones originales de un intento anterior que falló, "
                L"la única copia buena que queda, y VekDnsCmd nunca lo elimina. Cópielo a un lugar seguro y quítelo de "
                L"la carpeta antes de volver a intentarlo. No se ha leído ni modificado nada.");
}

std::wstring Summary(int records, int lanRecords, int changes) {
  return Joined({L"Conexiones: ", DecimalText(records), L". Conexiones LAN: ", DecimalText(lanRecords),
                 L". Conexiones que cambian: ", DecimalText(changes), L"."});
}

std::wstring TrailingBytes(std::uint64_t bytes) {
  return Joined({L"Tras la última conexión hay ", DecimalText(bytes),
                 L" bytes que no forman una conexión completa: la actualización no los conserva."});
}

std::wstring NothingToChange(const std::wstring& dnsHostName) {
  return L"No hay nada que cambiar: las conexiones LAN tienen ya el DNS " + dnsHostName +
         L" y cada conexión su número. No se ha escrito nada.";
}

std::wstring ChangesPending(int changes) {
  return Joined({L"Hay cambios pendientes en ", DecimalText(changes),
                 L" conexiones: la orden aplicar los hará. No se ha escrito nada."});
}

std::wstring CopyKept(const std::wstring& copyPath) {
  return Around(L"Copia cifrada del archivo de conexiones, tal como estaba: ", copyPath, L".");
}

std::wstring Applied(const std::wstring& connectionPath, const std::wstring& dnsHostName, int changes) {
  return Joined({L"Se ha actualizado el archivo de conexiones ", Quoted(connectionPath), L" al DNS ", dnsHostName,
                 L": ", DecimalText(changes), L" conexiones cambiadas, comprobado al descifrarlo de nuevo."});
}

std::wstring RestoredCopy(const std::wstring& copyPath, const std::wstring& connectionPath) {
  return Joined({L"Se ha restaurado la copia ", Quoted(copyPath), L" en el archivo de conexiones ",
                 Quoted(connectionPath), L", comprobado al descifrarlo de nuevo."});
}

std::wstring FolderLine(const std::wstring& folder) { return L"Carpeta: " + folder; }

std::wstring HostLine(const std::wstring& dnsHostName) { return L"DNS: " + dnsHostName; }

std::wstring NumberCell(std::int16_t before, int after) {
  if (before == after) return L"igual";
  return Joined({L"de ", DecimalText(before), L" a ", DecimalText(after)});
}

std::wstring Help() {
  return L"VekDnsCmd: pone un nombre de host DNS como dirección de las conexiones LAN del VEK, sin ventana.\r\n"
         L"\r\n"
         L"  VekDnsCmd comprobar CARPETA [--dns HOST] [--ini ARCHIVO] [--json]\r\n"
         L"      Muestra qué cambiaría en el archivo de conexiones de CARPETA, sin escribir nada.\r\n"
         L"  VekDnsCmd aplicar CARPETA [--dns HOST] [--ini ARCHIVO] [--json] [--copia]\r\n"
         L"      Hace el cambio y lo comprueba descifrando el archivo. Si no hay nada que cambiar, no escribe.\r\n"
         L"      --copia guarda antes, junto al archivo, una copia cifrada Vekconex-AAAAMMDD-HHMMSS.cfg.\r\n"
         L"  VekDnsCmd restaurar CARPETA COPIA [--ini ARCHIVO] [--json]\r\n"
         L"      Vuelve a poner una copia guardada con --copia (un nombre en CARPETA o una ruta).\r\n"
         L"  VekDnsCmd --ayuda | /?\r\n"
         L"\r\n"
         L"  CARPETA   la carpeta de instalación del VEK (con Vekconex.cfg y Vekconf.cfg)\r\n"
         L"  --dns     el nombre de host DNS, en lugar del DnsHostName del archivo de configuración\r\n"
         L"  --ini     el archivo de configuración; si no, VekDns.ini junto a VekDnsCmd.exe.\r\n"
         L"            La clave FileCipherKey solo se lee de ese archivo.\r\n"
         L"  --json    un solo objeto JSON en la salida, en lugar del texto\r\n"
         L"\r\n"
         L"Códigos de salida:\r\n"
         L"  0  hecho: aplicar ha escrito y comprobado, o no había nada que cambiar; comprobar no encuentra\r\n"
         L"     nada que cambiar; restaurar ha puesto la copia y la ha comprobado\r\n"
         L"  1  error; el archivo de conexiones está como estaba (comprobado, o no se ha tocado)\r\n"
         L"  2  solo comprobar: hay cambios pendientes\r\n"
         L"  3  error; el archivo de conexiones no ha podido volver a un estado comprobado (el mensaje dice\r\n"
         L"     dónde quedan las conexiones originales sin cifrar), o está cambiado y comprobado pero ha\r\n"
         L"     quedado un archivo temporal\r\n"
         L"  4  línea de órdenes o configuración incorrecta; no se ha leído nada\r\n";
}

}  // namespace vek::cli::texts
