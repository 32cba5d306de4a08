// A host folder tree as a track-library volume (type 1).
#include "file/ra2424/volumes/StandardVolume.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/OsTime.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/volumes/VolumeShared.h"
#include "file/ra2424/tracks/TLProject.h"
#include "platform/kernel/Files.h"
#include "platform/storage/SystemPaths.h"

namespace {
// "boot" and "boot[n]" are the boot volume; "Name[n]" the folder "/Name".
std::string RootOf(const char* name) {
  std::string folder = name ? name : "";
  // The last bracket counts, so a folder name may hold one itself: "A[1][5]" gives "/A[1]". A null
  // name gives "/".
  size_t const bracket = folder.rfind('[');
  if (bracket != std::string::npos) folder.resize(bracket);
  return "/" + folder;
}

namespace files = platform::files;

bool Stat(const std::string& root, files::Room* out) {
  return files::RoomOf(platform::SystemPaths::ToHost(root), out);
}

// An unchecked cast: handles passed to this volume must be ones it made itself in
// vOpenExistingDataSet or vCreateNewDataSet.
StandardFileHandle* Std(DataSetHandle* h) { return static_cast<StandardFileHandle*>(h); }

}  // namespace

// Replaces the leaf of the project's data-set name and drops any folder or disk part of the track
// name. "TL Projects/Song/Song.tl" with "Disk:Old/Take1" gives "TL Projects/Song/Track
// Files/Take1"; a project name without a slash gives "Track Files/Take1".
std::string StandardTrackFilePath(const char* projectDataSetName, const char* name) {
  std::string project = projectDataSetName ? projectDataSetName : "";
  size_t const slash = project.rfind('/');
  project.resize(slash == std::string::npos ? 0 : slash + 1);
  std::string leaf = name ? name : "";
  size_t const cut = leaf.find_last_of(":/\\");
  if (cut != std::string::npos) leaf.erase(0, cut + 1);
  return project + "Track Files/" + leaf;
}

// ---- handle -------------------------------------------------------------------------

StandardFileHandle::StandardFileHandle(FILE* stream, mxDataSet* dataSet, long long size,
                                       AttributeList* attributes, long timeStamp)
    : DataSetHandle(dataSet, size, attributes),
      mStream(stream),
      mTimeStamp(static_cast<int32_t>(timeStamp)) {}

// The handle owns its stream, so deleting the handle is what closes the file.
StandardFileHandle::~StandardFileHandle() {
  if (mStream) std::fclose(mStream);
}

// Finds the volume through the data set, or by name through the manager when the data set has no
// volume pointer. Returns -1 when that is no StandardVolume, when the name gives no host path or
// when setting the times fails.
int StandardFileHandle::UpdateSysModTime() {
  mxDataSet* ds = GetDataSet();
  Volume* v = ds ? ds->GetVolume() : nullptr;
  if (!v && ds && gVolumeManager) v = gVolumeManager->FindVolume(ds->GetVolumeName());
  auto* sv = dynamic_cast<StandardVolume*>(v);
  // Cleared before the checks, so the flag is down after a -1 return as well.
  mModified = 0;
  if (!sv || !ds) return -1;
  std::string const path = sv->GenerateFSFileName(ds->GetDataSetName());
  if (path.empty()) return -1;
  return files::SetTimes(path, OsTime::GetTimeUnix(), mTimeStamp) ? 0 : -1;
}

// ---- volume -------------------------------------------------------------------------

StandardVolume::StandardVolume(const char* name, DeviceHandle* device)
    : NativeVolume(name), mRoot(RootOf(name)) {
  mDevice = device;
  // 1024 stays in force when the host reports no block size; PagedVolume::GetDataAlignmentSize
  // rounds transfers to this value.
  mPageSize = 1024;
  files::Room room;
  if (Stat(mRoot, &room) && room.blockSize != 0) mPageSize = static_cast<uint32_t>(room.blockSize);
}

std::string StandardVolume::HostRoot() const { return platform::SystemPaths::ToHost(mRoot); }

// Asks the host on each call; 0 stands both for a full disk and for a root that cannot be
// examined.
long long StandardVolume::GetAvailableSpace() {
  files::Room room;
  return Stat(mRoot, &room) ? room.available : 0;
}

long long StandardVolume::GetTotalSpace() {
  files::Room room;
  return Stat(mRoot, &room) ? room.total : 0;
}

