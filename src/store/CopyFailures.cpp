// What goes wrong with a copy of the connection file, apart from the other
// descriptions: only the console program makes and restores copies.
#include "StoreFailure.h"

namespace vek::describe {

std::wstring CopyNameTaken(const std::wstring& copyPath) {
  return Around(L"Ya existen copias con el nombre ", copyPath,
                L" y todos los que siguen: no se ha escrito ninguna copia. Vuelva a intentarlo dentro de un segundo.");
}

std::wstring CopyNotVerified(const std::wstring& copyPath) {
  return Around(L"La copia ", copyPath,
                L" no contiene, al leerla de nuevo, los bytes del archivo de conexiones: se ha eliminado y no se ha "
                L"modificado el archivo de conexiones.");
}

std::wstring CopyNotFound(const std::wstring& copyPath) {
  return Around(L"No se encuentra la copia ", copyPath, L". No se ha leído ni modificado nada.");
}

}  // namespace vek::describe
