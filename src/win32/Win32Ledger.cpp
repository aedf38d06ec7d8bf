/*
 * Keeps a record in the registry, below kLedgerKey in HKLM, of the connection file last recorded
 * for a folder and of copies made, each with its size and SHA-256 sum. A folder is known by its
 * final path, whose hash names its key, and by its file index, which tells it from another folder
 * that later has the same path. Writers go through FolderKeyToWrite and readers through
 * FolderKeyToRead; both identify the folder, then open the root, which is refused unless its
 * access list passes OnlyAdministratorsWrite. The two Record methods answer with an empty string
 * when all went well, otherwise with the reason in words.
 */
#include "Win32Ledger.h"

#include <windows.h>
// After windows.h:
#include <sddl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "Account.h"
#include "AnsiText.h"
#include "DecimalText.h"
#include "GrownText.h"
#include "Handles.h"
#include "Platform.h"
#include "Sha256.h"
#include "StoreFailure.h"
#include "TimeText.h"
#include "WholeFile.h"
#include "Win32Platform.h"
#include "Win32PlatformParts.h"

namespace vek {

namespace {

// HKLM\SOFTWARE\VekDns as the program creates it: protected, full control for
// SYSTEM and Administrators, reading for Users, passed on to every key below.
constexpr wchar_t kLedgerSecurity[] = L"D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;OICI;KR;;;BU)";

// What lets a holder change a key, its values or what is below it.
constexpr ACCESS_MASK kWriting =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Two lowercase digits for each byte, the high half first: 0x3F gives 3 and 15, so "3f". A 32-byte
// sum becomes 64 characters.
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Where a folder's key is, below kLedgerKey.
std::wstring FolderKeyPath(const ledger::FolderIdentity& identity) {
  // The key's name is made of hex digits alone, so it holds no backslash that would open a further
  // level.
  return std::wstring(ledger::kFoldersKey) + L"\\" + identity.key;
}

}  // namespace

namespace ledger {

// An empty string means that hashing failed. Callers must test for it before they store or compare
// the sum.
std::string Sum(const void* data, std::size_t size) {
  std::array<std::uint8_t, 32> sum{};
  if (win32::BytesSha256(data, size, sum) != 0) return {};
  return Hex(sum.data(), sum.size());
}

// Throws StoreFailure when the folder cannot be opened or identified; the callers here turn that
// into an empty result or a reason.
FolderIdentity Identify(const std::string& folder) {
  const win32::KernelHandle handle = OpenFolder(folder, FILE_READ_ATTRIBUTES);
  FolderIdentity identity;
  identity.path = FinalPath(handle);
  BY_HANDLE_FILE_INFORMATION information{};
  // A path can be missing without any call having left an error code; ERROR_INVALID_NAME then
  // stands in, so that the message does not report success as the cause.
  if (identity.path.empty() || !GetFileInformationByHandle(handle, &information)) {
    FailFolder(folder, GetLastError() ? GetLastError() : ERROR_INVALID_NAME);
  }
  // Widened before the shift, since a 32-bit value cannot be shifted by 32. High 1 and low 2 give
  // 0x100000002.
  identity.index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  // Windows paths are compared without regard to case, so the hash is taken of the uppercase form:
  // C:\Data and c:\DATA must lead to one key. The invariant locale keeps the key the same for
  // every user. The mapping is expected to give as many characters as it took; otherwise the path
  // is used as it is.
  std::wstring upper(identity.path.size(), L'\0');
  if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, identity.path.data(), static_cast<int>(identity.path.size()),
                   upper.data(), static_cast<int>(upper.size())) != static_cast<int>(upper.size())) {
    upper = identity.path;
  }
  // The sum covers the UTF-16 bytes without a terminator. Changing what is hashed here would give
  // known folders other keys, and their records would no longer be found.
  const std::string sum = Sum(upper.data(), upper.size() * sizeof(wchar_t));
  if (sum.empty()) FailFolder(folder, ERROR_INVALID_FUNCTION);
  identity.key.assign(sum.begin(), sum.end());
  return identity;
}

}  // namespace ledger

namespace {

using namespace ledger;

// Widens character by character, with no code page, so it is right for ASCII only.
std::wstring WideAscii(std::string_view text) { return std::wstring(text.begin(), text.end()); }

bool WellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != FALSE; }

