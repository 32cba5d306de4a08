// Projects of the imported recorder: browse node, file specs, markers,
// user groups and the project record with its dirty and notify rules.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/ra2424/tracks/FileType.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/VirtualTracks.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/StringCopies.h"

namespace {

std::string DefaultGroupName(uint32_t number) { return "Group " + std::to_string(number); }
}  // namespace

// ---- browse node, file specs ------------------------------------------------------

QueryNode::~QueryNode() {
  // These strings are C allocations, so they are released with free and not with delete.
  std::free(mDisplayName);
  std::free(mSortString);
}

void QueryNode::SetDisplayName(const char* name) { Replace(mDisplayName, name); }
void QueryNode::SetSortString(const char* text) { Replace(mSortString, text); }

// The names are copied, but the attribute list is taken over: the destructor deletes it, so the
// caller must not.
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

void FileSpec::SetVolumeName(const char* name) { Replace(mVolumeName, name); }
void FileSpec::SetDataSetName(const char* name) { Replace(mDataSetName, name); }

void FileSpec::SetAttributeList(AttributeList* list) { ReplaceOwned(mAttributes, list); }

// The attribute list is duplicated as well, since two specs sharing one would both delete it.
FileSpec* FileSpec::MakeCopy() const {
  return new FileSpec(mVolumeName, mDataSetName,
                      mAttributes ? new AttributeList(*mAttributes) : nullptr, mOnDisk);
}

// A null name matches nothing, not even another null.
FileSpec* FileSpecMixin::FindFileSpec(const char* volumeName, const char* dataSetName) {
  for (FileSpec* s = mSpecs.Head(); s; s = mSpecs.GetNext(s))
    if (s->GetVolumeName() && volumeName && s->GetDataSetName() && dataSetName &&
        std::strcmp(s->GetVolumeName(), volumeName) == 0 &&
        std::strcmp(s->GetDataSetName(), dataSetName) == 0)
      return s;
  return nullptr;
}

// Compares addresses, not names. A spec that is not in this list is neither removed nor deleted.
void FileSpecMixin::ClearFileSpec(FileSpec* spec) {
  if (!spec) return;
  for (FileSpec* s = mSpecs.Head(); s; s = mSpecs.GetNext(s))
    if (s == spec) {
      mSpecs.Remove(s);
      delete s;
      return;
    }
}

// One spec that is not on disk is enough for false; an empty list gives true.
bool FileSpecMixin::OnDisk() {
  for (FileSpec* s = mSpecs.Head(); s; s = mSpecs.GetNext(s))
    if (!s->OnDisk()) return false;
  return true;
}

// ---- markers ----------------------------------------------------------------------

ProjectMarker::ProjectMarker(unsigned long number, long long position, const char* name)
    : mPosition(position), mName(CopyOrNull(name)), mNumber(number) {}

ProjectMarker::~ProjectMarker() { std::free(mName); }

void ProjectMarker::SetMarkerPoint(long long position) {
  mPosition = position;
  // Position 0 stands for an unset marker, so moving a marker there also drops its name.
  if (position == 0) SetMarkerName(nullptr);
}

void ProjectMarker::SetMarkerName(const char* name) { Replace(mName, name); }

// ---- user groups ------------------------------------------------------------------

UserGroup::UserGroup(uint32_t groupNum, const char* name)
    : mName(CopyOrNull(name)), mGroupNum(groupNum) {}

UserGroup::~UserGroup() { std::free(mName); }

void UserGroup::SetGroupName(const char* name) { Replace(mName, name); }

// Relies on ascending track numbers: with members 2, 5 and 9, a search for 4 stops at 5. An entry
// out of order could be missed.
bool UserGroup::ContainsTrack(uint16_t track) {
  for (UserTrack* t = Head(); t && t->mTrack <= track; t = GetNext(t))
    if (t->mTrack == track) return true;
  return false;
}

// Refuses a track that is already a member, so a number occurs at most once in the group.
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

// Several methods hold this lock while they call others that take it too, so it must be one that
// its holding thread can obtain again.
UserGroupsTable::UserGroupsTable() : mLock(new CMutex(const_cast<char*>("UserGroups"))) {}

UserGroupsTable::~UserGroupsTable() {
  Truncate();
  delete mLock;
}

// Stops at the first larger number, so the groups must be in ascending order. The hold ends on
// return, so the methods that go on to use the group take the lock themselves first.
UserGroup* UserGroupsTable::FindGroup(uint32_t number) {
  CMutexHold hold(mLock);
  for (UserGroup* g = Head(); g && g->GetGroupNum() <= number; g = GetNext(g))
    if (g->GetGroupNum() == number) return g;
  return nullptr;
}

