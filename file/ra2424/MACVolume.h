// A mounted partition of a Mac HFS+ disk (volume type 3), named "%x-%d" of
// its creation date and partition number. This holds what the volume
// manager needs: naming, the data-set name form "folder id:file name",
// space, and the unmount when it goes. Its data-set work comes with the Mac
// volume's own file layer.
#pragma once

#include <cstdint>

#include "file/ra2424/Volume.h"

class MACVolume : public PagedVolume {
 public:
  // Folder id, colon, file name of up to 255 characters, terminator.
  enum { kDataSetNameSize = 272 };

  // The partition is mounted in the wrapper already.
  MACVolume(const char* name, DeviceHandle* device, unsigned char partition);
  // Unmounts the partition in the wrapper, under the bus I/O resource.
  ~MACVolume() override;

  VolumeType GetVolumeType() override { return kMacVolume; }
  long long GetAvailableSpace() override;
  long long GetTotalSpace() override;
  long long MaxFileLength() override;
  DataSetHandle* vOpenExistingDataSet(char*, mxDataSet*, unsigned char) override { return nullptr; }
  unsigned long ReadData(DataSetHandle*, long long, unsigned long, unsigned long, void*) override {
    return 0;
  }

  static void GenVolumeName(unsigned char adapter, unsigned char address, unsigned char partition,
                            char* out);
  static bool ConvertDirParmsToStr(uint32_t folder, const char* fileName, char* out);
  static bool ConvertStrToDirParms(uint32_t* folder, char* fileName, const char* text);
  // True, with its id, when the parent folder holds a folder of that name;
  // the volume's file layer answers it.
  virtual bool GetFolderId(uint32_t, const char*, uint32_t&) { return false; }
  // A new list (the caller's) of the sound files in that folder.
  virtual SoundFileList* GetSoundFileListInParentDir(uint32_t) { return CreateSoundFileList(); }
};
