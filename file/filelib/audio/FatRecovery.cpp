// The allocation table's crash-recovery copy on the system disk: the folder
// tree of the crash-recovery folder, the table's .FAT file written whole
// when the table is read or written and its dirty sectors once a second by
// the crash-recovery task, read back after a crash and taken as the table.
// Also the audio folder's copy, the records of the wave headers written and
// the partial regions of the record lists.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "FileID.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "file/filelib/audio/CFTManager.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/BwavHeaderInfo.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/audio/RecoverySync.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"

namespace {

constexpr int kFatCopies = 5;     // per disk, this run's included
constexpr int kDiskFolders = 10;  // per machine
char const* const kSubFolders[] = {"fats", "directories", "projects", "wavhdrs"};

bool IsFolder(std::string const& path) {
  BEntry entry(path.c_str());
  return entry.InitCheck() == B_OK && entry.Exists() && entry.IsDirectory();
}

bool MakeFolder(std::string const& path) {
  if (IsFolder(path)) return true;
  size_t const cut = path.rfind('/');
  if (cut == std::string::npos || cut == 0) return false;
  BDirectory parent(path.substr(0, cut).c_str());
  return parent.InitCheck() == B_OK &&
         parent.CreateDirectory(path.substr(cut + 1).c_str(), nullptr) == B_OK;
}

// "2026 12 15 Tue 18_20_01", the local time.
std::string TimeText() {
  tm t{};
  RTXTime::GetCurrentTime(&t);
  static char const* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  char text[40];
  std::snprintf(text, sizeof text, "%04d %02d %02d %3s %02d_%02d_%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, days[(t.tm_wday % 7 + 7) % 7], t.tm_hour, t.tm_min,
                t.tm_sec);
  return text;
}

// "NAME-7.FAT" -> ("NAME", 7); "NAME.FAT" -> ("NAME", 1). The time in a
// name holds no "-".
std::pair<std::string, int> RunOf(std::string const& leaf) {
  std::string stem = leaf.substr(0, leaf.rfind('.'));
  size_t const cut = stem.rfind('-');
  int n = 0;
  if (cut != std::string::npos && std::sscanf(stem.c_str() + cut, "-%d", &n) == 1 && n >= 2 &&
      stem.substr(cut + 1) == std::to_string(n))
    return {stem.substr(0, cut), n};
  return {stem, 1};
}

// Removes the oldest copy when the folder holds limit or more. Copies of
// one second are told apart by their run number, so the newest is never
// taken for the oldest.
void PruneCopies(std::string const& folder, int limit) {
  struct Copy {
    time_t modified;
    std::pair<std::string, int> run;
    std::string path;
  };
  std::vector<Copy> copies;
  BDirectory dir(folder.c_str());
  BEntry entry;
  while (dir.InitCheck() == B_OK && dir.GetNextEntry(&entry) == B_OK) {
    char leaf[B_FILE_NAME_LENGTH];
    time_t modified = 0;
    if (entry.GetName(leaf) != B_OK || entry.GetModificationTime(&modified) != B_OK) continue;
    copies.push_back({modified, RunOf(leaf), entry.SystemPath()});
  }
  if (static_cast<int>(copies.size()) < limit) return;
  auto const oldest =
      std::min_element(copies.begin(), copies.end(), [](Copy const& a, Copy const& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.run < b.run;
      });
  BEntry victim(oldest->path.c_str());
  if (victim.Remove() != B_OK) Printf("CFT: can't remove %s\n", oldest->path.c_str());
}

// A new file of a copies folder: "<base><ext>", or with the next run
// number when that exists. Two runs within one second must not share a
// file, nor take the name of one pruned meanwhile: the earlier one may be
// the copy a recovery needs.
std::string NewCopyPath(std::string const& folder, std::string const& base, char const* ext) {
  int last = 0;
  BDirectory dir(folder.c_str());
  BEntry entry;
  while (dir.InitCheck() == B_OK && dir.GetNextEntry(&entry) == B_OK) {
    char leaf[B_FILE_NAME_LENGTH];
    if (entry.GetName(leaf) != B_OK) continue;
    std::pair<std::string, int> const run = RunOf(leaf);
    if (run.first == base) last = std::max(last, run.second);
  }
  return folder + "/" + base + (last == 0 ? "" : "-" + std::to_string(last + 1)) + ext;
}

// The newest copy of a folder (by time, then run), of the size given (any
// for 0), other than the one excluded; empty when there is none.
std::string NewestCopy(std::string const& folder, long long size, std::string const& exclude) {
  std::string newest;
  time_t newestTime = 0;
  std::pair<std::string, int> newestRun;
  BDirectory dir(folder.c_str());
  BEntry entry;
  while (dir.InitCheck() == B_OK && dir.GetNextEntry(&entry) == B_OK) {
    std::string const path = entry.SystemPath();
    char leaf[B_FILE_NAME_LENGTH];
    off_t bytes = 0;
    time_t modified = 0;
    if (path == exclude || entry.GetName(leaf) != B_OK || entry.GetSize(&bytes) != B_OK ||
        entry.GetModificationTime(&modified) != B_OK || (size != 0 && bytes != size))
      continue;
    std::pair<std::string, int> const run = RunOf(leaf);
    if (newest.empty() || modified > newestTime || (modified == newestTime && run > newestRun)) {
      newest = path;
      newestTime = modified;
      newestRun = run;
    }
  }
  return newest;
}

// Copies handed in by the audio files, waiting for the task: pointers do not
// fit the messages' words, so the message only says that one is waiting.
struct HandedIn {
  int kind;
  void* copy;
  Directory* dir;
  int value;  // a folder notice's unit or unit count
};
std::mutex g_handedInLock;
std::deque<HandedIn> g_handedIn;

void Free(HandedIn const& h) {
  if (h.kind == AudioFile::kHeaderNotice)
    delete static_cast<BwavHeaderInfo*>(h.copy);
  else if (h.kind == AudioFile::kEntryNotice)
    delete static_cast<DirEntry*>(h.copy);
}

// A folder's own notice (no copy to carry): posted the same way.
void FolderIntake(int type, Directory* dir, int value) {
  {
    std::lock_guard<std::mutex> lock(g_handedInLock);
    g_handedIn.push_back({type, nullptr, dir, value});
  }
  if (CFTManager::Post(static_cast<uint16_t>(type))) return;
  std::lock_guard<std::mutex> lock(g_handedInLock);
  for (auto it = g_handedIn.end(); it != g_handedIn.begin();) {
    --it;
    if (it->dir == dir && it->kind == type && it->copy == nullptr) {
      g_handedIn.erase(it);
      break;
    }
  }
}

void RecoveryIntake(int kind, void* copy, Directory* dir) {
  if (copy == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_handedInLock);
    g_handedIn.push_back({kind, copy, dir, 0});
  }
  uint16_t const type =
      kind == AudioFile::kHeaderNotice ? CFTManager::kHeaderCopy : CFTManager::kEntryCopy;
  if (CFTManager::Post(type)) return;
  // Nobody will take it.
  std::lock_guard<std::mutex> lock(g_handedInLock);
  for (auto it = g_handedIn.end(); it != g_handedIn.begin();) {
    --it;
    if (it->copy == copy) {
      Free(*it);
      g_handedIn.erase(it);
      break;
    }
  }
}

