// The volume of an HFS disk on a SCSI id, over the HFS engine: mounting.
#include "file/hfs/HFSVolume.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/hfs/hfs.h"
#include "file/scsi/SCSI.h"

namespace {

// A disk is HFS when either of its first two partitions mounts. The probe
// mounts read-only: telling the kind of a disk must not change it (a
// writable mount would scavenge an uncleanly unmounted volume).
bool Recognise(int id) {
  // The engine and the disk are shared with the file system's other users, so the whole probe,
  // mount and unmount together, runs under the one semaphore.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  for (int partition = 0; partition <= 1; ++partition) {
    if (hfsvol* volume = hfs_mount("", partition, HFS_MODE_RDONLY, id)) {
      // The probe gives its mount back at once; a volume object that is to use the disk makes its
      // own in HFSVolume::Mount.
      hfs_umount(volume);
      return true;
    }
  }
  return false;
}

// The new object is not mounted yet: the constructor only stores the id, and Mount has to follow
// before paths or listings work.
FileVolume* NewVolume(int id) { return new HFSVolume(id); }

// Works from the id alone, without a volume object, and makes the same hfs_format call as
// InitForHFSData.
int Initialise(int id) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  return hfs_format("", 0, HFS_MODE_RDONLY, "MAC_HFS", 0, nullptr, id);
}

// dynamic_cast gives null both for a null pointer and for a volume of another class, so either one
// answers false.
bool Owns(FileVolume const* volume) { return dynamic_cast<HFSVolume const*>(volume) != nullptr; }

// A null volume or one of another kind ends in ERR_NO_VOLUME before match is touched. The match
// itself is not tested and must be valid, since GetDirectory empties its list straight away.
int ListFolder(FileVolume* volume, HFSDirMatch* match, char const* pattern) {
  auto* hfs = dynamic_cast<HFSVolume*>(volume);
  if (hfs == nullptr) return ERR_NO_VOLUME;
  return hfs->InitFindFirst(match, pattern, 0);
}

// The functions are matched to the fields of HFSEngine by position, so their order must follow
// that struct. The table is static because Register hands out its address.
FileSystem::HFSEngine const kEngine{&Recognise, &NewVolume, &Initialise, &Owns, &ListFolder};

// The kind codes used by the whole cursor section: 1 takes files, 2 takes folders, and every other
// value takes both.
bool OfKind(HFSDirEntry const* e, int kind) {
  if (kind == 1) return !e->IsDirectory();
  if (kind == 2) return e->IsDirectory();
  return true;
}

// Entries here have no flags to report, so the caller's variable is cleared rather than left with
// an old value. A null pointer means the caller does not want them.
int Flags(unsigned long* flags) {
  if (flags != nullptr) *flags = 0;
  return 0;
}

}  // namespace

void HFSVolume::Register() { FileSystem::RegisterHFS(&kEngine); }

HFSVolume::HFSVolume(int id) : FileVolume(id) {}

HFSVolume::~HFSVolume() {
  // A virtual call made in a destructor runs this class's own Unmount, not one of a derived class.
  // The test skips it for a volume that was never mounted or is already unmounted.
  if (engine != nullptr) Unmount(1);
  listing.empty();
}

int HFSVolume::NotFound() { return B_ENTRY_NOT_FOUND; }

// ---- geometry ------------------------------------------------------------------

unsigned long HFSVolume::BytesPerCluster() const {
  // The engine knows its allocation block size only for a mounted volume; before that the base
  // class answers.
  return engine != nullptr ? hfs_alblocksize(engine) : FileVolume::BytesPerCluster();
}

unsigned long HFSVolume::SamplesPerCluster() const {
  int const ratio = FileSystem::ByteRatio();
  // Rounds down to whole samples, and answers 0 for a ratio of 0 or less instead of dividing by
  // it. With 4096 bytes per cluster and a ratio of 3 this gives 1365.
  return ratio > 0 ? BytesPerCluster() / static_cast<unsigned long>(ratio) : 0;
}

