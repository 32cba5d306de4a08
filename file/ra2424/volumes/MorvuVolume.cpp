// A disk in the recorder's own format (volume type 8), always named "!MORVU![0]".
#include "file/ra2424/volumes/MorvuVolume.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/OsTime.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/volumes/StandardVolume.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/volumes/VolumeShared.h"
#include "file/ra2424/tracks/TLProject.h"

namespace {
// Answers null for a missing file system, an id above 9 and a volume that exists but is not
// mounted, so callers test one pointer for all three.
FileVolume* Mounted(unsigned char id) {
  if (!theFileSystem || id > 9) return nullptr;
  FileVolume* v = theFileSystem->Volume(id);
  return v && v->IsMounted() ? v : nullptr;
}

// An unchecked cast: the handle must come from this volume's own open or create call, which build
// nothing but MorvuFileHandle objects.
MorvuFileHandle* Own(DataSetHandle* h) { return static_cast<MorvuFileHandle*>(h); }

// Both in the log and on the console.
void Logged(const char* text) {
  Printf("%s", text);
  TLConsole("%s", text);
}

// The two sizes belong together: one overview byte stands for 1024 bytes of a cluster, and 131072
// / 1024 = 128. WriteData's limit on the cluster size rests on this pair.
constexpr unsigned long kSampleBuffer = 131072;
constexpr unsigned long kOverview = 128;
}  // namespace

// ---- handle ---------------------------------------------------------------------------

MorvuFileHandle::MorvuFileHandle(FileBuffer* buffer, mxDataSet* dataSet, long long size,
                                 AttributeList* attributes)
    : DataSetHandle(dataSet, size, attributes), mBuffer(buffer) {}

// A non-zero answer from FileClose leaves the buffer with the handle, which then deletes it; after
// a zero answer it must not be touched again.
MorvuFileHandle::~MorvuFileHandle() {
  TLConsole("mxMorvuVolume: Closing file handle\n");
  if (mBuffer && theFileSystem && theFileSystem->FileClose(mBuffer) != 0) delete mBuffer;
  if (MORVU_grafixWaveFlag) {
    mxDataSet* ds = GetDataSet();
    Volume* v = ds ? ds->GetVolume() : nullptr;
    // A data set without a volume pointer is looked up by its volume name instead. The
    // dynamic_cast below passes over a missing volume or one of another type.
    if (!v && ds && gVolumeManager) v = gVolumeManager->FindVolume(ds->GetVolumeName());
    if (auto* own = dynamic_cast<mxMorvuVolume*>(v)) own->CloseWaveRawDataFile();
  }
}

// ---- volume -----------------------------------------------------------------------------

mxMorvuVolume::mxMorvuVolume(const char* name, DeviceHandle* device) : NativeVolume(name) {
  Printf("mxMorvuVolume: Constructing '%s' (ID=%d)\n", name ? name : "",
         device ? device->GetAddress() : 0);
  mDevice = device;
  // 512 stays in force when no recorder volume is mounted at the device's address. Otherwise the
  // page becomes one cluster, so that each full page WriteData sends can be matched to one cluster
  // of the overview.
  mPageSize = 512;
  mVolume = device ? Mounted(device->GetAddress()) : nullptr;
  if (mVolume) mPageSize = static_cast<uint32_t>(mVolume->BytesPerCluster());
}

mxMorvuVolume::~mxMorvuVolume() {
  Printf("mxMorvuVolume: Destructing  (ID=%d)\n", mDevice ? mDevice->GetAddress() : 0);
  // The files close while the recorder volume is still known.
  CloseAllOpenedFiles();
  // The display flag is not asked here, unlike in CloseWaveRawDataFile: a waveform file opened
  // while the display was on still gets closed after it was switched off. A handle closed just
  // before may already have set mWave to null.
  if (mWave && mVolume && mVolume->FileClose(mWave) != 0) delete mWave;
  mWave = nullptr;
}

long long mxMorvuVolume::GetAvailableSpace() { return mVolume ? mVolume->FreeBytes() : 0; }

long long mxMorvuVolume::GetTotalSpace() {
  long long const total = mVolume ? mVolume->Capacity() : 0;
  TLConsole("mxMorvuVolume: GetTotalSpace = %lld\n", total);
  return total;
}

// The adapter number is only logged; the id alone decides.
bool mxMorvuVolume::MountVolume(unsigned char adapter, unsigned char id) {
  TLConsole("mxMorvuVolume: MountVolume %d:%d\n", adapter, id);
  return Mounted(id) != nullptr;
}

