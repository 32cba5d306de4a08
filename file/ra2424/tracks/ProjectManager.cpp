// The project manager: every imported project the volume scans found.
#include "file/ra2424/tracks/ProjectManager.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/ra2424/tracks/FileType.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/volumes/Volume.h"
#include "file/ra2424/volumes/VolumeManager.h"

namespace {
// Ids and volume names that differ only after character 254 count as equal, since Key cuts both
// sides to this length.
constexpr size_t kCompareLength = 254;

// Builds the form in which ids and volume names are compared: cut, then upper case. Null becomes
// an empty string, so callers that must tell the two apart test for null first.
std::string Key(const char* s) {
  std::string out(s ? s : "");
  if (out.size() > kCompareLength) out.resize(kCompareLength);
  // toupper is undefined for negative values other than EOF, so each char goes through unsigned
  // char; without it, accented letters could break where char is signed.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Same folding as Key but without the cut, for display names, which are compared over their whole
// length.
std::string UpperAll(const char* s) {
  std::string out(s ? s : "");
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

long long TM_spaceAvailable = 0;
long long TM_spaceRequired = 0;

// ---- holders, nodes ---------------------------------------------------------------

CurrentProjectHolder::CurrentProjectHolder(ProjectManager* owner, unsigned long machine)
    : mLock(new CMutex(const_cast<char*>("CurrentProject"))), mOwner(owner), mMachine(machine) {}

CurrentProjectHolder::~CurrentProjectHolder() { delete mLock; }

// The lock covers the pointer alone and is released on return. The project belongs to the
// manager's list, so the result is good only until that project is removed.
mxProject* CurrentProjectHolder::Get() {
  CMutexHold hold(mLock);
  return mProject;
}

void CurrentProjectHolder::Set(mxProject* project) {
  CMutexHold hold(mLock);
  mProject = project;
}

// Fills an empty holder and leaves a set one alone. Get has released the holder's lock before the
// manager is called, so this lock is not held while the manager takes its own; removal nests them
// the other way round.
void CurrentProjectHolder::InitProjectHolder() {
  if (!Get()) mOwner->ResetCurrentProject(ProjectManager::kDefaultProjectName, mMachine, true);
}

ProjectNode::ProjectNode(const char* projectId, const char* volumeName, EDLFormat format)
    : TwStringHashNode(projectId),
      mVolumeName(strdup(volumeName ? volumeName : "")),
      mFormat(format) {}

// The name came from strdup, so it goes back through free, not delete.
ProjectNode::~ProjectNode() { std::free(mVolumeName); }

// ---- manager ----------------------------------------------------------------------

ProjectManager::ProjectManager() : mLock(new CMutex(const_cast<char*>("ProjectManager"))) {
  for (unsigned long i = 0; i < 2; ++i) mHolders[i] = new CurrentProjectHolder(this, i);
}

ProjectManager::~ProjectManager() {
  for (CurrentProjectHolder* h : mHolders) delete h;
  mProjects.Truncate();
  delete mLock;
}

void ProjectManager::InitProjectManager() {
  for (CurrentProjectHolder* h : mHolders) h->InitProjectHolder();
}

// Replaces both current projects even when they are set, whereas InitProjectManager only fills
// empty holders.
void ProjectManager::ResetProjectManager() {
  for (unsigned long i = 0; i < 2; ++i) ResetCurrentProject(kDefaultProjectName, i, true);
}

// Machines are numbered 0 and 1; a higher number reads as no current project, and
// SetCurrentProject ignores it.
mxProject* ProjectManager::GetCurrentProject(unsigned long machine) {
  return machine < 2 ? mHolders[machine]->Get() : nullptr;
}

void ProjectManager::SetCurrentProject(mxProject* project, unsigned long machine) {
  if (machine < 2) mHolders[machine]->Set(project);
}

const char* ProjectManager::GetCurrentProjectName(unsigned long machine) {
  mxProject* p = GetCurrentProject(machine);
  return p ? p->GetDisplayName() : nullptr;
}

// Matches the id exactly, case included, unlike FindProject. When both machines share the project,
// machine 0 is reported; on false, the machine argument is left untouched.
bool ProjectManager::IsACurrentProject(const char* projectId, unsigned long& machine) {
  for (unsigned long i = 0; i < 2; ++i) {
    mxProject* p = GetCurrentProject(i);
    if (p && p->GetProjectId() && projectId && std::strcmp(p->GetProjectId(), projectId) == 0) {
      machine = i;
      return true;
    }
  }
  return false;
}

void ProjectManager::SetCurrentMarkerName(unsigned long machine, unsigned long marker,
                                          const char* name) {
  if (mxProject* p = GetCurrentProject(machine)) p->SetMarkerName(marker, name, true);
}

void ProjectManager::SetCurrentFadeInShape(unsigned long machine, FadeShapeCode shape) {
  if (mxProject* p = GetCurrentProject(machine)) p->SetDefaultFadeInShape(shape);
}

void ProjectManager::SetCurrentFadeOutShape(unsigned long machine, FadeShapeCode shape) {
  if (mxProject* p = GetCurrentProject(machine)) p->SetDefaultFadeOutShape(shape);
}

// Without a current project the caller still gets a new list to delete, not null. Otherwise the
// volume of the project's first file spec is passed on, or null when it has none.
SoundFileList* ProjectManager::GetCurrProjectSoundFileList(unsigned long machine) {
  mxProject* p = GetCurrentProject(machine);
  FileSpec* spec = p ? p->GetFirstFileSpec() : nullptr;
  if (!p) return new SoundFileList(0);
  return p->GetProjectSoundFileList(spec ? spec->GetVolumeName() : nullptr);
}

// Picks a name, finds or makes that project on the machine's default volume, and makes it current.
// Each null return leaves the previous current project in place, which is why the removal methods
// clear the holder before they call this.
mxProject* ProjectManager::ResetCurrentProject(const char* name, unsigned long machine,
                                               bool appendIndex) {
  if (!name || !*name || machine > 1 || !gVolumeManager) return nullptr;
  Volume* volume = gVolumeManager->GetSystemDefaultVolume(machine);
  if (!volume) return nullptr;
  EDLFormat const format = volume->GetDefaultEDLFormat();
  char chosen[256];
  std::snprintf(chosen, sizeof chosen, "%s", name);
  // The default name stands for a blank project, so one that already holds tracks is passed over.
  // Any other name is used as given.
  if (std::strcmp(name, kDefaultProjectName) == 0) {
    mxProject* found = FindProjectByDisplayName(chosen, nullptr);
    if (found && found->GetNumTracks() > 0) {
      char base[256];
      std::snprintf(base, sizeof base, "%s", name);
      StripExtensions(base);
      // Counts up from 2 until a name is free or belongs to a project without tracks, which is
      // reused. With format 7, "MX Project.tl" is followed by "MX Project2.tl", then "MX
      // Project3.tl".
      for (int n = 2;; ++n) {
        char numbered[300];
        std::snprintf(numbered, sizeof numbered, "%s%d", base, n);
        TranslateProjName(chosen, numbered, format, format);
        found = FindProjectByDisplayName(chosen, nullptr);
        if (!found || found->GetNumTracks() == 0) break;
      }
    }
  }
  // Gives machine 1 a project of its own: "MX Project.tl" becomes "MX Project-1". Machine 0 keeps
  // the plain name.
  if (machine != 0 && appendIndex) {
    char cut[256];
    std::snprintf(cut, sizeof cut, "%s", chosen);
    StripExtensions(cut);
    // Leaves room for the suffix: 26 characters plus "-1" make 28, and ".tl" brings that to 31,
    // the most MakeProjectOnVol lets through. A longer base would lose the suffix to the cut
    // there.
    size_t const limit = machine > 99 ? 24 : machine > 9 ? 25 : 26;
    if (std::strlen(cut) > limit) cut[limit] = '\0';
    std::string const indexed = std::string(cut) + "-" + std::to_string(machine);
    std::snprintf(chosen, sizeof chosen, "%s", indexed.c_str());
  }
  mxProject* project = MakeOrGetProject(volume, chosen, format);
  if (!project) return nullptr;
  // Already current, so the folders, info and tape mode state are not set up again.
  if (GetCurrentProject(machine) == project) return project;
  SetCurrentProject(project, machine);
  volume->CreateProjectFolders(project);
  project->UpdateInfo();
  project->SetTapeModeState();
  return project;
}

bool ProjectManager::AddProject(mxProject* project) {
  if (!project) return false;
  CMutexHold hold(mLock);
  mProjects.Put(project);
  return true;
}

// A linear walk under the lock. Callers that already hold the lock come through here too, so it
// must be one that the same thread can enter twice.
mxProject* ProjectManager::FindProject(const char* projectId) {
  if (!projectId) return nullptr;
  std::string const key = Key(projectId);
  CMutexHold hold(mLock);
  for (mxProject* p = mProjects.Head(); p; p = mProjects.GetNext(p))
    if (p->GetProjectId() && Key(p->GetProjectId()) == key) return p;
  return nullptr;
}

// Returns the first match in list order. A null volume name accepts a project on any volume;
// otherwise the project must also have that volume.
mxProject* ProjectManager::FindProjectByDisplayName(const char* name, const char* volumeName) {
  if (!name) return nullptr;
  std::string const key = UpperAll(name);
  CMutexHold hold(mLock);
  for (mxProject* p = mProjects.Head(); p; p = mProjects.GetNext(p))
    if (p->GetDisplayName() && UpperAll(p->GetDisplayName()) == key &&
        (!volumeName || p->ContainsVolume(volumeName)))
      return p;
  return nullptr;
}

// The id depends on how the volume builds a project, so a temporary project is made just to read
// its id and is deleted after the search. The track count is that of the listed project, and 0 on
// false.
bool ProjectManager::ProjExists(const char* name, Volume* volume, unsigned long& trackCount) {
  trackCount = 0;
  if (!volume) return false;
  mxProject* temporary = MakeProjectOnVol(volume, name, volume->GetDefaultEDLFormat());
  mxProject* found = temporary ? FindProject(temporary->GetProjectId()) : nullptr;
  delete temporary;
  if (!found) return false;
  trackCount = found->GetNumTracks();
  return true;
}

ProjectList* ProjectManager::GetProjectListCopy() {
  auto* copy = new ProjectList;
  // Held for the whole walk, so no project can be added or removed while the copies are made.
  CMutexHold hold(mLock);
  for (mxProject* p = mProjects.Head(); p; p = mProjects.GetNext(p)) copy->Put(p->MakeCopy());
  return copy;
}

int32_t ProjectManager::GetNumProjects() {
  CMutexHold hold(mLock);
  return mProjects.Size();
}

// Works in a fixed order for each project: save, clear the matching specs, then delete if no specs
// are left. A project that had no specs to begin with is deleted as well, and counts as a removal.
bool ProjectManager::RemoveVolumeProjects(const char* volumeName) {
  if (!volumeName) return false;
  std::string const key = Key(volumeName);
  bool removed = false;
  CMutexHold hold(mLock);
  for (mxProject* p = mProjects.Head(); p;) {
    // Taken now because p may be deleted before the loop moves on.
    mxProject* const next = mProjects.GetNext(p);
    // Must come before the specs are cleared: UpdateProject finds the volumes to write to through
    // them.
    UpdateProject(p, true);
    for (FileSpec* s = p->GetFirstFileSpec(); s;) {
      // Fetched before ClearFileSpec, after which s can no longer be used to step on.
      FileSpec* const following = p->GetNextFileSpec(s);
      if (Key(s->GetVolumeName()) == key) {
        p->ClearFileSpec(s);
        removed = true;
      }
      s = following;
    }
    if (p->NumberOfFileSpecs() == 0) {
      // Leaves the list before the reset below, so the search for a default project cannot hand
      // back the one about to be deleted.
      mProjects.Remove(p);
      for (unsigned long i = 0; i < 2; ++i)
        if (GetCurrentProject(i) == p) {
          // Cleared first, so that a reset that fails leaves null here and not a pointer to a
          // deleted project.
          SetCurrentProject(nullptr, i);
          ResetCurrentProject(kDefaultProjectName, i, true);
        }
      delete p;
      removed = true;
    }
    p = next;
  }
  return removed;
}

// Takes the project out of the list, gives each machine that had it current a default project,
// then deletes it. Nothing is saved, and the caller's pointer is dead after true.
bool ProjectManager::RemoveProject(mxProject* project) {
  if (!project) return false;
  {
    CMutexHold hold(mLock);
    mProjects.Remove(project);
    for (unsigned long i = 0; i < 2; ++i)
      if (GetCurrentProject(i) == project) {
        SetCurrentProject(nullptr, i);
        ResetCurrentProject(kDefaultProjectName, i, true);
      }
  }
  delete project;
  return true;
}

// Has each volume that can be found delete its stored project first, while the file specs still
// tell where they are. The result of those deletions does not stop the removal from the list.
bool ProjectManager::RemoveAndDeleteProject(mxProject* project) {
  if (!project) return false;
  for (FileSpec* s = project->GetFirstFileSpec(); s; s = project->GetNextFileSpec(s))
    if (Volume* v = gVolumeManager ? gVolumeManager->FindVolume(s->GetVolumeName()) : nullptr)
      v->DeleteProject(project->GetEDLFormat(), const_cast<char*>(project->GetProjectId()));
  return RemoveProject(project);
}

// Compares the volume name exactly, case included, and clears at most one spec. True also when
// none matched; when no specs remain, the project itself is deleted and the caller's pointer with
// it.
bool ProjectManager::RemoveVolFileSpec(mxProject* project, const char* volumeName) {
  if (!project || !volumeName) return false;
  for (FileSpec* s = project->GetFirstFileSpec(); s; s = project->GetNextFileSpec(s))
    if (s->GetVolumeName() && std::strcmp(s->GetVolumeName(), volumeName) == 0) {
      project->ClearFileSpec(s);
      // Stops here because the cleared spec can't be used to reach the next one.
      break;
    }
  if (project->NumberOfFileSpecs() == 0) return RemoveProject(project);
  return true;
}

mxProject* ProjectManager::MakeProjectOnVol(Volume* volume, const char* name, EDLFormat format) {
  if (!volume) return nullptr;
  char stripped[256];
  std::snprintf(stripped, sizeof stripped, "%s", name ? name : "");
  StripExtensions(stripped);
  if (format == 7) {
    // Keeps the full name within 31 characters: a 40-character base is cut to 28, and ".tl" makes
    // 31. A base of exactly 28 passes uncut.
    if (std::strlen(stripped) + 3 > 31) stripped[28] = '\0';
    std::strcat(stripped, ".tl");
  }
  return volume->CreateProject(format, stripped, nullptr, nullptr);
}

// The new project is made first because its id is what the list is searched by. If the id is
// listed, the new one is deleted and the listed one used; otherwise the list takes it over.
mxProject* ProjectManager::MakeOrGetProject(Volume* volume, const char* name, EDLFormat format) {
  mxProject* fresh = MakeProjectOnVol(volume, name, format);
  if (!fresh) return nullptr;
  // Held across both the search and the add, so two threads cannot each add a project with the
  // same id.
  CMutexHold hold(mLock);
  if (mxProject* listed = FindProject(fresh->GetProjectId())) {
    delete fresh;
    if (listed->ContainsVolume(volume->GetVolumeName())) return listed;
    return GetProjectOnVolume(listed, volume);
  }
  AddProject(fresh);
  return fresh;
}

// Finds or makes the counterpart of a project on another volume. A project already there is
// returned after its folders and info are refreshed; a listed project with the same id is returned
// as it is, without the source's settings.
mxProject* ProjectManager::GetProjectOnVolume(mxProject* project, Volume* volume) {
  if (!project || !volume) return nullptr;
  if (project->ContainsVolume(volume->GetVolumeName())) {
    volume->CreateProjectFolders(project);
    project->UpdateInfo();
    return project;
  }
  char name[256];
  EDLFormat format = project->GetEDLFormat();
  // The format is kept where the volume supports it. Otherwise the volume's default is taken and
  // the name rebuilt, since only format 7 carries ".tl".
  if (volume->SupportsEDLFormat(format)) {
    std::snprintf(name, sizeof name, "%s",
                  project->GetDisplayName() ? project->GetDisplayName() : "");
  } else {
    format = volume->GetDefaultEDLFormat();
    TranslateProjName(name, project->GetDisplayName(), format, project->GetEDLFormat());
  }
  mxProject* fresh = MakeProjectOnVol(volume, name, format);
  if (!fresh) return nullptr;
  CMutexHold hold(mLock);
  if (mxProject* listed = FindProject(fresh->GetProjectId())) {
    delete fresh;
    return listed;
  }
  // The settings are copied before AddProject, so other threads never find the project in the list
  // half set up. The recording file type is translated because it depends on the volume type.
  fresh->SetSampleRate(project->GetSampleRate(), false);
  fresh->SetFrameRate(project->GetFrameRate(), false);
  fresh->SetRecFileType(
      FileType::TranslateRecFileType(project->GetRecFileType(), volume->GetVolumeType()), false);
  fresh->CopyMarkersFrom(project);
  fresh->SetTapeModeState(project->GetTapeModeState());
  AddProject(fresh);
  return fresh;
}

// Only has the volume create the folders; neither the list nor a current project changes here.
void ProjectManager::AddAudioDisk(mxProject* project, Volume* volume) {
  if (project && volume) volume->CreateProjectFolders(project);
}

// The buffer must hold at least 9 bytes, the size of "Untitled" with its terminator. "Song .tl"
// becomes "Song", and "Song.tl.tl" loses just one extension.
void ProjectManager::StripExtensions(char* name) {
  if (!name) return;
  size_t n = std::strlen(name);
  // A name that is nothing but ".tl" is kept, because only longer names are cut.
  if (n > 3 && std::strcmp(name + n - 3, ".tl") == 0) name[n -= 3] = '\0';
  while (n > 0 && name[n - 1] == ' ') name[--n] = '\0';
  if (n == 0) std::strcpy(name, "Untitled");
}

void ProjectManager::TranslateProjNameUtil(char* out, const char* name, EDLFormat target, EDLFormat,
                                           const char* extra) {
  if (!out) return;
  char work[256];
  std::snprintf(work, sizeof work, "%s", name ? name : "");
  StripExtensions(work);
  std::string result = work;
  // Goes in before the extension: "Song.tl" with "-1" gives "Song-1.tl" for format 7 and "Song-1"
  // for the others.
  if (extra) result += extra;
  if (target == 7) result += ".tl";
  std::snprintf(out, 256, "%s", result.c_str());
}

void ProjectManager::TranslateProjName(char* out, mxProject* project, EDLFormat target,
                                       const char* extra) {
  TranslateProjNameUtil(out, project ? project->GetDisplayName() : "", target,
                        project ? project->GetEDLFormat() : 255, extra);
}

// Ignores case, one final ".tl" and trailing blanks, so "Song.tl" equals "SONG ". Null and empty
// names both turn into "Untitled" and match each other.
bool ProjectManager::CompareProjNames(const char* a, const char* b) {
  char x[256], y[256];
  std::snprintf(x, sizeof x, "%s", a ? a : "");
  std::snprintf(y, sizeof y, "%s", b ? b : "");
  StripExtensions(x);
  StripExtensions(y);
  return UpperAll(x) == UpperAll(y);
}

// Writes the project once for each of its volumes that can be found, asking before each write, so
// a project on two volumes can bring up the question twice. A clean project is left alone.
void ProjectManager::UpdateProject(mxProject* project, bool ask) {
  if (!project || !project->IsDirty()) return;
  // A save that had a project file to write and wrote none leaves the
  // project unsaved; a "no" from the user does not.
  bool unsaved = false;
  for (FileSpec* s = project->GetFirstFileSpec(); s; s = project->GetNextFileSpec(s)) {
    Volume* v = gVolumeManager ? gVolumeManager->FindVolume(s->GetVolumeName()) : nullptr;
    if (!v) continue;
    bool save = true;
    // A project without tracks is passed to the volume without a question.
    if (ask && project->GetNumTracks() > 0) {
      char question[320];
      std::snprintf(question, sizeof question, "Save changes to %s?",
                    project->GetDisplayName() ? project->GetDisplayName() : "");
      save = MrError::GlobalPointer()->YesNo(question);
    }
    if (!save) continue;
    // The writer cleans the project with each file it writes; every volume
    // gets its own.
    project->SetDirty(true);
    // Only a format 7 project with tracks counts as having a file to write, so a false result from
    // the volume matters just in that case. One such failure keeps the project dirty, even if the
    // other volumes succeeded.
    bool const hasFile = project->GetEDLFormat() == 7 && project->GetNumTracks() > 0;
    if (!v->UpdateProject(project, s) && hasFile) unsaved = true;
  }
  project->SetDirty(unsaved);
}

void ProjectManager::UpdateAllCurrentProjects() {
  UpdateProject(GetCurrentProject(0), true);
  UpdateProject(GetCurrentProject(1), true);
}

// Makes the project current before its contents are loaded. Null returns at once and leaves the
// current project as it was.
mxProject* ProjectManager::LoadProject(mxProject* project, unsigned long machine) {
  if (!project) return nullptr;
  SetCurrentProject(project, machine);
  FileSpec* spec = project->GetFirstFileSpec();
  if (Volume* v =
          spec && gVolumeManager ? gVolumeManager->FindVolume(spec->GetVolumeName()) : nullptr) {
    v->CreateProjectFolders(project);
    project->UpdateInfo();
  }
  // The flag is set only around LoadSpecific, so the project can tell a load in progress from
  // later changes.
  project->SetLoading(true);
  project->LoadSpecific(machine);
  project->SetLoading(false);
  return project;
}

// An id that isn't listed gives null, and the machine keeps its current project.
mxProject* ProjectManager::LoadProject(const char* projectId, unsigned long machine) {
  return LoadProject(FindProject(projectId), machine);
}

namespace {
// The distinct project ids of the records, in first-seen order.
void CollectProjects(TrackQueryList* list, TwStringHashTable& table, StringList& ids) {
  for (TrackQueryInfo* r = list ? list->Head() : nullptr; r; r = list->GetNext(r)) {
    // The table answers whether an id has been seen, while the string list keeps the order. A
    // repeated id keeps the volume and format of its first record.
    if (table.Get(r->GetProjectId())) continue;
    table.Put(new ProjectNode(r->GetProjectId(), r->GetVolumeName(), r->GetEDLFormat()));
    // The list frees its strings with delete[].
    char* id = new char[std::strlen(r->GetProjectId()) + 1];
    std::strcpy(id, r->GetProjectId());
    ids.PutTail(id);
  }
}
}  // namespace

void ProjectManager::LoadProjects(TrackQueryList* list, unsigned long machine) {
  TwStringHashTable table(7, 1);
  StringList ids;
  CollectProjects(list, table, ids);
  // Each load replaces the machine's current project, so the last one loaded stays current.
  // Projects whose recorded volume cannot be found are skipped.
  for (char* id = ids.Head(); id; id = ids.GetNext(id)) {
    auto* node = static_cast<ProjectNode*>(table.Get(id));
    if (node && gVolumeManager && gVolumeManager->FindVolume(node->GetVolumeName()))
      LoadProject(id, machine);
  }
}

void ProjectManager::UpdateProjects(TrackQueryList* list) {
  TwStringHashTable table(7, 1);
  StringList ids;
  CollectProjects(list, table, ids);
  // Each project is handled once, however many of its tracks are in the query list; ids that are
  // no longer listed are passed over.
  for (char* id = ids.Head(); id; id = ids.GetNext(id))
    if (mxProject* p = FindProject(id)) UpdateProject(p, true);
}
