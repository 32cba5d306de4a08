// Scratch data sets held as growable blocks of memory (volume "MEMORY", type 0).
#include "file/ra2424/volumes/MemoryVolume.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file/ra2424/OsThread.h"

std::atomic<int> MemoryVolume::sNameCounter{333};

namespace {
const char kPrefix[] = "MEMORY FILE ";
constexpr unsigned long kGrowth = 8192;

}  // namespace

MemoryRegionHandle::MemoryRegionHandle(unsigned char* memory, mxDataSet* dataSet,
                                       unsigned long size)
    : DataSetHandle(dataSet, 0, new AttributeList),
      mAllocSize(static_cast<uint32_t>(size)),
      mMemory(memory) {}

MemoryRegionHandle::~MemoryRegionHandle() { std::free(mMemory); }

bool MemoryRegionHandle::CheckSize(long long position, unsigned long itemSize,
                                   unsigned long count) {
  uint32_t const needed = static_cast<uint32_t>(position + static_cast<uint32_t>(itemSize * count));
  if (needed <= mAllocSize) return true;
  uint32_t const size = needed > mAllocSize + kGrowth ? needed : mAllocSize + kGrowth;
  auto* grown = static_cast<unsigned char*>(std::realloc(mMemory, size));
  if (!grown) return false;  // the old region stays as it was
  std::memset(grown + mAllocSize, 0, size - mAllocSize);
  mMemory = grown;
  mAllocSize = size;
  return true;
}

char* MemoryVolume::GenerateUniqueDataSetName() {
  size_t const length = std::strlen(kPrefix) + 10;
  char* name = new char[length];
  std::snprintf(name, length, "%s %d", kPrefix, sNameCounter.fetch_add(1));
  return name;
}

DataSetHandle* MemoryVolume::vCreateNewDataSet(char*, mxDataSet* dataSet, unsigned char,
                                               unsigned long sizeHint) {
  unsigned long const size = sizeHint ? sizeHint : kGrowth;
  unsigned char* region;
  // Reads run to the allocated size, past what was written: a region from
  // the heap would hand back another file's bytes there (a header walk
  // found the chunks of a WAV parsed before), so it starts as zeros.
  // Creation never fails for want of memory: it waits for some.
  while ((region = static_cast<unsigned char*>(std::calloc(size, 1))) == nullptr)
    OsInterface::Sleep(10);
  return new MemoryRegionHandle(region, dataSet, size);
}

unsigned long MemoryVolume::ClampItems(unsigned long limit, long long position,
                                       unsigned long itemSize, unsigned long count) {
  uint32_t const at = static_cast<uint32_t>(position);
  if (itemSize == 0 || at > limit) return 0;
  unsigned long const fit = (limit - at) / itemSize;
  return count < fit ? count : fit;
}

unsigned long MemoryVolume::WriteData(DataSetHandle* handle, long long position,
                                      unsigned long itemSize, unsigned long count, void* buffer,
                                      bool) {
  if (WriteProtected() || !handle) return 0;
  auto* region = static_cast<MemoryRegionHandle*>(handle);
  CMutexHold hold(GetDataResource());
  // A region that cannot grow keeps what it holds; nothing is written.
  if (!region->CheckSize(position, itemSize, count)) return 0;
  if (count != 0)
    std::memcpy(region->GetMemoryRegionHandle() + static_cast<uint32_t>(position), buffer,
                static_cast<uint32_t>(itemSize * count));
  return count;
}

unsigned long MemoryVolume::ReadData(DataSetHandle* handle, long long position,
                                     unsigned long itemSize, unsigned long count, void* buffer) {
  if (!handle) return 0;
  auto* region = static_cast<MemoryRegionHandle*>(handle);
  unsigned long const n = ClampItems(region->GetAllocSize(), position, itemSize, count);
  CMutexHold hold(GetDataResource());
  if (n != 0)
    std::memcpy(buffer, region->GetMemoryRegionHandle() + static_cast<uint32_t>(position),
                static_cast<uint32_t>(itemSize * n));
  return n;
}