// The text is the same for every adapter and id. The caller's buffer needs 11 bytes: ten
// characters and the terminator.
void mxMorvuVolume::GenVolumeName(unsigned char, unsigned char, char* out) {
  TLConsole("mxMorvuVolume: GenVolumeName\n");
  std::sprintf(out, "%s[%d]", "!MORVU!", 0);
}

// Only '/' separates here, so "a/b.wav" gives "b.wav" while a backslash stays part of the name. A
// null path gives an empty string. The caller's buffer must hold the result, as no length is
// passed.
void mxMorvuVolume::GetJustFileName(const char* path, char* out) {
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  std::strcpy(out, slash ? slash + 1 : (path ? path : ""));
}

// Names come from converted projects whose track names are foreign text: a
// ".." component would reach folders of the recorder's own projects.
std::string mxMorvuVolume::GenerateFSFileName(const char* name) {
  std::string const text = name ? name : "";
  // Walks the components between slashes of either kind and compares each one whole: "a/../b" is
  // refused with an empty string, while "a..b" passes. Callers must test for the empty result
  // before they use the path. The <= also admits an empty name or the empty piece after a trailing
  // slash, for which the compare still has a valid start.
  for (size_t at = 0; at <= text.size();) {
    size_t const next = text.find_first_of("/\\", at);
    size_t const end = next == std::string::npos ? text.size() : next;
    if (text.compare(at, end - at, "..") == 0) return {};
    if (next == std::string::npos) break;
    at = next + 1;
  }
  // A name that starts with "./" is passed on unchanged and so does not land below \TEMP;
  // "x/y.wav" becomes "\TEMP/x/y.wav". The ".." test above has covered both forms by now.
  if (text.rfind("./", 0) == 0) return text;
  return std::string("\\TEMP") + "/" + text;
}

// A refused name and an unmounted volume both count as not found.
bool mxMorvuVolume::vDataSetExists(char* name) {
  TLConsole("mxMorvuVolume: vDataSetExists '%s'\n", name ? name : "");
  std::string const path = GenerateFSFileName(name);
  bool const found = mVolume && !path.empty() && mVolume->IsFile(path.c_str(), 0);
  TLConsole("   Found = %d\n", found ? 1 : 0);
  return found;
}

DataSetHandle* mxMorvuVolume::vOpenExistingDataSet(char* name, mxDataSet* dataSet, unsigned char) {
  TLConsole("mxMorvuVolume: vOpenExistingDataSet '%s'\n", name ? name : "");
  std::string const path = GenerateFSFileName(name);
  if (!mVolume || path.empty()) return nullptr;
  FileBuffer* buffer = nullptr;
  // Mode 1, the one creation uses, is tried first and mode 0 only when that fails; the open fails
  // when both do.
  if (mVolume->FileOpen(&buffer, path.c_str(), 1, true, false) != 0 &&
      mVolume->FileOpen(&buffer, path.c_str(), 0, true, false) != 0)
    return nullptr;
  // The result is not looked at: a data set opens even when the waveform file cannot, and
  // WriteData then leaves out the overview because mWave is null.
  if (MORVU_grafixWaveFlag) OpenWaveRawDataFile();
  buffer->TruncateFlag(0);
  auto* list = new AttributeList;
  list->Put(new NameValuePair("Name", name));
  return new MorvuFileHandle(buffer, dataSet, mVolume->FileSize(path.c_str()), list);
}

DataSetHandle* mxMorvuVolume::vCreateNewDataSet(char* name, mxDataSet* dataSet, unsigned char,
                                                unsigned long) {
  TLConsole("mxMorvuVolume: vCreateNewDataSet '%s'\n", name ? name : "");
  std::string const path = GenerateFSFileName(name);
  // These tests come before FileOpen, so a write-protected volume or a refused name leaves the
  // disk untouched. The size hint is not used.
  if (!mVolume || WriteProtected() || path.empty()) return nullptr;
  FileBuffer* buffer = nullptr;
  if (mVolume->FileOpen(&buffer, path.c_str(), 1, true, false) != 0) return nullptr;
  if (MORVU_grafixWaveFlag) OpenWaveRawDataFile();
  buffer->TruncateFlag(0);
  // A new data set starts empty, even over an older file of that name.
  if (buffer->FileSize() > 0 && buffer->Seek(0) == 0) buffer->Truncate();
  return new MorvuFileHandle(buffer, dataSet, 0, new AttributeList);
}

