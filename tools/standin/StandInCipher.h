// A stand-in for VEK's cipher library, for development and tests only: VEK's own
// library is closed and never shipped with or reproduced by this project.
//
// Encrypted form: "VEKS", version 1, an 8-byte nonce, the plaintext length (4
// bytes, little-endian), the plaintext XORed with a keystream drawn from the key
// and the nonce, and an 8-byte tag over key, nonce and plaintext. A wrong key or a
// damaged file fails the tag, and then nothing is written.
//
// Misbehaviour for tests, chosen with the environment variable VEK_STANDIN_FAULT:
//   decrypt-none | decrypt-empty | decrypt-cut | encrypt-none | encrypt-garbage | encrypt-cut
// optionally followed by "@N" (only the Nth call of that entry) and by ";anything"
// (text that makes a new setting of the same fault count its calls afresh).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

std::string Seal(std::string_view plaintext, std::string_view key, std::uint64_t nonce);
std::optional<std::string> Open(std::string_view sealed, std::string_view key);

// The two entries, file to file, as VEK.dll exports them.
void DecryptFileEntry(const char* source, const char* destination, const char* key);
void EncryptFileEntry(const char* source, const char* destination, const char* key);

}  // namespace standin
