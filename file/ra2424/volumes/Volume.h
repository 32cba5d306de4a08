// The track library's volumes: a storage place (a Mac partition, an own
// disk, a host folder tree, memory) that keeps named files called data sets.
// Volume is the abstract base, PagedVolume adds page-granular I/O sizes,
// NativeVolume is the base of the host-file-system volumes. Every data set
// that has one file open shares one DataSetHandle, kept in the volume's
// table of opened files. Failures are return values; nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "file/ra2424/volumes/AttributeList.h"
#include "file/ra2424/OsMutex.h"
#include "file/ra2424/TwHashTable.h"
#include "file/ra2424/TwLists.h"
#include "file/ra2424/volumes/VolumeTypes.h"

class mxDataSet;
class SoundFileList;
class FileList;
class TrackQueryList;
class TrackQueryInfo;
class mxProject;
class FileSpec;

class DataSetHandle {
 public:
  // The handle resource is the data set's volume's data lock.
  DataSetHandle(mxDataSet* dataSet, long long size, AttributeList* attributes);
  DataSetHandle(const DataSetHandle&) = delete;
  DataSetHandle& operator=(const DataSetHandle&) = delete;
  // A format with a header reports the header's size.
  virtual long long GetDisplacementSize() { return mSize; }
  // Raises the size, never lowers it.
  virtual void UpdateDataSetSize(long long size) {
    if (size > mSize) mSize = size;
  }
  virtual ~DataSetHandle();

  long long GetDataSetSize() const { return mSize; }
  void SetDataSetSize(long long size) { mSize = size; }
  long long GetCursorPosition() const { return mCursor; }
  void UpdateCursorPosition(long long position) { mCursor = position; }
  AttributeList* GetAttributeList() const { return mAttributes; }
  // Destroys the old list and keeps the new one.
  void UpdateAttributeList(AttributeList* list);
  mxDataSet* GetDataSet() const { return mDataSet; }
  void ObtainHandleResource();
  void ReleaseHandleResource();

 private:
  mxDataSet* mDataSet;
  long long mSize;
  long long mCursor = 0;
  AttributeList* mAttributes;
  CMutex* mResource;  // not owned
};

// The data sets that share a handle; they are unlinked, never destroyed.
class DataSetList : public TwFIFOList<mxDataSet> {
 public:
  ~DataSetList() override;
};

class Volume;

class OpenedDataSet : public TwStringHashNode {
 public:
  OpenedDataSet(const char* name, DataSetHandle* handle, mxDataSet* first, Volume* volume);
  // The data sets still listed lose their volume and handle; the handle is
  // destroyed (so the file closes on the medium).
  ~OpenedDataSet() override;
  void AddDataSetReference(mxDataSet* dataSet) { mList->PutTail(dataSet); }
  void RemoveDataSetReference(mxDataSet* dataSet) { mList->Remove(dataSet); }
  DataSetHandle* GetHandle() const { return mHandle; }
  DataSetList* GetDataSetList() const { return mList; }

 private:
  DataSetHandle* mHandle;
  [[maybe_unused]] Volume* mVolume;
  DataSetList* mList;
};

// Keyed by data-set name, exactly; owns its entries.
class OpenedFiles : public TwStringHashTable {
 public:
  OpenedFiles() : TwStringHashTable(97, 1) {}
};

class Volume : public TwStringHashNode {
 public:
  explicit Volume(const char* name);
  // The data sets still open lose their volume and handle and stay alive.
  ~Volume() override;

