// A disk in the recorder's own format (volume type 8), always named
// "!MORVU![0]". This holds what the volume manager needs: whether the
// recorder has the disk mounted, naming and space; its data-set work comes
// with the own-disk volume's file layer.
#pragma once

#include "file/ra2424/Volume.h"

class FileVolume;

class mxMorvuVolume : public PagedVolume {
 public:
  mxMorvuVolume(const char* name, DeviceHandle* device);
  VolumeType GetVolumeType() override { return kMorvuVolume; }
  long long GetUserSpaceAvailable() override { return GetAvailableSpace(); }
  long long GetAvailableSpace() override;
  long long GetTotalSpace() override;
  DataSetHandle* vOpenExistingDataSet(char*, mxDataSet*, unsigned char) override { return nullptr; }
  unsigned long ReadData(DataSetHandle*, long long, unsigned long, unsigned long, void*) override {
    return 0;
  }

  // True when the recorder's file system has a mounted volume at that id.
  static bool MountVolume(unsigned char adapter, unsigned char id);
  static void GenVolumeName(unsigned char adapter, unsigned char id, char* out);

 private:
  FileVolume* mVolume = nullptr;  // looked up once; not owned
};
