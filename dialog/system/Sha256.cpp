// SHA-256 of a file, for checking downloaded install packages (OpenSSL's libcrypto).
#include "dialog/system/Sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Context Start() {
  Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // A failed init frees the context, so callers need only one null test for both failures.
  if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) context.reset();
  return context;
}

std::string Finish(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context, digest, &size) != 1) return "";
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < size; i++) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

}  // namespace

std::string Sha256Hex(std::string const& bytes) {
  Context context = Start();
  if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) return "";
  return Finish(context.get());
}

std::string Sha256FileHex(std::string const& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  Context context = Start();
  if (!in || !context) return "";
  char chunk[65536];
  // The last, short read sets the stream's fail state but still leaves bytes, so gcount decides:
  // 70000 bytes come as 65536, then 4464, then 0, which ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
    if (EVP_DigestUpdate(context.get(), chunk, static_cast<size_t>(in.gcount())) != 1) return "";
  // End of file and a device error both end the loop; bad() tells them apart, so part of a file
  // yields no digest.
  if (in.bad()) return "";
  return Finish(context.get());
}