bool mxMorvuVolume::vDeleteDataSet(char* name) {
  TLConsole("mxMorvuVolume: vDeleteDataSet '%s'\n", name ? name : "");
  std::string const path = GenerateFSFileName(name);
  if (!mVolume || WriteProtected() || path.empty()) return false;
  // The file system answers 0 for success, which turns into true here.
  return mVolume->RemoveFile(path.c_str()) == 0;
}

long long mxMorvuVolume::GetPosition(DataSetHandle* handle) {
  if (!handle) return 0;
  BusHold bus(kBusSCSI);
  return static_cast<long>(Own(handle)->mBuffer->CurPos());
}

// Writes the data page by page and forces each page out, since ForceWrite is what reports the
// cluster that the overview offset is computed from. Answers whole items written, 0 for refused
// arguments.
unsigned long mxMorvuVolume::WriteData(DataSetHandle* handle, long long position,
                                       unsigned long itemSize, unsigned long count, void* buffer,
                                       bool waveform) {
  TLConsole("mxMorvuVolume: WriteData: %lxh items of size %lxh at offset %llxh\n", count, itemSize,
            position);
  if (WriteProtected()) {
    Logged("  Write Protected!\n");
    return 0;
  }
  // The file seeks with an unsigned offset, so positions from 0 to 0xFFFFFFFF are accepted.
  if (!handle || itemSize == 0 || position < 0 || position > 0xFFFFFFFFLL) return 0;
  FileBuffer* file = Own(handle)->mBuffer;
  unsigned long result = 0;
  {
    // The inner block ends the bus hold before the closing log line.
    BusHold bus(kBusSCSI);
    if (file->Seek(static_cast<unsigned long>(position)) != 0) return 0;
    unsigned long const total = itemSize * count;
    if (total == 0) return 0;
    unsigned long const page = mPageSize ? mPageSize : 512;
    // A remainder joins the last page instead of making one of its own. With pages of 4096 bytes,
    // 10000 bytes go out as 4096 and 5904; 100 bytes go out as one short page.
    unsigned long const chunks = total < page ? 1 : total / page;
    auto const* bytes = static_cast<const unsigned char*>(buffer);
    unsigned long done = 0, at = 0;
    bool lastForced = true;
    std::vector<unsigned char> samples, overview;
    for (unsigned long i = 0; i < chunks; ++i) {
      unsigned long const length = i + 1 == chunks ? total - at : page;
      int written = 0;
      file->Write(bytes + at, static_cast<int>(length), &written);
      done += static_cast<unsigned long>(written);
      unsigned long cluster = 0;
      lastForced = file->ForceWrite(&cluster) == 0;
      // The cluster size in KiB is also its number of overview bytes. Clusters of 32768 bytes give
      // k = 32, so the overview of cluster 5 starts at 5 * 32 = 160 in the waveform file.
      unsigned long const k = mVolume ? mVolume->BytesPerCluster() / 1024 : 0;
      // Clusters above 128 KiB have more overview bytes than the buffer.
      if (waveform && MORVU_grafixWaveFlag && mWave && k > 0 && k <= kOverview) {
        // Both buffers are cleared for each page, or a short page would be drawn with the tail of
        // the page before it.
        samples.assign(kSampleBuffer, 0);
        overview.assign(kOverview, 0);
        // The last page can be nearly two pages long, which for large clusters is more than the
        // sample buffer holds; the copy stops at its end.
        std::memcpy(samples.data(), bytes + at, length < kSampleBuffer ? length : kSampleBuffer);
        // Two-byte items are taken as 16-bit samples, all other sizes as 24-bit.
        int const bits = itemSize == 2 ? 16 : 24;
        file->WaveDownsample(bits, overview.data(), 0, 2, samples.data());
        int w = 0;
        // A failed seek or write in the waveform file costs only the overview; the answer for the
        // sound data does not depend on it.
        if (mWave->Seek(cluster * k) == 0) mWave->Write(overview.data(), static_cast<int>(k), &w);
      }
      at += length;
    }
    // A part of an item does not count: 1000 bytes written in items of 3 answer 333. When the last
    // page could not be forced out the answer is 0.
    result = lastForced ? done / itemSize : 0;
    Own(handle)->mModified = 1;
    // The new end comes from the bytes written, not those asked for, so a short write does not
    // claim data that is not there.
    handle->UpdateDataSetSize(position + static_cast<long long>(done));
  }
  TLConsole("  %lxh items written\n", result);
  return result;
}

