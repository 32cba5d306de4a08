// A host file system status as the recorder's error code, and the exception
// that carries it with the name it was about. Internal to the file library.
#pragma once

#include <string>

#include "RTXException.h"

inline long HostCode(long platformStatus) {
  return ConvertOSError(static_cast<unsigned long>(platformStatus));
}

[[noreturn]] inline void ThrowHostStatus(long platformStatus, char const* name) {
  throw RTXFileException(HostCode(platformStatus), std::string(name != nullptr ? name : ""));
}
