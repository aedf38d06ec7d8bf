// hold_file PATH: opens PATH with no sharing at all, as another program holding
// VEK's temporary file would, and keeps it open until the test releases it.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const HANDLE file =
      CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Local\\vekdns-holder-ready");
  const HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, L"Local\\vekdns-holder-release");
  if (ready == nullptr || release == nullptr) return 1;
  SetEvent(ready);
  WaitForSingleObject(release, 60000);
  CloseHandle(file);
  return 0;
}