unsigned long HFSVolume::UnusedBytesPerCluster() const {
  int const ratio = FileSystem::ByteRatio();
  // What whole samples leave over at the end of a cluster: 4096 - 1365 * 3 = 1 for a ratio of 3,
  // and 0 for a ratio of 2. With a ratio of 0 the sample count is 0 too, so the full cluster size
  // comes back.
  return BytesPerCluster() - SamplesPerCluster() * static_cast<unsigned long>(ratio);
}

void HFSVolume::Dump() const {
  Printf("\nFILE VOLUME");
  Printf("%-20s = %04xH\n", "VolumeID", static_cast<unsigned>(volumeID));
}

// ---- mounting -------------------------------------------------------------------

int HFSVolume::Mount(int) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Mounting twice is harmless: the second call keeps the existing engine volume and reports
  // success.
  if (engine != nullptr) return 0;
  int const mode = readOnlyFlag ? HFS_MODE_RDONLY : HFS_MODE_RDWR;
  engine = hfs_mount("", 0, mode, volumeID);
  // Tries the partition numbers in the same order as Recognise, 0 and then 1, so a disk that it
  // accepted is looked for in the same places.
  if (engine == nullptr) engine = hfs_mount("", 1, mode, volumeID);
  if (engine == nullptr) return ERR_NO_VOLUME;
  // The name is copied, cut to the size of volumeName if need be, so it stays readable after the
  // engine volume is gone.
  std::snprintf(volumeName, sizeof volumeName, "%s", hfs_volname(engine));
  // Ids that are not SCSI have no device to label, and SCSI::Device may give null for one that is,
  // so both are tested.
  if (FileSystem::IsSCSI(volumeID))
    if (SCSIDevice* device = SCSI::Device(static_cast<unsigned>(volumeID)))
      device->VolumeLabel(hfs_volname(engine));
  sectorSize = 512;
  // Needs engine to be set, and stores the size that Capacity() hands out later.
  GetCapacity();
  return 0;
}

int HFSVolume::Unmount(int) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Unmounting a volume that is not mounted is an error, -1, unlike mounting one that already is.
  if (engine == nullptr) return -1;
  // The engine frees its record whatever the outcome.
  int const result = hfs_umount(engine);
  // Cleared even when hfs_umount reports an error, because the record is gone either way; a kept
  // pointer would be used by the next call that tests engine.
  engine = nullptr;
  return result;
}

// The caller's label and sector size are ignored; the volume gets a fixed name. InitForHFSData
// differs only in the name it passes.
int HFSVolume::Initialize(char const*, unsigned short) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  return hfs_format("", 0, HFS_MODE_RDONLY, "VAREDOVE", 0, nullptr, volumeID);
}

int HFSVolume::InitForHFSData() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  return hfs_format("", 0, HFS_MODE_RDONLY, "MAC_HFS", 0, nullptr, volumeID);
}

int HFSVolume::TransferSystem(char const*) {
  Printf("Can't transfer syatem for hfs Yet\n");
  return ERR_NO_VOLUME;
}

int HFSVolume::TransferSystem(FileImage const*) {
  Printf("Can't transfer syatem for hfs Yet\n");
  return ERR_NO_VOLUME;
}

// Called again by methods that already hold the semaphore, such as FileClose and RemoveFile, so
// the semaphore must let its holder take it a second time.
int HFSVolume::Update() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  return engine != nullptr ? hfs_flush(engine) : 0;
}

int HFSVolume::GetCapacity() {
  if (engine == nullptr) return ERR_NO_VOLUME;
  // Both factors are widened before the multiplication. 65535 blocks of 131072 bytes are
  // 8589803520 bytes, which does not fit in 32 bits.
  capacity = static_cast<long long>(hfs_alblocks(engine)) *
             static_cast<long long>(hfs_alblocksize(engine));
  return 0;
}

long long HFSVolume::FreeBytes() {
  // Not mounted is -1 here, which cannot be mistaken for a full disk; FreeKBytes answers 0 in the
  // same case.
  if (engine == nullptr) return -1;
  return static_cast<long long>(hfs_freeblocks(engine)) *
         static_cast<long long>(hfs_alblocksize(engine));
}

long long HFSVolume::FreeKBytes(int) {
  if (engine == nullptr) return 0;
  return static_cast<long long>(hfs_freeblocks(engine)) *
         static_cast<long long>(hfs_alblocksize(engine) / 1024);
}