// The folder may have left the cache since the copy was handed in.
bool IsCached(Directory const* dir) {
  if (theFileSystem == nullptr || dir == nullptr) return false;
  for (int id = 0; id < 10; ++id) {
    auto* volume = dynamic_cast<Fat32Volume*>(theFileSystem->Volume(id));
    if (volume == nullptr) continue;
    for (int i = 0; i < volume->CachedDirCount(); ++i)
      if (volume->CachedDir(i) == dir) return true;
  }
  return false;
}

// What the crash-recovery task does with a volume's copies.
class FileSystemCopies : public CFTManager::Volumes {
 public:
  // Each looks up the volume's table and uses it under the file system's
  // lock, which an unmount (the quit's too) holds while it deletes the table.
  // The files written are synced after the lock is let go.
  void SetNextRecoveryCluster(int volumeId, unsigned long cluster, unsigned long value) override {
    RTXSemaphoreBlock lock(FileSystem::SyncSem());
    if (::FAT* fat = TableOf(volumeId, false)) fat->SetNextRecoveryCluster(cluster, value);
  }
  int UpdateRecoveryCopies(int volumeId) override {
    RecoverySyncs syncs;
    RTXSemaphoreBlock lock(FileSystem::SyncSem());
    ::FAT* fat = TableOf(volumeId, true);
    if (fat == nullptr) return 0;
    // The folder's copy is taken from the folder as it is now. Links,
    // header records and entries still queued (a busy machine) go in
    // first, or the copies would promise clusters their table does not
    // lead to, or takes without their headers.
    if (theRecoveryManager != nullptr) theRecoveryManager->ApplyQueued();
    int const written = fat->UpdateRecoveryFat();
    fat->Volume()->UpdateRecoveryDirs();
    return written;
  }

 private:
  void TakeCopy(uint16_t type, bool act) override {
    HandedIn next{};
    {
      // The oldest of the message's kind: posts of two tasks may reach the
      // queue in another order than their copies reached this list.
      std::lock_guard<std::mutex> lock(g_handedInLock);
      auto it = std::find_if(g_handedIn.begin(), g_handedIn.end(),
                             [type](HandedIn const& h) { return h.kind == type; });
      if (it == g_handedIn.end()) return;
      next = *it;
      g_handedIn.erase(it);
    }
    RecoverySyncs syncs;
    RTXSemaphoreBlock lock(FileSystem::SyncSem());
    if (next.kind == AudioFile::kHeaderNotice && IsCached(next.dir)) {
      // Never the task's to drop: its file's header may not reach the disk
      // before a crash, and then the record is all that gives it back. One
      // not acted on is written still while a volume is open, else kept.
      auto* info = static_cast<BwavHeaderInfo*>(next.copy);
      if (act || CFTManager::PlayOpenVol())
        next.dir->AddRecoveryWavHeader(info, 0);
      else
        next.dir->KeepRecoveryWavHeader(info);
    } else if (act && IsCached(next.dir)) {
      switch (next.kind) {
        case AudioFile::kEntryNotice: TakeEntry(next.dir, static_cast<DirEntry*>(next.copy)); break;
        case CFTManager::kDirtyUnit: next.dir->SetRecoveryDirty(next.value); break;
        case CFTManager::kGrowDir: next.dir->GrowRecovery(next.value); break;
        case CFTManager::kUnitCount: next.dir->RecoveryUnitCount(next.value); break;
        case CFTManager::kHeadersSaved: next.dir->DestroyRecoveryWavHeaders(); break;
        default: break;
      }
    }
    Free(next);
  }

