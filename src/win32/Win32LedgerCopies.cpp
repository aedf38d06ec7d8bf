// The record read back: the copies restaurar --ultima may take, each read
// from the entry itself and checked against its sum. Only the console program
// reads the record.
#include <windows.h>

#include <string>
#include <vector>

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "Platform.h"
#include "StoreFailure.h"
#include "WholeFile.h"
#include "Win32Ledger.h"
#include "Win32Platform.h"
#include "Win32PlatformParts.h"

namespace vek {

namespace {

using namespace ledger;

// One character comes out for each wchar_t, so the lengths checked on the wide text still hold. A
// '?' is no hexadecimal digit, so a sum with a non-ASCII character in it can never match a
// computed one.
std::string NarrowAscii(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

}  // namespace

// CopyNumbers gives the oldest first and the loop walks it backwards: keys 3, 4, 5 come back as 5,
// 4, 3. A folder without a usable record gives an empty list, not a failure.
std::vector<RecordedCopy> Win32Ledger::Copies(const std::string& folder) {
  const win32::RegistryKey key = FolderKeyToRead(folder);
  if (!key.IsSet()) return {};
  LONG result;
  const win32::RegistryKey copies = OpenBelow(key, kCopiesKey, false, result);
  if (!copies.IsSet()) return {};
  std::vector<RecordedCopy> recorded;
  const std::vector<DWORD> numbers = CopyNumbers(copies);
  for (auto number = numbers.rbegin(); number != numbers.rend(); ++number) {
    const win32::RegistryKey copy = OpenBelow(copies, CopyKeyName(*number), false, result);
    // One entry that cannot be opened costs only itself; the older ones are still listed.
    if (!copy.IsSet()) continue;
    const std::optional<std::wstring> file = Text(copy, kNameValue);
    const std::optional<std::wstring> sum = Text(copy, kSumValue);
    const std::optional<std::uint64_t> size = Number(copy, kSizeValue, RRF_RT_REG_QWORD);
    const std::optional<std::uint64_t> damaged = Number(copy, kDamagedValue, RRF_RT_REG_DWORD);
    const std::optional<std::string> fileAnsi = file ? ToAnsiLossless(*file) : std::nullopt;
    // Only a whole record, of a name in the folder itself.
    if (!fileAnsi || fileAnsi->empty() || fileAnsi->find_first_of("\\/:") != std::string::npos || !sum ||
        sum->size() != 64 || !size || !damaged) {
      // ReadCopy joins the name to the folder, so "..\x" or "C:x" would lead out of it. 64 is the
      // length of a SHA-256 in hexadecimal.
      continue;
    }
    // Any number but 0 marks the copy as one of a damaged file.
    recorded.push_back({*fileAnsi, NarrowAscii(*sum), *size, *damaged == 0 ? CopyOf::GoodFile : CopyOf::DamagedFile});
  }
  return recorded;
}

// The handle shares reading only and is held to the end, so nobody can write, rename or delete the
// file between the checks and the last byte read.
CopyRead Win32Ledger::ReadCopy(const std::string& folder, const RecordedCopy& copy) {
  CopyRead read;
  const std::string path = BuildPath(folder, copy.name);
  // The entry itself: a link is opened as a link, a folder as a folder, and
  // neither is taken.
  const win32::KernelHandle file(CreateFileW(FromAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                             nullptr));
  if (!file.IsSet()) {
    // Taken at once, before another system call can replace it.
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return read;  // Missing
    // The file may well be there: a denied access or another program's open for writing ends here,
    // not as Missing.
    read.result = CopyRead::Result::Unreadable;
    read.why = SystemProblem(code);
    return read;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  std::wstring expected;
  try {
    expected = EntryFinalPath(folder, FromAnsi(copy.name));
  } catch (...) {
    read.result = CopyRead::Result::Unreadable;
    read.why = describe::CurrentFailure();
    return read;
  }
  // Under Wine a link is followed whatever the flags: where it leads is its final path.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      !SameText(FinalPath(file), expected)) {
    // A failed query of the attributes ends here too: what cannot be told is not taken for the
    // file.
    read.result = CopyRead::Result::NotTheFile;
    return read;
  }
  win32::WholeFile whole = win32::ReadToEnd(file, kMaxWholeFile);
  switch (whole.end) {
    case win32::WholeFile::End::Read: break;
    // Past kMaxWholeFile nothing is hashed.
    case win32::WholeFile::End::TooLarge: read.result = CopyRead::Result::SumDiffers; return read;
    case win32::WholeFile::End::NoSize:
    case win32::WholeFile::End::Failed:
      read.result = CopyRead::Result::Unreadable;
      read.why = SystemProblem(whole.error);
      return read;
  }
  read.bytes = std::move(whole.content);
  // Hashed from the bytes in memory, so what the caller receives is exactly what was summed.
  const std::string sum = Sum(read.bytes.data(), read.bytes.size());
  // Sum gives an empty text when the system cannot hash; without the first test, an empty recorded
  // sum would match it. The comparison is case-sensitive.
  read.result = !sum.empty() && sum == copy.sha256 && read.bytes.size() == copy.size ? CopyRead::Result::Vouched
                                                                                     : CopyRead::Result::SumDiffers;
  // Callers get bytes only with Vouched.
  if (read.result != CopyRead::Result::Vouched) read.bytes.clear();
  return read;
}

std::optional<RecordedFile> Win32Ledger::LastFile(const std::string& folder) {
  const win32::RegistryKey key = FolderKeyToRead(folder);
  if (!key.IsSet()) return std::nullopt;
  const std::optional<std::wstring> file = Text(key, kFileValue), sum = Text(key, kSumValue);
  const std::optional<std::uint64_t> size = Number(key, kSizeValue, RRF_RT_REG_QWORD);
  // Name, sum and size make the record; the values read below may be missing.
  if (!file || !sum || sum->size() != 64 || !size) return std::nullopt;
  RecordedFile recorded;
  // Unlike in Copies, a name that does not convert keeps the record, with an empty name.
  recorded.file = ToAnsiLossless(*file).value_or("");
  recorded.sha256 = NarrowAscii(*sum);
  recorded.size = *size;
  // 0 stands for a time that was not recorded.
  recorded.lastWrite = Number(key, kLastWriteValue, RRF_RT_REG_QWORD).value_or(0);
  recorded.operation = NarrowAscii(Text(key, kOperationValue).value_or(L""));
  recorded.lanHost = Text(key, kLanHostValue).value_or(L"");
  recorded.computer = Text(key, kComputerValue).value_or(L"");
  recorded.time = Text(key, kTimeValue).value_or(L"");
  return recorded;
}

}  // namespace vek
