/*
 * Builds a text key from a resource's type and id, and ranks resources by comparing those keys.
 */
#include "file/ra2424/MacResource.h"

#include <cstdio>
#include <cstring>

namespace {
// At most the four type characters, fewer at a zero byte.
void CopyType(char out[5], const char* type) {
  int i = 0;
  for (; type && i < 4 && type[i]; ++i) out[i] = type[i];
  out[i] = 0;
}
}  // namespace

MacResource::MacResource(const char type[4], int16_t id) : mType{}, mID(id) {
  CopyType(mType, type);
}

char* MacResource::MakeHashKey(char* out, int size) const {
  return MakeHashKey(mType, mID, out, size);
}

char* MacResource::MakeHashKey(const char type[4], int16_t id, char* out, int size) {
  // With no room for even the terminator, nothing is written.
  if (!out || size <= 0) return out;
  char t[5];
  CopyType(t, type);
  std::snprintf(out, static_cast<size_t>(size), "%s%d", t, static_cast<int>(id));
  return out;
}

bool MacResourceList::Rank(MacResource* existing, MacResource* newcomer) {
  char a[MacResource::kHashKeySize], b[MacResource::kHashKeySize];
  existing->MakeHashKey(a, sizeof a);
  newcomer->MakeHashKey(b, sizeof b);
  // The order is that of text, not numbers: ABCD10 ranks before ABCD9. Equality counts as true,
  // which leaves the existing entry in front.
  return std::strcmp(a, b) <= 0;
}
