// Password hashes through the host's crypt.
#include "platform/support/PasswordHash.h"

#include <crypt.h>

#include <cstring>

namespace platform {

std::string StrongPasswordHash(char const* password) {
  for (char const* prefix : {"$y$", "$6$"}) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // A method the host does not offer gives null, and the next prefix is tried.
    if (crypt_gensalt_rn(prefix, 0, nullptr, 0, setting, sizeof setting) == nullptr) continue;
    struct crypt_data data;
    std::memset(&data, 0, sizeof data);
    char const* hash = crypt_r(password, setting, &data);
    std::string result;
    // crypt_r can report failure by a short text instead of null, so the result must begin with
    // the requested method.
    if (hash != nullptr && std::strncmp(hash, prefix, 3) == 0) result = hash;
    // Wipes the working data in a way that cannot be optimized away.
    explicit_bzero(&data, sizeof data);
    if (!result.empty()) return result;
  }
  return std::string();
}

}  // namespace platform
