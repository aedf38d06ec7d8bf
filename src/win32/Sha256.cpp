#include "Sha256.h"

#include <wincrypt.h>

#include <algorithm>
#include <vector>

namespace vek::win32 {

namespace {

// PROV_RSA_AES is the provider type with SHA-256 from Windows XP SP3 on; a
// context that holds no key asks nothing of the account's key store, which
// SYSTEM and a fresh profile may not have.
class HashContext {
 public:
  HashContext() {
    if (!CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
      provider_ = 0;
    } else if (!CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash_)) {
      hash_ = 0;
    }
    error_ = hash_ ? 0 : GetLastError();
  }
  ~HashContext() {
    if (hash_) CryptDestroyHash(hash_);
    if (provider_) CryptReleaseContext(provider_, 0);
  }
  HashContext(const HashContext&) = delete;
  HashContext& operator=(const HashContext&) = delete;

  DWORD Error() const { return error_; }
  HCRYPTHASH Hash() const { return hash_; }

 private:
  HCRYPTPROV provider_ = 0;
  HCRYPTHASH hash_ = 0;
  DWORD error_ = 0;
};

DWORD LastErrorOr(DWORD fallback) {
  const DWORD code = GetLastError();
  return code ? code : fallback;
}

DWORD Finish(const HashContext& context, std::array<std::uint8_t, 32>& sum) {
  DWORD size = static_cast<DWORD>(sum.size());
  if (!CryptGetHashParam(context.Hash(), HP_HASHVAL, sum.data(), &size, 0)) return LastErrorOr(NTE_FAIL);
  return size == sum.size() ? 0 : static_cast<DWORD>(NTE_BAD_HASH);
}

}  // namespace

DWORD BytesSha256(const void* data, std::size_t size, std::array<std::uint8_t, 32>& sum) {
  const HashContext context;
  if (context.Error()) return context.Error();
  const BYTE* at = static_cast<const BYTE*>(data);
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    if (!CryptHashData(context.Hash(), at, chunk, 0)) return LastErrorOr(NTE_FAIL);
    at += chunk;
    size -= chunk;
  }
  return Finish(context, sum);
}

DWORD FileSha256(HANDLE file, std::array<std::uint8_t, 32>& sum) {
  const HashContext context;
  if (context.Error()) return context.Error();
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return LastErrorOr(ERROR_READ_FAULT);
  std::vector<BYTE> buffer(64 * 1024);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return LastErrorOr(ERROR_READ_FAULT);
    }
    if (got == 0) break;
    if (!CryptHashData(context.Hash(), buffer.data(), got, 0)) return LastErrorOr(NTE_FAIL);
  }
  return Finish(context, sum);
}

}  // namespace vek::win32
