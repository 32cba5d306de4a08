// The drives' identification texts, matched by part (vendor, product).
#pragma once

#include <cstring>

inline bool Contains(char const* text, char const* part) {
  return std::strstr(text, part) != nullptr;
}