// ---- paths -------------------------------------------------------------------------

std::string HFSVolume::ConvertPathName(char const* source) {
  std::string out;
  if (source == nullptr) source = "";
  // The leading separator is tested before the colon. "/DIR/FILE" is kept whole and becomes
  // ":DIR:FILE" in the loop below.
  if (source[0] == '\\' || source[0] == '/') {
    out = source;
  } else if (char const* colon = std::strchr(source, ':')) {
    // Drops the drive letter but keeps its colon: "X:\DIR" leaves ":\DIR", which ends as "::DIR".
    out = colon;
  } else {
    // A plain name gets a leading colon, which marks a relative path in HFS: "FILE" becomes
    // ":FILE". A null or empty source gives just ":".
    out = std::string(":") + source;
  }
  for (char& c : out)
    if (c == '\\' || c == '/') c = ':';
  return out;
}

// Paths that start at the drive ("\DIR\FILE", "X:\DIR") name the volume
// itself, so they do not depend on the folder listed last; other paths are
// relative to the engine's current directory.
std::string HFSVolume::EnginePath(char const* path) {
  if (path == nullptr) path = "";
  // A colon anywhere counts as a drive, so text such as ":DIR" from FindFolder is also taken from
  // the top of the volume.
  bool const fromDrive = path[0] == '\\' || path[0] == '/' || std::strchr(path, ':') != nullptr;
  if (!fromDrive || engine == nullptr) {
    std::string converted = ConvertPathName(path);
    // With no engine there is no volume name to put in front, so a drive path passes here too:
    // "X:\DIR" comes as "::DIR" and leaves as ":DIR". In HFS a second colon would mean the parent
    // folder.
    if (converted.size() > 1 && converted[1] == ':') converted.erase(0, 1);
    return converted;
  }
  char const* rest = std::strchr(path, ':');
  rest = rest != nullptr ? rest + 1 : path;
  while (*rest == '\\' || *rest == '/') ++rest;
  // An HFS path without a leading colon starts with the volume name. On a volume called Disk,
  // "X:\DIR\FILE" becomes "Disk:DIR:FILE", and "\" becomes "Disk:", the root.
  std::string out = std::string(hfs_volname(engine)) + ":" + rest;
  // Starts behind the volume name and its colon, since an HFS name may itself contain a slash that
  // must stay as it is.
  for (size_t i = std::strlen(hfs_volname(engine)) + 1; i < out.size(); ++i)
    if (out[i] == '\\' || out[i] == '/') out[i] = ':';
  return out;
}

// ---- files ---------------------------------------------------------------------

int HFSVolume::GetFileBuffer(FileBuffer** out, char const* path, int mode, bool, bool) {
  // The pointer cannot be reported through a null out. In the failures after this one *out is
  // null, so a caller can test either the pointer or the status.
  if (out == nullptr) return ERR_NO_MEMORY;
  *out = nullptr;
  if (engine == nullptr) return ERR_NO_VOLUME;
  std::string const converted = EnginePath(path);
  *out = new (std::nothrow) HFSFileBuffer(engine, ZString(converted.c_str()), mode);
  // On success the buffer belongs to the caller, who ends it with FileClose. The nothrow form
  // turns a lack of memory into a status instead of an exception.
  return *out != nullptr ? 0 : ERR_NO_MEMORY;
}

int HFSVolume::FileOpen(FileBuffer** out, char const* path, int mode, bool longName,
                        bool viaNetwork) {
  return OpenThroughBuffer(out, path, mode, longName, viaNetwork);
}

int HFSVolume::FileClose(FileBuffer* buffer) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (engine == nullptr) return ERR_NO_VOLUME;
  if (buffer == nullptr) return ERR_FILE_NOT_FOUND;
  int const status = buffer->Close();
  // When closing fails the buffer is not deleted and still belongs to the caller. After a close
  // that succeeds it is deleted and must not be used again, even if the flush then returns an
  // error.
  if (status != 0) return status;
  delete buffer;
  return Update();
}

