// Scratch data sets held as growable blocks of memory (volume "MEMORY",
// type 0). A memory file lives until its last data set closes it; it cannot
// be opened again by name.
#pragma once

#include <atomic>

#include "file/ra2424/volumes/Volume.h"

class MemoryRegionHandle : public DataSetHandle {
 public:
  // Takes over the region.
  MemoryRegionHandle(unsigned char* memory, mxDataSet* dataSet, unsigned long size);
  ~MemoryRegionHandle() override;
  // Grows the region (by at least 8192 bytes, zeroed) to hold the items;
  // false when it cannot, with the region and its contents as they were.
  bool CheckSize(long long position, unsigned long itemSize, unsigned long count);
  unsigned long GetAllocSize() const { return mAllocSize; }
  unsigned char* GetMemoryRegionHandle() const { return mMemory; }

 private:
  uint32_t mAllocSize;
  unsigned char* mMemory;
};

class MemoryVolume : public Volume {
 public:
  explicit MemoryVolume(const char* name) : Volume(name) {}
  ~MemoryVolume() override {}
  VolumeType GetVolumeType() override { return kMemoryVolume; }
  long long GetLastAvailableSpace(unsigned char) override { return 0x40000; }
  char* GenerateUniqueDataSetName() override;
  DataSetHandle* vCreateNewDataSet(char* name, mxDataSet* dataSet, unsigned char access,
                                   unsigned long sizeHint) override;
  DataSetHandle* vOpenExistingDataSet(char*, mxDataSet*, unsigned char) override { return nullptr; }
  unsigned long ReadData(DataSetHandle* handle, long long position, unsigned long itemSize,
                         unsigned long count, void* buffer) override;
  unsigned long WriteData(DataSetHandle* handle, long long position, unsigned long itemSize,
                          unsigned long count, void* buffer, bool) override;
  unsigned long ClampItems(unsigned long limit, long long position, unsigned long itemSize,
                           unsigned long count);

 private:
  static std::atomic<int> sNameCounter;
};
