// The program's own record of what it wrote (WriteLedger.h) on Windows: the
// registry, under HKLM\SOFTWARE\VekDns\Carpetas, one key per installation
// folder. Only administrators and SYSTEM may write there: the program creates
// HKLM\SOFTWARE\VekDns with an access list of its own (full control for
// SYSTEM and Administrators, reading for Users, passed on to every key
// below), and before it writes or believes anything there it checks that the
// key's access list lets nobody else write.
//
// The program is 32-bit and asks for no other view of the registry: on 64-bit
// Windows the key is HKLM\SOFTWARE\WOW6432Node\VekDns, which every 32-bit
// program sees as HKLM\SOFTWARE\VekDns.
//
// A folder's key is named by the SHA-256 of its final path (links and short
// names resolved) in upper case, and holds that path and the folder's file
// index: a folder made again under the same path has another index, and what
// was recorded of the old one is not believed of it.
//
//   carpeta REG_SZ, indice REG_QWORD: the folder
//   equipo, hora (UTC), operacion, archivo, sha256 REG_SZ; tamano,
//     ultimaEscritura (FILETIME, UTC) REG_QWORD; dnsLan REG_SZ: the last
//     connection file written
//   siguienteCopia REG_DWORD, and Copias\NNNNNNNNNN: nombre, sha256, hora
//     REG_SZ, tamano REG_QWORD, danada REG_DWORD; the newest kLedgerCopies
#pragma once

#include <string>
#include <vector>

#include "WriteLedger.h"

namespace vek {

// Under HKEY_LOCAL_MACHINE.
inline constexpr wchar_t kLedgerKey[] = L"SOFTWARE\\VekDns";
inline constexpr wchar_t kLedgerFolders[] = L"SOFTWARE\\VekDns\\Carpetas";

class Win32Ledger final : public WriteLedger {
 public:
  std::wstring RecordConnectionFile(const std::string& folder, const std::string& file, const std::string& bytes,
                                    std::string_view operation, const std::wstring& lanHost) override;
  std::wstring RecordCopy(const std::string& folder, const std::string& name, const std::string& bytes,
                          CopyOf of) override;
  std::vector<RecordedCopy> Copies(const std::string& folder) override;
  CopyRead ReadCopy(const std::string& folder, const RecordedCopy& copy) override;
};

// The name of the key under kLedgerFolders that records `folder`; empty when
// the folder cannot be opened. For the tests, and for whatever reads the record.
std::wstring LedgerFolderKey(const std::string& folder);

}  // namespace vek
