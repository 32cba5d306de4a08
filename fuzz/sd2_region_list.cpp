// Feeds a Sound Designer II region list resource ("ddRL") to its reader, as
// an SD2 file's record time is read: a list of fewer bytes than its disk
// form holds no region, a region's name ends within its field, and what is
// read writes back to a list that reads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "file/ra2424/volumes/SD2RegionList.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  SD2RegionList list(data, size);
  if (size < SD2RegionList::kMemSize) {
    if (list.GetRegion() != nullptr) std::abort();
    return 0;
  }
  SD2RegionRec const* region = list.GetRegion();
  if (region == nullptr) std::abort();
  if (std::memchr(region->mName, 0, sizeof region->mName) == nullptr) std::abort();
  uint32_t const recordTime = list.GetRecordTime();
  char const* name = region->mName;
  char kept[SD2RegionRec::kNameSize];
  std::memcpy(kept, name, sizeof kept);
  unsigned char out[SD2RegionList::kMemSize];
  list.OutputToMem(out);
  SD2RegionList again(out, sizeof out);
  if (again.GetRegion() == nullptr || again.GetRecordTime() != recordTime ||
      again.mHeader != list.mHeader ||
      std::memcmp(again.mNumbers, list.mNumbers, sizeof list.mNumbers) != 0 ||
      std::strncmp(again.GetRegion()->mName, kept, 30) != 0)
    std::abort();
  return 0;
}
