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

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "Handles.h"

#include "WriteLedger.h"

namespace vek {

// Under HKEY_LOCAL_MACHINE.
inline constexpr wchar_t kLedgerKey[] = L"SOFTWARE\\VekDns";
inline constexpr wchar_t kLedgerFolders[] = L"SOFTWARE\\VekDns\\Carpetas";

// What every program records (the window's).
class Win32WriteLedger final : public WriteLedger {
 public:
  std::wstring RecordConnectionFile(const std::string& folder, const std::string& file, const std::string& bytes,
                                    std::string_view operation, const std::wstring& lanHost) override;
  std::wstring RecordCopy(const std::string& folder, const std::string& name, const std::string& bytes,
                          CopyOf of) override;
};

// The same, read back too (the console program's: Win32LedgerCopies.cpp).
class Win32Ledger final : public Ledger {
 public:
  std::wstring RecordConnectionFile(const std::string& folder, const std::string& file, const std::string& bytes,
                                    std::string_view operation, const std::wstring& lanHost) override {
    return writer_.RecordConnectionFile(folder, file, bytes, operation, lanHost);
  }
  std::wstring RecordCopy(const std::string& folder, const std::string& name, const std::string& bytes,
                          CopyOf of) override {
    return writer_.RecordCopy(folder, name, bytes, of);
  }
  std::vector<RecordedCopy> Copies(const std::string& folder) override;
  CopyRead ReadCopy(const std::string& folder, const RecordedCopy& copy) override;
  std::optional<RecordedFile> LastFile(const std::string& folder) override;

 private:
  Win32WriteLedger writer_;
};

// The name of the key under kLedgerFolders that records `folder`; empty when
// the folder cannot be opened. For the tests, and for whatever reads the record.
std::wstring LedgerFolderKey(const std::string& folder);

namespace ledger {

// The names of the record's keys and values, as above: the writer's and the reader's.
inline constexpr wchar_t kFoldersKey[] = L"Carpetas";
inline constexpr wchar_t kCopiesKey[] = L"Copias";
// A folder's key.
inline constexpr wchar_t kPathValue[] = L"carpeta";
inline constexpr wchar_t kIndexValue[] = L"indice";
inline constexpr wchar_t kNextCopyValue[] = L"siguienteCopia";
// The last connection file written, in the folder's key; and a copy, in its own.
inline constexpr wchar_t kComputerValue[] = L"equipo";
inline constexpr wchar_t kTimeValue[] = L"hora";
inline constexpr wchar_t kOperationValue[] = L"operacion";
inline constexpr wchar_t kFileValue[] = L"archivo";
inline constexpr wchar_t kSumValue[] = L"sha256";
inline constexpr wchar_t kSizeValue[] = L"tamano";
inline constexpr wchar_t kLastWriteValue[] = L"ultimaEscritura";
inline constexpr wchar_t kLanHostValue[] = L"dnsLan";
inline constexpr wchar_t kNameValue[] = L"nombre";
inline constexpr wchar_t kDamagedValue[] = L"danada";

// What the two files of the record share.
struct FolderIdentity {
  std::wstring path, key;  // the final path in upper case, and the key named after it
  std::uint64_t index = 0;
};
// Throws StoreFailure when the folder cannot be opened.
FolderIdentity Identify(const std::string& folder);
// HKLM\SOFTWARE\VekDns, created when `write` and missing, once it is known
// that only administrators and SYSTEM may write in it; null, with `why`, otherwise.
win32::RegistryKey OpenRoot(bool write, std::wstring& why);
win32::RegistryKey OpenBelow(HKEY parent, const std::wstring& path, bool create, LONG& result);
std::optional<std::wstring> Text(HKEY key, const wchar_t* name);
std::optional<std::uint64_t> Number(HKEY key, const wchar_t* name, DWORD type);
// The copies' keys, by their numbers, the oldest first.
std::vector<DWORD> CopyNumbers(HKEY copies);
// A copy's key: its number in ten digits, zeros in front.
std::wstring CopyKeyName(DWORD number);
// The SHA-256 of `size` bytes in hexadecimal; empty when the system cannot hash.
std::string Sum(const void* data, std::size_t size);
// The key of `folder`'s record, to read, when it is the record of this very folder.
win32::RegistryKey FolderKeyToRead(const std::string& folder);

}  // namespace ledger

}  // namespace vek
