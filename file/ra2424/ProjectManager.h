// What the volume layer needs of the project side: file specs, and the
// project manager that the volume manager is built on (its imported-project
// list, the current project of each machine).
#pragma once

#include "file/ra2424/AttributeList.h"
#include "file/ra2424/OsMutex.h"
#include "file/ra2424/TrackLists.h"

class FileSpec {
 public:
  // Takes over the attribute list.
  FileSpec(const char* volumeName, const char* dataSetName, AttributeList* attributes,
           unsigned char onDisk);
  FileSpec(const FileSpec&) = delete;
  FileSpec& operator=(const FileSpec&) = delete;
  virtual ~FileSpec();
  const char* GetVolumeName() const { return mVolumeName; }
  const char* GetDataSetName() const { return mDataSetName; }
  unsigned char OnDisk() const { return mOnDisk; }
  void SetOnDisk(unsigned char onDisk) { mOnDisk = onDisk; }

 private:
  char* mVolumeName;
  char* mDataSetName;
  AttributeList* mAttributes;
  unsigned char mOnDisk;
};

// The room the conversion found on the save volume and the room it needed,
// in bytes, when it stopped for want of space.
extern long long TM_spaceAvailable;
extern long long TM_spaceRequired;

class ProjectManager {
 public:
  ProjectManager();
  ProjectManager(const ProjectManager&) = delete;
  ProjectManager& operator=(const ProjectManager&) = delete;
  virtual ~ProjectManager();

  void AddProject(mxProject* project);
  // Keys compared in upper case; null when absent.
  mxProject* FindProject(const char* projectKey);
  // Every project whose first file spec lies on that volume leaves the list
  // (and is destroyed).
  void RemoveVolumeProjects(const char* volumeName);
  void SetCurrentProject(mxProject* project, unsigned long machine);
  mxProject* GetCurrentProject(unsigned long machine) const;
  // Saving the current projects belongs to the OpenTL writer; until the
  // track layer installs it nothing is written.
  void UpdateAllCurrentProjects() {}
  int32_t GetNumProjects();
  // A copy of the list, owned by the caller: each project's id, display
  // name, track count and file specs (their volume and data-set names).
  TwFIFOList<mxProject>* GetProjectListCopy();

 private:
  QueryList mProjects;
  CMutex* mLock;
  mxProject* mCurrent[2] = {nullptr, nullptr};
};

class TrackQueryManager {
 public:
  // Marks the track browse tree for rebuilding.
  static void SetDirty() { sDirty = true; }
  static bool TakeDirty() {
    bool const was = sDirty;
    sDirty = false;
    return was;
  }

 private:
  static inline bool sDirty = false;
};
