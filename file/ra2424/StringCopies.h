// The string copies and owned fields the track library's records share.
// Internal to the track library.
#pragma once

#include <cstdlib>
#include <cstring>

static inline char* CopyOrNull(const char* s) { return s ? strdup(s) : nullptr; }

static inline char* CopyText(const char* s) {
  if (!s) return nullptr;
  char* out = new char[std::strlen(s) + 1];
  std::strcpy(out, s);
  return out;
}

// A field's own copy of text (null for null) in place of the old one.
static inline void Replace(char*& field, const char* text) {
  char* const copy = CopyOrNull(text);
  std::free(field);
  field = copy;
}

// An object the field owns from now on, in place of the old one, which goes
// (unless it is the same object).
template <class T>
inline void ReplaceOwned(T*& field, T* value) {
  if (value == field) return;
  delete field;
  field = value;
}
