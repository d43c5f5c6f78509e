#include "settings/model_key.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/ansi_text.h"

namespace kv {

std::u16string ModelKey(std::u16string_view upperModel) {
  if (upperModel.find(u"DEFAULT") != std::u16string_view::npos) return std::u16string(upperModel);
  std::string input = "kqw" + platform::ToAnsi(upperModel) + "mvk";
  input.push_back('\0');

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), input.data(), input.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1 || length != 16)
    return std::u16string();

  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string key;
  for (unsigned int i = 0; i < length; ++i) {
    key.push_back(kHex[digest[i] >> 4]);
    key.push_back(kHex[digest[i] & 0xF]);
  }
  return key;
}

}  // namespace kv