  // A recorded file's entry as its first cluster was added: its place in
  // the folder is its file number, which its hexadecimal name holds.
  static void TakeEntry(Directory* dir, DirEntry const* e) {
    char name[16] = {};
    std::memcpy(name, e->Name(), 8);
    unsigned long id = 0;
    if (std::sscanf(name, " %lx ", &id) != 1) id = 0;
    int const index = static_cast<int>(FileID(static_cast<uint32_t>(id)).FileNum());
    dir->CopyRecoveryEntry(e, index);
    if (CFTManager::debugFlag) {
      char shown[16] = {};
      e->MakeFilename(shown);
      unsigned long const first =
          static_cast<unsigned long>(e->Field16(20)) << 16 | e->DosCluster();
      Printf("Dirty entry %s index %d firstCluster %08lxh\n", shown, index, first);
    }
  }

  bool HasRecoveryDir(int volumeId) override {
    RTXSemaphoreBlock lock(FileSystem::SyncSem());
    return AudioDirOf(volumeId) != nullptr;
  }
  int AddRecoveryRegion(int volumeId, int list, unsigned char const* record, int bytes) override {
    RecoverySyncs syncs;
    RTXSemaphoreBlock lock(FileSystem::SyncSem());
    Directory* dir = AudioDirOf(volumeId);
    if (dir == nullptr) return ERR_FILE_OPEN;
    return dir->AddRecoveryRegion(list, reinterpret_cast<char const*>(record), bytes);
  }

  // The cached audio folder of a mounted volume that keeps its copies.
  static Directory* AudioDirOf(int volumeId) {
    if (TableOf(volumeId, true) == nullptr) return nullptr;
    auto* volume = dynamic_cast<Fat32Volume*>(theFileSystem->Volume(volumeId));
    if (volume == nullptr) return nullptr;
    for (int i = 0; i < volume->CachedDirCount(); ++i) {
      Directory* dir = volume->CachedDir(i);
      if (dir != nullptr && dir->AnAudioDir() && !dir->RecoveryRegionName(0).empty()) return dir;
    }
    return nullptr;
  }

  // The table of a volume of the id that keeps a copy; mounted: only once
  // the volume is in use.
  static ::FAT* TableOf(int volumeId, bool mounted) {
    if (theFileSystem == nullptr || !FileSystem::IsSCSI(volumeId)) return nullptr;
    FileVolume* volume = theFileSystem->Volume(volumeId);
    if (volume == nullptr || (mounted && !volume->IsMounted())) return nullptr;
    ::FAT* fat = volume->FAT();
    return fat != nullptr && fat->KeepsRecovery() ? fat : nullptr;
  }
};

FileSystemCopies g_copies;

// One record of the crash-recovery header file: twelve little-endian words
// (the first three unused), then the description.
constexpr size_t kHeaderRecordBytes = 48 + BwavHeaderInfo::kDescriptionSize;
enum HeaderWord {
  kCarried = 3,
  kFileNumber,
  kTimeReference,
  kZero,
  kDataLength,
  kSampleRate,
  kBytesPerSample,
  kOriginatorMode,
  kCluster,
  kHeaderWords
};

void PackHeaderRecord(BwavHeaderInfo const& info, unsigned char* record) {
  uint32_t words[kHeaderWords] = {};
  words[kCarried] = info.carried;
  words[kFileNumber] = info.fileNumber;
  words[kTimeReference] = info.timeReference;
  words[kZero] = info.zero;
  words[kDataLength] = info.dataLength;
  words[kSampleRate] = static_cast<uint32_t>(info.sampleRate);
  words[kBytesPerSample] = static_cast<uint32_t>(info.bytesPerSample);
  words[kOriginatorMode] = static_cast<uint32_t>(info.originatorMode);
  words[kCluster] = info.cluster;
  std::memset(record, 0, kHeaderRecordBytes);
  for (int w = 0; w < kHeaderWords; ++w)
    for (int b = 0; b < 4; ++b) record[4 * w + b] = static_cast<unsigned char>(words[w] >> (8 * b));
  std::memcpy(record + 48, info.description, BwavHeaderInfo::kDescriptionSize);
}

uint32_t HeaderRecordWord(unsigned char const* record, HeaderWord w) {
  unsigned char const* p = record + 4 * w;
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// ---- the folder tree ----------------------------------------------------------------------------

std::string FAT::RecoveryDiskFolder(int volumeId) {
  if (theFileSystem == nullptr) return "";
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  char system[FileSystem::kPathSize] = {};
  if (theFileSystem->GetSystemPath(letter, root, system, MORVU_cftFolder) != 0) return "";
  std::string const cft = std::string(system) + "/" + MORVU_cftFolder;
  Printf("CFT: CFT Folder-> %s\n", cft.c_str());
  if (!MakeFolder(cft)) return "";
  SCSIDevice const* device = SCSI::Device(static_cast<unsigned>(volumeId));
  std::string serial = device != nullptr ? device->Serial() : "";
  while (!serial.empty() && serial.back() == ' ') serial.pop_back();
  for (char& c : serial)
    if (c == '/' || c == '\\' || c == ' ') c = '_';
  std::string const disk = cft + "/AudioDiskSerNum_" + (serial.empty() ? "00" : serial);
  if (!IsFolder(disk)) {
    // One folder per disk: the oldest goes when there are too many.
    std::vector<char> folder(cft.begin(), cft.end());
    folder.push_back(0);
    theFileSystem->PruneRecoveryDirectory(folder.data(), kDiskFolders);
    if (!MakeFolder(disk)) return "";
  }
  for (char const* sub : kSubFolders)
    if (!MakeFolder(disk + "/" + sub)) return "";
  return disk;
}

void FAT::SetUpRecoveryTree() {
  // Until a system disk gives the tree, the table keeps only its copy in
  // memory.
  std::string const disk = RecoveryDiskFolder(volume->VolumeID());
  if (disk.empty()) return;
  recoveryFatFolder = disk + "/fats";
  if (recoveryHeld) return;
  PruneCopies(recoveryFatFolder, kFatCopies);
  char name[64];
  std::snprintf(name, sizeof name, "VOL%02d_%s", volume->VolumeID(), TimeText().c_str());
  recoveryFatName = NewCopyPath(recoveryFatFolder, name, ".FAT");
}

void FAT::ReleaseRecovery() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!recovery || !recoveryHeld) return;
  recoveryHeld = false;
  SetUpRecoveryTree();
  if (recovered.empty()) return;
  std::copy(DiskTable().begin(), DiskTable().end(), recovered.begin());
  if (WriteRecoveryFat() != 0) Printf("CFT: Error writing recovery fat\n");
}

