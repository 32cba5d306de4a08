// What the volumes' sources share: a bus held for one stream call, and the
// ending of a name. Internal to the track library.
#pragma once

#include <cctype>
#include <cstring>
#include <string>

#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/volumes/VolumeTypes.h"

// The bus, for one stream call at a time.
class BusHold {
 public:
  explicit BusHold(HybStorageDeviceBusType bus)
      : mBus(gVolumeManager ? gVolumeManager->GetBusIOResource(bus) : nullptr) {
    if (mBus) mBus->obtain(TL_WAIT_FOREVER);
  }
  // The bus of the volume's device.
  explicit BusHold(DeviceHandle* device) : BusHold(device ? device->GetBusType() : kBusOther) {}
  ~BusHold() {
    if (mBus) mBus->release();
  }
  BusHold(const BusHold&) = delete;
  BusHold& operator=(const BusHold&) = delete;

 private:
  CMutex* mBus;
};

// Whether the name ends with ext (given in lowercase), in any case.
inline bool EndsWithNoCase(const std::string& s, const char* ext) {
  size_t const n = std::strlen(ext);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != ext[i]) return false;
  return true;
}
