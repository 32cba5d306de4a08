#include "file/filelib/DirEntry.h"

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