int HFSVolume::CreateFile(char const* path, unsigned char) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (engine == nullptr) return ERR_NO_VOLUME;
  std::string const p = EnginePath(path);
  // Opens before it creates, so a file that exists is left as it is and the call still succeeds. A
  // new file gets type TEXT and creator UNIX, and both are closed again at once.
  hfsfile* file = hfs_open(engine, p.c_str());
  if (file == nullptr) file = hfs_create(engine, p.c_str(), "TEXT", "UNIX");
  if (file == nullptr) return ERR_FILE_OPEN;
  hfs_close(file);
  return 0;
}

int HFSVolume::ReserveFile(char const*, long long) {
  Printf("HFS ReserveFile not implemented\n");
  return -1;
}

int HFSVolume::RemoveFile(char const* path) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (engine == nullptr) return ERR_NO_VOLUME;
  // The caller gets the result of the deletion; the flush after it runs in either case and its
  // result is not passed on.
  int const result = hfs_delete(engine, EnginePath(path).c_str());
  Update();
  return result;
}

int HFSVolume::RenameFile(char const* from, char const* to) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (engine == nullptr) return ERR_NO_VOLUME;
  // Both temporary strings live until the full expression ends, so the two pointers stay valid for
  // the whole engine call.
  return hfs_rename(engine, EnginePath(from).c_str(), EnginePath(to).c_str());
}

// A move is a rename to a path in another folder; both arguments go through EnginePath there.
int HFSVolume::MoveFile(char const* from, char const* to) { return RenameFile(from, to); }

int HFSVolume::AttribFile(char const*, unsigned char, int) {
  Printf("HFS AttribFile Not implemented\n");
  return -1;
}

int HFSVolume::CopyFile(char const* path, Directory const* dir, DirEntry const* entry,
                        ProgressReporter* reporter) {
  // Goes to the longer overload, which this class answers with -1, so no copy is made.
  return CopyFile(path, dir, entry, 0, 0, reporter);
}

bool HFSVolume::IsFile(char const* path, unsigned char) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (engine == nullptr) return false;
  // Makes a relative path count from the root instead of the folder listed last. Id 2 is the root
  // folder in HFS.
  hfs_setcwd(engine, 2);
  bool const found = hfs_isfile(engine, EnginePath(path).c_str()) == 1;
  // The engine has one current folder for all callers. It goes back to the listed one, or to the
  // root when nothing was listed, so later relative paths are not resolved elsewhere.
  hfs_setcwd(engine, listedDirId != 0 ? listedDirId : 2);
  return found;
}

// ---- directories -----------------------------------------------------------------

int HFSVolume::CreateDir(char const* path, int, bool) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (engine == nullptr) return ERR_NO_VOLUME;
  // The result of this call is what the method returns, whatever the flush and the listing after
  // it give.
  int const result = hfs_mkdir(engine, EnginePath(path).c_str());
  Update();
  // The listing shows the new folder at once.
  std::string stored = currentPath;
  List(&listing, stored.data(), &listedDirId);
  return result;
}

int HFSVolume::RemoveDir(char const* path, int, bool) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (engine == nullptr) return ERR_NO_VOLUME;
  int const result = hfs_rmdir(engine, EnginePath(path).c_str());
  Update();
  return result;
}

int HFSVolume::ChangeDir(char const* path) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (engine == nullptr) return -1;
  // A relative path is resolved from the root, not from the folder of the previous call. Only the
  // engine's current folder moves here: listing, cursor and the two stored ids stay as they were.
  hfs_setcwd(engine, 2);
  return hfs_chdir(engine, EnginePath(path).c_str());
}

int HFSVolume::CopyDir(char const*, char const*, int, ProgressReporter*) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  return engine != nullptr ? -1 : ERR_NO_VOLUME;
}

int HFSVolume::CountEntries(char const*, int* files, int* dirs, long long* bytes, int) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Counting is not offered, so each total the caller asked for is set to -1, which cannot be read
  // as an empty folder.
  if (files != nullptr) *files = -1;
  if (dirs != nullptr) *dirs = -1;
  if (bytes != nullptr) *bytes = -1;
  return engine != nullptr ? -1 : ERR_NO_VOLUME;
}

int HFSVolume::CountMatches(char*, int* count) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (count != nullptr) *count = -1;
  return engine != nullptr ? -1 : ERR_NO_VOLUME;
}