bool UserGroupsTable::ContainsTrack(uint16_t track) {
  CMutexHold hold(mLock);
  for (UserGroup* g = Head(); g; g = GetNext(g))
    if (g->ContainsTrack(track)) return true;
  return false;
}

bool UserGroupsTable::ContainsGroupNumber(uint32_t number) { return FindGroup(number) != nullptr; }

bool UserGroupsTable::AddNewGroup(const char* name, uint32_t number) {
  // The search and the insertion share one hold, so two threads cannot both add the same number.
  CMutexHold hold(mLock);
  if (FindGroup(number)) return false;
  Put(new UserGroup(number, name));
  return true;
}

void UserGroupsTable::DeleteGroup(uint32_t number) {
  CMutexHold hold(mLock);
  if (UserGroup* g = FindGroup(number)) {
    Remove(g);
    delete g;
  }
}

// Creates the group if it is missing. A null name becomes the default, such as "Group 3" for
// number 3.
void UserGroupsTable::SetGroupName(uint32_t number, const char* name) {
  CMutexHold hold(mLock);
  std::string const text = name ? name : DefaultGroupName(number);
  if (UserGroup* g = FindGroup(number))
    g->SetGroupName(text.c_str());
  else
    Put(new UserGroup(number, text.c_str()));
}

void UserGroupsTable::RemoveTrackIfPresent(uint16_t track) {
  CMutexHold hold(mLock);
  for (UserGroup* g = Head(); g; g = GetNext(g)) {
    for (UserTrack* t = g->Head(); t; t = g->GetNext(t))
      if (t->mTrack == track) {
        g->Remove(t);
        delete t;
        // Stopping at the first hit relies on a track being in one group at most, which
        // AddTrackToGroup keeps up. It also means the loop never steps on from the deleted entry.
        return;
      }
  }
}

void UserGroupsTable::AddTrackToGroup(uint16_t track, uint32_t number) {
  CMutexHold hold(mLock);
  // Removing first turns this into a move: track 5 in group 1 that is assigned to group 2 leaves
  // group 1, which stays in the table even if now empty.
  RemoveTrackIfPresent(track);
  UserGroup* g = FindGroup(number);
  if (!g) {
    g = new UserGroup(number, DefaultGroupName(number).c_str());
    Put(g);
  }
  g->AddTrack(track);
}

UserGroupsTable* UserGroupsTable::Copy() {
  CMutexHold hold(mLock);
  auto* t = new UserGroupsTable;
  // Appending at the tail preserves the order of the source, on which FindGroup depends.
  for (UserGroup* g = Head(); g; g = GetNext(g)) t->PutTail(g->Copy());
  return t;
}

// ---- project ----------------------------------------------------------------------

mxProject::mxProject(const char* displayName) : mxProject(nullptr, displayName, nullptr) {}

mxProject::mxProject(const char* projectId, const char* name, FileSpec* spec)
    : mVTable(new VirtualTracksTable) {
  mxProject::SetSampleRate();
  mxProject::SetFrameRate();
  mxProject::SetRecFileType();
  AddFileSpec(spec);
  // Every slot gets a marker that lives as long as the project, so the marker methods check only
  // the index and never for null.
  for (unsigned long i = 0; i < kNumMarkers; ++i) mMarkers[i] = new ProjectMarker(i);
  SetProjectId(projectId);
  SetDisplayName(name);
}

mxProject::~mxProject() {
  std::free(mProjectId);
  for (ProjectMarker* m : mMarkers) delete m;
  delete mVTable;
  delete mUGTable;
}

void mxProject::SetProjectId(const char* id) { Replace(mProjectId, id); }

bool mxProject::ContainsVolume(const char* volumeName) {
  for (FileSpec* s = GetFirstFileSpec(); s; s = GetNextFileSpec(s))
    if (s->GetVolumeName() && volumeName && std::strcmp(s->GetVolumeName(), volumeName) == 0)
      return true;
  return false;
}

// Clearing always works, but setting is ignored while the project is loading, so filling in its
// values does not count as a change.
void mxProject::SetDirty(bool dirty) {
  if (!dirty)
    mDirty = 0;
  else if (!mLoading)
    mDirty = 1;
}

void mxProject::CheckAndSetDirty() {
  if (mRecordable) SetDirty(true);
}

// Format 7 is OpenTL; changes to groups in projects of other formats leave the dirty flag alone.
void mxProject::MarkIfOpenTL() {
  if (GetEDLFormat() == 7) SetDirty(true);
}

void mxProject::SetSampleRate(SampleRate code, bool notify) { Change(mSampleRate, code, notify); }

void mxProject::SetFrameRate(FpsTct code, bool notify) { Change(mFrameRate, code, notify); }

void mxProject::SetRecFileType() {
  mRecFileType = 4;
  SetRecFileType(4, false);
}

