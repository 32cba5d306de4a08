// SHA-256 of a file, for checking downloaded install packages (OpenSSL's
// libcrypto).
#pragma once

#include <string>

// Lower-case hex digest of the bytes; of a file, empty when it cannot be read.
std::string Sha256Hex(std::string const& bytes);
std::string Sha256FileHex(std::string const& hostPath);
