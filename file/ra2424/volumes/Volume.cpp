// The track library's volumes: a storage place (a Mac partition, an own disk, a host folder.
#include "file/ra2424/volumes/Volume.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/OsThread.h"
#include "file/ra2424/OsTime.h"
#include "file/ra2424/StringCopies.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/volumes/StandardVolume.h"
#include "file/ra2424/tracks/TLEDLWriter.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include <string>
#include "platform/kernel/Files.h"
#include "platform/storage/SystemPaths.h"

// Keeps a table of open data sets for each volume, so that several data sets of one name share a
// handle, and builds project and track handling on top of it. Creating and opening call the
// volume's own "v" method for the medium and then record the handle; closing drops one reference,
// and the last one deletes the handle. mOpenedFilesLock guards the table, while mDataLock guards
// the count of bytes to back up. Project methods list tracks whose files exist, write changed
// projects and delete project files, the last through DeleteDataSet, which refuses open files.
const char* const cVolumeTypeStr[8] = {"MEMORY", "NON_STD", "WAVEFRAME", "HFS",
                                       "AKAI",   "FAT-32",  "FAIRLIGHT", "BACKUP"};

// ---- DataSetHandle -----------------------------------------------------------

DataSetHandle::DataSetHandle(mxDataSet* dataSet, long long size, AttributeList* attributes)
    : mDataSet(dataSet),
      mSize(size),
      mAttributes(attributes),
      mResource(dataSet && dataSet->GetVolume() ? dataSet->GetVolume()->GetDataResource()
                                                : nullptr) {}

// The attribute list is owned; mResource is borrowed from the volume and left alone.
DataSetHandle::~DataSetHandle() { delete mAttributes; }

void DataSetHandle::UpdateAttributeList(AttributeList* list) { ReplaceOwned(mAttributes, list); }

// Waits without a time limit, so each call needs its ReleaseHandleResource. Both do nothing when
// the handle was made without a data set or volume.
void DataSetHandle::ObtainHandleResource() {
  if (mResource) mResource->obtain(TL_WAIT_FOREVER);
}

void DataSetHandle::ReleaseHandleResource() {
  if (mResource) mResource->release();
}

// ---- opened files --------------------------------------------------------------

DataSetList::~DataSetList() {
  // Only unlinked: the data sets belong to their makers.
  while (GetHead()) {
  }
}

OpenedDataSet::OpenedDataSet(const char* name, DataSetHandle* handle, mxDataSet* first,
                             Volume* volume)
    : TwStringHashNode(name), mHandle(handle), mVolume(volume), mList(new DataSetList) {
  mList->PutTail(first);
}

// GetHead unlinks what it returns, which ends the loop. The data sets outlive this entry, so each
// must forget its volume and handle before the handle is deleted.
OpenedDataSet::~OpenedDataSet() {
  while (mxDataSet* ds = mList->GetHead()) {
    ds->InvalidateVolume();
    ds->InvalidateHandle();
  }
  delete mHandle;
  delete mList;
}

// ---- Volume --------------------------------------------------------------------

Volume::Volume(const char* name)
    : TwStringHashNode(name),
      mOpenedFiles(new OpenedFiles),
      mOpenedFilesLock(new CMutex(const_cast<char*>("OpenedFiles"))),
      mDataLock(new CMutex(const_cast<char*>("VolumeData"))) {}

Volume::~Volume() {
  {
    // The inner block ends the hold before the mutex itself is deleted below.
    CMutexHold hold(mOpenedFilesLock);
    delete mOpenedFiles;
    mOpenedFiles = nullptr;
  }
  delete mOpenedFilesLock;
  delete mDataLock;
}

void Volume::GetJustFileName(const char* path, char* out) { std::strcpy(out, path ? path : ""); }

// The base version leaves position and size as they are; PagedVolume widens them to whole pages.
unsigned long Volume::GetDataAlignmentSize(long long&, unsigned long&) { return 4; }

long long Volume::GetUserSpaceAvailable() {
  long long const base = SupportsHoles() ? mSpaceAvailable : GetAvailableSpace();
  // A fifteenth of the volume is kept back from users: with 1500 in total, 400 free shows as 300,
  // and 90 free shows as 0.
  long long const reserve = mSpaceTotal / 15;
  return base < reserve ? 0 : base - reserve;
}

// Takes off the bytes still waiting for backup, not going below 0: 300 free with 120 waiting gives
// 180.
long long Volume::GetLastAvailableSpace(unsigned char ignoreBackup) {
  long long const v = GetUserSpaceAvailable();
  long long const b = ignoreBackup ? 0 : GetBytesToBackup();
  return b < v ? v - b : 0;
}