// Returns the type now in force, which can differ from the one asked for because the project's
// first volume decides the container.
FileTypeEnumValue mxProject::SetRecFileType(FileTypeEnumValue type, bool notify) {
  if (!Change(mRecFileType, type, notify)) return mRecFileType;
  FileSpec* spec = GetFirstFileSpec();
  Volume* v = spec && gVolumeManager ? gVolumeManager->FindVolume(spec->GetVolumeName()) : nullptr;
  // On a native volume type 4 becomes 6 and type 5 becomes 7. Without a file spec or a known
  // volume the requested type stays.
  if (v) mRecFileType = FileType::TranslateRecFileType(mRecFileType, v->GetVolumeType());
  return mRecFileType;
}

void mxProject::SetTapeModeState(TapeModeState state) {
  if (state == mTapeModeState) return;
  // Leaving state 2 does not mark the project dirty; any other change does if the format is
  // OpenTL.
  if (mTapeModeState != 2 && GetEDLFormat() == 7) SetDirty(true);
  mTapeModeState = state;
}

// Mode 2 sets the state directly and so never touches the dirty flag; the other modes go through
// SetTapeModeState, which may set it.
void mxProject::SetRecDestrMode(HybRecDestr mode) {
  if (mode == 2)
    mTapeModeState = 1;
  else
    SetTapeModeState(0);
}

void mxProject::SetMarkerPoint(unsigned long marker, long long position, bool notify) {
  // An unchanged position returns early, so it does not make the project dirty.
  if (marker >= kNumMarkers || mMarkers[marker]->GetMarkerPoint() == position) return;
  mMarkers[marker]->SetMarkerPoint(position);
  if (notify && SupportsMarkers()) SetDirty(true);
}

// Names are not compared, so setting the same name again with notify still marks a project that
// supports markers as dirty.
void mxProject::SetMarkerName(unsigned long marker, const char* name, bool notify) {
  if (marker >= kNumMarkers) return;
  mMarkers[marker]->SetMarkerName(name);
  if (notify && SupportsMarkers()) SetDirty(true);
}

// An index out of range gives 0, the same as an unset marker.
long long mxProject::GetMarkerPoint(unsigned long marker) const {
  return marker < kNumMarkers ? mMarkers[marker]->GetMarkerPoint() : 0;
}

const char* mxProject::GetMarkerName(unsigned long marker) const {
  return marker < kNumMarkers ? mMarkers[marker]->GetMarkerName() : nullptr;
}

void mxProject::InstallMarkerList(TwFIFOList<ProjectMarker>* list) {
  if (!list) return;
  for (ProjectMarker* m = list->Head(); m; m = list->GetNext(m)) {
    // The point goes before the name, because moving a marker to 0 wipes its name. Numbers out of
    // range are ignored, and notify is false so that installing does not make the project dirty.
    SetMarkerPoint(m->GetMarkerNumber(), m->GetMarkerPoint(), false);
    SetMarkerName(m->GetMarkerNumber(), m->GetMarkerName(), false);
  }
}

void mxProject::CopyMarkersFrom(mxProject* source) {
  if (!source) return;
  for (unsigned long i = 0; i < kNumMarkers; ++i) {
    SetMarkerPoint(i, source->GetMarkerPoint(i), true);
    SetMarkerName(i, source->GetMarkerName(i), true);
  }
}

void mxProject::InstallNewVirtualTracks(VirtualTracksTable* table) { ReplaceOwned(mVTable, table); }

// Takes over the table. An empty one is deleted at once and stored as null, so the caller must not
// use its pointer afterwards.
void mxProject::InstallNewUserGroups(UserGroupsTable* table) {
  if (table == mUGTable) return;
  delete mUGTable;
  mUGTable = nullptr;
  if (table && table->Size() == 0)
    delete table;
  else
    mUGTable = table;
}

// A null table is ignored, so the project keeps the table it has.
void mxProject::CopyVirtualTracksTable(VirtualTracksTable* table) {
  if (!table || table == mVTable) return;
  VirtualTracksTable* const copy = table->Copy();
  delete mVTable;
  mVTable = copy;
}

void mxProject::CopyUserGroupsTable(UserGroupsTable* table) {
  // Only the project's own table is turned away here. Null goes on and clears the groups, unlike
  // in CopyVirtualTracksTable.
  if (table && table == mUGTable) return;
  UserGroupsTable* const copy = table ? table->Copy() : nullptr;
  delete mUGTable;
  mUGTable = copy;
}

// Gives the group setters a table that is never null. An empty table is replaced by a new one, so
// pointers to the old one must not be kept.
UserGroupsTable* mxProject::GroupsForChange() {
  if (!mUGTable || mUGTable->Size() == 0) {
    delete mUGTable;
    mUGTable = new UserGroupsTable;
  }
  return mUGTable;
}