// Writes the form that RootOf takes apart again: folder "Audio" changed at 1000 gives
// "Audio[1000]", whose root is "/Audio".
void StandardVolume::GenVolumeName(char* out, const char* folder) {
  std::string const path = std::string("/") + (folder ? folder : "");
  long const created = static_cast<long>(files::Info(platform::SystemPaths::ToHost(path)).changed);
  std::snprintf(out, 270, "%s[%d]", folder ? folder : "", static_cast<int>(created));
}

// Data-set names come from project files on foreign disks too: a name is
// kept inside the volume (a "./" name inside the machine root), and one
// that climbs out with ".." names no file.
std::string StandardVolume::GenerateFSFileName(const char* name) {
  std::string const text = name ? name : "";
  std::string out;
  // These names are taken relative to the boot folder instead of this volume's root, so they are
  // handled before the volume rules.
  if (text.rfind("./", 0) == 0) {
    if (platform::SystemPaths::Resolve(platform::SystemPaths::BootFolder(), text, &out) != B_OK)
      return {};
    return out;
  }
  // Callers must treat the empty string as "no such file" and not pass it on to the host; the file
  // methods below test for it first.
  if (text.rfind("../", 0) == 0) return {};
  // Leading slashes mean the volume root, not the host's: "/Song/a.wav" and "Song/a.wav" name the
  // same file.
  size_t start = 0;
  while (start < text.size() && text[start] == '/') ++start;
  if (platform::SystemPaths::Resolve(HostRoot(), text.substr(start), &out) != B_OK) return {};
  // The empty name is the volume root with its trailing slash.
  if (start == text.size()) out += "/";
  return out;
}

// Copies without a limit, so out must have room for the whole leaf and its terminator. A path
// without a slash is its own leaf, and null gives empty text.
void StandardVolume::GetJustFileName(const char* path, char* out) {
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  std::strcpy(out, slash ? slash + 1 : (path ? path : ""));
}

void StandardVolume::GetLeafName(char* out, const char* path) {
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  const char* leaf = slash ? slash + 1 : (path ? path : "");
  std::snprintf(out, 255, "%s", leaf);
}

// Folders count as existing too; only opening insists on a regular file.
bool StandardVolume::vDataSetExists(char* name) {
  std::string const path = GenerateFSFileName(name);
  return !path.empty() && files::Info(path).exists;
}

DataSetHandle* StandardVolume::vOpenExistingDataSet(char* name, mxDataSet* dataSet, unsigned char) {
  std::string const path = GenerateFSFileName(name);
  if (path.empty()) return nullptr;
  // "r+b" opens for reading and writing without emptying the file. A file the host lets us only
  // read fails there and is tried again with "rb".
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  files::PathInfo const info = files::StreamInfo(f);
  // Some hosts let a folder be opened for reading, so the open stream is checked before a handle
  // is made; no handle owns it yet, so it is closed here.
  if (!info.file) {
    std::fclose(f);
    return nullptr;
  }
  // The handle takes over the list and deletes it in the DataSetHandle destructor. The file's
  // modification time becomes the handle's stamp.
  auto* list = new AttributeList;
  list->Put(new NameValuePair("Name", name));
  return new StandardFileHandle(f, dataSet, info.size, list, static_cast<long>(info.modified));
}

DataSetHandle* StandardVolume::vCreateNewDataSet(char* name, mxDataSet* dataSet, unsigned char,
                                                 unsigned long) {
  if (WriteProtected()) return nullptr;
  std::string const path = GenerateFSFileName(name);
  if (path.empty()) return nullptr;
  // "w+b" creates the file or empties one that is already there, which is why the handle starts
  // with size 0.
  FILE* f = std::fopen(path.c_str(), "w+b");
  if (!f) return nullptr;
  return new StandardFileHandle(f, dataSet, 0, new AttributeList,
                                static_cast<long>(files::StreamInfo(f).modified));
}

bool StandardVolume::vDeleteDataSet(char* name) {
  if (WriteProtected()) return false;
  std::string const path = GenerateFSFileName(name);
  return !path.empty() && files::RemoveFile(path);
}

// Makes the folder as a side effect and gives the name even if that fails. Root "Song" and file
// "a.wav" give "/Song/a.wav"; out must hold 256 bytes, and longer names are cut.
void StandardVolume::vFileNameAndRootToDataSetName(char* fileName, char* root, char* out) {
  std::string const folder = std::string("/") + (root ? root : "");
  std::string const path = GenerateFSFileName(folder.c_str());
  if (!path.empty()) files::MakeFolder(path, 0777);
  std::snprintf(out, 256, "/%s/%s", root ? root : "", fileName ? fileName : "");
}

