// What goes wrong with a copy of the connection file, apart from the other
// descriptions: only the console program makes and restores copies.
#include "StoreFailure.h"

namespace vek::describe {

std::wstring CopyNameTaken(const std::wstring& copyPath) {
  return Around("Ya existen copias con el nombre ", copyPath,
                " y todos los que siguen: no se ha escrito ninguna copia. Vuelva a intentarlo dentro de un segundo.");
}

std::wstring CopyNotVerified(const std::wstring& copyPath) {
  return Around("La copia ", copyPath,
                " no contiene, al leerla de nuevo, los bytes del archivo de conexiones: se ha eliminado y no se ha "
                "modificado el archivo de conexiones.");
}

std::wstring CopyNotFound(const std::wstring& copyPath) {
  return Around("No se encuentra la copia ", copyPath, ". No se ha leído ni modificado nada.");
}

}  // namespace vek::describe
