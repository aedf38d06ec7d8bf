// The console floor: what VekDnsCmd's comprobar and aplicar cannot do without,
// built the same way as VekDnsCmd.exe. It reads VekDns.ini beside it and takes
// the key from it with no other check, looks for VEK's two files, then makes the
// store's platform calls of a successful run through the same Win32Platform, in
// the same order, on the same files (StoreFloor.h): the folder's claim, a work
// folder, the decrypt into it, the look for leftovers, the second decrypt and its
// comparison; for aplicar also the plaintext written, a new connection file
// seeded with the old bytes, the encryption into it, its decrypt and comparison,
// the connection file read again and replaced; each time the work folder
// removed. No records, no plan, no report: one line of output.
//
//   vekbench_console_floor comprobar|aplicar FOLDER
#include <windows.h>

#include <cstdio>
#include <string>

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "StoreFloor.h"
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
  const bool apply = command == L"aplicar";

  // As VekDnsCmd does before it touches the store: VEK's two files where they belong.
  if (!platform.FindFirstEntry(vek::ToAnsi(vek::BuildPath(folder, vek::VekConfigFile))) ||
      !platform.FindFirstEntry(vek::ToAnsi(vek::BuildPath(folder, vek::ConnectionFile)))) {
    return 1;
  }
  vekbench::StoreFloor floor(platform, vek::ToAnsi(folder), key);
  if (!floor.Read(apply, false)) return 1;
  // The same plaintext back: as many bytes as the records that aplicar rewrites.
  if (apply && !floor.Write(floor.Plaintext())) return 1;
  std::printf("%s\n", apply ? "aplicado" : "comprobado");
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
