// A stand-in for VEK's cipher library, for development and tests only: VEK's own
// library is closed and never shipped with or reproduced by this project.
//
// Two encrypted forms, chosen with the environment variable VEK_STANDIN_FORMAT,
// read at every call (as VEK_STANDIN_FAULT is):
//   tagged (or unset)  "VEKS", version 1, an 8-byte nonce, the plaintext length (4
//                      bytes, little-endian), the plaintext XORed with a keystream
//                      drawn from the key and the nonce, and an 8-byte tag over key,
//                      nonce and plaintext. A wrong key or a damaged file fails the
//                      tag, and then nothing is written.
//   bare               the plaintext XORed with a keystream drawn from the key
//                      alone: no header, no nonce, no tag, the same length, the same
//                      bytes every time. Decrypting is the same XOR, so any key
//                      "decrypts" any file, to garbage of the file's length. This is
//                      the weakest library VEK's could be, and the store's checks
//                      must hold against it.
// Any other value: neither entry writes anything, Seal gives "" and Open nothing,
// so that a misspelt setting cannot pass for the tagged form.
//
// Misbehaviour for tests, in either form, chosen with VEK_STANDIN_FAULT:
//   decrypt-none | decrypt-empty | decrypt-cut | decrypt-kill | decrypt-wait |
//   decrypt-zeros |
//   encrypt-none | encrypt-garbage | encrypt-cut | encrypt-kill
// optionally followed by "@N" (only the Nth call of that entry) and by ";anything"
// (text that makes a new setting of the same fault count its calls afresh).
// encrypt-garbage writes random bytes as long as the encrypted form would be;
// decrypt-zeros writes zero bytes as long as the plaintext (or, when there is
// none, the file) would be, the same every time; the two cuts write the first
// half of what would have been written. The two
// kills write that first half too, hand it to the system, and then end the
// whole process on the spot, with kKilledExitCode: what a power cut, a shutdown
// or a deployment tool's time-out does in the middle of the library's write.
// Nothing of the caller runs after that, no destructor and no handler
// (TerminateProcess on Windows, _exit elsewhere). decrypt-wait creates the
// file that VEK_STANDIN_WAIT names, waits until it is removed (two minutes at
// most), and then decrypts as usual: a run that stays in the library.
//
// VekDll.cpp, the library itself, creates the file that VEK_STANDIN_LOADED names
// when it loads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

enum class Format { Tagged, Bare, Unknown };

// The exit code of a process that decrypt-kill or encrypt-kill ended.
inline constexpr int kKilledExitCode = 137;

// The process environment's value of `name` (on Windows the process's own, not
// the C runtime's copy, which a DLL keeps apart), or empty text.
std::string Setting(const char* name);

// The form VEK_STANDIN_FORMAT asks for now.
Format CurrentFormat();

// The encrypted form of `plaintext` and back; `nonce` counts in the tagged form only.
std::string Seal(std::string_view plaintext, std::string_view key, std::uint64_t nonce,
                 Format format = CurrentFormat());
std::optional<std::string> Open(std::string_view sealed, std::string_view key, Format format = CurrentFormat());

// The two entries, file to file, as VEK.dll exports them.
void DecryptFileEntry(const char* source, const char* destination, const char* key);
void EncryptFileEntry(const char* source, const char* destination, const char* key);

}  // namespace standin