unsigned long mxMorvuVolume::ReadData(DataSetHandle* handle, long long position,
                                      unsigned long itemSize, unsigned long count, void* buffer) {
  TLConsole("mxMorvuVolume: ReadData: %lxh items of size %lxh at offset %llxh\n", count, itemSize,
            position);
  if (!handle || itemSize == 0 || position < 0 || position > 0xFFFFFFFFLL) return 0;
  FileBuffer* file = Own(handle)->mBuffer;
  unsigned long result = 0;
  {
    BusHold bus(kBusSCSI);
    // A buffer open for writing grows the file when it seeks past its end:
    // a read past the end must not get that far.
    long long const size = file->FileSize();
    // A position equal to the file size is still allowed. When the seek is skipped or fails, the
    // comparison below catches a file pointer short of the request and nothing is read.
    if (size >= position) file->Seek(static_cast<unsigned long>(position));
    unsigned long const now = file->CurPos();
    TLConsole("  SEEK REQUEST TO %llxh -- NOW AT %lxh\n", position, now);
    TLConsole("  FILE SIZE IS %llxh\n", size);
    if (static_cast<long long>(now) < position || size < position) {
      TLConsole("  SEEKING PAST END OF FILE!  %llxh > %lxh\n", position, now);
      return 0;
    }
    unsigned long const total = itemSize * count;
    if (total != 0) {
      int got = 0;
      // A failed read answers 0 items. A short one answers the whole items it got: 10 bytes in
      // items of 3 give 3.
      if (file->Read(buffer, static_cast<int>(total), &got) == 0)
        result = static_cast<unsigned long>(got) / itemSize;
    }
  }
  TLConsole("  %lxh items read\n", result);
  return result;
}

void mxMorvuVolume::CommitWrites(DataSetHandle* handle) {
  TLConsole("mxMorvuVolume: CommitWrites\n");
  BusHold bus(kBusSCSI);
  // The update concerns the whole volume and runs even for a null handle; the handle only has its
  // modified flag cleared.
  if (mVolume) mVolume->Update(0);
  if (handle && Own(handle)->mModified) Own(handle)->UpdateSysModTime();
}

void mxMorvuVolume::Truncate(DataSetHandle* handle, long long length) {
  TLConsole("mxMorvuVolume: Truncate at offset %llxh\n", length);
  if (!handle || length < 0 || length > 0xFFFFFFFFLL) return;
  BusHold bus(kBusSCSI);
  FileBuffer* file = Own(handle)->mBuffer;
  // The cut falls at the current position, so the seek must come first. The data set's recorded
  // size changes only after both steps succeed.
  if (file->Seek(static_cast<unsigned long>(length)) == 0 && file->Truncate() == 0)
    handle->SetDataSetSize(length);
}

void mxMorvuVolume::GetTimeStampString(mxDataSet* dataSet, char* out) {
  TLConsole("mxMorvuVolume: GetTimeStampString\n");
  DataSetHandle* h = dataSet ? dataSet->GetDataSetHandle() : nullptr;
  // The stamp lives in the open handle, where it starts at 0. Without an open handle the caller's
  // text is left as it was.
  if (h) OsTime::UnixToStamp(out, Own(h)->mTimeStamp);
}

void mxMorvuVolume::SetTimeStampString(mxDataSet* dataSet, char* text) {
  TLConsole("mxMorvuVolume: SetTimeStampString\n");
  DataSetHandle* h = dataSet ? dataSet->GetDataSetHandle() : nullptr;
  if (!h) return;
  // Kept in the handle as 32 bits, and marked as a change until CommitWrites clears the flag.
  Own(h)->mTimeStamp = static_cast<int32_t>(OsTime::StampToUnix(text));
  Own(h)->mModified = 1;
}

void mxMorvuVolume::FillSortString(TrackQueryInfo* info) {
  TLConsole("mxMorvuVolume: FillSortString\n");
  StandardVolume::FillStandardSortString(info);
}

// ---- waveform file ------------------------------------------------------------------------

int mxMorvuVolume::OpenWaveRawDataFile() {
  // One waveform file serves the whole volume, so this can be called for each data set opened:
  // with the file already open, the display off or no volume it does nothing and answers 0.
  if (!MORVU_grafixWaveFlag || !mVolume || mWave) return 0;
  char name[64] = "";
  int status = mVolume->RawWaveDataFileName(name);
  FileBuffer* wave = nullptr;
  if (status == 0 && name[0]) {
    status = mVolume->FileOpen(&wave, name, 1, false, false);
  } else if (status == 0) {
    // An empty file name counts as a failure even though the call itself succeeded.
    status = -1;
  }
  if (status != 0) {
    Logged("Can't open waveform data file");
    return status;
  }
  wave->TruncateFlag(0);
  // Set only after a successful open, so a non-null mWave means that the file is open.
  mWave = wave;
  return 0;
}

