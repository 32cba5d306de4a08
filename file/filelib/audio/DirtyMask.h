// The changed-item bit set of the allocation tables and directories: item i
// is bit i mod 8 (least significant first) of byte i / 8. The owner's lock
// guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DirtyMask {
 public:
  explicit DirtyMask(long items);

  void Set(long item);
  void Set(long item, long count);
  void Reset(long item);
  void Reset();
  bool IsSet(long item) const;
  // The number of set items: nonzero means dirty.
  int32_t IsDirty() const { return count; }
  // The length of the bit array in bytes.
  int32_t ItemCount() const { return static_cast<int32_t>(bits.size()); }
  // Room for at least this many items, zero-filled, old bits kept; 3 when
  // memory runs out (the mask is then unchanged).
  int Grow(long items);
  // Makes target an exact copy; a target that cannot grow is left alone.
  void Copy(DirtyMask* target) const;

 private:
  bool InRange(long item) const { return item >= 0 && static_cast<size_t>(item / 8) < bits.size(); }

  int32_t count = 0;
  std::vector<unsigned char> bits;
};
