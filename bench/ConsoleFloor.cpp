// The console floor: what VekDnsCmd's comprobar and aplicar cannot do without,
// built the same way as VekDnsCmd.exe. It reads VekDns.ini beside it and takes
// the key from it with no other check, then makes the store's platform calls of
// a successful run through the same Win32Platform, in the same order, on the
// same files: the look for VEK's two files and a leftover, the folder's claim, the decrypt, both files read, the second
// decrypt and its comparison, the temporary file removed; for aplicar also the
// plaintext written, the connection file read again before it is written over,
// the encryption, the file read back and decrypted once more. No records, no
// plan, no report: one line of output.
//
//   vekbench_console_floor comprobar|aplicar FOLDER
#include <windows.h>

#include <cstdio>
#include <string>

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "Win32Platform.h"

namespace {

std::string KeyFrom(const std::string& ini) {
  constexpr char kName[] = "FileCipherKey=";
  const std::size_t at = ini.find(kName);
  if (at == std::string::npos) return {};
  const std::size_t start = at + sizeof kName - 1;
  return ini.substr(start, ini.find_first_of("\r\n", start) - start);
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

int Run(const std::wstring& command, const std::wstring& folder) {
  vek::Win32Platform platform;
  const std::string key = KeyFrom(platform.ReadWholeFile(vek::ToAnsi(ProgramFolder() + L"\\VekDns.ini")));
  const std::string connection = vek::ToAnsi(vek::BuildPath(folder, vek::ConnectionFile));
  const std::string temp = vek::ToAnsi(vek::BuildPath(folder, vek::ConnectionTempFile));
  const auto deleteIfPresent = [&] {
    if (platform.FindFirstEntry(temp)) platform.DeleteFileAt(temp);
  };
  const auto decryptsTo = [&](const std::string& expected) {
    deleteIfPresent();
    platform.CallDecryptFile(connection, temp, key);
    return platform.FindFirstEntry(temp) && platform.ReadWholeFile(temp) == expected;
  };

  // As VekDnsCmd does before it touches the store: no leftover temporary file,
  // and VEK's two files where they belong.
  if (platform.FindFirstEntry(temp) ||
      !platform.FindFirstEntry(vek::ToAnsi(vek::BuildPath(folder, vek::VekConfigFile))) ||
      !platform.FindFirstEntry(connection)) {
    return 1;
  }
  const auto lock = platform.LockFolder(vek::ToAnsi(folder));
  deleteIfPresent();
  platform.CallDecryptFile(connection, temp, key);
  if (!platform.FindFirstEntry(temp)) return 1;
  const std::string previous = platform.ReadWholeFile(connection);
  const std::string plaintext = platform.ReadWholeFile(temp);
  if (!decryptsTo(plaintext)) return 1;
  deleteIfPresent();
  if (command == L"aplicar") {
    platform.WriteWholeFile(temp, plaintext);
    if (platform.ReadWholeFile(connection) != previous) return 1;
    platform.CallEncryptFile(temp, connection, key);
    const std::string written = platform.ReadWholeFile(connection);
    if (written.empty() || !decryptsTo(plaintext)) return 1;
    deleteIfPresent();
  }
  std::printf("%s\n", command == L"aplicar" ? "aplicado" : "comprobado");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 4;
  try {
    return Run(argv[1], argv[2]);
  } catch (...) {
    return 1;
  }
}