long long StandardVolume::GetPosition(DataSetHandle* handle) {
  if (!handle) return 0;
  BusHold bus(mDevice);
  return ftello(Std(handle)->mStream);
}

// Returns whole items read, not bytes; fewer than count means the end of the file or an error.
// Position is a byte offset from the start.
unsigned long StandardVolume::ReadData(DataSetHandle* handle, long long position,
                                       unsigned long itemSize, unsigned long count, void* buffer) {
  if (!handle || position < 0) return 0;
  // Declared before the seek so that it lives across both the seek and the transfer, which share
  // the stream's one file position.
  BusHold bus(mDevice);
  FILE* f = Std(handle)->mStream;
  // The seek also meets C's rule that a stream open for update must be repositioned between a
  // write and a read.
  if (fseeko(f, position, SEEK_SET) != 0) return 0;
  if (itemSize * count == 0) return 0;
  return std::fread(buffer, itemSize, count, f);
}

unsigned long StandardVolume::WriteData(DataSetHandle* handle, long long position,
                                        unsigned long itemSize, unsigned long count, void* buffer) {
  if (WriteProtected() || !handle || position < 0) return 0;
  BusHold bus(mDevice);
  FILE* f = Std(handle)->mStream;
  if (fseeko(f, position, SEEK_SET) != 0) return 0;
  // Leaves before the modified flag is set, so an empty write does not cause a new time stamp.
  if (itemSize * count == 0) return 0;
  size_t const n = std::fwrite(buffer, itemSize, count, f);
  Std(handle)->mModified = 1;
  // Passes the end of what was really written: 250 items of 4 bytes at position 1000 give 2000,
  // and a short write gives less.
  handle->UpdateDataSetSize(position + static_cast<long long>(n * itemSize));
  return n;
}

void StandardVolume::CommitWrites(DataSetHandle* handle) {
  if (!handle) return;
  BusHold bus(mDevice);
  // The flush must come first: writing buffered bytes changes the file's modification time and
  // would undo the stamp that UpdateSysModTime sets.
  std::fflush(Std(handle)->mStream);
  if (Std(handle)->mModified) Std(handle)->UpdateSysModTime();
}

void StandardVolume::Truncate(DataSetHandle* handle, long long length) {
  if (!handle || length < 0) return;
  BusHold bus(mDevice);
  // Buffered bytes go out before the cut; flushed later, they could lengthen the file again. The
  // recorded size changes only if the host made the cut.
  std::fflush(Std(handle)->mStream);
  if (files::TruncateStream(Std(handle)->mStream, length)) handle->SetDataSetSize(length);
}

// Leaves out untouched when the data set has no handle, so the caller must set it beforehand, as
// Volume::GetModificationTime does.
void StandardVolume::GetTimeStampString(mxDataSet* dataSet, char* out) {
  DataSetHandle* h = dataSet ? dataSet->GetDataSetHandle() : nullptr;
  if (h) OsTime::UnixToStamp(out, Std(h)->mTimeStamp);
}

void StandardVolume::SetTimeStampString(mxDataSet* dataSet, char* text) {
  DataSetHandle* h = dataSet ? dataSet->GetDataSetHandle() : nullptr;
  if (!h) return;
  // Changes only the handle; the modified flag makes the next CommitWrites put the stamp on the
  // file.
  Std(h)->mTimeStamp = static_cast<int32_t>(OsTime::StampToUnix(text));
  Std(h)->mModified = 1;
}

// An open file's handle may hold a stamp not yet committed to the host, so it wins over the time
// found on disk.
long StandardVolume::GetCreationTimeFromDataSetIfOpen(const char* name, long fallback) {
  DataSetHandle* h = FindOpenedHandle(name);
  return h ? Std(h)->mTimeStamp : fallback;
}

// ---- walks --------------------------------------------------------------------------

std::string StandardVolume::DataSetNameOf(const std::string& hostPath) const {
  std::string const root = HostRoot();
  // The reverse of GenerateFSFileName: the root and the slashes after it are removed, so
  // "<root>/Song/a.wav" becomes "Song/a.wav". A path that does not begin with the root comes back
  // whole.
  if (hostPath.compare(0, root.size(), root) != 0) return hostPath;
  size_t start = root.size();
  while (start < hostPath.size() && hostPath[start] == '/') ++start;
  return hostPath.substr(start);
}

