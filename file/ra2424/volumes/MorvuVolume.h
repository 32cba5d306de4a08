// A disk in the recorder's own format (volume type 8), always named
// "!MORVU![0]". It does no disk work of its own: its data sets are files
// below the recorder volume's "\TEMP" folder, reached through the
// recorder's file system. It is where tape-mode conversion writes its
// OpenTL folders and rendered sound files; while the waveform display is
// on, every page written with the waveform flag also updates the volume's
// waveform overview file.
#pragma once

#include <string>
#include <vector>

#include "file/ra2424/volumes/Volume.h"

class FileBuffer;
class FileVolume;
class mxProject;
class TrackQueryInfo;

class MorvuFileHandle : public DataSetHandle {
 public:
  MorvuFileHandle(FileBuffer* buffer, mxDataSet* dataSet, long long size,
                  AttributeList* attributes);
  // Closes the file, and the volume's waveform file while the display is on.
  ~MorvuFileHandle() override;
  // The recorder's file system keeps its own file times: only the flag.
  int UpdateSysModTime() {
    mModified = 0;
    return 0;
  }

  FileBuffer* mBuffer;
  int32_t mTimeStamp = 0;
  unsigned char mModified = 0;
};

class mxMorvuVolume : public NativeVolume {
 public:
  mxMorvuVolume(const char* name, DeviceHandle* device);
  ~mxMorvuVolume() override;

  void GetJustFileName(const char* path, char* out) override;
  VolumeType GetVolumeType() override { return kMorvuVolume; }
  long long GetUserSpaceAvailable() override { return GetAvailableSpace(); }
  long long GetAvailableSpace() override;
  long long GetTotalSpace() override;
  bool vDataSetExists(char* name) override;
  DataSetHandle* vCreateNewDataSet(char* name, mxDataSet* dataSet, unsigned char access,
                                   unsigned long sizeHint) override;
  DataSetHandle* vOpenExistingDataSet(char* name, mxDataSet* dataSet,
                                      unsigned char access) override;
  bool vDeleteDataSet(char* name) override;
  long long GetPosition(DataSetHandle* handle) override;
  unsigned long ReadData(DataSetHandle* handle, long long position, unsigned long itemSize,
                         unsigned long count, void* buffer) override;
  unsigned long WriteData(DataSetHandle* handle, long long position, unsigned long itemSize,
                          unsigned long count, void* buffer, bool waveform) override;
  void CommitWrites(DataSetHandle* handle) override;
  void Truncate(DataSetHandle* handle, long long length) override;
  EDLFormat GetDefaultEDLFormat() override { return 7; }
  // The recorder plays Broadcast-WAV files.
  bool SupportsSoundFormat(SoundDataType type) override { return type == 3; }  // WAV
  void GetTimeStampString(mxDataSet* dataSet, char* out) override;
  void SetTimeStampString(mxDataSet* dataSet, char* text) override;
  void FillSortString(TrackQueryInfo* info) override;
  // The OpenTL projects in the volume's project folders, registered with
  // the project manager, and their tracks.
  void FillQueryList(EDLFormat format, TrackQueryList* list) override;

  // The recorder path of a data-set name; empty for one holding "..".
  virtual std::string GenerateFSFileName(const char* name);
  virtual int OpenWaveRawDataFile();
  virtual void CloseWaveRawDataFile();

  mxProject* CreateProject(EDLFormat format, const char* name);
  mxProject* CreateProject(EDLFormat format, char* name, char* second, char* third) override;
  void CreateProjectFolders(mxProject* project) override;
  ProjectPlace CreateFolders(const char* name);

  FileVolume* GetRecorderVolume() const { return mVolume; }
  bool WaveFileOpen() const { return mWave != nullptr; }

  // True when the recorder's file system has a mounted volume at that id.
  static bool MountVolume(unsigned char adapter, unsigned char id);
  static void GenVolumeName(unsigned char adapter, unsigned char id, char* out);

 private:
  // The names in a folder of the volume: its sub-folders or its files.
  std::vector<std::string> FolderNames(const std::string& folder, bool folders);

  FileVolume* mVolume = nullptr;  // looked up once; not owned
  FileBuffer* mWave = nullptr;    // the waveform file while open
};
