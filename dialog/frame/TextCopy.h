// A text the dialog frame keeps its own copy of (a null text as an empty
// one), freed with delete[]. Internal to the dialog library.
#pragma once

#include <cstring>

inline char* CopyText(char const* text) {
  if (text == nullptr) text = "";
  size_t const n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}