// ---- the .FAT file ------------------------------------------------------------------------------

int FAT::OpenRecoveryFatFile(unsigned int mode) {
  CloseRecoveryFatFile();
  if (recoveryFatName.empty()) return ERR_FILE_OPEN;
  uint32 const open = mode == 0   ? B_READ_ONLY
                      : mode == 1 ? (B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE)
                                  : B_READ_WRITE;
  recoveryFile = new BFile(recoveryFatName.c_str(), open);
  if (recoveryFile->InitCheck() != B_OK) {
    Printf("CFT: Open recovery file %s failed\n", recoveryFatName.c_str());
    CloseRecoveryFatFile();
    return ERR_FILE_OPEN;
  }
  return 0;
}

void FAT::CloseRecoveryFatFile() {
  if (recoveryFile == nullptr) return;
  RecoverySyncs::Finish(std::unique_ptr<BFile>(recoveryFile));
  recoveryFile = nullptr;
}

int FAT::RecoveryFatWriteSectors(unsigned long sector, unsigned int count) {
  if (recoveryFile == nullptr || recovered.empty()) return ERR_FILE_WRITE;
  if ((sector + count) * sectorSize > recovered.size()) return ERR_FILE_WRITE;
  size_t const bytes = static_cast<size_t>(count) * sectorSize;
  off_t const at = static_cast<off_t>(sector) * sectorSize;
  ssize_t const wrote = recoveryFile->WriteAt(at, recovered.data() + at, bytes);
  return wrote == static_cast<ssize_t>(bytes) ? 0 : ERR_FILE_WRITE;
}

int FAT::WriteRecoveryFat() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!recovery || recoveryHeld) return 0;
  int status = OpenRecoveryFatFile(1);
  if (status == 0) status = RecoveryFatWriteSectors(0, static_cast<unsigned>(sectorsPerFAT));
  CloseRecoveryFatFile();
  if (status == 0) recoveryMask.Reset();
  return status;
}

int FAT::UpdateRecoveryFat() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!recovery || recoveryHeld || !recoveryMask.IsDirty()) return 0;
  if (OpenRecoveryFatFile(2) != 0) return 0;
  int status = 0;
  for (unsigned long s = 0; s < sectorsPerFAT && status == 0;) {
    if (!recoveryMask.IsSet(static_cast<long>(s))) {
      ++s;
      continue;
    }
    unsigned long end = s + 1;
    while (end < sectorsPerFAT && recoveryMask.IsSet(static_cast<long>(end))) ++end;
    status = RecoveryFatWriteSectors(s, static_cast<unsigned>(end - s));
    s = end;
  }
  CloseRecoveryFatFile();
  if (status != 0) return 0;
  recoveryMask.Reset();
  return 1;
}

int FAT::RestartRecoveryFat() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!recovery || recovered.empty()) return 0;
  std::vector<unsigned char> const& disk = DiskTable();
  size_t const bytes = std::min(disk.size(), recovered.size());
  for (unsigned long s = 0; s < sectorsPerFAT && (s + 1) * sectorSize <= bytes; ++s) {
    size_t const at = s * sectorSize;
    if (std::memcmp(recovered.data() + at, disk.data() + at, sectorSize) == 0) continue;
    std::memcpy(recovered.data() + at, disk.data() + at, sectorSize);
    recoveryMask.Set(static_cast<long>(s));
  }
  UpdateRecoveryFat();
  return recoveryMask.IsDirty() ? ERR_FILE_WRITE : 0;
}

int FAT::ReadRecoveryFat() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!recovery || recovered.empty() || recoveryFatFolder.empty()) return ERR_FILE_NOT_FOUND;
  std::string const& folder = recoveryFatFolder;
  long long const size = static_cast<long long>(sectorsPerFAT) * sectorSize;
  // This run's own copy holds the table as it was read: the newest of the
  // earlier runs is the one that knows what was written before the crash.
  std::string const newest = NewestCopy(folder, size, recoveryFatName);
  if (newest.empty()) return ERR_FILE_NOT_FOUND;
  BFile file(newest.c_str(), B_READ_ONLY);
  if (file.InitCheck() != B_OK) return ERR_FILE_OPEN;
  ssize_t const got = file.ReadAt(0, recovered.data(), static_cast<size_t>(size));
  if (got != static_cast<ssize_t>(size)) return ERR_FILE_READ;
  Printf("CFT: Read recovery table %s\n", newest.c_str());
  return 0;
}

void FAT::MessageSetNextCluster(unsigned long n, unsigned long value) {
  CFTManager::InstallVolumes(&g_copies);
  CFTManager::Post(CFTManager::kSetNextCluster, static_cast<uint32_t>(volume->VolumeID()),
                   static_cast<uint32_t>(n), static_cast<uint32_t>(value));
}