  virtual void GetJustFileName(const char* path, char* out);
  virtual VolumeType GetVolumeType() = 0;
  virtual bool SupportsEDLFormat(EDLFormat) { return false; }
  virtual bool SupportsSoundFormat(SoundDataType) { return false; }
  virtual bool SupportsWaveForms() { return false; }
  virtual void* GetWaveFormVol() { return mWaveFormVol; }
  virtual void InitWaveFormVol() {}
  virtual void DeleteWaveFormVol() {}
  virtual unsigned char WriteProtected() { return mWriteProtect; }
  virtual unsigned long GetDataAlignmentSize(long long& position, unsigned long& size);
  virtual bool vRemount() { return true; }
  virtual void UnmountIfTemporary() {}
  virtual long long GetUserSpaceAvailable();
  virtual long long GetAvailableSpace() { return 0; }
  virtual long long GetLastAvailableSpace(unsigned char ignoreBackup);
  virtual long long GetTotalSpace() { return 0; }
  virtual unsigned long GetPageSize() { return 1; }
  virtual unsigned long GetMinIOSize() { return 1; }
  virtual unsigned long GetHoleSize() { return GetPageSize(); }
  virtual CMutex* GetIOResource() { return nullptr; }
  virtual bool CreateFolder(char*) { return false; }
  // The caller owns the string (free with delete[]).
  virtual char* GenerateUniqueDataSetName();
  virtual bool vDataSetExists(char*) { return false; }
  virtual DataSetHandle* vCreateNewDataSet(char* name, mxDataSet* dataSet, unsigned char access,
                                           unsigned long sizeHint);
  virtual DataSetHandle* vOpenExistingDataSet(char* name, mxDataSet* dataSet,
                                              unsigned char access) = 0;
  virtual void vFileNameAndRootToDataSetName(char* fileName, char* root, char* out);
  virtual bool vDeleteDataSet(char*) { return true; }
  virtual long long GetPosition(DataSetHandle* handle);
  // Whole items read.
  virtual unsigned long ReadData(DataSetHandle* handle, long long position, unsigned long itemSize,
                                 unsigned long count, void* buffer) = 0;
  virtual unsigned long WriteData(DataSetHandle* handle, long long position, unsigned long itemSize,
                                  unsigned long count, void* buffer, bool);
  virtual unsigned long WriteToEnd(DataSetHandle* handle, unsigned long itemSize,
                                   unsigned long count, void* buffer);
  virtual long long MaxFileLength() { return 2147483648LL; }
  virtual bool SupportsHoles() { return false; }
  virtual long long BlastHole(DataSetHandle*, long long, long long) { return 0; }
  virtual void CommitWrites(DataSetHandle*) {}
  virtual void Truncate(DataSetHandle*, long long) {}
  virtual void LoadAttributes(mxDataSet*) {}
  virtual bool StoreAttributes(mxDataSet*, AttributeList*) { return true; }
  virtual bool ClearAttributes(mxDataSet*) { return true; }
  virtual void FillQueryList(EDLFormat, TrackQueryList*) {}
  // The lists belong to the caller.
  virtual SoundFileList* CreateSoundFileList();
  virtual SoundFileList* GetSoundFileList() { return CreateSoundFileList(); }
  virtual SoundFileList* GetSoundFileListInRootDir(char*);
  virtual FileList* GetFileListInRootDir(char*);
  virtual EDLFormat GetDefaultEDLFormat() { return 255; }
  // Projects: id "volume:name", one file spec (not on disk) on the volume.
  virtual mxProject* CreateProject(EDLFormat format, char* name, char*, char*);
  virtual void CreateProjectFolders(mxProject*) {}
  // 1 when the project file was written.
  virtual unsigned char UpdateTLProject(mxProject* project, FileSpec* spec);
  virtual unsigned char UpdateProject(mxProject* project, FileSpec* spec);
  virtual unsigned char DeleteProject(EDLFormat format, char* projectId);
  virtual void DeleteEmptyDirs() {}
  virtual void GetTimeStampString(mxDataSet*, char* out) { GetCurrentStampString(out); }
  virtual void SetTimeStampString(mxDataSet*, char*) {}
  virtual long GetModificationTime(mxDataSet* dataSet);

  const char* GetVolumeName() const { return GetName(); }
  DeviceHandle* GetDeviceHandle() const { return mDevice; }
  unsigned char GetPartition() const { return mPartition; }
  CMutex* GetDataResource() const { return mDataLock; }
  void SetWriteProtect(unsigned char on) { mWriteProtect = on; }
  void SetSpaceAvailable(long long v) { mSpaceAvailable = v; }
  void SetSpaceRecoverable(long long v) { mSpaceRecoverable = v; }
  void SetSpaceTotal(long long v) { mSpaceTotal = v; }
  long long GetSpaceAvailable() const { return mSpaceAvailable; }
  long long GetSpaceTotal() const { return mSpaceTotal; }
  long long GetBytesToBackup();
  void ResetBytesToBackup();
  void IncrementBytesToBackup(long long n);
  void DecrementBytesToBackup(long long n);