// Folders depth first; symbolic links skipped; visit(host path, leaf, stat)
// for every regular file.
template <class Visit>
void StandardVolume::Walk(const std::string& folder, Visit& visit) {
  // A quit asked in the middle ends the walk: nothing is written by it.
  for (files::FolderEntry const& e : files::List(folder)) {
    // Tested at each level, so the outer folders of the recursion stop as well and the caller gets
    // what was gathered so far.
    if (TrackLibraryLife::Closed()) break;
    std::string const path = folder + "/" + e.name;
    files::PathInfo const info = files::Info(path, false);
    // An entry may vanish between listing and examining. Skipping links also keeps the recursion
    // finite, since a link to a folder above would lead back here.
    if (!info.exists || info.link) continue;
    if (info.folder)
      Walk(path, visit);
    else if (info.file)
      visit(path, e.name, info);
  }
}

// Any format but 7 leaves the list as it was. The walk covers the whole volume, not just "TL
// Projects".
void StandardVolume::FillQueryList(EDLFormat format, TrackQueryList* list) {
  if (format != 7) return;
  auto visit = [&](const std::string& path, const std::string& leaf, const files::PathInfo&) {
    if (EndsWithNoCase(leaf, ".tl")) ScanTLProject(DataSetNameOf(path).c_str(), leaf.c_str(), list);
  };
  Walk(HostRoot(), visit);
}

void NativeVolume::ScanTLProject(const char* dataSetName, const char* fileName,
                                 TrackQueryList* list) {
  if (!gVolumeManager || !dataSetName) return;
  // Volume name and data-set name together, as in "Audio[1000]:TL Projects/Song/Song.tl".
  // MakeProjectFolders builds the same form, so a project made there and one found by a scan share
  // a key.
  std::string const key = std::string(GetVolumeName()) + ":" + dataSetName;
  // A project found by an earlier scan is listed again with its tracks.
  mxProject* project = gVolumeManager->FindProject(key.c_str());
  if (project) {
    // ListTLTracks adds one per listed track, so without the reset each new scan would add to the
    // old count.
    project->SetNumTracks(0);
  } else {
    // The last FileSpec argument marks the project as on disk, unlike in NewProject, where the
    // file is still to be written.
    project = new TLOnStdVolProject(
        key.c_str(), fileName, new FileSpec(GetVolumeName(), dataSetName, new AttributeList, 1));
    // Must precede the reading of tracks: FillStandardSortString looks the project up in the
    // manager to get its name.
    gVolumeManager->AddProject(project);
  }
  ReadTLTrackInfo(dataSetName, project, list);
}

// Lists the tracks with two rules of its own: a file not found under its recorded name is sought
// in "Track Files" beside the project, and sort strings come from the virtual FillSortString.
void NativeVolume::ReadTLTrackInfo(const char*, mxProject* project, TrackQueryList* list) {
  ListTLTracks(
      project, list,
      [project](const std::string& name) {
        return StandardTrackFilePath(project->GetFirstFileSpec()->GetDataSetName(), name.c_str());
      },
      [this](TrackQueryInfo* info) { FillSortString(info); });
}

void StandardVolume::FillSortString(TrackQueryInfo* info) { FillStandardSortString(info); }

void StandardVolume::FillStandardSortString(TrackQueryInfo* info) {
  if (!info) return;
  mxProject* project = gVolumeManager ? gVolumeManager->FindProject(info->GetProjectId()) : nullptr;
  // Without a manager, a known project or a display name, the string starts from an empty name.
  std::string name = project && project->GetDisplayName() ? project->GetDisplayName() : "";
  EventListHandler::AppendFormatInfo(info, name);
  std::string id = info->GetTrackId();
  // Track "7" becomes "07", so that it comes before "12" when compared as text.
  if (id.size() < 2) id.insert(0, "0");
  auto const n = static_cast<uint16_t>(std::strtoul(id.c_str(), nullptr, 10));
  char suffix[64];
  // Numbers above 164 go behind the others, led by their original index: id 200 with index 3 gives
  // "Z 03-200", while id 7 gives "A 07".
  if (n > 164)
    std::snprintf(suffix, sizeof suffix, "Z %02d-%s", info->GetOrigTrackIndex(), id.c_str());
  else
    std::snprintf(suffix, sizeof suffix, "A %s", id.c_str());
  // Lower than any printable character, so in a byte comparison a name comes before longer names
  // that begin with it. The two middle fields are the same for each track and do not affect the
  // order.
  std::string const sep(1, '\x03');
  info->SetSortString((name + sep + "Crap" + sep + "Crap" + sep + suffix).c_str());
}