int FAT::RestoreRecoveryFat() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!recovery || recovered.empty()) return ERR_FILE_NOT_FOUND;
  // The disk's table is the newer wherever it holds a cluster in use: each
  // update reaches it before the copy's next second, and its entries lead
  // there. The copy adds what only it saw: the links of clusters the disk
  // holds free or reserved for recording (recorded since the disk's last
  // update), and a chain the disk ends that the copy saw grow into them.
  std::vector<unsigned char>& disk = DiskTable();
  size_t const bytes = std::min(disk.size(), recovered.size());
  unsigned long limit = meta > 1 ? units * meta : units;
  while (limit > 2 && ByteOf(limit - 1) + SpanOf(limit - 1) > bytes) --limit;
  auto link = [limit](unsigned long v) { return v >= 2 && v < limit; };
  auto open = [this](unsigned long v) { return IsFree(v) || IsRFSReserved(v); };
  std::vector<bool> copied(limit, false);
  for (unsigned long n = 2; n < limit; ++n) {
    unsigned long const c = Get(recovered, n);
    copied[n] = open(Get(disk, n)) && (link(c) || IsLast(c));
  }
  for (unsigned long n = 2; n < limit; ++n) {
    unsigned long const c = Get(recovered, n);
    if (copied[n]) {
      // A link out of the copy's clusters into one the disk gives another
      // file ends the chain here.
      Put(disk, n, link(c) && !copied[c] ? LastValue() : c);
    } else if (IsLast(Get(disk, n)) && link(c) && copied[c]) {
      Put(disk, n, c);
    }
  }
  if (meta > 1) InitNext();
  // Links into clusters the copy holds free come from a second that was
  // written only in part.
  for (unsigned long n = 2; n < units; ++n) {
    unsigned long const v = Get(next, n);
    if (v >= 2 && v < units && IsFree(Get(next, v))) SetNextCluster(n, LastValue());
  }
  InitPrev();
  // What the disk holds is not known entry by entry: all of it goes out.
  ForgetDiskValues();
  for (unsigned long s = 0; s < sectorsPerFAT; ++s) dirtyMask.Set(static_cast<long>(s));
  freeCount = CountFree();
  FillFreeCache(true);
  return 0;
}

// ---- the audio folder's copy
// ----------------------------------------------------------------------

std::vector<unsigned char> Directory::DiskImage() {
  unsigned long const bps = BytesPerSector();
  std::vector<unsigned char> image(sectorCount * bps, 0);
  auto& table = HasRealEntries() ? real : units;
  for (unsigned long s = 0; s < sectorCount; ++s)
    if (unsigned char const* bytes = SectorBytes(table, s))
      std::memcpy(image.data() + s * bps, bytes, bps);
  if (!HasRealEntries()) return image;
  // A file being recorded has no header cluster yet, so its disk entry has
  // no chain: the copy takes the audio's first cluster from the working
  // entry, or nothing after a crash could find the recorded clusters.
  int const count = std::min<int>(EntryCount(), static_cast<int>(image.size() / 32));
  for (int i = 0; i < count; ++i) {
    DirEntry const* work = Entry(i);
    DirEntry const* twin = RealEntry(i);
    if (work == nullptr || twin == nullptr || twin->IsEmpty() || twin->IsLongFilename() ||
        std::memcmp(twin->Ext(), "SND", 3) != 0 || FirstCluster(twin) != 0 ||
        FirstCluster(work) == 0)
      continue;
    unsigned char* at = image.data() + static_cast<size_t>(i) * 32;
    for (int field : {12, 20, 26}) {
      at[field] = static_cast<unsigned char>(work->Field16(field));
      at[field + 1] = static_cast<unsigned char>(work->Field16(field) >> 8);
    }
  }
  return image;
}