// NT SERVICE\TrustedInstaller, which owns and may write much of HKLM\SOFTWARE.
bool IsTrustedInstaller(PSID sid) {
  PSID installer = nullptr;
  // A conversion that fails counts as no match: the entry is then a stranger's, and the key is
  // refused rather than accepted.
  if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer)) {
    return false;
  }
  const bool same = EqualSid(sid, installer) != FALSE;
  LocalFree(installer);
  return same;
}

// Whether the key's access list lets nobody but SYSTEM, Administrators (and
// the system's own installer, and the creator of a key below, who must be
// one of them) change it or anything below it. A key without an access list
// lets everyone in.
bool OnlyAdministratorsWrite(HKEY key) {
  const std::vector<unsigned char> descriptor = win32::GrownBytes([key](void* buffer, DWORD size, DWORD& needed) {
    // RegGetKeySecurity takes the buffer's size and gives back the needed one through the same
    // variable. It returns its error instead of setting it, so the code is passed on to
    // SetLastError.
    needed = size;
    const LONG result = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer, &needed);
    if (result != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(result));
    return result == ERROR_SUCCESS;
  });
  if (descriptor.empty()) return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorDacl(const_cast<unsigned char*>(descriptor.data()), &present, &acl, &defaulted) ||
      !present || acl == nullptr) {
    return false;
  }
  // One allowing entry is enough to refuse the key. KEY_READ shares no bit with kWriting, so an
  // entry that lets Users read passes; the same entry with KEY_SET_VALUE added does not.
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // Such an entry only takes rights away, so passing over it cannot make the check more lenient.
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;  // one this check cannot judge
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kWriting) == 0) continue;
    // The SID lies inside the entry, starting at SidStart, so this pointer is good only while the
    // descriptor's buffer lives.
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (!WellKnown(sid, WinLocalSystemSid) && !WellKnown(sid, WinBuiltinAdministratorsSid) &&
        !WellKnown(sid, WinCreatorOwnerSid) && !IsTrustedInstaller(sid)) {
      return false;
    }
  }
  return true;
}

std::wstring Refused(LONG code) { return SystemProblem(static_cast<DWORD>(code)); }

std::wstring Unsound() {
  return describe::Joined({"la clave del registro HKLM\\", std::wstring_view(kLedgerKey),
                 " deja escribir en ella a cuentas que no son administradores ni SYSTEM, y no se usa"});
}

}  // namespace

namespace ledger {

// On failure the key returned is empty and `why` holds the reason. Only a call for writing creates
// the key; reading leaves the registry as it was.
win32::RegistryKey OpenRoot(bool write, std::wstring& why) {
  HKEY raw = nullptr;
  LONG result;
  if (write) {
    PSECURITY_DESCRIPTOR security = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kLedgerSecurity, SDDL_REVISION_1, &security, nullptr)) {
      why = Refused(static_cast<LONG>(GetLastError()));
      return {};
    }
    // This security counts only if the call creates the key. One that exists keeps its own access
    // list, which is why the check below follows in both cases.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLedgerKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_WRITE, &attributes, &raw, nullptr);
    LocalFree(security);
  } else {
    result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLedgerKey, 0, KEY_READ, &raw);
  }
  win32::RegistryKey key(result == ERROR_SUCCESS ? raw : nullptr);
  if (result != ERROR_SUCCESS) {
    why = Refused(result);
    return {};
  }
  if (!OnlyAdministratorsWrite(key)) {
    why = Unsound();
    return {};
  }
  return key;
}

// The path may have several levels, and creating makes the missing ones. No security is given, so
// a new key inherits its parent's. The code goes to `result`, which the caller needs for its
// message when the key comes back empty.
win32::RegistryKey OpenBelow(HKEY parent, const std::wstring& path, bool create, LONG& result) {
  HKEY raw = nullptr;
  result = create ? RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                    nullptr, &raw, nullptr)
                  : RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &raw);
  return win32::RegistryKey(result == ERROR_SUCCESS ? raw : nullptr);
}

// Gives nothing when the value is missing, is not a REG_SZ or is too large.
std::optional<std::wstring> Text(HKEY key, const wchar_t* name) {
  std::wstring value(64, L'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LONG result = RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &size);
    // The size comes back in bytes: 402 makes room for 402 / 2 + 1 = 202 characters. It loops
    // because the value may have grown again by the next call, and stops growing at 1 MiB.
    if (result == ERROR_MORE_DATA && size < (1u << 20)) {
      value.resize(size / sizeof(wchar_t) + 1);
      continue;
    }
    if (result != ERROR_SUCCESS) return std::nullopt;
    // The size counts the terminator: "abc" takes 8 bytes, so 4 characters, and the loop below
    // drops the last one.
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return value;
  }
}

