// TEMPORARY (see SettingsShim.h): HostNameProblem on the settings reader's own rule.
#include "SettingsShim.h"

#include "StoreFailure.h"

namespace vek {

// A NUL or non-ASCII character clears isAscii before the mask can disguise it: 0x141 masked with
// 0x7F is 0x41, an "A", which could otherwise pass as a letter.
std::wstring HostNameProblem(std::wstring_view host) {
  std::string ascii;
  bool isAscii = true;
  for (const wchar_t c : host) {
    if (c <= 0 || c >= 0x80) isAscii = false;
    ascii.push_back(static_cast<char>(c & 0x7F));
  }
  if (isAscii && IsValidHostName(ascii)) return L"";
  return describe::Quoted(std::wstring(host)) +
         L" no es un nombre de host DNS válido: debe tener de 1 a 50 caracteres, solo letras, dígitos, guiones y "
         L"puntos, y partes de 1 a 63 caracteres que no empiecen ni terminen en guion.";
}

}  // namespace vek
