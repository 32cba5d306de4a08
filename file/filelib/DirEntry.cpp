/*
 * Converts between the blank-padded 8.3 fields of a directory entry and a NAME.EXT string, where a
 * field ends at its width or at the first zero, blank or whitespace byte.
 */
#include "file/filelib/DirEntry.h"

#include <cctype>
#include <cstring>

namespace {

bool Stops(unsigned char c) { return c == 0 || c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

void DirEntry::MakeFilename(char* out) const {
  int n = 0;
  for (int i = 0; i < 8 && !Stops(bytes[i]); ++i) out[n++] = static_cast<char>(bytes[i]);
  if (!Stops(bytes[8])) {
    out[n++] = '.';
    for (int i = 8; i < 11 && !Stops(bytes[i]); ++i) out[n++] = static_cast<char>(bytes[i]);
  }
  out[n] = '\0';
}

void DirEntry::SetFilename(char const* name) {
  std::memset(bytes, ' ', 11);
  if (name == nullptr) return;
  // The last dot splits the name, so "a.b.txt" is stored as name "A.B" and extension "TXT".
  char const* dot = std::strrchr(name, '.');
  size_t const nameLength = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
  for (size_t i = 0; i < nameLength && i < 8; ++i)
    bytes[i] = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(name[i])));
  if (dot == nullptr) return;
  for (size_t i = 0; i < 3 && dot[1 + i] != 0; ++i)
    bytes[8 + i] = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(dot[1 + i])));
}
