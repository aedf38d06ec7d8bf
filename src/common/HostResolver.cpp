#include "HostResolver.h"

#include "DecimalText.h"
#include "Text.h"

namespace vek {

bool AnyAmong(const std::vector<std::wstring>& current, const std::vector<std::wstring>& addresses) {
  for (const std::wstring& address : current) {
    for (const std::wstring& resolved : addresses) {
      if (!address.empty() && address == resolved) return true;
    }
  }
  return false;
}

namespace describe {

std::wstring HostNotResolved(const std::wstring& hostName, const std::wstring& why) {
  return Joined({"El nombre ", hostName, " no se resuelve en este equipo (", why,
                 "): el VEK no podría conectar con él las conexiones LAN que lo reciban."});
}

std::wstring HostUnknown() { return FromUtf8("el DNS no conoce ese nombre"); }
std::wstring DnsNotAnswering() { return FromUtf8("el DNS no responde"); }
std::wstring HostWithoutAddress() { return FromUtf8("el nombre no tiene ninguna dirección"); }
std::wstring ResolverError(int systemCode) { return Joined({"error ", DecimalText(systemCode), " del sistema"}); }

std::wstring NoAnswer() {
  return Joined({"no hay respuesta del DNS en ", DecimalText(static_cast<int>(kResolveSeconds)), " segundos"});
}

}  // namespace describe

}  // namespace vek
