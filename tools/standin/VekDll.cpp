// VEK.dll stand-in: the two entries, __stdcall, three ANSI texts each. The .def
// file exports them under their undecorated names.
#include "StandInCipher.h"

extern "C" {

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
