/*
 * Holds the imported projects and the current project of each of two machines. Projects and file
 * specs keep their own copies of the strings they are built from, and a project collects its file
 * specs in a list. The manager takes its mutex around its list operations and hands out either
 * pointers into its own list or, through the list copy, independent objects. Removing a volume's
 * projects also clears the current slots that point to them.
 */
#include "file/ra2424/ProjectManager.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// The copy comes from strdup, so the destructors below release it with free and not with delete.
char* CopyOrNull(const char* s) { return s ? strdup(s) : nullptr; }

// Null counts as the empty string. The cast to unsigned char matters because toupper is undefined
// for negative char values.
std::string Upper(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

mxProject::mxProject(const char* displayName) : mDisplayName(CopyOrNull(displayName)) {}

mxProject::mxProject(const char* projectId, const char* name, FileSpec* spec)
    : mDisplayName(CopyOrNull(name)), mProjectId(CopyOrNull(projectId)) {
  // A null spec leaves the list without an entry; GetProjectListCopy relies on this and adds the
  // specs itself.
  if (spec) mSpecs.PutTail(spec);
}

mxProject::~mxProject() {
  std::free(mDisplayName);
  std::free(mProjectId);
}

// Only the middle argument counts: "Kick" gives "Kick.wav", and null gives ".wav". The result is
// malloc memory.
char* mxProject::GenerateUniqueSoundFileName(const char*, const char* name, const char*) {
  std::string const out = std::string(name ? name : "") + ".wav";
  return strdup(out.c_str());
}

FileSpec::FileSpec(const char* volumeName, const char* dataSetName, AttributeList* attributes,
                   unsigned char onDisk)
    : mVolumeName(CopyOrNull(volumeName)),
      mDataSetName(CopyOrNull(dataSetName)),
      mAttributes(attributes),
      mOnDisk(onDisk) {}

FileSpec::~FileSpec() {
  std::free(mVolumeName);
  std::free(mDataSetName);
  delete mAttributes;
}

long long TM_spaceAvailable = 0;
long long TM_spaceRequired = 0;

ProjectManager::ProjectManager() : mLock(new CMutex(const_cast<char*>("ProjectManager"))) {}

ProjectManager::~ProjectManager() {
  mProjects.Truncate();
  delete mLock;
}

void ProjectManager::AddProject(mxProject* project) {
  if (!project) return;
  CMutexHold hold(mLock);
  mProjects.Put(project);
}

mxProject* ProjectManager::FindProject(const char* projectKey) {
  std::string const key = Upper(projectKey);
  CMutexHold hold(mLock);
  // Projects without an id never match. The project found still belongs to the list, so
  // RemoveVolumeProjects may destroy it later.
  for (mxProject* p = mProjects.Head(); p; p = mProjects.GetNext(p))
    if (p->GetProjectId() && Upper(p->GetProjectId()) == key) return p;
  return nullptr;
}

TwFIFOList<mxProject>* ProjectManager::GetProjectListCopy() {
  auto* copy = new TwFIFOList<mxProject>;
  CMutexHold hold(mLock);
  for (mxProject* p = mProjects.Head(); p; p = mProjects.GetNext(p)) {
    auto* c = new mxProject(p->GetProjectId(), p->GetDisplayName(), nullptr);
    for (unsigned long i = 0; i < p->GetNumTracks(); i++) c->IncNumTracks();
    // The copied specs get no attribute list: a FileSpec deletes its list, so sharing the pointer
    // would delete it twice.
    for (FileSpec* s = p->GetFirstFileSpec(); s; s = p->GetNextFileSpec(s))
      c->AddFileSpec(new FileSpec(s->GetVolumeName(), s->GetDataSetName(), nullptr, s->OnDisk()));
    copy->PutTail(c);
  }
  return copy;
}

void ProjectManager::RemoveVolumeProjects(const char* volumeName) {
  if (!volumeName) return;
  CMutexHold hold(mLock);
  for (mxProject* p = mProjects.Head(); p;) {
    // The successor is fetched first because p may be deleted below.
    mxProject* next = mProjects.GetNext(p);
    FileSpec* spec = p->GetFirstFileSpec();
    if (spec && spec->GetVolumeName() && std::strcmp(spec->GetVolumeName(), volumeName) == 0) {
      // Both machines may have the same project current, so each slot is checked before the
      // project is destroyed.
      for (mxProject*& current : mCurrent)
        if (current == p) current = nullptr;
      mProjects.Remove(p);
      delete p;
    }
    p = next;
  }
}

void ProjectManager::SetCurrentProject(mxProject* project, unsigned long machine) {
  CMutexHold hold(mLock);
  // Machine numbers above 1 are ignored; a null project empties the slot.
  if (machine < 2) mCurrent[machine] = project;
}

mxProject* ProjectManager::GetCurrentProject(unsigned long machine) const {
  return machine < 2 ? mCurrent[machine] : nullptr;
}

int32_t ProjectManager::GetNumProjects() {
  CMutexHold hold(mLock);
  return mProjects.Size();
}