char* Volume::GenerateUniqueDataSetName() { return OsInterface::GetTemporaryFileName(); }

DataSetHandle* Volume::vCreateNewDataSet(char*, mxDataSet*, unsigned char, unsigned long) {
  return nullptr;
}

// The root is ignored here; out must have room for the whole file name.
void Volume::vFileNameAndRootToDataSetName(char* fileName, char*, char* out) {
  std::strcpy(out, fileName ? fileName : "");
}

long long Volume::GetPosition(DataSetHandle* handle) {
  return handle ? handle->GetCursorPosition() : 0;
}

unsigned long Volume::WriteData(DataSetHandle*, long long, unsigned long, unsigned long, void*,
                                bool) {
  return 0;
}

// Appends by writing at the handle's recorded size, so that size must be kept up to date by
// whoever writes.
unsigned long Volume::WriteToEnd(DataSetHandle* handle, unsigned long itemSize, unsigned long count,
                                 void* buffer) {
  if (!handle) return 0;
  return WriteData(handle, handle->GetDataSetSize(), itemSize, count, buffer, false);
}

// The base lists are empty rather than null, so a caller can walk them without a test.
SoundFileList* Volume::CreateSoundFileList() { return new SoundFileList(0); }
SoundFileList* Volume::GetSoundFileListInRootDir(char*) { return new SoundFileList(0); }
FileList* Volume::GetFileListInRootDir(char*) { return new FileList; }

long Volume::GetModificationTime(mxDataSet* dataSet) {
  // Zeroed because GetTimeStampString may write nothing, as on a StandardVolume when the data set
  // has no handle.
  char stamp[16] = {0};
  GetTimeStampString(dataSet, stamp);
  return OsTime::StampToUnix(stamp);
}

long long Volume::GetBytesToBackup() {
  CMutexHold hold(mDataLock);
  return mBytesToBackup;
}

void Volume::ResetBytesToBackup() {
  CMutexHold hold(mDataLock);
  mBytesToBackup = 0;
}

void Volume::IncrementBytesToBackup(long long n) {
  CMutexHold hold(mDataLock);
  mBytesToBackup += n;
}

void Volume::DecrementBytesToBackup(long long n) {
  CMutexHold hold(mDataLock);
  // Stops at 0: taking 250 from 100 leaves 0, not a negative count that would enlarge the space
  // reported.
  mBytesToBackup = n < mBytesToBackup ? mBytesToBackup - n : 0;
}

DataSetHandle* Volume::CreateNewDataSet(char* name, mxDataSet* dataSet, unsigned char access,
                                        unsigned long sizeHint) {
  DataSetHandle* handle = vCreateNewDataSet(name, dataSet, access, sizeHint);
  // A failed creation leaves no entry in the table, so the name does not count as open.
  if (handle) {
    CMutexHold hold(mOpenedFilesLock);
    mOpenedFiles->Put(new OpenedDataSet(name, handle, dataSet, this));
  }
  return handle;
}

DataSetHandle* Volume::OpenExistingDataSet(char* name, mxDataSet* dataSet, unsigned char access) {
  {
    CMutexHold hold(mOpenedFilesLock);
    // The lookup uses the data set's own name, but new entries are filed under the name argument,
    // so the two must agree for sharing and closing to work.
    if (auto* entry = static_cast<OpenedDataSet*>(mOpenedFiles->Get(dataSet->GetDataSetName()))) {
      entry->AddDataSetReference(dataSet);
      return entry->GetHandle();
    }
  }
  // Opened on the medium without the table's lock.
  DataSetHandle* handle = vOpenExistingDataSet(name, dataSet, access);
  if (handle) {
    CMutexHold hold(mOpenedFilesLock);
    // From here the entry owns the handle; callers must close through CloseDataSet and not delete
    // it.
    mOpenedFiles->Put(new OpenedDataSet(name, handle, dataSet, this));
  }
  return handle;
}

void Volume::CloseDataSet(mxDataSet* dataSet) {
  OpenedDataSet* gone = nullptr;
  {
    CMutexHold hold(mOpenedFilesLock);
    auto* entry = static_cast<OpenedDataSet*>(mOpenedFiles->Get(dataSet->GetDataSetName()));
    if (!entry) return;
    // While others still use the file, only this data set lets go of the handle. For the last
    // user, the entry's destructor does the invalidating.
    if (entry->GetDataSetList()->Size() > 1) {
      entry->RemoveDataSetReference(dataSet);
      dataSet->InvalidateHandle();
    } else {
      mOpenedFiles->Remove(entry);
      gone = entry;
    }
  }
  // Deleted after the lock is released, so closing the file does not hold up other users of the
  // table.
  delete gone;
}