  DataSetHandle* CreateNewDataSet(char* name, mxDataSet* dataSet, unsigned char access,
                                  unsigned long sizeHint);
  DataSetHandle* OpenExistingDataSet(char* name, mxDataSet* dataSet, unsigned char access);
  void CloseDataSet(mxDataSet* dataSet);
  unsigned char DataSetExists(char* name);
  unsigned char DataSetExists(char* fileName, char* root);
  unsigned char DeleteDataSet(char* name);
  void FileNameAndRootToDataSetName(char* fileName, char* root, char* out) {
    vFileNameAndRootToDataSetName(fileName, root, out);
  }
  unsigned char Remount() { return vRemount() ? 1 : 0; }
  // Opened-file entries, for tests and the dismount.
  int32_t OpenedFileCount();

  static int MakeShortFileName(char* source, char* out, int outSize);
  static void GetCurrentStampString(char* out);

 protected:
  // Closes every file still open (their data sets lose volume and handle):
  // a volume whose medium goes away first does it before it lets go.
  void CloseAllOpenedFiles();
  // The handle of an open data set of that name, or null (under the
  // opened-files lock).
  DataSetHandle* FindOpenedHandle(const char* name);

  DeviceHandle* mDevice = nullptr;  // not owned
  unsigned char mPartition = 0;

 private:
  OpenedFiles* mOpenedFiles;
  CMutex* mOpenedFilesLock;
  CMutex* mDataLock;
  unsigned char mWriteProtect = 0;
  long long mSpaceAvailable = 0, mSpaceRecoverable = 0, mSpaceTotal = 0;
  long long mBytesToBackup = 0;
  void* mWaveFormVol = nullptr;
};

class PagedVolume : public Volume {
 public:
  explicit PagedVolume(const char* name) : Volume(name) {}
  unsigned long GetPageSize() override { return mPageSize; }
  unsigned long GetMinIOSize() override { return mMinIOSize; }
  // The range widened to whole pages (at least the minimum I/O size).
  unsigned long GetDataAlignmentSize(long long& position, unsigned long& size) override;

 protected:
  // The project file's tracks whose track files this volume holds, into the
  // list (deleted without one) and counted on the project. A track file not
  // found where the project file names it is looked for where `elsewhere`
  // says; `sort` fills a track's sort key.
  void ListTLTracks(mxProject* project, TrackQueryList* list,
                    std::function<std::string(const std::string&)> const& elsewhere,
                    std::function<void(TrackQueryInfo*)> const& sort);

  uint32_t mPageSize = 1;
  uint32_t mMinIOSize = 1;
  uint32_t mDataAlignment = 4;
};

class NativeVolume : public PagedVolume {
 public:
  explicit NativeVolume(const char* name) : PagedVolume(name) {}
  VolumeType GetVolumeType() override { return kNativeVolume; }
  DataSetHandle* vOpenExistingDataSet(char*, mxDataSet*, unsigned char) override { return nullptr; }
  unsigned long ReadData(DataSetHandle*, long long, unsigned long, unsigned long, void*) override {
    return 0;
  }
  virtual void FillSortString(TrackQueryInfo*) {}

  // The OpenTL project file of that data-set name registered with the
  // project manager (found again when an earlier scan listed it) and its
  // tracks read into the list.
  void ScanTLProject(const char* dataSetName, const char* fileName, TrackQueryList* list);
  void ReadTLTrackInfo(const char* unused, mxProject* project, TrackQueryList* list);

  // A new standard volume over the host folder of that name.
  static NativeVolume* Creator(const char* name, DeviceHandle* device);
  // "boot[%d]" with the creation time of "/boot"; formatted once.
  static const char* DefaultNativeVolumeName();

 protected:
  // Where a project lies: its key with the project manager and its data set.
  struct ProjectPlace {
    std::string key;
    std::string dataSet;
  };
  // A project's folders: "TL Projects/<name without .tl>" with its "Audio
  // Files" and "Track Files", each given to `make` from the outermost on.
  ProjectPlace MakeProjectFolders(const char* name,
                                  std::function<void(const std::string&)> const& make);
  // A new project of that name at that place.
  mxProject* NewProject(const char* name, ProjectPlace const& place);
};
