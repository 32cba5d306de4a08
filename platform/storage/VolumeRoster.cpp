// Storage facade: the walk over the mounted volumes.
#include "platform/storage/VolumeRoster.h"

#include "platform/storage/VolumeTable.h"

BVolumeRoster::BVolumeRoster() = default;

BVolumeRoster::~BVolumeRoster() = default;

status_t BVolumeRoster::GetNextVolume(BVolume* volume) {
  if (volume == nullptr) return B_BAD_VALUE;
  if (!fTaken) {
    fDevices.clear();
    for (const auto& r : platform::VolumeTable::Mounted()) fDevices.push_back(r.device);
    fNext = 0;
    fTaken = true;
  }
  while (fNext < fDevices.size()) {
    // The index moves on before SetTo, so a vanished device is tried once: with 4, 5, 6 listed and
    // 5 gone, calls give 4, then 6.
    dev_t device = fDevices[fNext++];
    if (volume->SetTo(device) == B_OK) return B_OK;
  }
  // The caller's object never keeps the previous volume past the end.
  volume->Unset();
  return B_BAD_VALUE;
}

void BVolumeRoster::Rewind() {
  // Clearing this makes the next GetNextVolume list the table afresh.
  fTaken = false;
  fNext = 0;
}

status_t BVolumeRoster::GetBootVolume(BVolume* volume) {
  if (volume == nullptr) return B_BAD_VALUE;
  // Bypasses the snapshot, so a walk in progress keeps its place.
  return volume->SetTo(platform::VolumeTable::kBootDevice);
}
