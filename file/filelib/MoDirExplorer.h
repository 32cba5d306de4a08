// The file-explorer cursor over the folders of one volume. The volume
// manager owns 32 host explorers, one for each SCSI id and one for the
// network drive; this is the part of the cursor the volume manager itself
// uses (its ids and its unmount).
#pragma once

#include <cstdint>

class FileVolume;

class MoDirExplorer {
 public:
  MoDirExplorer() = default;
  MoDirExplorer(MoDirExplorer const&) = delete;
  MoDirExplorer& operator=(MoDirExplorer const&) = delete;

  // The volume id of the explorer (0 to 20), -1 for none.
  void DeviceID(int id) { deviceID = id; }
  int DeviceID() const { return deviceID; }
  // The platform's device number of the volume.
  void BeOSdeviceID(int id) { beOSDeviceID = id; }
  int BeOSdeviceID() const { return beOSDeviceID; }
  void Volume(FileVolume* v) { volume = v; }
  FileVolume* Volume() const { return volume; }
  int InitCheck() const { return initStatus; }
  bool IsInitialized() const { return initialized != 0; }

  // Leaves the folders it was pointed at; the explorer is no longer set up.
  int Unmount();

 private:
  int32_t initMode = 1;
  int32_t initStatus = -1;
  int32_t initialized = 0;
  FileVolume* volume = nullptr;
  int32_t deviceID = -1;
  int32_t beOSDeviceID = 0;
};