// The value starts at zero and has room for a QWORD. A DWORD fills only the low four bytes, so 5
// reads as 5 in either type.
std::optional<std::uint64_t> Number(HKEY key, const wchar_t* name, DWORD type) {
  std::uint64_t value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(key, nullptr, name, type, nullptr, &value, &size) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

// The numbers come back in ascending order, whatever order the keys are listed in; RecordCopy
// relies on this to find the oldest.
std::vector<DWORD> CopyNumbers(HKEY copies) {
  std::vector<DWORD> numbers;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16];
    DWORD size = 16;
    const LONG result = RegEnumKeyExW(copies, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_MORE_DATA) continue;  // no key of the program's
    if (result != ERROR_SUCCESS) break;
    DWORD number = 0;
    // Only names of exactly ten digits count: "0000000012" gives 12, while "12" is passed over.
    bool digits = size == 10;
    for (DWORD c = 0; c < size && digits; ++c) {
      digits = name[c] >= L'0' && name[c] <= L'9';
      number = number * 10 + static_cast<DWORD>(name[c] - L'0');
    }
    if (!digits) continue;
    // By insertion: a few keys.
    auto at = numbers.end();
    while (at != numbers.begin() && *(at - 1) > number) --at;
    // With 3 and 7 already there, 5 steps back over 7 and goes in between.
    numbers.insert(at, number);
  }
  return numbers;
}

// Ten digits hold the largest DWORD, 4294967295. CopyNumbers looks for this same width, so the two
// must change together.
std::wstring CopyKeyName(DWORD number) { return DecimalText(number, 10); }

// Every failure gives the same empty key, without a reason: to a reader, a folder that cannot be
// identified and one without a record are alike.
win32::RegistryKey FolderKeyToRead(const std::string& folder) {
  FolderIdentity identity;
  try {
    identity = Identify(folder);
  } catch (...) {
    return {};
  }
  std::wstring why;
  const win32::RegistryKey root = OpenRoot(false, why);
  if (!root.IsSet()) return {};
  LONG result;
  win32::RegistryKey key = OpenBelow(root, FolderKeyPath(identity), false, result);
  // A missing index differs from any number, so a record without one is refused as well as one
  // left by another folder at this path.
  if (!key.IsSet() || Number(key, kIndexValue, RRF_RT_REG_QWORD) != identity.index) return {};
  return key;
}

}  // namespace ledger

