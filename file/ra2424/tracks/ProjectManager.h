// The project manager: every imported project the volume scans found, in
// one list sorted by name, and a current project for each of two machines.
// The volume manager derives from it, so there is exactly one.
#pragma once

#include "file/ra2424/volumes/AttributeList.h"
#include "file/ra2424/OsMutex.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/tracks/TrackQueryManager.h"
#include "file/ra2424/TwHashTable.h"
#include "file/ra2424/volumes/VolumeTypes.h"

class Volume;
class ProjectManager;

// The room the conversion found on the save volume and the room it needed,
// in bytes, when it stopped for want of space.
extern long long TM_spaceAvailable;
extern long long TM_spaceRequired;

typedef QueryList ProjectList;

class CurrentProjectHolder {
 public:
  CurrentProjectHolder(ProjectManager* owner, unsigned long machine);
  CurrentProjectHolder(const CurrentProjectHolder&) = delete;
  CurrentProjectHolder& operator=(const CurrentProjectHolder&) = delete;
  virtual ~CurrentProjectHolder();
  mxProject* Get();
  void Set(mxProject* project);
  // The default project when none is current.
  void InitProjectHolder();

 private:
  CMutex* mLock;
  mxProject* mProject = nullptr;  // not owned
  ProjectManager* mOwner;
  unsigned long mMachine;
};

// A project id with its volume and format, for the loads and saves of a
// track query list.
class ProjectNode : public TwStringHashNode {
 public:
  ProjectNode(const char* projectId, const char* volumeName, EDLFormat format);
  ~ProjectNode() override;
  const char* GetVolumeName() const { return mVolumeName; }
  EDLFormat GetFormat() const { return mFormat; }

 private:
  char* mVolumeName;
  EDLFormat mFormat;
};

class ProjectManager {
 public:
  static constexpr const char* kDefaultProjectName = "MX Project.tl";

  ProjectManager();
  ProjectManager(const ProjectManager&) = delete;
  ProjectManager& operator=(const ProjectManager&) = delete;
  virtual ~ProjectManager();

  void InitProjectManager();
  void ResetProjectManager();

  mxProject* GetCurrentProject(unsigned long machine);
  void SetCurrentProject(mxProject* project, unsigned long machine);
  const char* GetCurrentProjectName(unsigned long machine);
  bool IsACurrentProject(const char* projectId, unsigned long& machine);
  // The new current project, or null without a name or default volume.
  mxProject* ResetCurrentProject(const char* name, unsigned long machine, bool appendIndex);
  void SetCurrentMarkerName(unsigned long machine, unsigned long marker, const char* name);
  void SetCurrentFadeInShape(unsigned long machine, FadeShapeCode shape);
  void SetCurrentFadeOutShape(unsigned long machine, FadeShapeCode shape);
  // Owned by the caller.
  SoundFileList* GetCurrProjectSoundFileList(unsigned long machine);

  // The list takes the project; false for null.
  bool AddProject(mxProject* project);
  // Ids compared in upper case on their first 254 characters; null when absent.
  mxProject* FindProject(const char* projectId);
  mxProject* FindProjectByDisplayName(const char* name, const char* volumeName);
  bool ProjExists(const char* name, Volume* volume, unsigned long& trackCount);
  // Copies of every project, owned by the caller.
  ProjectList* GetProjectListCopy();
  int32_t GetNumProjects();
  // Saves each project (asking), drops its file specs on that volume and
  // deletes the projects left without any; true when something went.
  bool RemoveVolumeProjects(const char* volumeName);
  bool RemoveProject(mxProject* project);
  bool RemoveAndDeleteProject(mxProject* project);
  bool RemoveVolFileSpec(mxProject* project, const char* volumeName);

  // A new project on the volume, not in the list.
  mxProject* MakeProjectOnVol(Volume* volume, const char* name, EDLFormat format);
  mxProject* MakeOrGetProject(Volume* volume, const char* name, EDLFormat format);
  mxProject* GetProjectOnVolume(mxProject* project, Volume* volume);
  void AddAudioDisk(mxProject* project, Volume* volume);

  // In place: a final ".tl" and trailing blanks go; empty becomes "Untitled".
  static void StripExtensions(char* name);
  // Into out (at least 256 bytes).
  static void TranslateProjNameUtil(char* out, const char* name, EDLFormat target, EDLFormat source,
                                    const char* extra);
  static void TranslateProjName(char* out, const char* name, EDLFormat target, EDLFormat source) {
    TranslateProjNameUtil(out, name, target, source, nullptr);
  }
  static void TranslateProjName(char* out, mxProject* project, EDLFormat target, const char* extra);
  static bool CompareProjNames(const char* a, const char* b);

  // Saves a dirty project to every mounted volume it lives on.
  void UpdateProject(mxProject* project, bool ask);
  void UpdateAllCurrentProjects();
  mxProject* LoadProject(mxProject* project, unsigned long machine);
  mxProject* LoadProject(const char* projectId, unsigned long machine);
  void LoadProjects(TrackQueryList* list, unsigned long machine);
  void UpdateProjects(TrackQueryList* list);

 private:
  ProjectList mProjects;
  CMutex* mLock;
  CurrentProjectHolder* mHolders[2];
};