int Directory::RestoreRecordedEntries(std::function<bool(unsigned long)> const& usable) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!HasRealEntries() || previousDirName.empty() || volume == nullptr) return 0;
  BFile file(previousDirName.c_str(), B_READ_ONLY);
  off_t size = 0;
  if (file.InitCheck() != B_OK || file.GetSize(&size) != B_OK) return 0;
  ::FAT* fat = Table();
  if (fat == nullptr) return 0;
  // The header records of the run that crashed, by entry index.
  std::string headers;
  std::string const disk = FAT::RecoveryDiskFolder(volume->VolumeID());
  if (!disk.empty()) {
    std::string const hdr = NewestCopy(disk + "/wavhdrs", 0, recoveryHdrName);
    BFile h(hdr.c_str(), B_READ_ONLY);
    off_t bytes = 0;
    if (!hdr.empty() && h.InitCheck() == B_OK && h.GetSize(&bytes) == B_OK && bytes > 0) {
      headers.resize(static_cast<size_t>(bytes));
      if (h.ReadAt(0, headers.data(), headers.size()) != static_cast<ssize_t>(headers.size()))
        headers.clear();
    }
  }
  unsigned long const c = BytesPerClusterOfVolume();
  int restored = 0;
  DirEntry copy;
  for (off_t at = 0; at + 32 <= size; at += 32) {
    int const index = static_cast<int>(at / 32);
    if (index >= EntryCount()) break;
    if (file.ReadAt(at, &copy, 32) != 32) break;
    // Only files still being recorded: a file with its header was on disk
    // before the crash.
    if (copy.IsEmpty() || copy.IsLongFilename() || !copy.IsNormal() ||
        std::memcmp(copy.Ext(), "SND", 3) != 0)
      continue;
    DirEntry* work = Entry(index);
    DirEntry* twin = RealEntry(index);
    unsigned long const first = FirstCluster(&copy);
    if (work == nullptr || twin == nullptr || !fat->IsValidCluster(first) || !usable(first))
      continue;
    // An entry that reached the disk while its header could not (the disk
    // was full) leads nowhere: its size counts the header cluster, its chain
    // is only in the copy. It is taken back from the copy like one that
    // never reached the disk.
    bool const headerless = !work->IsEmpty() && !work->IsLongFilename() &&
                            std::memcmp(work->Name(), copy.Name(), 8) == 0 &&
                            std::memcmp(work->Ext(), "SND", 3) == 0 && FirstCluster(work) == 0 &&
                            FirstCluster(twin) == 0;
    if (!work->IsEmpty() && !headerless) continue;
    std::memcpy(static_cast<void*>(work), &copy, 32);
    work->Size(copy.Size() > c ? copy.Size() - c : 0);
    std::memset(static_cast<void*>(twin), 0, 32);
    SetDirty(work);
    char name[16] = {};
    work->MakeFilename(name);
    // Its header as the crashed run would have written it.
    BwavHeaderInfo info(0, static_cast<unsigned long>(index), 0, 0, work->Size(), 0, 0, 0, nullptr,
                        0);
    bool haveRecord = false;
    for (size_t r = 0; r < headers.size() / kHeaderRecordBytes; ++r) {
      auto const* record =
          reinterpret_cast<unsigned char const*>(headers.data() + r * kHeaderRecordBytes);
      if (HeaderRecordWord(record, kFileNumber) != static_cast<uint32_t>(index)) continue;
      info.carried = HeaderRecordWord(record, kCarried);
      info.timeReference = HeaderRecordWord(record, kTimeReference);
      info.sampleRate = static_cast<int32_t>(HeaderRecordWord(record, kSampleRate));
      info.bytesPerSample = static_cast<int32_t>(HeaderRecordWord(record, kBytesPerSample));
      info.originatorMode = static_cast<int32_t>(HeaderRecordWord(record, kOriginatorMode));
      std::memcpy(info.description, record + 48, BwavHeaderInfo::kDescriptionSize);
      haveRecord = true;
    }
    unsigned long const header = haveRecord ? WriteBWAVHeader(&info, 0) : 0;
    if (header == 0) {
      // Without its header the file stays a plain one of both tables.
      std::memcpy(static_cast<void*>(twin), work, 32);
    }
    Printf("CFT: Restored %s (first cluster %08lxh, header %08lxh) from %s\n", name, first, header,
           previousDirName.c_str());
    ++restored;
  }
  return restored;
}

unsigned long Directory::CopiedEntrySize(int index, ::DirEntry const* e) {
  if (previousDirName.empty() || e == nullptr || index < 0) return 0;
  BFile file(previousDirName.c_str(), B_READ_ONLY);
  DirEntry copy;
  if (file.InitCheck() != B_OK ||
      file.ReadAt(static_cast<off_t>(index) * 32, &copy, 32) != static_cast<ssize_t>(32))
    return 0;
  // The copy may still name it .SND, the take being recorded.
  if (copy.IsEmpty() || copy.IsLongFilename() || std::memcmp(copy.Name(), e->Name(), 8) != 0)
    return 0;
  return copy.Size();
}

void Directory::StartRecoveryCopy() {
  if (MORVU_useCFTFlag == 0 || volume == nullptr || entry == nullptr) return;
  std::string const disk = FAT::RecoveryDiskFolder(volume->VolumeID());
  if (disk.empty()) return;
  std::string const folder = disk + "/directories";
  ::FAT const* table = volume->FAT();
  if (recoveryDirName.empty() && table != nullptr && table->RecoveryHeld()) {
    // Held until the disk's open state is settled: only compared with the
    // crashed run's copy, nothing of this run's written.
    previousDirName = NewestCopy(folder, 0, "");
    recoveryImage = DiskImage();
    volume->AudioDirMatch(CompareRecoveryDir());
    return;
  }
  if (recoveryDirName.empty()) {
    previousDirName = NewestCopy(folder, 0, "");
    PruneCopies(folder, kFatCopies);
    PruneCopies(disk + "/wavhdrs", kFatCopies);
    char own[9] = {};
    std::memcpy(own, entry->Name(), 5);
    for (size_t n = std::strlen(own); n > 0 && own[n - 1] == ' '; --n) own[n - 1] = 0;
    recoveryDirName = NewCopyPath(folder, std::string(own) + "_" + TimeText(), ".DIR");
    recoveryHdrName = NewCopyPath(disk + "/wavhdrs", std::string(own) + "_" + TimeText(), ".HDR");
    recoveryRegDir = disk + "/projects";
    TruncateRecoveryRegListFiles();
    WriteRecoveryWavHeaderFile();
    CFTManager::InstallVolumes(&g_copies);
    AudioFile::SetRecoveryNotice(RecoveryIntake);
  }
  recoveryImage = DiskImage();
  recoveryWrite.clear();
  recoveryStale.clear();
  recoveryTruncate = false;
  volume->AudioDirMatch(CompareRecoveryDir());
  WriteRecoveryDir();
}