unsigned char Volume::DataSetExists(char* name) {
  {
    // An open file counts as existing without asking the medium.
    CMutexHold hold(mOpenedFilesLock);
    if (mOpenedFiles->Get(name)) return 1;
  }
  return vDataSetExists(name) ? 1 : 0;
}

unsigned char Volume::DataSetExists(char* fileName, char* root) {
  char name[256] = {0};
  FileNameAndRootToDataSetName(fileName, root, name);
  return DataSetExists(name);
}

unsigned char Volume::DeleteDataSet(char* name) {
  // A missing file gives 0 quietly, while an open one also raises an error. The lock is released
  // before either the error or the deletion.
  if (!DataSetExists(name)) return 0;
  bool open;
  {
    CMutexHold hold(mOpenedFilesLock);
    open = mOpenedFiles->Get(name) != nullptr;
  }
  if (open) {
    MrError::GlobalPointer()->Raise(kMrError2, "Trying to delete opened file");
    return 0;
  }
  return vDeleteDataSet(name) ? 1 : 0;
}

void Volume::CloseAllOpenedFiles() {
  CMutexHold hold(mOpenedFilesLock);
  // The old table is replaced under the lock, so methods that take the lock find a table and not
  // null.
  delete mOpenedFiles;
  mOpenedFiles = new OpenedFiles;
}

// The handle is returned after the lock is gone, so it can be used only as long as someone keeps
// the data set open.
DataSetHandle* Volume::FindOpenedHandle(const char* name) {
  CMutexHold hold(mOpenedFilesLock);
  auto* entry = name ? static_cast<OpenedDataSet*>(mOpenedFiles->Get(name)) : nullptr;
  return entry ? entry->GetHandle() : nullptr;
}

int32_t Volume::OpenedFileCount() {
  CMutexHold hold(mOpenedFilesLock);
  return mOpenedFiles->Size();
}

// Makes a name of at most eight characters: "My file.wav" gives "My_file-" and the result 8.
int Volume::MakeShortFileName(char* source, char* out, int outSize) {
  if (outSize <= 7) return 0;
  int n = 0;
  for (; n < 8 && source[n]; ++n) {
    auto c = static_cast<signed char>(source[n]);
    // Shifting comes before the replacements below, so a shifted character can be replaced too:
    // 0x0D becomes '.', and then '-'.
    if (c <= 0x1F)
      c = static_cast<signed char>(c + 0x21);
    else if (!std::isprint(static_cast<unsigned char>(c)))
      c = static_cast<signed char>(c + 0x5F);
    if (c == ' ')
      c = '_';
    else if (c == '.')
      c = '-';
    else if (c == '\\' || c == '/')
      c = '%';
    out[n] = static_cast<char>(c);
  }
  out[n] = 0;
  // A leading dot has become '-' by now, so ".abc" ends as "~abc".
  if (out[0] == '-') out[0] = '~';
  return static_cast<int>(std::strlen(out));
}

void Volume::GetCurrentStampString(char* out) { OsTime::UnixToStamp(out, OsTime::GetTimeUnix()); }

// ---- PagedVolume, NativeVolume ---------------------------------------------------

unsigned long PagedVolume::GetDataAlignmentSize(long long& position, unsigned long& size) {
  // A page size of 0 counts as 1, which avoids a division by zero and leaves the range unrounded.
  long long const page = mPageSize ? mPageSize : 1;
  long long const r = position % page;
  // Moves the start back to a page boundary and lengthens the size by the same amount, so the
  // wanted end stays covered. With pages of 1024, position 1500 and size 1000 become 1024 and
  // 1476, and then 2048.
  position -= r;
  size += static_cast<unsigned long>(r);
  if (size % page != 0) size = static_cast<unsigned long>((size / page + 1) * page);
  // Applied after the rounding, so a minimum that is no multiple of the page is used as it stands.
  if (size < mMinIOSize) size = mMinIOSize;
  return mDataAlignment;
}

