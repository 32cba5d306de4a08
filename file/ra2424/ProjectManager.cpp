#include "file/ra2424/ProjectManager.h"

#include "file/ra2424/VirtualTracks.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
char* CopyOrNull(const char* s) { return s ? strdup(s) : nullptr; }

std::string Upper(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

ProjectMarker::ProjectMarker(unsigned long number, long long position, const char* name)
    : mPosition(position), mName(CopyOrNull(name)), mNumber(number) {}

ProjectMarker::~ProjectMarker() { std::free(mName); }

void ProjectMarker::SetMarkerPoint(long long position) {
  mPosition = position;
  if (position == 0) SetMarkerName(nullptr);
}

void ProjectMarker::SetMarkerName(const char* name) {
  char* const copy = CopyOrNull(name);
  std::free(mName);
  mName = copy;
}

mxProject::mxProject(const char* displayName)
    : mDisplayName(CopyOrNull(displayName)), mVTable(new VirtualTracksTable) {
  for (unsigned long i = 0; i < kNumMarkers; ++i) mMarkers[i] = new ProjectMarker(i);
}

mxProject::mxProject(const char* projectId, const char* name, FileSpec* spec)
    : mDisplayName(CopyOrNull(name)),
      mProjectId(CopyOrNull(projectId)),
      mVTable(new VirtualTracksTable) {
  for (unsigned long i = 0; i < kNumMarkers; ++i) mMarkers[i] = new ProjectMarker(i);
  if (spec) mSpecs.PutTail(spec);
}

mxProject::~mxProject() {
  std::free(mDisplayName);
  std::free(mProjectId);
  for (ProjectMarker* m : mMarkers) delete m;
  delete mVTable;
  delete mUGTable;
}

void mxProject::SetMarkerPoint(unsigned long marker, long long position, bool notify) {
  if (marker >= kNumMarkers || mMarkers[marker]->GetMarkerPoint() == position) return;
  mMarkers[marker]->SetMarkerPoint(position);
  if (notify) mDirty = 1;
}

void mxProject::SetMarkerName(unsigned long marker, const char* name, bool notify) {
  if (marker >= kNumMarkers) return;
  mMarkers[marker]->SetMarkerName(name);
  if (notify) mDirty = 1;
}

long long mxProject::GetMarkerPoint(unsigned long marker) const {
  return marker < kNumMarkers ? mMarkers[marker]->GetMarkerPoint() : 0;
}

const char* mxProject::GetMarkerName(unsigned long marker) const {
  return marker < kNumMarkers ? mMarkers[marker]->GetMarkerName() : nullptr;
}

void mxProject::InstallMarkerList(TwFIFOList<ProjectMarker>* list) {
  if (!list) return;
  for (ProjectMarker* m = list->Head(); m; m = list->GetNext(m)) {
    SetMarkerPoint(m->GetMarkerNumber(), m->GetMarkerPoint(), false);
    SetMarkerName(m->GetMarkerNumber(), m->GetMarkerName(), false);
  }
}

void mxProject::InstallNewVirtualTracks(VirtualTracksTable* table) {
  if (table == mVTable) return;
  delete mVTable;
  mVTable = table;
}

void mxProject::InstallNewUserGroups(UserGroupsTable* table) {
  if (table == mUGTable) return;
  delete mUGTable;
  mUGTable = nullptr;
  if (table && table->Size() == 0)
    delete table;
  else
    mUGTable = table;
}

UserGroup::UserGroup(uint32_t groupNum, const char* name)
    : mName(CopyOrNull(name)), mGroupNum(groupNum) {}

UserGroup::~UserGroup() { std::free(mName); }

void UserGroup::SetGroupName(const char* name) {
  char* const copy = CopyOrNull(name);
  std::free(mName);
  mName = copy;
}

bool UserGroup::ContainsTrack(uint16_t track) {
  for (UserTrack* t = Head(); t && t->mTrack <= track; t = GetNext(t))
    if (t->mTrack == track) return true;
  return false;
}

bool UserGroup::AddTrack(uint16_t track) {
  if (ContainsTrack(track)) return false;
  Put(new UserTrack{track});
  return true;
}

UserGroup* UserGroup::Copy() {
  auto* g = new UserGroup(mGroupNum, mName);
  for (UserTrack* t = Head(); t; t = GetNext(t)) g->Put(new UserTrack{t->mTrack});
  return g;
}

UserGroup* UserGroupsTable::FindGroup(uint32_t number) {
  for (UserGroup* g = Head(); g && g->GetGroupNum() <= number; g = GetNext(g))
    if (g->GetGroupNum() == number) return g;
  return nullptr;
}

namespace {
std::string DefaultGroupName(uint32_t number) { return "Group " + std::to_string(number); }
}  // namespace

void UserGroupsTable::SetGroupName(uint32_t number, const char* name) {
  std::string const text = name ? name : DefaultGroupName(number);
  if (UserGroup* g = FindGroup(number))
    g->SetGroupName(text.c_str());
  else
    Put(new UserGroup(number, text.c_str()));
}

void UserGroupsTable::RemoveTrackIfPresent(uint16_t track) {
  for (UserGroup* g = Head(); g; g = GetNext(g)) {
    for (UserTrack* t = g->Head(); t; t = g->GetNext(t))
      if (t->mTrack == track) {
        g->Remove(t);
        delete t;
        return;
      }
  }
}

void UserGroupsTable::AddTrackToGroup(uint16_t track, uint32_t number) {
  RemoveTrackIfPresent(track);
  UserGroup* g = FindGroup(number);
  if (!g) {
    g = new UserGroup(number, DefaultGroupName(number).c_str());
    Put(g);
  }
  g->AddTrack(track);
}

UserGroupsTable* UserGroupsTable::Copy() {
  auto* t = new UserGroupsTable;
  for (UserGroup* g = Head(); g; g = GetNext(g)) t->PutTail(g->Copy());
  return t;
}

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
    mxProject* next = mProjects.GetNext(p);
    FileSpec* spec = p->GetFirstFileSpec();
    if (spec && spec->GetVolumeName() && std::strcmp(spec->GetVolumeName(), volumeName) == 0) {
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
  if (machine < 2) mCurrent[machine] = project;
}

mxProject* ProjectManager::GetCurrentProject(unsigned long machine) const {
  return machine < 2 ? mCurrent[machine] : nullptr;
}

int32_t ProjectManager::GetNumProjects() {
  CMutexHold hold(mLock);
  return mProjects.Size();
}
