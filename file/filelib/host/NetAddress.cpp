// Dotted IPv4 address text, as the host network settings and the server settings store it.
#include "file/filelib/host/NetAddress.h"

#include <cstdio>
#include <initializer_list>

bool my_inet_aton(char*& cursor, int* first, int* second, int* third, int* fourth) {
  if (cursor == nullptr) return false;
  int parts[4] = {0, 0, 0, 0};
  int part = 0;
  bool inNumber = false;    // digits of the current part seen
  bool afterBlank = false;  // a blank followed those digits
  char* p = cursor;
  for (;; ++p) {
    char const c = *p;
    if (c == '\0' || c == '\n' || c == '"') break;
    if (c == ' ' || c == '\t') {
      if (inNumber) afterBlank = true;
      continue;
    }
    if (c == '.') {
      if (part == 3) return false;
      ++part;
      inNumber = false;
      afterBlank = false;
      continue;
    }
    if (c < '0' || c > '9') return false;
    // "1 2" is not the part 12: a blank cannot split a number.
    if (afterBlank) return false;
    parts[part] = parts[part] * 10 + (c - '0');
    if (parts[part] > 255) return false;
    inNumber = true;
  }
  if (first) *first = parts[0];
  if (second) *second = parts[1];
  if (third) *third = parts[2];
  if (fourth) *fourth = parts[3];
  cursor = p;
  return true;
}

bool my_inet_ntop4(char* text, int first, int second, int third, int fourth) {
  if (text == nullptr) return false;
  for (int v : {first, second, third, fourth})
    if (v < 0 || v > 255) return false;
  std::snprintf(text, 16, "%u.%u.%u.%u", unsigned(first), unsigned(second), unsigned(third),
                unsigned(fourth));
  return true;
}