int HFSVolume::List(CDList<HFSDirEntry>* into, char* path, unsigned long* id) {
  if (engine == nullptr) return -1;
  std::string const p = path != nullptr && path[0] != 0 ? EnginePath(path) : EnginePath("\\");
  hfsdir* dir = hfs_opendir(engine, p.c_str());
  if (dir == nullptr) {
    Printf("Path %s not found\n", path != nullptr ? path : "");
    return -1;
  }
  unsigned long const dirId = hfs_dirid(dir);
  // Set as soon as the folder is open, so GetDirectory can tell a folder that failed to open, id
  // still 0, from a listing that broke off later.
  if (id != nullptr) *id = dirId;
  // From here on relative paths given to EnginePath count from the listed folder.
  hfs_setcwd(engine, dirId);
  hfsdirent ent;
  int result = 0;
  while (hfs_readdir(dir, &ent) == 0) {
    // Files and folders that the Finder hides do not enter the list, so the cursor cannot reach
    // them.
    if (ent.fdflags & HFS_FNDR_ISINVISIBLE) continue;
    // The entry takes its own copy of ent, which the next hfs_readdir overwrites.
    auto* e = new (std::nothrow) HFSListEntry(ent);
    if (e == nullptr) {
      result = -1;
      // Leaves the loop rather than the method so that the folder is still closed; entries added
      // so far stay in the list.
      break;
    }
    into->addToTail(e);
  }
  hfs_closedir(dir);
  return result;
}

int HFSVolume::GetDirectory(char* path, int, int) {
  listing.empty();
  // The cursor points into the listing just emptied, so it has to be dropped along with it.
  cursor = nullptr;
  std::snprintf(currentPath, sizeof currentPath, "%s", path != nullptr ? path : "");
  unsigned long id = 0;
  int const result = List(&listing, path, &id);
  // The folder did not open. The ids keep their earlier values, while the listing is empty and
  // there is no cursor.
  if (engine == nullptr || id == 0) return -1;
  // Reached even when List ran out of memory: the ids and cursor then describe the partial
  // listing, and the -1 still goes back to the caller.
  listedDirId = currentDirId = id;
  cursor = static_cast<HFSListEntry*>(listing.peekHead());
  return result;
}

int HFSVolume::GetDirectory(HFSDirMatch* match, char* path, int, int) {
  match->List().empty();
  std::snprintf(currentPath, sizeof currentPath, "%s", path != nullptr ? path : "");
  CDList<HFSDirEntry>& list = match->List();
  // The null id keeps listedDirId and currentDirId out of it; they go on describing this volume's
  // own listing.
  return List(&list, path, nullptr);
}

namespace {
std::string FindFolder(char const* pattern) {
  std::string text;
  if (pattern == nullptr || std::strcmp(pattern, "*.*") == 0)
    text = "\\";
  else if (pattern[0] == '\\' || pattern[0] == '/')
    text = pattern;
  else
    text = std::string(":") + pattern;
  size_t const slash = text.find_last_of('/');
  if (slash != std::string::npos) text.erase(slash);
  return text;
}
}  // namespace

int HFSVolume::InitFindFirst(char const* pattern, unsigned char) {
  std::string folder = FindFolder(pattern);
  // The listing wants a writable char*, which data() of a non-const string gives; the string
  // outlives the call.
  return GetDirectory(folder.data(), 0, 0);
}

int HFSVolume::InitFindFirst(HFSDirMatch* match, char const* pattern, unsigned char) {
  std::string folder = FindFolder(pattern);
  return GetDirectory(match, folder.data(), 0, 0);
}

// ---- raw access ---------------------------------------------------------------------

int HFSVolume::ReadCluster(void* buffer, unsigned long cluster) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (engine == nullptr) return ERR_NO_VOLUME;
  return ReadSectors(buffer, cluster, static_cast<unsigned>(hfs_alblocksize(engine) / sectorSize));
}

int HFSVolume::WriteCluster(void const* buffer, unsigned long cluster) const {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (engine == nullptr) return ERR_NO_VOLUME;
  return WriteSectors(buffer, cluster, static_cast<unsigned>(hfs_alblocksize(engine) / sectorSize));
}

