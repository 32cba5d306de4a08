// One drive of the volume manager's device list: the drives the user may
// pick (host drives, the floppy, the network drive, optical drives, SCSI
// disks, tapes, the web target). The entry owns its three strings.
#pragma once

#include "CDList.h"

class CStorageDeviceData : public CDListNode {
 public:
  // Takes over letter, name and label (allocated with new[]).
  CStorageDeviceData(int volumeID, int deviceID, char* letter, char* name, long long capacity,
                     char* label)
      : volumeID(volumeID),
        deviceID(deviceID),
        letter(letter),
        name(name),
        capacity(capacity),
        label(label) {}
  ~CStorageDeviceData() override {
    delete[] letter;
    delete[] name;
    delete[] label;
  }
  CStorageDeviceData(CStorageDeviceData const&) = delete;
  CStorageDeviceData& operator=(CStorageDeviceData const&) = delete;

  int VolumeID() const { return volumeID; }
  // The platform device number of the mounted host volume; 0 for the SCSI
  // walk, the network drive and the web target.
  int DeviceID() const { return deviceID; }
  char const* Letter() const { return letter; }
  char const* Name() const { return name; }
  long long Capacity() const { return capacity; }
  char const* Label() const { return label; }

 private:
  int volumeID;
  int deviceID;
  char* letter;
  char* name;  // at most 14 characters (12 for the web target)
  long long capacity;
  char* label;  // at most 256 characters
};