int Directory::CompareRecoveryDir() {
  if (previousDirName.empty()) return 0;
  Printf("CFT: Open recovery file\n %s ", previousDirName.c_str());
  BFile file(previousDirName.c_str(), B_READ_ONLY);
  off_t size = 0;
  if (file.InitCheck() != B_OK || file.GetSize(&size) != B_OK) {
    Printf("CFT: Open recovery file %s failed", previousDirName.c_str());
    Printf("CFT: missmatch in directory or error matching");
    return 0;
  }
  bool same = size / 32 <= static_cast<off_t>(recoveryImage.size() / 32);
  unsigned char entryBytes[32];
  for (off_t at = 0; same && at + 32 <= size; at += 32) {
    if (file.ReadAt(at, entryBytes, 32) != 32 ||
        std::memcmp(entryBytes, recoveryImage.data() + at, 32) != 0)
      same = false;
  }
  if (!same) Printf("CFT: missmatch in directory or error matching");
  return same ? 1 : 0;
}

int Directory::WriteRecoveryDir() {
  if (recoveryDirName.empty()) return 0;
  BFile file(recoveryDirName.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
  if (file.InitCheck() != B_OK) {
    Printf("CFT: Open recovery file %s failed", recoveryDirName.c_str());
    return ERR_FILE_OPEN;
  }
  ssize_t const wrote = file.WriteAt(0, recoveryImage.data(), recoveryImage.size());
  file.Sync();
  return wrote == static_cast<ssize_t>(recoveryImage.size()) ? 0 : ERR_FILE_WRITE;
}

void Directory::PostRecoveryNotice(int type, int value) {
  if (MORVU_useCFTFlag == 0 || recoveryDirName.empty() || !audioDir || value < 0) return;
  FolderIntake(type, this, value);
}

void Directory::SetRecoveryDirty(int unit) {
  if (unit < 0) return;
  size_t const u = static_cast<size_t>(unit);
  if (recoveryWrite.size() <= u) recoveryWrite.resize(u + 1, false);
  if (recoveryStale.size() <= u) recoveryStale.resize(u + 1, false);
  recoveryWrite[u] = true;
  recoveryStale[u] = true;
}

int Directory::GrowRecovery(int count) {
  if (count < 0) return ERR_DATA_CORRUPTED;
  size_t const bytes = static_cast<size_t>(count) * unitSize;
  if (bytes <= recoveryImage.size()) return 0;
  size_t const first = recoveryImage.size() / unitSize;
  recoveryImage.resize(bytes, 0);
  for (size_t u = first; u < static_cast<size_t>(count); ++u) SetRecoveryDirty(static_cast<int>(u));
  return 0;
}

int Directory::RecoveryUnitCount(int count) {
  if (count < 0) return ERR_DATA_CORRUPTED;
  size_t const bytes = static_cast<size_t>(count) * unitSize;
  if (bytes > recoveryImage.size()) return GrowRecovery(count);
  // A shorter copy would keep the entries past its end in the file.
  if (bytes < recoveryImage.size()) recoveryTruncate = true;
  recoveryImage.resize(bytes);
  return 0;
}

int Directory::CopyRecoveryEntry(::DirEntry const* copy, int index) {
  if (copy == nullptr || index < 0) return ERR_DATA_CORRUPTED;
  size_t const at = static_cast<size_t>(index) * 32;
  if (at + 32 > recoveryImage.size()) return ERR_DATA_CORRUPTED;
  unsigned char* slot = recoveryImage.data() + at;
  if (HasRealEntries()) {
    // The copy holds the disk table, whose entry names the .WAV file: of
    // the working entry only the chain of a file still being recorded.
    bool const chained = (slot[20] | slot[21] | slot[26] | slot[27]) != 0;
    if (slot[0] == 0 || chained) return 0;
    for (int field : {12, 20, 26}) {
      slot[field] = static_cast<unsigned char>(copy->Field16(field));
      slot[field + 1] = static_cast<unsigned char>(copy->Field16(field) >> 8);
    }
  } else {
    std::memcpy(slot, static_cast<void const*>(copy), 32);
  }
  size_t const u = at / unitSize;
  if (recoveryWrite.size() <= u) recoveryWrite.resize(u + 1, false);
  recoveryWrite[u] = true;
  return 0;
}

int Directory::UpdateRecoveryDir() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (recoveryDirName.empty() || !audioDir) return 0;
  std::vector<unsigned char> const now = DiskImage();
  unsigned long const bps = BytesPerSector();
  std::vector<unsigned char> next = recoveryImage;
  std::vector<bool> write(next.size() / bps + 1, false);
  bool any = recoveryTruncate;
  for (size_t u = 0; u < recoveryWrite.size(); ++u) {
    if (!recoveryWrite[u]) continue;
    size_t const at = u * unitSize;
    if (at >= next.size()) continue;
    size_t const bytes = std::min<size_t>(unitSize, next.size() - at);
    if (u < recoveryStale.size() && recoveryStale[u] && at < now.size())
      std::memcpy(next.data() + at, now.data() + at, std::min(bytes, now.size() - at));
    for (size_t s = at / bps; s * bps < at + bytes; ++s) write[s] = true;
    any = true;
  }
  // What reached no notice (one dropped by a full queue) is caught by the
  // folder itself: sectors that differ from it, and a grown folder's new
  // ones.
  if (next.size() < now.size()) {
    next.resize(now.size(), 0);
    write.resize(next.size() / bps + 1, false);
  }
  for (size_t s = 0; (s + 1) * bps <= now.size(); ++s) {
    size_t const at = s * bps;
    if (at + bps <= recoveryImage.size() &&
        std::memcmp(now.data() + at, recoveryImage.data() + at, bps) == 0 && !write[s])
      continue;
    if (!write[s]) std::memcpy(next.data() + at, now.data() + at, bps);
    write[s] = true;
    any = true;
  }
  if (!any) return 0;
  auto file = std::make_unique<BFile>(recoveryDirName.c_str(), B_READ_WRITE);
  if (file->InitCheck() != B_OK) return 0;
  bool all = true;
  for (size_t s = 0; s * bps < next.size(); ++s) {
    if (!write[s]) continue;
    size_t const at = s * bps;
    size_t const bytes = std::min<size_t>(bps, next.size() - at);
    if (file->WriteAt(static_cast<off_t>(at), next.data() + at, bytes) !=
        static_cast<ssize_t>(bytes))
      all = false;
  }
  if (all && recoveryTruncate) all = file->SetSize(static_cast<off_t>(next.size())) == B_OK;
  RecoverySyncs::Finish(std::move(file));
  // A failed write stays marked and is tried again next second.
  if (!all) return 0;
  recoveryImage = std::move(next);
  recoveryWrite.clear();
  recoveryStale.clear();
  recoveryTruncate = false;
  return 1;
}