int HFSVolume::WriteClusters(void const* buffer, unsigned long cluster, unsigned long count) const {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (engine == nullptr) return ERR_NO_VOLUME;
  // Converts clusters to sectors in one step: 3 clusters of 4096 bytes make 24 sectors of 512,
  // written in a single run.
  return WriteSectors(buffer, cluster,
                      static_cast<unsigned>(count * hfs_alblocksize(engine) / sectorSize));
}

int HFSVolume::ReadSectors(void* buffer, unsigned long first, unsigned int count) {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  for (unsigned int i = 0; i < count; ++i) {
    // One sector for each call, placed 512 bytes further on: the third lands at offset 1024. The
    // first failure ends the loop and its status is returned, with the earlier sectors already in
    // the buffer. A count of 0 succeeds without reading.
    int const status = theFileSystem->ReadSector(volumeID, static_cast<char*>(buffer) + i * 512,
                                                 first + i, 0, 0, 0, 512);
    if (status != 0) return status;
  }
  return 0;
}

int HFSVolume::WriteSectors(void const* buffer, unsigned long first, unsigned int count) const {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  for (unsigned int i = 0; i < count; ++i) {
    int const status = theFileSystem->WriteSector(
        volumeID, static_cast<char const*>(buffer) + i * 512, first + i, 0, 0, 0, 512);
    // Sectors written before the failure stay on the disk; nothing is rolled back.
    if (status != 0) return status;
  }
  return 0;
}

// ---- the cursor -----------------------------------------------------------------------

HFSListEntry* HFSVolume::First(int kind) const {
  for (auto* e = static_cast<HFSListEntry*>(listing.peekHead()); e != nullptr;
       e = static_cast<HFSListEntry*>(listing.next(e)))
    if (OfKind(e, kind)) return e;
  return nullptr;
}

HFSListEntry* HFSVolume::Last(int kind) const {
  for (auto* e = static_cast<HFSListEntry*>(listing.peekTail()); e != nullptr;
       e = static_cast<HFSListEntry*>(listing.prev(e)))
    if (OfKind(e, kind)) return e;
  return nullptr;
}

// The search starts behind from, so the entry itself is not found again, and it ends at the tail
// without going round. The const_cast is there because the list's next takes a non-const entry.
HFSListEntry* HFSVolume::After(HFSListEntry const* from, int kind) const {
  for (auto* e = static_cast<HFSListEntry*>(listing.next(const_cast<HFSListEntry*>(from)));
       e != nullptr; e = static_cast<HFSListEntry*>(listing.next(e)))
    if (OfKind(e, kind)) return e;
  return nullptr;
}

HFSListEntry* HFSVolume::Before(HFSListEntry const* from, int kind) const {
  for (auto* e = static_cast<HFSListEntry*>(listing.prev(const_cast<HFSListEntry*>(from)));
       e != nullptr; e = static_cast<HFSListEntry*>(listing.prev(e)))
    if (OfKind(e, kind)) return e;
  return nullptr;
}

// Every Select method ends here. The flags are cleared first in all cases, but for a null entry
// cursor and name stay untouched, so a failed move keeps the old selection. A name that is given
// must have room for the entry's name and its terminator.
int HFSVolume::Select(HFSListEntry* e, char* name, unsigned long* flags) {
  Flags(flags);
  if (e == nullptr) return NotFound();
  cursor = e;
  if (name != nullptr) std::strcpy(name, e->Name());
  return 0;
}

int HFSVolume::SelectFile(char* name, char const* wanted, int kind, unsigned long* flags) {
  // Compares whole names exactly, upper and lower case included, and starts at the head wherever
  // the cursor is.
  for (HFSListEntry* e = First(kind); e != nullptr; e = After(e, kind))
    if (std::strcmp(e->Name(), wanted) == 0) return Select(e, name, flags);
  return Select(nullptr, name, flags);
}

int HFSVolume::SelectFirstFile(char* name, int kind, unsigned long* flags) {
  return Select(First(kind), name, flags);
}

int HFSVolume::SelectLastFile(char* name, int kind, unsigned long* flags) {
  return Select(Last(kind), name, flags);
}

