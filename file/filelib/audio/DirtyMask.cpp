// The changed-item bit set of the allocation tables and directories.
#include "file/filelib/audio/DirtyMask.h"

#include <algorithm>
#include <new>

#include "ErrorCodes.h"

namespace {
// Rounds up, so 9 items take (9 + 7) / 8 = 2 bytes. Zero and negative counts give no bytes, which
// keeps a negative from turning into a huge size_t.
size_t BytesFor(long items) { return items <= 0 ? 0 : static_cast<size_t>((items + 7) / 8); }
}  // namespace

DirtyMask::DirtyMask(long items) : bits(BytesFor(items), 0) {}

void DirtyMask::Set(long item) {
  // An item past the end would write outside the array.
  if (!InRange(item)) return;
  unsigned char& byte = bits[static_cast<size_t>(item / 8)];
  unsigned char const bit = static_cast<unsigned char>(1u << (item % 8));
  // The count moves only when the bit really changes, so setting an item twice still counts it
  // once. Item 10 is bit 0x04 of byte 1.
  if ((byte & bit) == 0) {
    byte |= bit;
    ++count;
  }
}

// Items outside the mask are skipped one by one; n of zero or less sets nothing.
void DirtyMask::Set(long item, long n) {
  for (long i = 0; i < n; ++i) Set(item + i);
}

void DirtyMask::Reset(long item) {
  if (!InRange(item)) return;
  unsigned char& byte = bits[static_cast<size_t>(item / 8)];
  unsigned char const bit = static_cast<unsigned char>(1u << (item % 8));
  if ((byte & bit) != 0) {
    byte = static_cast<unsigned char>(byte & ~bit);
    --count;
  }
}

void DirtyMask::Reset() {
  std::fill(bits.begin(), bits.end(), 0);
  count = 0;
}

// An item outside the mask reads as not set.
bool DirtyMask::IsSet(long item) const {
  return InRange(item) && (bits[static_cast<size_t>(item / 8)] & (1u << (item % 8))) != 0;
}

// Works in whole bytes and does not shrink the mask: a smaller request succeeds with nothing done.
int DirtyMask::Grow(long items) {
  size_t const bytes = BytesFor(items);
  if (bytes <= bits.size()) return 0;
  try {
    bits.resize(bytes, 0);
  } catch (std::bad_alloc const&) {
    return ERR_NO_MEMORY;
  }
  return 0;
}

void DirtyMask::Copy(DirtyMask* target) const {
  if (target == nullptr) return;
  if (target->bits.size() < bits.size() && target->Grow(static_cast<long>(bits.size()) * 8) != 0)
    return;
  std::fill(target->bits.begin(), target->bits.end(), 0);
  std::copy(bits.begin(), bits.end(), target->bits.begin());
  // An exact copy: a longer target is cut to the source's length.
  target->bits.resize(bits.size());
  target->count = count;
}
