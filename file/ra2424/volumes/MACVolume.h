// A mounted partition of a Mac HFS+ disk (volume type 3), named "%x-%d" of
// its creation date and partition number. Every file is named by a data-set
// name, the decimal catalog id of its folder, a colon and the file name
// (16:Kick.L; the root folder is 2). A table of every file with its Finder
// type is built from one catalog scan at construction and kept current by
// the volume's own creates, deletes and type changes. Sound files are
// Sound Designer II files: samples in the data fork, the describing values
// in resources of the resource fork. All disk work goes through MacWrap
// under the volume manager's SCSI bus I/O resource.
#pragma once

#include <cstdint>

#include "file/ra2424/volumes/MacFileList.h"
#include "file/ra2424/volumes/Volume.h"

class CMutex;
class MacResourceManager;
class mxProject;
class FileSpec;

// Holds the SCSI bus I/O resource for one wrapper call (nothing without a
// volume manager).
class MacBusHold {
 public:
  MacBusHold();
  ~MacBusHold();
  MacBusHold(const MacBusHold&) = delete;
  MacBusHold& operator=(const MacBusHold&) = delete;

 private:
  CMutex* mBus;
};

class MACFileHandle : public DataSetHandle {
 public:
  MACFileHandle(void* dataFork, uint32_t folder, mxDataSet* dataSet, long long size,
                AttributeList* attributes);
  // Closes the data fork, then the resource fork.
  ~MACFileHandle() override;
  // The bytes the data fork occupies on disk.
  long long GetDisplacementSize() override;
  void* GetInternalDataHandle() const { return mDataFork; }
  void* GetInternalResourceHandle() const { return mResourceFork; }
  void SetInternalResourceHandle(void* fork) { mResourceFork = fork; }
  uint32_t GetParentId() const { return mFolder; }

 private:
  void* mDataFork;
  void* mResourceFork = nullptr;
  uint32_t mFolder;
};

class MACVolume : public PagedVolume {
 public:
  // Folder id, colon, file name of up to 255 characters, terminator.
  enum { kDataSetNameSize = 272 };
  enum { kRootFolder = 2 };

  // The partition is mounted in the wrapper already.
  MACVolume(const char* name, DeviceHandle* device, unsigned char partition);
  // Closes what is open, then unmounts the partition in the wrapper.
  ~MACVolume() override;

  void GetJustFileName(const char* path, char* out) override;
  VolumeType GetVolumeType() override { return kMacVolume; }
  bool SupportsEDLFormat(EDLFormat format) override { return format == 7; }
  bool SupportsSoundFormat(SoundDataType type) override { return type == 6; }
  bool vRemount() override { return true; }
  long long GetAvailableSpace() override;
  long long GetTotalSpace() override;
  CMutex* GetIOResource() override { return nullptr; }
  bool CreateFolder(char* path) override;
  bool vDataSetExists(char* name) override;
  DataSetHandle* vCreateNewDataSet(char* name, mxDataSet* dataSet, unsigned char access,
                                   unsigned long sizeHint) override;
  DataSetHandle* vOpenExistingDataSet(char* name, mxDataSet* dataSet,
                                      unsigned char access) override;
  void vFileNameAndRootToDataSetName(char* fileName, char* root, char* out) override;
  bool vDeleteDataSet(char* name) override;
  unsigned long ReadData(DataSetHandle* handle, long long position, unsigned long itemSize,
                         unsigned long count, void* buffer) override;
  // Data-set writes reach the volume's own write, so a file written through
  // the data-set layer lands on the disk.
  unsigned long WriteData(DataSetHandle* handle, long long position, unsigned long itemSize,
                          unsigned long count, void* buffer, bool) override {
    return WriteData(handle, position, itemSize, count, buffer);
  }
  long long MaxFileLength() override;
  void CommitWrites(DataSetHandle* handle) override;
  void Truncate(DataSetHandle* handle, long long size) override;
  void LoadAttributes(mxDataSet* dataSet) override;
  bool StoreAttributes(mxDataSet* dataSet, AttributeList* list) override;
  void FillQueryList(EDLFormat format, TrackQueryList* list) override;
  SoundFileList* GetSoundFileList() override;
  SoundFileList* GetSoundFileListInRootDir(char* folder) override;
  FileList* GetFileListInRootDir(char* folder) override;
  EDLFormat GetDefaultEDLFormat() override { return 7; }
  void GetTimeStampString(mxDataSet* dataSet, char* out) override;
  void SetTimeStampString(mxDataSet* dataSet, char* text) override;
  virtual unsigned long WriteData(DataSetHandle* handle, long long position, unsigned long itemSize,
                                  unsigned long count, void* buffer);

  // Projects: OpenTL only.
  mxProject* CreateProject(EDLFormat format, const char* name);
  mxProject* CreateProject(EDLFormat format, char* name, char* second, char* third) override;
  mxProject* CreateTLProject(const char* name);
  void CreateProjectFolders(mxProject* project) override;
  bool CreateMacProjectFolders(const char* name, char* projectId, char* dataSetName,
                               uint32_t& audio, uint32_t& fade, uint32_t& track, bool makeFade,
                               bool makeTrack);
  void FillTLQueryList(TrackQueryList* list);
  void ReadTLTrackInfo(const char* dataSetName, mxProject* project, TrackQueryList* list);

  static void GenVolumeName(unsigned char adapter, unsigned char address, unsigned char partition,
                            char* out);
  static bool ConvertDirParmsToStr(uint32_t folder, const char* fileName, char* out);
  static bool ConvertStrToDirParms(uint32_t* folder, char* fileName, const char* text);
  // The URL (in/out) becomes the decoded file name; the folder id is that of
  // the URL's folder path walked from the root folder, 0 when not found.
  bool ConvertURLToDirParms(const char*, uint32_t* folder, char* text);

  // True, with its id, when the parent folder holds a folder of that name.
  virtual bool GetFolderId(uint32_t parent, const char* name, uint32_t& folder);
  void GetFolderName(uint32_t folder, char* out, int size);
  void GetRootFolderName(char* out);
  bool CreateMacFolder(const char* path, uint32_t& folder);
  void CreateMacFile(uint32_t parent, const char* fileName);
  bool GetFinderInfo(void* handle, unsigned char* info);
  void SetFileType(const char* dataSetName, const char* type);
  MacFileList* FindFilesWithExtension(const char* extension);
  SoundFileList* GetSoundFileListInParentDir(uint32_t folder);
  FileList* GetFileListInParentDir(uint32_t folder);

  unsigned char Adapter() const;
  unsigned char Address() const;
  MacVolFileTable* GetFileTable() const { return mFiles; }

 private:
  SoundFileList* SoundFiles(bool all, uint32_t folder);
  bool ReplaceStrResource(const char* dataSetName, int16_t id, const char* resourceName,
                          const char* value, MacResourceManager& manager);

  char* mRootName = nullptr;
  MacVolFileTable* mFiles = nullptr;
};
