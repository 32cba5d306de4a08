// Case-blind comparison of C-locale texts.
#include "platform/support/FoldedText.h"

namespace platform {
namespace {

int Folded(char c) {
  // Through unsigned char, bytes above 127 stay positive and sort after ASCII.
  unsigned char const u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
}

}  // namespace

int CompareFolded(char const* a, char const* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    int const x = Folded(a[i]);
    int const y = Folded(b[i]);
    if (x != y) return x - y;
    // Both texts end here, since the characters are equal; bytes beyond the terminator must not be
    // read.
    if (x == 0) break;
  }
  return 0;
}

int CompareFolded(char const* a, char const* b) {
  for (size_t i = 0;; ++i) {
    int const x = Folded(a[i]);
    int const y = Folded(b[i]);
    // "Zip" against "abc" gives 122 - 97 = 25.
    if (x != y || x == 0) return x - y;
  }
}

}  // namespace platform