namespace {

LONG SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
  // The size is in bytes and includes the terminator, as REG_SZ wants: "abc" is stored as 8.
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}
LONG SetNumber(HKEY key, const wchar_t* name, std::uint64_t value) {
  return RegSetValueExW(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}
LONG SetSmall(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The folder's key, for writing; what was recorded of another folder that
// had the same path (its copies, and its last file, which the reader takes
// only with a sum) is forgotten first.
win32::RegistryKey FolderKeyToWrite(const std::string& folder, FolderIdentity& identity, std::wstring& why) {
  try {
    identity = Identify(folder);
  } catch (...) {
    why = describe::CurrentFailure();
    return {};
  }
  const win32::RegistryKey root = OpenRoot(true, why);
  if (!root.IsSet()) return {};
  LONG result;
  win32::RegistryKey key = OpenBelow(root, FolderKeyPath(identity), true, result);
  if (!key.IsSet()) {
    why = Refused(result);
    return {};
  }
  const std::optional<std::uint64_t> index = Number(key, kIndexValue, RRF_RT_REG_QWORD);
  // Done before the new index is stored: if the run stops in between, the old index is still there
  // and the next write clears again. The copy counter is left alone, so numbering goes on from
  // where it was.
  if (index && *index != identity.index) {
    RegDeleteTreeW(key, kCopiesKey);
    RegDeleteValueW(key, kSumValue);
  }
  if ((result = SetText(key, kPathValue, identity.path)) != ERROR_SUCCESS ||
      (result = SetNumber(key, kIndexValue, identity.index)) != ERROR_SUCCESS) {
    why = Refused(result);
    return {};
  }
  return key;
}

}  // namespace

std::wstring LedgerFolderKey(const std::string& folder) {
  try {
    return Identify(folder).key;
  } catch (...) {
    return L"";
  }
}

// The file must already be in place: its last write time is read from the disk, while the size and
// the sum come from `bytes`.
std::wstring Win32WriteLedger::RecordConnectionFile(const std::string& folder, const std::string& file,
                                               const std::string& bytes, std::string_view operation,
                                               const std::wstring& lanHost) {
  std::wstring why;
  FolderIdentity identity;
  const win32::RegistryKey key = FolderKeyToWrite(folder, identity, why);
  if (!key.IsSet()) return why;
  const std::string sum = Sum(bytes.data(), bytes.size());
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // Stays 0 in the record when the file's attributes cannot be read; that alone does not fail the
  // call.
  std::uint64_t lastWrite = 0;
  if (GetFileAttributesExW(FromAnsi(file).c_str(), GetFileExInfoStandard, &data)) {
    lastWrite = (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  }
  // The sum goes first and last: emptied, a record cut short between its
  // values is of no file.
  LONG result = SetText(key, kSumValue, L"");
  // Keeps the code of the first failure, so that a later success does not hide it.
  const auto set = [&result](LONG next) {
    if (result == ERROR_SUCCESS) result = next;
  };
  set(SetText(key, kComputerValue, win32::ComputerName()));
  set(SetText(key, kTimeValue, win32::UtcNow()));
  set(SetText(key, kOperationValue, WideAscii(operation)));
  set(SetText(key, kFileValue, FromAnsi(file)));
  set(SetNumber(key, kSizeValue, bytes.size()));
  set(SetNumber(key, kLastWriteValue, lastWrite));
  set(SetText(key, kLanHostValue, lanHost));
  if (!sum.empty()) set(SetText(key, kSumValue, WideAscii(sum)));
  if (result != ERROR_SUCCESS) return Refused(result);
  // Without a sum the record keeps the emptied one, and the caller is told that it failed.
  return sum.empty() ? Refused(ERROR_INVALID_FUNCTION) : L"";
}

std::wstring Win32WriteLedger::RecordCopy(const std::string& folder, const std::string& name, const std::string& bytes,
                                     CopyOf of) {
  std::wstring why;
  FolderIdentity identity;
  const win32::RegistryKey key = FolderKeyToWrite(folder, identity, why);
  if (!key.IsSet()) return why;
  const std::string sum = Sum(bytes.data(), bytes.size());
  if (sum.empty()) return Refused(ERROR_INVALID_FUNCTION);
  const DWORD number = static_cast<DWORD>(Number(key, kNextCopyValue, RRF_RT_REG_DWORD).value_or(1));
  // The counter moves on before the copy's key exists, so a run cut short skips a number instead
  // of using it twice. With 7 stored, 8 is written and this copy becomes number 7; a folder's
  // first copy is number 1.
  LONG result = SetSmall(key, kNextCopyValue, number + 1);
  if (result != ERROR_SUCCESS) return Refused(result);
  win32::RegistryKey copies = OpenBelow(key, kCopiesKey, true, result);
  if (!copies.IsSet()) return Refused(result);
  {
    // The block closes this copy's key before old ones are deleted below.
    const win32::RegistryKey copy = OpenBelow(copies, CopyKeyName(number), true, result);
    if (!copy.IsSet()) return Refused(result);
    // The sum last: a copy's record cut short before it vouches for nothing.
    if ((result = SetText(copy, kNameValue, FromAnsi(name))) != ERROR_SUCCESS ||
        (result = SetNumber(copy, kSizeValue, bytes.size())) != ERROR_SUCCESS ||
        (result = SetText(copy, kTimeValue, win32::UtcNow())) != ERROR_SUCCESS ||
        (result = SetSmall(copy, kDamagedValue, of == CopyOf::DamagedFile ? 1 : 0)) != ERROR_SUCCESS ||
        (result = SetText(copy, kSumValue, WideAscii(sum))) != ERROR_SUCCESS) {
      return Refused(result);
    }
  }
  // The newest only, so that the record stays small.
  const std::vector<DWORD> numbers = CopyNumbers(copies);
  // The numbers ascend, so the oldest go first. If kLedgerCopies were 3, the numbers 4 to 8 would
  // lose 4 and 5. Adding on the left, rather than subtracting from the size, avoids wrapping below
  // zero when there are fewer copies than the limit.
  for (std::size_t i = 0; i + kLedgerCopies < numbers.size(); ++i) RegDeleteKeyW(copies, CopyKeyName(numbers[i]).c_str());
  return L"";
}

}  // namespace vek