void PagedVolume::ListTLTracks(mxProject* project, TrackQueryList* list,
                               std::function<std::string(const std::string&)> const& elsewhere,
                               std::function<void(TrackQueryInfo*)> const& sort) {
  // The unique_ptr frees the track list on each way out; a project that cannot be read adds
  // nothing.
  std::unique_ptr<TL_TrackList> tracks(TimeLineEventListReader::sReadProjectTracks(project));
  if (!tracks) return;
  for (TL_TrackInfo* t = tracks->Head(); t; t = tracks->GetNext(t)) {
    TL_FileRef* ref = t->GetFileRef();
    if (!ref || !ref->GetDataSetName()) continue;
    std::string dataSet = ref->GetDataSetName();
    // The recorded name is tried first, then the place the caller suggests; a track found in
    // neither is left out and not counted.
    if (!DataSetExists(const_cast<char*>(dataSet.c_str()))) dataSet = elsewhere(dataSet);
    if (!DataSetExists(const_cast<char*>(dataSet.c_str()))) continue;
    // Track numbers count from 0 in the project and from 1 in ids: track 0 gets the id "1".
    std::string const trackId = std::to_string(static_cast<unsigned>(t->GetTrackNum()) + 1u);
    auto* attributes = new AttributeList;
    attributes->SetAttributeValue("Show", project->GetDisplayName(), 0);
    auto* info = new TrackQueryInfo(trackId.c_str(), t->GetTrackName(), project->GetProjectId(),
                                    GetVolumeName(), dataSet.c_str(), attributes, 7);
    info->SetOrigTrackIndex(t->GetTrackOrigNum());
    // The sort string is filled in before the list takes the entry.
    sort(info);
    if (list)
      list->Put(info);
    else
      delete info;
    // Counts even without a list. It only adds, so the caller must zero the count before listing
    // again.
    project->IncNumTracks();
  }
}

NativeVolume* NativeVolume::Creator(const char* name, DeviceHandle* device) {
  return new StandardVolume(name, device);
}

const char* NativeVolume::DefaultNativeVolumeName() {
  // Worked out once and kept for the whole run; callers get the shared buffer and must not free
  // it. Its 18 bytes just hold "boot[]", the longest 32-bit number with its sign, and the
  // terminator.
  static char sName[18] = {0};
  if (sName[0] == 0) {
    platform::files::PathInfo const boot =
        platform::files::Info(platform::SystemPaths::ToHost("/boot"));
    if (!boot.exists) OsInterface::Bail();
    std::snprintf(sName, sizeof sName, "boot[%d]", static_cast<int>(boot.changed));
  }
  return sName;
}

mxProject* Volume::CreateProject(EDLFormat, char* name, char*, char*) {
  // The volume name is part of the id, so equal project names on two volumes stay apart.
  std::string const id = std::string(GetVolumeName()) + ":" + (name ? name : "");
  return new mxProject(id.c_str(), name,
                       new FileSpec(GetVolumeName(), id.c_str(), new AttributeList, 0));
}

unsigned char Volume::UpdateTLProject(mxProject* project, FileSpec* spec) {
  // Unchanged projects and those without tracks are not written, and the result 0 does not tell
  // them from a failed write.
  if (!project || !project->IsDirty() || project->GetNumTracks() == 0) return 0;
  // A project file that could not be written is no save.
  if (!TLEventListWriter::UpdateTLProject(project)) return 0;
  if (spec && !spec->OnDisk()) spec->SetOnDisk(1);
  return 1;
}

unsigned char Volume::UpdateProject(mxProject* project, FileSpec* spec) {
  // Only format 7 can be written, and the write protection is tested here, not in UpdateTLProject.
  if (WriteProtected() || !project || project->GetEDLFormat() != 7) return 0;
  return UpdateTLProject(project, spec);
}

unsigned char Volume::DeleteProject(EDLFormat, char* projectId) {
  mxProject* project = gVolumeManager ? gVolumeManager->FindProject(projectId) : nullptr;
  if (!project) return 0;
  for (FileSpec* s = project->GetFirstFileSpec(); s; s = project->GetNextFileSpec(s)) {
    // Passes over files on other volumes. Only the first one on this volume is handled, since the
    // loop returns after it.
    if (!s->GetVolumeName() || std::strcmp(s->GetVolumeName(), GetVolumeName()) != 0) continue;
    char* name = const_cast<char*>(s->GetDataSetName());
    // A file still open stays, and so does the spec's mark.
    if (DataSetExists(name) && !DeleteDataSet(name)) return 0;
    // Also reached when the file was already gone, which counts as deleted.
    s->SetOnDisk(0);
    return 1;
  }
  return 0;
}
