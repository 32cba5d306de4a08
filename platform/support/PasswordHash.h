// One-way hashes of passwords for the files the host's services read (the
// FTP users' list): the host's crypt in its strongest method.
#pragma once

#include <string>

namespace platform {

// The password's hash in yescrypt, else SHA-512, with a fresh random salt;
// never the old two-character DES form, which counts eight characters only.
// Empty when the host offers neither.
std::string StrongPasswordHash(char const* password);

}  // namespace platform
