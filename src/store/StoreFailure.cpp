#include "StoreFailure.h"

#include <new>

#include "DecimalText.h"

namespace vek::describe {

std::wstring Quoted(const std::wstring& name) { return Around({}, name, {}); }

std::wstring Joined(std::initializer_list<std::wstring_view> parts) {
  std::size_t size = 0;
  for (const std::wstring_view part : parts) size += part.size();
  std::wstring text;
  text.reserve(size);
  for (const std::wstring_view part : parts) text.append(part);
  return text;
}

std::wstring Around(std::wstring_view before, std::wstring_view name, std::wstring_view after) {
  return Joined({before, L"\u00AB", name, L"\u00BB", after});
}

std::wstring Problem(FileProblem problem, std::uint32_t systemCode) {
  switch (problem) {
    case FileProblem::NotFound: return L"no se encuentra el archivo";
    case FileProblem::PathNotFound: return L"no se encuentra la ruta de acceso";
    case FileProblem::AccessDenied: return L"permiso denegado";
    case FileProblem::InUse: return L"el archivo está siendo usado por otro proceso";
    case FileProblem::DiskFull: return L"el disco está lleno";
    case FileProblem::WriteProtected: return L"el disco está protegido contra escritura";
    case FileProblem::BadName: return L"el nombre del archivo no es válido";
    case FileProblem::Other: break;
  }
  return Joined({L"error de entrada/salida del sistema (código ", DecimalText(systemCode), L")"});
}

std::wstring CannotOpen(const std::wstring& path, const std::wstring& why) {
  return Joined({L"No se puede abrir el archivo ", Quoted(path), L": ", why, L"."});
}

std::wstring CannotRead(const std::wstring& path, const std::wstring& why) {
  return Joined({L"No se puede leer el archivo ", Quoted(path), L": ", why, L"."});
}

std::wstring CannotWrite(const std::wstring& path, const std::wstring& why) {
  return Joined({L"No se puede escribir en el archivo ", Quoted(path), L": ", why, L"."});
}

std::wstring CannotDelete(const std::wstring& path, const std::wstring& why) {
  return Joined({L"No se puede eliminar el archivo ", Quoted(path), L": ", why, L"."});
}

std::wstring LibraryNotFound() { return L"No se encuentra el archivo DLL de cifrado del VEK (VEK.dll)."; }

std::wstring EntryNotFound(const std::wstring& entry) {
  return L"No se encuentra el punto de entrada " + entry + L" en el archivo DLL VEK.dll.";
}

std::wstring Overflow(const std::wstring& path, std::uint64_t length) {
  return Joined({L"Desbordamiento: el archivo ", Quoted(path), L" tiene ", DecimalText(length),
                 L" bytes, más registros de los que se pueden contar."});
}

std::wstring TooManyRecords(const std::wstring& path, std::int32_t count) {
  return Joined({L"El subíndice está fuera del intervalo: el archivo ", Quoted(path), L" tiene ", DecimalText(count),
                 L" conexiones y solo caben 26."});
}

std::wstring NotDecrypted(const std::wstring& connectionPath) {
  return Around(L"No se ha podido descifrar el archivo de conexiones ", connectionPath,
                L": la biblioteca de cifrado no ha devuelto ningún dato. El archivo no se ha modificado.");
}

std::wstring NotConnections(const std::wstring& connectionPath) {
  return Around(
      L"El archivo de conexiones ", connectionPath,
      L" no se descifra en conexiones del VEK con la clave FileCipherKey del archivo de configuración: la clave "
      L"no es la del VEK o el archivo está dañado. El archivo no se ha modificado.");
}

std::wstring PathNotAnsi(const std::wstring& path) {
  return Around(L"La ruta ", path,
                L" contiene caracteres que la página de códigos de este sistema no puede representar: el VEK y su "
                L"biblioteca de cifrado la confundirían con otra. No se ha leído ni modificado nada.");
}

std::wstring FolderBusy(const std::wstring& folder) {
  return Around(L"Otro VekDns está trabajando ya en la carpeta ", folder,
                L". Espere a que termine y vuelva a intentarlo. No se ha leído ni modificado nada.");
}

std::wstring ChangedMeanwhile(const std::wstring& connectionPath) {
  return Around(
      L"El archivo de conexiones ", connectionPath,
      L" ha cambiado desde que se leyó, seguramente porque el VEK lo ha guardado: no se ha escrito nada encima. "
      L"Cierre el VEK y vuelva a intentarlo.");
}

std::wstring KeptPlaintextPending(const std::wstring& tempPath) {
  return Around(L"El archivo ", tempPath,
                L" guarda sin cifrar las conexiones originales de un intento anterior, la única copia buena que queda: "
                L"cópielo a un lugar seguro y quítelo de la carpeta antes de volver a intentarlo. No se ha leído ni "
                L"modificado nada.");
}

std::wstring TooLarge(const std::wstring& path, std::uint64_t length) {
  return Joined({L"El archivo ", Quoted(path), L" tiene ", DecimalText(length),
                 L" bytes: es demasiado grande para ser un archivo de conexiones del VEK."});
}

std::wstring CurrentFailure() {
  try {
    throw;
  } catch (const StoreFailure& failure) {
    return failure.Description();
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  } catch (...) {
    return Unexpected();
  }
}

std::wstring Unexpected() { return L"Error inesperado del programa."; }

std::wstring NoRecords(const std::wstring& connectionPath, std::uint64_t length) {
  return Joined({L"El archivo de conexiones ", Quoted(connectionPath), L" no contiene ninguna conexión completa (",
                 DecimalText(length), L" bytes). El archivo no se ha modificado."});
}

std::wstring DecryptDisagrees(const std::wstring& connectionPath) {
  return Around(L"No se ha podido descifrar el archivo de conexiones ", connectionPath,
                L" de forma fiable: dos descifrados seguidos no dan los mismos datos. El archivo no se ha modificado.");
}

std::wstring Written(const std::wstring& connectionPath) {
  return Around(L"El archivo de conexiones ", connectionPath, L" sí se ha escrito y comprobado.");
}

std::wstring NotVerified(const std::wstring& connectionPath) {
  return Around(L"No se ha podido comprobar el archivo de conexiones ", connectionPath,
                L": al descifrarlo de nuevo no se obtienen los datos que se han cifrado.");
}

std::wstring Restored() { return L"El archivo de conexiones ha quedado como estaba."; }

std::wstring NotRestored(const std::wstring& connectionPath) {
  return Around(L"Tampoco se ha podido devolver el archivo de conexiones ", connectionPath, L" a su estado anterior.");
}

std::wstring OutOfMemory() { return L"Memoria insuficiente."; }

std::wstring PlaintextLeft(const std::wstring& tempPath) {
  return Around(L"El archivo temporal ", tempPath,
                L" no se ha podido eliminar y contiene las conexiones sin cifrar: elimínelo cuando pueda.");
}

std::wstring PlaintextKept(const std::wstring& tempPath) {
  return Around(L"Las conexiones originales se han guardado sin cifrar en ", tempPath,
                L", la única copia buena que queda: cópielo a un lugar seguro antes de volver a usar este programa, "
                L"que lo eliminaría.");
}

std::wstring PlaintextNotKept(const std::wstring& tempPath) {
  return Around(L"Tampoco se han podido guardar las conexiones sin cifrar en ", tempPath,
                L": avise al administrador del VEK, que puede tener que recuperar el archivo de conexiones de una "
                L"copia de seguridad.");
}

std::wstring CopyUntouched(const std::wstring& copyPath) {
  return Around(L"La copia ", copyPath, L" no se ha modificado: puede volver a restaurarla.");
}

}  // namespace vek::describe
