// MD5 from the system's crypto library, loaded on the first digest only: loading it with every
// command cost more start-up time than all the digests a job makes.
#include <dlfcn.h>
#include <openssl/evp.h>

#include <cstring>
#include <mutex>

#include "platform/digest.h"

namespace platform {

namespace {

struct CryptoLibrary {
  decltype(&EVP_Digest) digest = nullptr;
  decltype(&EVP_md5) md5 = nullptr;
};

const CryptoLibrary& Crypto() {
  static CryptoLibrary library;
  static std::once_flag once;
  std::call_once(once, [] {
    // Never closed: the functions are kept for the life of the process.
    void* handle = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    library.digest = reinterpret_cast<decltype(&EVP_Digest)>(dlsym(handle, "EVP_Digest"));
    library.md5 = reinterpret_cast<decltype(&EVP_md5)>(dlsym(handle, "EVP_md5"));
  });
  return library;
}

}  // namespace

bool Md5Digest(const void* data, std::size_t size, BYTE digest[16]) {
  std::memset(digest, 0, 16);
  const CryptoLibrary& crypto = Crypto();
  if (!crypto.digest || !crypto.md5 || (!data && size != 0)) return false;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  static const unsigned char kNothing = 0;
  if (crypto.digest(data ? data : &kNothing, size, out, &length, crypto.md5(), nullptr) != 1 ||
      length != 16)
    return false;
  std::memcpy(digest, out, 16);
  return true;
}

}  // namespace platform
