// MD5 from the host's own cryptography (BCrypt): the Windows build has no OpenSSL, and every
// Windows since Vista has this provider.
// <windows.h> first, the headers that build on it after.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <cstddef>
#include <cstring>
#include <mutex>

namespace platform {

// As declared in platform/digest.h (BYTE is unsigned char); that header's types cannot meet
// <windows.h> in one file.
bool Md5Digest(const void* data, std::size_t size, unsigned char digest[16]);

namespace {

BCRYPT_ALG_HANDLE Provider() {
  static BCRYPT_ALG_HANDLE provider = nullptr;
  static std::once_flag once;
  // Never closed: kept for the life of the process.
  std::call_once(once, [] {
    if (BCryptOpenAlgorithmProvider(&provider, BCRYPT_MD5_ALGORITHM, nullptr, 0) != 0)
      provider = nullptr;
  });
  return provider;
}

}  // namespace

bool Md5Digest(const void* data, std::size_t size, unsigned char digest[16]) {
  std::memset(digest, 0, 16);
  BCRYPT_ALG_HANDLE provider = Provider();
  if (!provider || (!data && size != 0) || size > 0xFFFFFFFFu) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0) != 0) return false;
  static unsigned char nothing = 0;
  unsigned char out[16];
  const bool ok =
      BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data ? data : &nothing)),
                     static_cast<ULONG>(size), 0) == 0 &&
      BCryptFinishHash(hash, out, sizeof out, 0) == 0;
  BCryptDestroyHash(hash);
  if (ok) std::memcpy(digest, out, 16);
  return ok;
}

}  // namespace platform