void mxMorvuVolume::CloseWaveRawDataFile() {
  if (!MORVU_grafixWaveFlag || !mVolume) return;
  if (!mWave) {
    Logged("Waveform data file not open");
    return;
  }
  // The same ownership rule as for a data set's buffer: deleted here when FileClose answers
  // non-zero.
  if (mVolume->FileClose(mWave) != 0) delete mWave;
  mWave = nullptr;
}

// ---- projects -----------------------------------------------------------------------------

NativeVolume::ProjectPlace mxMorvuVolume::CreateFolders(const char* name) {
  TLConsole("mxMorvuVolume: CreateFolders for project '%s'\n", name ? name : "");
  if (!mVolume) return {};
  // MakeProjectFolders decides on the folders and calls back with each path; this turns it into a
  // recorder path. A refused path, or one already found on the volume, is skipped, so the call can
  // be repeated for a project that has its folders.
  ProjectPlace const place = MakeProjectFolders(name, [this](const std::string& folder) {
    std::string const path = GenerateFSFileName(folder.c_str());
    if (!path.empty() && !mVolume->IsFile(path.c_str(), 32))
      mVolume->CreateDir(path.c_str(), 16, true);
  });
  TLConsole("  dataSetName='%s'  projectID='%s'\n", place.dataSet.c_str(), place.key.c_str());
  return place;
}

mxProject* mxMorvuVolume::CreateProject(EDLFormat, const char* name) {
  TLConsole("mxMorvuVolume: CreateProject '%s'\n", name ? name : "");
  // The folders are made first, because NewProject needs the place that CreateFolders answers.
  return NewProject(name, CreateFolders(name));
}

mxProject* mxMorvuVolume::CreateProject(EDLFormat format, char* name, char*, char*) {
  return CreateProject(format, static_cast<const char*>(name));
}

void mxMorvuVolume::CreateProjectFolders(mxProject* project) {
  TLConsole("mxMorvuVolume: CreateProjectFolders for project '%s'\n",
            project && project->GetDisplayName() ? project->GetDisplayName() : "");
  // Only the folders are wanted here; the place answered is dropped.
  if (project) CreateFolders(project->GetDisplayName());
}

std::vector<std::string> mxMorvuVolume::FolderNames(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  // The pattern passes the same ".." test as data-set names, and a refused folder gives an empty
  // list.
  std::string const pattern = GenerateFSFileName((folder + "/*").c_str());
  if (!mVolume || pattern.empty()) return names;
  // Held for the whole search and released on return, so FillQueryList scans the projects without
  // this lock.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirMatch match;
  if (mVolume->InitFindFirst(&match, pattern.c_str(), 0) != 0) return names;
  for (DirEntry* e = match.FindFirst(0); e; e = match.FindNext(0)) {
    // Long-name entries are skipped as entries of their own; GetFileName hands over the long name
    // together with the short one.
    if (e->IsEmpty() || e->IsLongFilename() || e->IsSubdir() != folders) continue;
    char shortName[16] = {};
    char longName[260] = {};
    match.GetFileName(shortName, longName);
    // The short name serves only when there is no long one.
    std::string const name = longName[0] ? longName : shortName;
    if (!name.empty() && name != "." && name != "..") names.push_back(name);
  }
  // Each search that started must end here, so the loop must not return early.
  mVolume->DeInitFindFirst(&match);
  return names;
}

void mxMorvuVolume::FillQueryList(EDLFormat format, TrackQueryList* list) {
  // 7 is the format GetDefaultEDLFormat answers; a query for another format adds nothing.
  if (format != 7 || !mVolume) return;
  std::string const top = "TL Projects";
  // Looks exactly one folder deep: "TL Projects/Song/Song.tl" is found, a .tl file lying directly
  // in "TL Projects" is not.
  for (const std::string& folder : FolderNames(top, true))
    for (const std::string& file : FolderNames(top + "/" + folder, false))
      if (EndsWithNoCase(file, ".tl"))
        ScanTLProject((top + "/" + folder + "/" + file).c_str(), file.c_str(), list);
}