int Directory::DeleteRecoveryDirFile() {
  if (recoveryDirName.empty()) return 0;
  BEntry file(recoveryDirName.c_str());
  return file.InitCheck() == B_OK && file.Remove() == B_OK ? 0 : ERR_FILE_NOT_FOUND;
}

void Directory::RestartRecoveryCopies() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (recoveryDirName.empty() || !audioDir) return;
  UpdateRecoveryDir();
  WriteRecoveryWavHeaderFile();
  // Regions of an earlier pass would be put back over what the tracks hold
  // now.
  TruncateRecoveryRegListFiles();
  for (int i = 0; i < kRecoveryRegionLists; ++i) {
    std::string const name = RecoveryRegionName(i);
    BEntry entry(name.c_str());
    if (entry.InitCheck() != B_OK || !entry.Exists()) continue;
    BFile file(name.c_str(), B_WRITE_ONLY | B_ERASE_FILE);
    file.Sync();
  }
}

int Directory::WriteRecoveryWavHeaderFile() {
  headerCount = 0;
  if (recoveryHdrName.empty()) return ERR_FILE_OPEN;
  {
    BFile file(recoveryHdrName.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    if (file.InitCheck() != B_OK) return ERR_FILE_OPEN;
  }
  // A header the disk refused (no room) is still to come: without its
  // record a crash now would bring its take back as a plain file.
  ForgetSavedHeaders();
  int status = 0;
  for (auto const& kept : unsavedHeaders)
    if (int const s = WriteHeaderRecord(kept.second); s != 0) status = s;
  return status;
}

int Directory::WriteHeaderRecord(std::vector<unsigned char> const& record) {
  off_t const at = static_cast<off_t>(headerCount) * static_cast<off_t>(kHeaderRecordBytes);
  // The count moves on also when the file cannot be opened.
  ++headerCount;
  if (recoveryHdrName.empty()) return ERR_FILE_OPEN;
  auto file = std::make_unique<BFile>(recoveryHdrName.c_str(), B_READ_WRITE);
  if (file->InitCheck() != B_OK) return ERR_FILE_OPEN;
  ssize_t const wrote = file->WriteAt(at, record.data(), record.size());
  RecoverySyncs::Finish(std::move(file));
  return wrote == static_cast<ssize_t>(record.size()) ? 0 : ERR_FILE_WRITE;
}

void Directory::KeepRecoveryWavHeader(BwavHeaderInfo const* info) {
  if (info == nullptr) return;
  std::vector<unsigned char> record(kHeaderRecordBytes);
  PackHeaderRecord(*info, record.data());
  unsavedHeaders[info->fileNumber] = std::move(record);
}

int Directory::AddRecoveryWavHeader(BwavHeaderInfo* info, int) {
  if (info == nullptr) return ERR_NO_MEMORY;
  KeepRecoveryWavHeader(info);
  return WriteHeaderRecord(unsavedHeaders[info->fileNumber]);
}

// ---- the partial regions of the record lists ------------------------------------------------

std::string Directory::RecoveryRegionLeaf(int index) {
  char leaf[48];
  std::snprintf(leaf, sizeof leaf, "PartialRecoveryRegionList%02d.REG", index + 1);
  return leaf;
}

std::string Directory::RecoveryRegionName(int index) const {
  if (recoveryRegDir.empty() || index < 0 || index >= kRecoveryRegionLists) return "";
  return recoveryRegDir + "/" + RecoveryRegionLeaf(index);
}

void Directory::TruncateRecoveryRegListFiles() {
  for (long& offset : regionOffsets) offset = 0;
}

int Directory::AddRecoveryRegion(int index, char const* record, int bytes) {
  std::string const name = RecoveryRegionName(index);
  if (name.empty() || record == nullptr || bytes <= 0) return ERR_FILE_OPEN;
  long& offset = regionOffsets[index];
  // Starting again from the front, the records of the earlier pass behind
  // it would read as part of this one: the file is emptied then.
  uint32 const mode =
      offset == 0 ? (B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE) : (B_WRITE_ONLY | B_CREATE_FILE);
  auto file = std::make_unique<BFile>(name.c_str(), mode);
  if (file->InitCheck() != B_OK) return ERR_FILE_OPEN;
  ssize_t const wrote =
      file->WriteAt(static_cast<off_t>(offset), record, static_cast<size_t>(bytes));
  RecoverySyncs::Finish(std::move(file));
  if (wrote > 0) offset += static_cast<long>(wrote);
  return wrote == bytes ? 0 : ERR_FILE_WRITE;
}