int HFSVolume::SelectNextFile(char* name, char letter, int kind, unsigned long* flags) {
  // Case is ignored for the first letter. The casts to unsigned char are needed because tolower is
  // undefined for negative values, which accented Mac characters can be as plain char.
  int const want = std::tolower(static_cast<unsigned char>(letter));
  // Starts behind the cursor, so repeated calls step through the entries of one letter: with
  // Alpha, beta and Bass listed and the cursor on Alpha, 'b' selects beta, then Bass, then reports
  // not found.
  for (HFSListEntry* e = cursor != nullptr ? After(cursor, kind) : First(kind); e != nullptr;
       e = After(e, kind))
    if (std::tolower(static_cast<unsigned char>(e->Name()[0])) == want)
      return Select(e, name, flags);
  return Select(nullptr, name, flags);
}

int HFSVolume::SelectNextFile(char* name, int kind, unsigned long* flags, bool wrap) {
  HFSListEntry* e = cursor != nullptr ? After(cursor, kind) : First(kind);
  if (e == nullptr && wrap) e = First(kind);  // round to the first, or back to the start
  return Select(e, name, flags);
}

int HFSVolume::SelectPrevFile(char* name, int kind, unsigned long* flags) {
  return Select(cursor != nullptr ? Before(cursor, kind) : nullptr, name, flags);
}

int HFSVolume::SetToParentDir(char* name, char const*, char const* childName,
                              unsigned long* flags) {
  // Searches the folders of the present listing, so the parent must have been listed already. The
  // child just left then becomes the selection.
  for (HFSListEntry* e = First(2); e != nullptr; e = After(e, 2))
    if (std::strcmp(e->Name(), childName) == 0) return Select(e, name, flags);
  return Select(nullptr, name, flags);
}

int HFSVolume::OpenCurrentDirectory(char* path, char* name, unsigned long* flags) {
  Flags(flags);
  if (cursor == nullptr || !cursor->IsDirectory()) return NotFound();
  // The id and name are copied now because GetDirectory empties the listing and the cursor's entry
  // with it.
  unsigned long const id = cursor->entry.cnid;
  std::string const own = cursor->Name();
  // Built in a separate string since path is both source and target. An empty path and "DIR" give
  // "/DIR"; opening "SUB" next gives "/DIR/SUB". The caller's path needs room for 256 bytes.
  std::string next = path[0] != 0 ? std::string(path) + "/" + name : std::string("/") + name;
  std::snprintf(path, 256, "%s", next.c_str());
  int const result = GetDirectory(path, 0, 0);
  Printf("Dir Name %s ID: %d\n", own.c_str(), static_cast<int>(id));
  return result;
}

int HFSVolume::CurDirEntries() { return NotFound(); }

bool HFSVolume::IsSubdir() { return cursor != nullptr && cursor->IsDirectory(); }

int HFSVolume::SetToRootDir() {
  // Changes only what RootDirFlag and MakeDirName look at; listing, cursor and the engine's
  // current folder stay.
  currentDirId = 2;
  return 0;
}

bool HFSVolume::FindFirst() {
  HFSListEntry* e = First(1);
  if (e != nullptr) cursor = e;
  return e != nullptr;
}

bool HFSVolume::FindNext() {
  HFSListEntry* e = cursor != nullptr ? After(cursor, 1) : First(1);
  // At the end of the listing the cursor stays on the last file found, so asking again gives false
  // again.
  if (e != nullptr) cursor = e;
  return e != nullptr;
}

bool HFSVolume::FindFirstDir() {
  HFSListEntry* e = First(2);
  if (e != nullptr) cursor = e;
  return e != nullptr;
}

bool HFSVolume::FindNextDir() {
  HFSListEntry* e = cursor != nullptr ? After(cursor, 2) : First(2);
  if (e != nullptr) cursor = e;
  return e != nullptr;
}