void mxProject::SetGroupName(uint32_t group, const char* name) {
  GroupsForChange()->SetGroupName(group, name);
  MarkIfOpenTL();
}

void mxProject::AssignTrackToGroup(uint16_t track, uint32_t group) {
  GroupsForChange()->AddTrackToGroup(track, group);
  MarkIfOpenTL();
}

void mxProject::RemoveTrackFromAllGroups(uint16_t track) {
  // Without groups there is nothing to remove, and the project does not become dirty.
  if (!mUGTable || mUGTable->Size() == 0) return;
  mUGTable->RemoveTrackIfPresent(track);
  MarkIfOpenTL();
}

void mxProject::DeleteGroup(uint32_t group) {
  if (!mUGTable || mUGTable->Size() == 0) return;
  mUGTable->DeleteGroup(group);
  MarkIfOpenTL();
}

// Leaves an empty table and not null, dropping all existing groups.
void mxProject::CreateDefaultGroups() {
  delete mUGTable;
  mUGTable = new UserGroupsTable;
}

unsigned long mxProject::GetNextTrackSeq() { return TrackManager::GetNextTrackSeq(); }
unsigned long mxProject::GetNextPunchSeq() { return TrackManager::GetNextPunchSeq(); }
unsigned long mxProject::GetCurrTrackSeq() { return TrackManager::GetCurrTrackSeq(); }
unsigned long mxProject::GetCurrPunchSeq() { return TrackManager::GetCurrPunchSeq(); }

// Only the name is used: "Kick" gives "Kick.wav". The text comes from strdup, so the caller has to
// free it.
char* mxProject::GenerateUniqueSoundFileName(const char*, const char* name, const char*) {
  std::string const out = std::string(name ? name : "") + ".wav";
  return strdup(out.c_str());
}

char* mxProject::GenerateUniqueFadeFileName(const char* volumeName, const char* name) {
  return GenerateUniqueSoundFileName(volumeName, name, nullptr);
}

// The project id serves as the file name, or an empty string when there is none; the caller frees
// the copy.
char* mxProject::GenerateUniqueEDLFileName(const char*, const char*) {
  return strdup(mProjectId ? mProjectId : "");
}

// Copies the path unchanged, so the destination needs room for the whole source and its
// terminator. A null source gives an empty string.
void mxProject::GenAudioFilePath(const char* source, char* destination) {
  if (destination) std::strcpy(destination, source ? source : "");
}

void mxProject::GenTrackFilePath(const char* source, char* destination) {
  if (destination) std::strcpy(destination, source ? source : "");
}

SoundFileList* mxProject::GetProjectSoundFileList(const char*) { return new SoundFileList(0); }

mxProject* mxProject::MakeCopy() {
  // Created without a file spec, because CopyAttributesTo adds copies of all of them.
  auto* copy = new mxProject(mProjectId, GetDisplayName(), nullptr);
  CopyAttributesTo(copy);
  return copy;
}

void mxProject::CopyAttributesTo(mxProject* target) {
  if (!target) return;
  // The specs are added to those the target already has. They come before SetRecFileType, which
  // looks up the volume of the first spec.
  for (FileSpec* s = GetFirstFileSpec(); s; s = GetNextFileSpec(s))
    target->AddFileSpec(s->MakeCopy());
  target->SetSortString(GetSortString());
  target->mNumTracks = mNumTracks;
  target->mRecordable = mRecordable;
  target->SetSampleRate(mSampleRate, true);
  target->SetFrameRate(mFrameRate, true);
  target->SetRecFileType(mRecFileType, true);
  target->SetTapeModeState(mTapeModeState);
  target->mStartTime = mStartTime;
  target->CopyMarkersFrom(this);
  // Placed after the setters above, which may mark the target dirty, so that a clean source gives
  // a clean copy. The two table copies below do not touch the flag.
  target->SetDirty(mDirty != 0);
  target->CopyVirtualTracksTable(mVTable);
  target->CopyUserGroupsTable(mUGTable);
}

// Takes over settings, sequence numbers, markers and tables, but leaves this project's file specs,
// track count and start time as they are.
void mxProject::CopyExportAttributesFrom(mxProject* source) {
  if (!source) return;
  SetSampleRate(source->GetSampleRate(), true);
  SetFrameRate(source->GetFrameRate(), true);
  SetRecFileType(source->GetRecFileType(), true);
  SetTapeModeState(source->GetTapeModeState());
  SetCurrTrackSeq(source->GetCurrTrackSeq());
  SetCurrPunchSeq(source->GetCurrPunchSeq());
  CopyMarkersFrom(source);
  CopyVirtualTracksTable(source->GetVirtualTracksTable());
  CopyUserGroupsTable(source->GetUserGroupsTable());
}
