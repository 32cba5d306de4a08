// Shared by the track library's fuzz targets: a volume manager with its
// memory volume, and each input as a file of that volume.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/volumes/VolumeManager.h"

namespace fuzzsupport {

// A new manager with the memory volume, installed as the global one.
inline VolumeManager* NewMemoryVolumeManager() {
  auto* v = new VolumeManager(5000);
  v->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
  gVolumeManager = v;
  return v;
}

// The input as a data set of the memory volume (one byte long when the
// input is empty, as a data set is never empty); the caller deletes it.
inline mxDataSet* InputDataSet(uint8_t const* data, size_t size) {
  auto* ds = new mxDataSet(kMemoryVolume, 1, size ? size : 1);
  if (size) ds->vDataSetWrite(0, 1, size, const_cast<uint8_t*>(data), false);
  return ds;
}

}  // namespace fuzzsupport