// A null folder means the whole volume. A folder name without a host path gives an empty list, not
// null.
SoundFileList* StandardVolume::GetSoundFileListInRootDir(char* folder) {
  SoundFileList* out = CreateSoundFileList();
  std::string start = HostRoot();
  if (folder) {
    start = GenerateFSFileName(folder);
    if (start.empty()) return out;
  }
  auto visit = [&](const std::string& path, const std::string& leaf, const files::PathInfo& st) {
    if (!EndsWithNoCase(leaf, ".wav")) return;
    std::string const name = DataSetNameOf(path);
    // Cuts the four characters of the extension: "Kick.WAV" has the id "Kick".
    std::string const id = leaf.substr(0, leaf.size() - 4);
    char stamp[16];
    OsTime::UnixToStamp(
        stamp, GetCreationTimeFromDataSetIfOpen(name.c_str(), static_cast<long>(st.modified)));
    // The key leaves out the volume name, so lookups in this list must pass a null one. Adding may
    // lower the last digit in the local stamp buffer.
    out->AddSoundFileInfo(const_cast<char*>(id.c_str()), const_cast<char*>(name.c_str()),
                          const_cast<char*>(GetVolumeName()), stamp, st.size, 0);
  };
  Walk(start, visit);
  return out;
}

// Unlike the sound list, this one takes each regular file and keeps the stamp as it is, odd digits
// included.
FileList* StandardVolume::GetFileListInRootDir(char* folder) {
  auto* out = new FileList;
  std::string start = HostRoot();
  if (folder) {
    start = GenerateFSFileName(folder);
    if (start.empty()) return out;
  }
  auto visit = [&](const std::string& path, const std::string&, const files::PathInfo& st) {
    std::string const name = DataSetNameOf(path);
    char stamp[16];
    OsTime::UnixToStamp(
        stamp, GetCreationTimeFromDataSetIfOpen(name.c_str(), static_cast<long>(st.modified)));
    out->Put(new DataSetInfo(const_cast<char*>(name.c_str()), stamp, st.size));
  };
  Walk(start, visit);
  return out;
}

// ---- projects -----------------------------------------------------------------------

NativeVolume::ProjectPlace NativeVolume::MakeProjectFolders(
    const char* name, std::function<void(const std::string&)> const& make) {
  // "Song.tl" gives the folder "TL Projects/Song" and the data set "TL Projects/Song/Song.tl". The
  // extension is dropped from the folder only, in any letter case.
  std::string const n = name ? name : "";
  std::string folder = n;
  if (EndsWithNoCase(folder, ".tl")) folder.resize(folder.size() - 3);
  std::string const base = "TL Projects/" + folder;
  // Parents come before children, so make can create one level at a time.
  for (const std::string& f :
       {std::string("TL Projects"), base, base + "/Audio Files", base + "/Track Files"})
    make(f);
  ProjectPlace place;
  place.dataSet = base + "/" + n;
  place.key = std::string(GetVolumeName()) + ":" + place.dataSet;
  return place;
}

// Marked as not on disk; Volume::UpdateTLProject sets the mark once the file has been written. The
// project is not added to the manager here.
mxProject* NativeVolume::NewProject(const char* name, ProjectPlace const& place) {
  return new TLOnStdVolProject(
      place.key.c_str(), name,
      new FileSpec(GetVolumeName(), place.dataSet.c_str(), new AttributeList, 0));
}

// Supplies the host's way of making a folder. A folder that cannot be made is not reported, and
// the place is returned all the same.
NativeVolume::ProjectPlace StandardVolume::CreateFolders(const char* name) {
  return MakeProjectFolders(name, [this](const std::string& folder) {
    std::string const path = GenerateFSFileName(folder.c_str());
    if (!path.empty()) files::MakeFolder(path, 0777);
  });
}

mxProject* StandardVolume::CreateProject(EDLFormat, const char* name) {
  return NewProject(name, CreateFolders(name));
}

// The third and fourth arguments have no effect on this kind of volume.
mxProject* StandardVolume::CreateProject(EDLFormat format, char* name, char*, char*) {
  return CreateProject(format, static_cast<const char*>(name));
}

// Works from the display name, so the folders match those of CreateProject only while the project
// keeps that name.
void StandardVolume::CreateProjectFolders(mxProject* project) {
  if (project) CreateFolders(project->GetDisplayName());
}
