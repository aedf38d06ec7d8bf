// VEK.dll stand-in: the two entries, __stdcall, three ANSI texts each. The .def
// file exports them under their undecorated names.
//
// When VEK_STANDIN_LOADED names a file, loading the library creates it: a test
// can tell that a library was never loaded, not even its DllMain run.
#include <windows.h>

#include "StandInCipher.h"

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  const std::string marker = standin::Setting("VEK_STANDIN_LOADED");
  if (marker.empty()) return TRUE;
  const HANDLE file = CreateFileA(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}

long __stdcall StandInDecryptFile(const char* source, const char* destination, const char* key) {
  try {
    standin::DecryptFileEntry(source, destination, key);
  } catch (...) {  // nothing may cross the library boundary
  }
  return 0;
}

long __stdcall StandInEncryptFile(const char* source, const char* destination, const char* key) {
  try {
    standin::EncryptFileEntry(source, destination, key);
  } catch (...) {
  }
  return 0;
}
}
