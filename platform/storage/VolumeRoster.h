// Storage facade: the walk over the mounted volumes.
//
// The walk is a snapshot taken by the first GetNextVolume after construction
// or Rewind, in the volume table's order: the boot
// volume first, then the machine root's volume folders by name, then the
// host's own file systems where allowed.
#pragma once

#include <vector>

#include "platform/storage/Volume.h"

class BVolumeRoster {
 public:
  BVolumeRoster();
  virtual ~BVolumeRoster();
  BVolumeRoster(const BVolumeRoster&) = delete;
  BVolumeRoster& operator=(const BVolumeRoster&) = delete;

  // B_OK and the next volume; B_BAD_VALUE after the last one (until Rewind)
  // and for a null volume. A volume that went away since the snapshot is passed over.
  status_t GetNextVolume(BVolume* volume);
  void Rewind();
  status_t GetBootVolume(BVolume* volume);

 private:
  std::vector<dev_t> fDevices;
  size_t fNext = 0;
  bool fTaken = false;
};
