// FileSha256 through libcrypto's digest interface; the file is read
// through the platform layer, so its faults and names are the program's.
#include "packaging/sha256/sha256.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr std::size_t kBlock = 64 * 1024;

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string Hex(const unsigned char* bytes, unsigned length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace

std::string FileSha256(platform::Host& host, std::string_view path) {
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  platform::FileHandle file;
  if (platform::OpenFile(host, path, platform::Access::kRead, &file,
                         platform::Sharing::kDenyNone) != platform::kNoError) {
    return {};
  }
  std::vector<unsigned char> buffer(kBlock);
  bool whole = true;
  for (;;) {
    std::size_t done = 0;
    if (platform::ReadFile(host, file, buffer.data(), buffer.size(), &done) != platform::kNoError) {
      whole = false;
      break;
    }
    if (done == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.data(), done) != 1) {
      whole = false;
      break;
    }
  }
  platform::CloseFile(host, &file);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!whole || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
  return Hex(digest, length);
}
