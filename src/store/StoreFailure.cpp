#include "StoreFailure.h"

#include <new>

#include "DecimalText.h"
#include "Utf8Decoding.h"

namespace vek::describe {

std::wstring Quoted(const std::wstring& name) { return Around("", name, ""); }

std::wstring Joined(std::initializer_list<Piece> parts) {
  // A UTF-8 piece never decodes to more wide characters than it has bytes.
  std::size_t size = 0;
  for (const Piece part : parts) size += part.IsWide() ? part.Wide().size() : part.Utf8().size();
  std::wstring text;
  text.reserve(size);
  for (const Piece part : parts) {
    if (part.IsWide()) {
      text.append(part.Wide());
    } else {
      AppendUtf8(text, part.Utf8());  // the program's own literals, well-formed: the tests decode every one
    }
  }
  return text;
}

std::wstring Wide(std::string_view utf8) { return Joined({Piece(utf8)}); }

std::wstring Around(Piece before, std::wstring_view name, Piece after) {
  return Joined({before, "\u00AB", name, "\u00BB", after});
}

std::wstring Problem(FileProblem problem, std::uint32_t systemCode) {
  switch (problem) {
    case FileProblem::NotFound: return Wide("no se encuentra el archivo");
    case FileProblem::PathNotFound: return Wide("no se encuentra la ruta de acceso");
    case FileProblem::AccessDenied: return Wide("permiso denegado");
    case FileProblem::InUse: return Wide("el archivo está siendo usado por otro proceso");
    case FileProblem::DiskFull: return Wide("el disco está lleno");
    case FileProblem::WriteProtected: return Wide("el disco está protegido contra escritura");
    case FileProblem::BadName: return Wide("el nombre del archivo no es válido");
    case FileProblem::Other: break;
  }
  return Joined({"error de entrada/salida del sistema (código ", DecimalText(systemCode), ")"});
}

std::wstring CannotOpen(const std::wstring& path, const std::wstring& why) {
  return Joined({"No se puede abrir el archivo ", Quoted(path), ": ", why, "."});
}

std::wstring CannotRead(const std::wstring& path, const std::wstring& why) {
  return Joined({"No se puede leer el archivo ", Quoted(path), ": ", why, "."});
}

std::wstring CannotWrite(const std::wstring& path, const std::wstring& why) {
  return Joined({"No se puede escribir en el archivo ", Quoted(path), ": ", why, "."});
}

std::wstring CannotDelete(const std::wstring& path, const std::wstring& why) {
  return Joined({"No se puede eliminar el archivo ", Quoted(path), ": ", why, "."});
}

std::wstring LibraryNotFound() { return Wide("No se encuentra el archivo DLL de cifrado del VEK (VEK.dll)."); }

std::wstring EntryNotFound(const std::wstring& entry) {
  return Joined({"No se encuentra el punto de entrada ", entry, " en el archivo DLL VEK.dll."});
}

std::wstring Overflow(const std::wstring& path, std::uint64_t length) {
  return Joined({"Desbordamiento: el archivo ", Quoted(path), " tiene ", DecimalText(length),
                 " bytes, más registros de los que se pueden contar."});
}

std::wstring TooManyRecords(const std::wstring& path, std::int32_t count) {
  return Joined({"El subíndice está fuera del intervalo: el archivo ", Quoted(path), " tiene ", DecimalText(count),
                 " conexiones y solo caben 26."});
}

std::wstring NotDecrypted(const std::wstring& connectionPath) {
  return Around("No se ha podido descifrar el archivo de conexiones ", connectionPath,
                ": la biblioteca de cifrado no ha devuelto ningún dato. El archivo no se ha modificado.");
}

std::wstring NotConnections(const std::wstring& connectionPath) {
  return Around(
      "El archivo de conexiones ", connectionPath,
      " no se descifra en conexiones del VEK con la clave FileCipherKey del archivo de configuración: la clave "
      "no es la del VEK o el archivo está dañado. El archivo no se ha modificado.");
}

std::wstring PathNotAnsi(const std::wstring& path) {
  return Around("La ruta ", path,
                " contiene caracteres que la página de códigos de este sistema no puede representar: el VEK y su "
                "biblioteca de cifrado la confundirían con otra. No se ha leído ni modificado nada.");
}

std::wstring FolderBusy(const std::wstring& folder) {
  return Around("Otro VekDns está trabajando ya en la carpeta ", folder,
                ". Espere a que termine y vuelva a intentarlo. No se ha leído ni modificado nada.");
}

std::wstring ChangedMeanwhile(const std::wstring& connectionPath) {
  return Around(
      "El archivo de conexiones ", connectionPath,
      " ha cambiado desde que se leyó, seguramente porque el VEK lo ha guardado: no se ha escrito nada encima. "
      "Cierre el VEK y vuelva a intentarlo.");
}

std::wstring KeptPlaintextPending(const std::wstring& tempPath) {
  return Around("El archivo ", tempPath,
                " guarda sin cifrar las conexiones originales de un intento anterior, la única copia buena que queda: "
                "cópielo a un lugar seguro y quítelo de la carpeta antes de volver a intentarlo. No se ha leído ni "
                "modificado nada.");
}

std::wstring TooLarge(const std::wstring& path, std::uint64_t length) {
  return Joined({"El archivo ", Quoted(path), " tiene ", DecimalText(length),
                 " bytes: es demasiado grande para ser un archivo de conexiones del VEK."});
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

std::wstring Unexpected() { return Wide("Error inesperado del programa."); }

std::wstring NoRecords(const std::wstring& connectionPath, std::uint64_t length) {
  return Joined({"El archivo de conexiones ", Quoted(connectionPath), " no contiene ninguna conexión completa (",
                 DecimalText(length), " bytes). El archivo no se ha modificado."});
}

std::wstring DecryptDisagrees(const std::wstring& connectionPath) {
  return Around("No se ha podido descifrar el archivo de conexiones ", connectionPath,
                " de forma fiable: dos descifrados seguidos no dan los mismos datos. El archivo no se ha modificado.");
}

std::wstring Written(const std::wstring& connectionPath) {
  return Around("El archivo de conexiones ", connectionPath, " sí se ha escrito y comprobado.");
}

std::wstring NotVerified(const std::wstring& connectionPath) {
  return Around("No se ha podido comprobar el archivo de conexiones ", connectionPath,
                ": al descifrarlo de nuevo no se obtienen los datos que se han cifrado.");
}

std::wstring Restored() { return Wide("El archivo de conexiones ha quedado como estaba."); }

std::wstring NotRestored(const std::wstring& connectionPath) {
  return Around("Tampoco se ha podido devolver el archivo de conexiones ", connectionPath, " a su estado anterior.");
}

std::wstring OutOfMemory() { return Wide("Memoria insuficiente."); }

std::wstring PlaintextLeft(const std::wstring& tempPath) {
  return Around("El archivo temporal ", tempPath,
                " no se ha podido eliminar y contiene las conexiones sin cifrar: elimínelo cuando pueda.");
}

std::wstring PlaintextKept(const std::wstring& tempPath) {
  return Around("Las conexiones originales se han guardado sin cifrar en ", tempPath,
                ", la única copia buena que queda: cópielo a un lugar seguro antes de volver a usar este programa, "
                "que lo eliminaría.");
}

std::wstring PlaintextNotKept(const std::wstring& tempPath) {
  return Around("Tampoco se han podido guardar las conexiones sin cifrar en ", tempPath,
                ": avise al administrador del VEK, que puede tener que recuperar el archivo de conexiones de una "
                "copia de seguridad.");
}

std::wstring CopyUntouched(const std::wstring& copyPath) {
  return Around("La copia ", copyPath, " no se ha modificado: puede volver a restaurarla.");
}

}  // namespace vek::describe
