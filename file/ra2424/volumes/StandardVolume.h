// A host folder tree as a track-library volume (type 1), named "%s[%d]" of
// the folder and its creation time. Data sets are the folder's files, named
// by their path below the volume root; OpenTL projects (".tl" files) are
// found anywhere below it, and new ones get the OpenTL folder layout
// ("TL Projects/<name>/Audio Files", ".../Track Files"). The own-disk
// volume shares the sort-string rule.
#pragma once

#include <cstdio>
#include <string>

#include "file/ra2424/volumes/Volume.h"

class mxProject;
class TrackQueryInfo;

class StandardFileHandle : public DataSetHandle {
 public:
  StandardFileHandle(FILE* stream, mxDataSet* dataSet, long long size, AttributeList* attributes,
                     long timeStamp);
  ~StandardFileHandle() override;
  // Sets the file's modification time to the handle's time stamp (access
  // time now) and clears the modified flag; utime's result.
  int UpdateSysModTime();

  FILE* mStream;
  int32_t mTimeStamp;
  unsigned char mModified = 0;
};

class StandardVolume : public NativeVolume {
 public:
  StandardVolume(const char* name, DeviceHandle* device);

  void GetJustFileName(const char* path, char* out) override;
  bool SupportsEDLFormat(EDLFormat format) override { return format == 7; }
  long long GetAvailableSpace() override;
  long long GetTotalSpace() override;
  bool vDataSetExists(char* name) override;
  DataSetHandle* vCreateNewDataSet(char* name, mxDataSet* dataSet, unsigned char access,
                                   unsigned long sizeHint) override;
  DataSetHandle* vOpenExistingDataSet(char* name, mxDataSet* dataSet,
                                      unsigned char access) override;
  void vFileNameAndRootToDataSetName(char* fileName, char* root, char* out) override;
  bool vDeleteDataSet(char* name) override;
  long long GetPosition(DataSetHandle* handle) override;
  unsigned long ReadData(DataSetHandle* handle, long long position, unsigned long itemSize,
                         unsigned long count, void* buffer) override;
  // Data-set writes reach the volume's own write, so what the library
  // writes (project files, converted tracks) lands in the host file.
  unsigned long WriteData(DataSetHandle* handle, long long position, unsigned long itemSize,
                          unsigned long count, void* buffer, bool) override {
    return WriteData(handle, position, itemSize, count, buffer);
  }
  void CommitWrites(DataSetHandle* handle) override;
  void Truncate(DataSetHandle* handle, long long length) override;
  void LoadAttributes(mxDataSet*) override {}
  void FillQueryList(EDLFormat format, TrackQueryList* list) override;
  SoundFileList* GetSoundFileList() override { return GetSoundFileListInRootDir(nullptr); }
  SoundFileList* GetSoundFileListInRootDir(char* folder) override;
  FileList* GetFileListInRootDir(char* folder) override;
  EDLFormat GetDefaultEDLFormat() override { return 7; }
  void GetTimeStampString(mxDataSet* dataSet, char* out) override;
  void SetTimeStampString(mxDataSet* dataSet, char* text) override;
  void FillSortString(TrackQueryInfo* info) override;
  virtual unsigned long WriteData(DataSetHandle* handle, long long position, unsigned long itemSize,
                                  unsigned long count, void* buffer);
  // The host path of a data-set name; empty when the name would lead out of
  // the volume (or, for "./" names, out of the machine root).
  virtual std::string GenerateFSFileName(const char* name);

  mxProject* CreateProject(EDLFormat format, const char* name);
  mxProject* CreateProject(EDLFormat format, char* name, char* second, char* third) override;
  void CreateProjectFolders(mxProject* project) override;
  ProjectPlace CreateFolders(const char* name);

  // The system path of the volume's root ("/boot", "/<folder>").
  const std::string& GetRoot() const { return mRoot; }
  // At most 254 characters after the last "/", always terminated.
  static void GetLeafName(char* out, const char* path);
  // Into out (at least 270 bytes); the folder's creation time is 0 when the
  // host cannot report it.
  static void GenVolumeName(char* out, const char* folder);
  // The sort string of a track on a host or own disk.
  static void FillStandardSortString(TrackQueryInfo* info);

 private:
  template <class Visit>
  void Walk(const std::string& folder, Visit& visit);
  std::string HostRoot() const;
  std::string DataSetNameOf(const std::string& hostPath) const;
  long GetCreationTimeFromDataSetIfOpen(const char* name, long fallback);

  std::string mRoot;
};

// A project's track-file path: "Track Files" beside its project file.
std::string StandardTrackFilePath(const char* projectDataSetName, const char* name);
