// The string copies the track library's records share. Internal to the
// track library.
#pragma once

#include <cstring>

static inline char* CopyOrNull(const char* s) { return s ? strdup(s) : nullptr; }

static inline char* CopyText(const char* s) {
  if (!s) return nullptr;
  char* out = new char[std::strlen(s) + 1];
  std::strcpy(out, s);
  return out;
}