int HFSVolume::MakePathName(char* out) {
  unsigned long dirId;
  bool file = false;
  if (cursor != nullptr) {
    file = !cursor->IsDirectory();
    // A file has no place of its own in the chain of folders, so the walk starts at its parent; a
    // folder starts at itself.
    dirId = file ? cursor->entry.parid : cursor->entry.cnid;
  } else if (currentDirId != 0) {
    dirId = currentDirId;
  } else {
    return NotFound();
  }
  std::vector<std::string> names;
  // Walks up to the root, id 2, whose name is left out because the drive letter stands for it. The
  // limit of 99 names ends the walk even if the parent ids form a ring.
  for (unsigned long id = dirId; id > 2 && engine != nullptr && names.size() < 99;) {
    char name[32];
    unsigned long up = id;
    // hfs_dirinfo replaces the id with that of the parent while it fills in the name, hence the
    // separate variable up. 32 bytes hold the 31 characters of an HFS name and the terminator.
    if (hfs_dirinfo(engine, &up, name) != 0) break;
    names.insert(names.begin(), name);
    id = up;
  }
  std::string text = std::string(1, DriveLetter()) + ":\\";
  for (size_t i = 0; i < names.size(); ++i) {
    // With a cursor the separators go between names, "X:\DIR\SUB"; without one each name is
    // followed by its own, "X:\DIR\SUB\".
    if (i > 0 && cursor != nullptr) text += '\\';
    text += names[i];
    if (cursor == nullptr) text += '\\';
  }
  if (file) {
    // The bare drive "X:\" is 3 characters long and already ends in a separator, so a file in the
    // root becomes "X:\FILE" and a deeper one "X:\DIR\FILE".
    if (text.size() > 3) text += '\\';
    text += cursor->Name();
  }
  std::snprintf(out, 256, "%s", text.c_str());
  Printf("HFS:File Name: %s\n", out);
  return 0;
}

int HFSVolume::MakeLongFileName(char* name) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (cursor == nullptr) return NotFound();
  std::strcpy(name, cursor->Name());
  return 0;
}

int HFSVolume::MakeDirName(char* name) {
  name[0] = 0;
  // A copy, because hfs_dirinfo overwrites the id with the parent's and currentDirId must not
  // move.
  unsigned long id = currentDirId;
  if (engine == nullptr || hfs_dirinfo(engine, &id, name) != 0) return NotFound();
  Printf("Dir Name %s\n", name);
  return 0;
}

int HFSVolume::GetShortName(char const* longName, char* shortName) {
  Printf("HFSVolume::GetShortName\n");
  // No shortening takes place: the long name is the short name too, and the target needs room for
  // all of it.
  std::strcpy(shortName, longName);
  return 0;
}

// ---- fixed answers -----------------------------------------------------------------

int HFSVolume::UpdateRecoveryDirs() {
  Printf("HFS UpdateRecoveryDirs Not implemented\n");
  return -1;
}

int HFSVolume::DeleteRecoveryDirFile() {
  Printf("HFS DeleteRecoveryDirFile Not implemented\n");
  return 0;
}

int HFSVolume::CopyVolWaveFileToRecovery() {
  Printf("HFS CopyVolWaveFileToRecovery Not implemented\n");
  return -1;
}

int HFSVolume::CompareRecoveryDirs() {
  Printf("HFS CompareRecoveryDirs Not implemented\n");
  return 0;
}

int HFSVolume::CheckCache(int) {
  Printf("HFS CheckCache Not implemented\n");
  return -1;
}

int HFSVolume::GetDir(Directory** out, DirEntry*, Directory*) {
  Printf("HFS GetDir Not implemented\n");
  // The status is 0 although there is no directory object, so a caller has to test the pointer,
  // not the status.
  if (out != nullptr) *out = nullptr;
  return 0;
}

int HFSVolume::NewFAT(int) {
  Printf("HFS NewFAT Not implemented\n");
  return 0;
}

void HFSVolume::ResetCache() { Printf("HFS ResetCache Not implemented\n"); }

int HFSVolume::UncacheDir(unsigned long) {
  Printf("HFS UncacheDir Not implemented\n");
  return -1;
}

void HFSVolume::MarkYoungest(int) { Printf("HFS MarkYoungest Not implemented\n"); }

void HFSVolume::FlushOldest() { Printf("HFS FlushOldest Not implemented\n"); }

int HFSVolume::UpdateCache(int) {
  Printf("HFS UpdateCache Not implemented\n");
  return -1;
}

bool HFSVolume::IsCacheDirty() const {
  Printf("HFS IsCacheDirty Not implemented\n");
  return false;
}
