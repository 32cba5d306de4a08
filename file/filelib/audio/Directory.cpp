// One folder of a FAT volume in memory: the root or a subdirectory.
#include "file/filelib/audio/Directory.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "file/filelib/audio/CFTManager.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"

namespace {

// Every sector count below is bounded by this: a damaged boot sector or
// chain must not make a directory of gigabytes.
constexpr unsigned long kMaxDirectoryBytes = 64UL * 1024 * 1024;

// This one semaphore covers every folder, not one each. Locked methods call other locked ones, as
// ResetEntry does CreateEntry and that NewEntry, so the semaphore has to let its holder take it
// again.
RTXSemaphore* Sync() { return FileSystem::SyncSem(); }

}  // namespace

// Only the geometry is worked out here: sectorCount, entryCount and unitSize. No entry memory is
// allocated and no folder sector is read; Initialize (a new folder) or Read (an existing one) does
// that afterwards.
Directory::Directory(FileVolume* v, DirEntry* e, Directory* p, unsigned int recovery)
    : volume(v), entry(e), parent(p), dirty(0), recoveryActive(recovery != 0) {
  std::memset(static_cast<void*>(&rootEntry), 0, sizeof rootEntry);
  ::BootSector* boot = volume != nullptr ? volume->BootSector() : nullptr;
  ::FAT* fat = Table();
  // Counts 32-byte entries. It stays 0 for a subdirectory that has no cluster yet, which then gets
  // a sectorCount of 0 until Initialize gives it one unit.
  unsigned long n = 0;
  if (boot != nullptr && entry == nullptr && !boot->RootDirFixedFlag()) {
    // A FAT32 root has no entry of its own: a private one carries its cluster.
    rootEntry.Pattern("~ROOT.DIR");
    rootEntry.Attrib(DirEntry::kSubdir);
    // The boot sector holds a real cluster number while entries are handled here in metaclusters,
    // so it is converted on the way in. Grow converts back when it stores a new root cluster.
    if (fat != nullptr)
      fat->FirstCluster(&rootEntry, fat->RealToMetaCluster(boot->RootDirCluster()));
    entry = &rootEntry;
  }
  // An entry that is still null at this point means the fixed root region, whose size comes from
  // the boot sector and not from a cluster chain.
  if (boot != nullptr && entry == nullptr) n = boot->RootDirEntries();
  unsigned long const bps = BytesPerSector();
  unsigned long const first = FirstCluster();
  if (entry != nullptr && first != 0 && fat != nullptr) {
    // The chain is validated before it is counted, so ChainCount is not run over links that failed
    // the check.
    unsigned long const chain = fat->IsValidMetaClusterChain(first) ? fat->ChainCount(first) : 0;
    if (chain == 0 || chain * BytesPerClusterOfVolume() > kMaxDirectoryBytes) {
      char name[13] = {};
      entry->MakeFilename(name);
      Printf("Directory: Bad metacluster chain (%08lx) for '%s'\n", first, name);
      badChain = true;
      // Two entries round up to one unit below, so the object still has a table to point into. The
      // badChain flag then keeps Read and Write from transferring any sectors.
      n = 2;
    } else {
      n = chain * BytesPerClusterOfVolume() / 32;
    }
  }
  // A unit is the piece in which the table is allocated and grown: one cluster for a folder with a
  // chain. Sector and entry positions are all derived from it.
  unitSize = entry != nullptr ? BytesPerClusterOfVolume() : bps;
  if (unitSize < 32) unitSize = 512;
  unsigned long bytes = n * 32;
  if (entry == nullptr) {
    // The fixed root region is one unit of all its sectors.
    unitSize = (bytes + bps - 1) / bps * bps;
    if (unitSize == 0) unitSize = bps;
    bytes = unitSize;
  } else {
    // Rounds up to whole units, so the bad-chain case of 2 entries (64 bytes) with 4096-byte
    // clusters becomes 4096 bytes, or 128 entries.
    bytes = (bytes + unitSize - 1) / unitSize * unitSize;
  }
  // A fixed root of 512 entries is 16384 bytes, which at 512 bytes a sector gives 32 sectors and
  // again 512 entries.
  sectorCount = bps > 0 ? bytes / bps : 0;
  entryCount = static_cast<int>(sectorCount * bps / 32);
  // One more than the sector count is asked for, so a folder with no sectors yet still requests a
  // mask of nonzero size.
  if (dirty.Grow(static_cast<long>(sectorCount) + 1) != 0) Printf("NULL DIRTYMASK!\n");
}

// A detached directory is a list in memory with no place on a disk: AddEntry fills it, and
// ReadSectors, WriteSectors and Update turn it away. Its units hold 64 entries each.
Directory::Directory(FileVolume* v, std::string p)
    : volume(v), entry(nullptr), parent(nullptr), dirty(0), detached(true), path(std::move(p)) {
  std::memset(static_cast<void*>(&rootEntry), 0, sizeof rootEntry);
  unitSize = 32 * 64;
}

Directory::~Directory() = default;

::FAT* Directory::Table() const { return volume != nullptr ? volume->FAT() : nullptr; }

unsigned long Directory::BytesPerSector() const {
  ::BootSector* boot = volume != nullptr ? volume->BootSector() : nullptr;
  // The result is at least 32, so code in this file divides by it without a zero check.
  return boot != nullptr && boot->BytesPerSector() >= 32 ? boot->BytesPerSector() : 512;
}

unsigned long Directory::BytesPerClusterOfVolume() const {
  return volume != nullptr ? volume->BytesPerCluster() : 512;
}

// ---- units ----------------------------------------------------------------------------------

int Directory::AllocateUnits(int count) {
  // The second table exists only for the audio folder of a native BWAV volume. It holds the
  // entries as they stand on the disk, while units holds the view the rest of the program works
  // with. audioDir must therefore be set before this runs.
  bool const wantReal = volume != nullptr && volume->IsNativeBWAV() && audioDir && !detached;
  unsigned long const per = unitSize / 32;
  // Tables only gain units here, and each unit is its own allocation, so DirEntry pointers handed
  // out earlier stay valid when the vector grows.
  while (static_cast<int>(units.size()) < count) {
    std::unique_ptr<DirEntry[]> unit(new (std::nothrow) DirEntry[per]);
    if (unit == nullptr) return ERR_NO_MEMORY;
    std::memset(static_cast<void*>(unit.get()), 0, unitSize);
    units.push_back(std::move(unit));
  }
  while (wantReal && static_cast<int>(real.size()) < count) {
    std::unique_ptr<DirEntry[]> unit(new (std::nothrow) DirEntry[per]);
    if (unit == nullptr) return ERR_NO_MEMORY;
    std::memset(static_cast<void*>(unit.get()), 0, unitSize);
    real.push_back(std::move(unit));
  }
  return 0;
}

// Both tables share one numbering, which is what makes twins possible. With 64 entries a unit,
// index 130 is unit 2, slot 2. An index outside the folder, or in a unit not allocated yet, gives
// null.
DirEntry* Directory::Slot(std::vector<std::unique_ptr<DirEntry[]>> const& table, int index) const {
  if (index < 0 || index >= EntryCount()) return nullptr;
  unsigned long const per = unitSize / 32;
  size_t const u = static_cast<size_t>(static_cast<unsigned long>(index) / per);
  if (u >= table.size()) return nullptr;
  return &table[u][static_cast<unsigned long>(index) % per];
}

DirEntry* Directory::Entry(int index) { return Slot(units, index); }

DirEntry* Directory::RealEntry(int index) {
  return HasRealEntries() ? Slot(real, index) : Entry(index);
}

// Finds the disk-table entry with the same index as a working entry. A pointer that is itself from
// the disk table gives null, because EntryIndex searches only the working table.
DirEntry* Directory::Twin(DirEntry const* e) {
  if (!HasRealEntries()) return nullptr;
  return Slot(real, EntryIndex(e));
}

int Directory::EntryIndex(DirEntry const* e) const {
  if (e == nullptr) return -1;
  unsigned long const per = unitSize / 32;
  // Units are separate allocations, so the pointer is tested against the range of each one. Unit
  // 1, slot 3 with 64 entries a unit gives 67; a pointer from elsewhere gives -1.
  for (size_t u = 0; u < units.size(); ++u) {
    DirEntry const* start = units[u].get();
    if (e >= start && e < start + per) {
      int const i = static_cast<int>(u * per + static_cast<unsigned long>(e - start));
      return i < EntryCount() ? i : -1;
    }
  }
  return -1;
}

unsigned char* Directory::SectorBytes(std::vector<std::unique_ptr<DirEntry[]>>& table,
                                      unsigned long sector) {
  unsigned long const bps = BytesPerSector();
  // With 512-byte sectors and 2048-byte units, sector 5 starts at byte 2560, which is unit 1,
  // offset 512.
  unsigned long const at = sector * bps;
  size_t const u = static_cast<size_t>(at / unitSize);
  if (u >= table.size()) return nullptr;
  return reinterpret_cast<unsigned char*>(table[u].get()) + at % unitSize;
}

void Directory::ResetUnit(DirEntry* unit) {
  if (unit != nullptr) std::memset(static_cast<void*>(unit), 0, unitSize);
}

int Directory::NumEntries() {
  RTXSemaphoreBlock lock(Sync());
  int n = 0;
  for (int i = 0; i < EntryCount(); ++i) {
    // Long-name pieces occupy slots but belong to the short entry after them, so a file with three
    // pieces counts once.
    DirEntry const* e = Entry(i);
    if (e != nullptr && !e->IsEmpty() && !e->IsLongFilename()) ++n;
  }
  return n;
}

unsigned long Directory::ClusterCount(DirEntry const* e) const {
  unsigned long const c = BytesPerClusterOfVolume();
  // Rounds up: with 4096-byte clusters a size of 1 needs one cluster, 4097 needs two, and 0 needs
  // none.
  return e == nullptr || c == 0 ? 0 : (e->Size() + c - 1) / c;
}

unsigned long Directory::FirstCluster() const { return FirstCluster(entry); }

unsigned long Directory::FirstCluster(DirEntry const* e) const {
  ::FAT* fat = Table();
  return e == nullptr || fat == nullptr ? 0 : fat->FirstCluster(e);
}

void Directory::FirstCluster(DirEntry* e, unsigned long cluster) {
  ::FAT* fat = Table();
  if (e != nullptr && fat != nullptr) fat->FirstCluster(e, cluster);
}

unsigned long Directory::FirstRealCluster(DirEntry const* e) const {
  // The twin's start cluster is the one on the disk, which for a recording is the header cluster
  // and not the first audio cluster held by the working entry.
  DirEntry const* twin = const_cast<Directory*>(this)->Twin(e);
  return FirstCluster(twin != nullptr ? twin : e);
}

void Directory::FirstRealCluster(DirEntry* e, unsigned long cluster) {
  ::FAT* fat = Table();
  if (e == nullptr || fat == nullptr) return;
  if (fat->MetaClusters() > 1)
    fat->FirstRealCluster(e, cluster);
  else
    fat->FirstCluster(e, cluster);
}

// ---- life -----------------------------------------------------------------------------------

int Directory::Initialize(int audio, int user) {
  nextNewEntry = 0;
  nextNewRealEntry = 0;
  // Set before AllocateUnits, which reads it to decide whether the folder gets a disk table.
  audioDir = audio != 0;
  userSubDir = user != 0;
  int count = IsFixedRoot() ? 1 : static_cast<int>(sectorCount * BytesPerSector() / unitSize);
  // A subdirectory without clusters still gets one unit in memory.
  if (entry != nullptr && count == 0) ++count;
  if (AllocateUnits(count) != 0) return ERR_NO_MEMORY;
  // Raises the sector and entry counts to match the unit just added. Without it, Slot would refuse
  // every index in that unit.
  if (entry != nullptr && count * unitSize / BytesPerSector() > sectorCount) UnitCount(count);
  if (entry != nullptr && FirstCluster() != 0 && parent != nullptr) {
    DirEntry* dot = NewEntry(0);
    // The second call does not return the same slot although the first is still blank, because
    // NewEntry moves its search start past each slot it hands out. In a fresh folder these are
    // slots 0 and 1, where Read and CheckHotSwap look for them.
    DirEntry* dotdot = NewEntry(0);
    if (dot == nullptr || dotdot == nullptr) return ERR_NO_MEMORY;
    unsigned long const parentCluster = parent->FirstCluster();
    // FAT stores cluster 0 in ".." when the parent is the root, even on FAT32 where the root does
    // have a cluster. Any other parent is given by its own first cluster.
    struct {
      DirEntry* e;
      char const* name;
      unsigned long cluster;
    } const made[2] = {
        {dot, ".", FirstCluster()},
        {dotdot, "..",
         parent->RootDirFlag() && (parent->IsFixedRoot() || parent->entry == &parent->rootEntry)
             ? 0
             : parentCluster}};
    for (auto const& m : made) {
      m.e->Pattern(m.name);
      m.e->Attrib(DirEntry::kSubdir);
      // Both entries take the folder's own stamp, the equality that Read and CheckHotSwap later
      // test.
      m.e->DateTime(entry->DateTime());
      m.e->Size(0);
      FirstCluster(m.e, m.cluster);
      if (DirEntry* twin = Twin(m.e)) std::memcpy(static_cast<void*>(twin), m.e, 32);
      SetDirty(m.e);
    }
  }
  return 0;
}

int Directory::Read() {
  nextNewEntry = 0;
  nextNewRealEntry = 0;
  // On-disk names are eight characters padded with blanks and have no terminator, hence the byte
  // comparison with padded text. It runs before AllocateUnits, which depends on audioDir.
  if (entry != nullptr && std::memcmp(entry->Name(), "AUDIO   ", 8) == 0) audioDir = true;
  if (parent != nullptr && parent->entry != nullptr &&
      std::memcmp(parent->entry->Name(), "USER    ", 8) == 0)
    userSubDir = true;
  int const count = IsFixedRoot() ? 1 : static_cast<int>(sectorCount * BytesPerSector() / unitSize);
  // At least one unit is allocated, so units[0] exists for the damaged-chain branch that follows.
  if (AllocateUnits(count < 1 ? 1 : count) != 0) return ERR_NO_MEMORY;
  // A damaged folder reads as empty and reports success. readFlag is not set on this path.
  if (badChain) {
    ResetUnit(units[0].get());
    return 0;
  }
  int const status = AllSectors(&Directory::ReadSectors);
  if (status != 0) return status;
  // Roots are left out because they have no "." and ".." entries; the FAT32 root needs its own
  // test since it does carry an entry, the private one.
  if (SubDirFlag() && entry != &rootEntry && !FileSystem::IsDOSDrive(volume->VolumeID()) &&
      entry != nullptr) {
    // "." and ".." carry the folder's own date and time; a difference is
    // the mark of a disk swapped under an earlier session.
    unsigned long const own = entry->DateTime();
    DirEntry* dot = Entry(0);
    DirEntry* dotdot = Entry(1);
    if (dot != nullptr && dotdot != nullptr &&
        (dot->DateTime() != own || dotdot->DateTime() != own) &&
        std::memcmp(dot->Name(), ".       ", 8) == 0) {
      if (!volume->IsNativeBWAV()) {
        char name[256] = {};
        MakePathName(name, -1);
        Printf("Dir::Read() correcting previous hot-swap: [%s]DT=%08lxH 0DT=%08lxH 1DT=%08lxH\n",
               name, own, dot->DateTime(), dotdot->DateTime());
      }
      dot->DateTime(own);
      dotdot->DateTime(own);
      SetDirty(dot);
      SetDirty(dotdot);
      Update(0);
    }
  }
  if (FILESYS_DebugFlag == 2) Dump();
  readFlag = true;
  // Remembers where the folder began on the disk. WriteSectors and CheckHotSwap map sector 0 again
  // and compare: a different result means the volume or its FAT is no longer the one that was
  // read.
  firstSectorMark = MapSector(0);
  if (recoveryActive && audioDir) StartRecoveryCopy();
  return 0;
}

// The whole folder, one unit a transfer (the fixed root in one).
int Directory::AllSectors(int (Directory::*transfer)(unsigned long, unsigned int)) {
  if (IsFixedRoot()) return (this->*transfer)(0, static_cast<unsigned int>(sectorCount));
  unsigned long const per = unitSize / BytesPerSector();
  int status = 0;
  // The last transfer may be shorter: 10 sectors at 4 a unit go as 4, 4 and 2. The first failure
  // ends the loop and is returned.
  for (unsigned long s = 0; s < sectorCount && status == 0; s += per)
    status = (this->*transfer)(
        s, static_cast<unsigned int>(sectorCount - s < per ? sectorCount - s : per));
  return status;
}

int Directory::Write() {
  // Success is reported with nothing written, and the marks are dropped so that the folder does
  // not stay dirty forever.
  if (badChain) {
    dirty.Reset();
    return 0;
  }
  int const status = AllSectors(&Directory::WriteSectors);
  if (status != 0) return status;
  // Reached only after every sector went out; after a failure the marks remain for another try.
  // From here the first-sector check applies to this folder as if it had been read.
  dirty.Reset();
  readFlag = true;
  firstSectorMark = MapSector(0);
  return 0;
}

int Directory::Update(int force) {
  RTXSemaphoreBlock lock(Sync());
  if (detached) return 0;
  // A folder with a disk table is written only by a forced update. Until then its dirty marks and
  // waiting headers simply accumulate.
  if (HasRealEntries() && force == 0) return 0;
  CDList<BwavHeaderInfo>* pending =
      HasRealEntries() && theFileSystem != nullptr && volume != nullptr
          ? theFileSystem->BWAVHeaderList(volume->VolumeID())
          : nullptr;
  bool const headers = pending != nullptr && !pending->isEmpty();
  // Waiting headers are written even when no entry changed: they would
  // otherwise stay in memory past the unmount.
  if (!IsDirty() && !headers) return 0;
  // Holds the last refusal. A refused header stops neither the other headers nor the entry
  // sectors; the status is returned at the very end. A header held back for lack of audio is not
  // an error and leaves this at 0.
  int refused = 0;
  bool held = false;
  if (headers) {
    ::FAT* fat = Table();
    // A header the disk refused (no room) waits for the next update: its
    // file's chain is reached only through it.
    CDList<BwavHeaderInfo> waiting;
    // The list is drained completely, so headers to be kept go to a second list first. Putting
    // them straight back on this one would make the loop endless.
    while (BwavHeaderInfo* info = pending->removeFromHead()) {
      // A file given no audio yet has no chain for its header to lead to:
      // written now, the header would reach no entry and its record be gone.
      if (HeaderWaitsForAudio(info)) {
        held = true;
        waiting.addToTail(info);
        continue;
      }
      int const status = InsertWaveHeader(info);
      if (status == 0) {
        if (fat != nullptr) fat->DecrementWaveHDRClusterCount(1);
        // The record taken off the list belongs to this method now, and it is deleted only once
        // its header is written.
        delete info;
      } else {
        refused = status;
        waiting.addToTail(info);
      }
    }
    while (BwavHeaderInfo* info = waiting.removeFromHead()) pending->addToTail(info);
    // The header clusters' links reach the disk before the entries that
    // lead to them: a crash between the two leaves lost clusters, never an
    // entry into free ones that the next file would take.
    if (fat != nullptr) {
      int const status = fat->UpdateLinks();
      // Leaves before any entry sector is written. The dirty marks are still set and the unwritten
      // headers are back on the pending list, so a later update can take up both.
      if (status != 0) return status;
    }
  }
  if (badChain) {
    dirty.Reset();
    return 0;
  }
  // Marks are cleared together after the loop, not one by one. If the third dirty sector fails,
  // the first two are written again next time, which repeats work but loses nothing.
  for (unsigned long s = 0; s < sectorCount; ++s) {
    if (!dirty.IsSet(static_cast<long>(s))) continue;
    int const status = WriteSectors(s, 1);
    if (status != 0) return status;
  }
  dirty.Reset();
  ForgetSavedHeaders();
  // The headers are on disk: the crash-recovery records start afresh, but
  // not over the records of files whose headers are still to come (being
  // recorded).
  if (force != 0 && HasRealEntries()) {
    // A refused header keeps both sets of recovery records. One that only waits for audio keeps
    // the header records but lets the list files be truncated.
    if (refused == 0) {
      if (unsavedHeaders.empty() && !held) TruncateRecoveryWavHeaders();
      TruncateRecoveryRegListFiles();
    }
  }
  return refused;
}

// Turns a sector number within the folder into one on the volume. The result 0 means that there is
// no such sector, and the transfer methods treat it as an error.
unsigned long Directory::MapSector(unsigned long sector) const {
  ::BootSector* boot = volume != nullptr ? volume->BootSector() : nullptr;
  if (boot == nullptr) return 0;
  // The fixed root lies in consecutive sectors, so an offset is enough; other folders have to be
  // followed through their chain.
  if (IsFixedRoot()) return boot->FirstDirSector() + sector;
  ::FAT* fat = Table();
  unsigned long const first = FirstCluster();
  if (fat == nullptr || first == 0) return 0;
  return fat->MapSector(first, sector);
}

int Directory::ReadSectors(unsigned long first, unsigned int count) {
  if (volume == nullptr || detached) return ERR_NO_VOLUME;
  if (first + count > sectorCount) return ERR_FILE_READ;
  // Where there is a disk table the bytes from the disk land in it, and the working table is
  // filled from it afterwards.
  auto& table = HasRealEntries() ? real : units;
  unsigned long const bps = BytesPerSector();
  for (unsigned int i = 0; i < count;) {
    unsigned long const sector = MapSector(first + i);
    unsigned char* bytes = SectorBytes(table, first + i);
    if (sector == 0 || bytes == nullptr) return ERR_FILE_READ;
    unsigned int const run = RunLength(table, first + i, count - i, sector, bytes);
    int const status = volume->ReadSectors(bytes, sector, run);
    if (status != 0) return status;
    // Copied sector by sector because a run is contiguous only in the disk table; the matching
    // places in the working table are looked up one at a time.
    if (HasRealEntries())
      for (unsigned int k = 0; k < run; ++k)
        std::memcpy(SectorBytes(units, first + i + k), bytes + k * bps, bps);
    i += run;
  }
  // This goes over the whole table after each unit that is read. Repeating it does no harm, since
  // every value is computed from the disk entry and not from the already translated one.
  if (HasRealEntries()) TranslateDiskTable();
  if (!HasRealEntries() && FILESYS_DebugFlag) {
    char name[13] = {};
    if (entry != nullptr) entry->MakeFilename(name);
    Printf(FILESYS_DebugFlag,
           "Dir::ReadSectors( ID=%08lxH, count=%02xH ): Name %s MapSector(ID)=%08lxH\n", first,
           count, name, MapSector(first));
  }
  return 0;
}

int Directory::WriteSectors(unsigned long first, unsigned int count) {
  if (volume == nullptr || detached) return ERR_NO_VOLUME;
  if (first + count > sectorCount) return ERR_FILE_WRITE;
  // Checked only once a first sector has been recorded. A mismatch means the table in memory may
  // belong to another disk, so the whole volume is made read-only, not just this folder.
  if (readFlag && MapSector(0) != firstSectorMark) {
    Printf(
        "WriteSectors( ID=%08lxH, count=%02xH ): GAG! hackFirstSector=%08lxH MapSector(0)=%08lxH\n",
        first, count, firstSectorMark, MapSector(0));
    volume->ReadOnlyFlag(1);
    return ERR_FILE_WRITE;
  }
  // The disk table is what gets written when there is one. A change made only in the working table
  // does not reach the disk, which is why edits here are usually copied to the twin.
  auto& table = HasRealEntries() ? real : units;
  for (unsigned int i = 0; i < count;) {
    unsigned long const sector = MapSector(first + i);
    unsigned char* bytes = SectorBytes(table, first + i);
    // A sector past the chain would land outside the folder: refused.
    if (sector == 0 || bytes == nullptr) return ERR_FILE_WRITE;
    unsigned int const run = RunLength(table, first + i, count - i, sector, bytes);
    int const status = volume->WriteSectors(bytes, sector, run);
    if (status != 0) return status;
    i += run;
  }
  return 0;
}

// Sectors that follow each other on the disk and in the table go in one
// transfer: a folder's unit is one command, not one a sector.
unsigned int Directory::RunLength(std::vector<std::unique_ptr<DirEntry[]>>& table,
                                  unsigned long first, unsigned int most, unsigned long sector,
                                  unsigned char const* bytes) {
  unsigned long const bps = BytesPerSector();
  // Starts at 1, so the callers' loops always advance. If four sectors of a unit map to 100, 101,
  // 102 and 200, the first run is 3 and the next is 1.
  unsigned int n = 1;
  while (n < most && MapSector(first + n) == sector + n &&
         SectorBytes(table, first + n) == bytes + n * bps)
    ++n;
  return n;
}

// On the disk a recording is a WAV file whose first cluster holds the header. The working entry
// shows only the audio: extension SND, one cluster less in size, and a start cluster after the
// header.
void Directory::TranslateDiskTable() {
  ::FAT* fat = Table();
  unsigned long const c = BytesPerClusterOfVolume();
  for (int i = 0; i < EntryCount(); ++i) {
    DirEntry* disk = Slot(real, i);
    DirEntry* work = Slot(units, i);
    if (disk == nullptr || work == nullptr || disk->IsEmpty() || disk->IsLongFilename()) continue;
    if (std::memcmp(disk->Ext(), "WAV", 3) != 0) continue;
    work->Ext("SND");
    // With 32768-byte clusters, a disk size of 132768 becomes 100000 bytes of audio. A file
    // smaller than its header cluster counts as having none.
    work->Size(disk->Size() >= c ? disk->Size() - c : 0);
    unsigned long const audio = fat != nullptr ? fat->FirstAudioCluster(disk) : 0;
    FirstRealCluster(work, fat != nullptr && fat->MetaClusters() > 1
                               ? audio
                               : (fat != nullptr && fat->IsValidCluster(FirstCluster(disk))
                                      ? fat->NextCluster(FirstCluster(disk))
                                      : 0));
    // When the header cluster is the whole chain, the link after it is the end mark. That is no
    // usable cluster number, so 0 is stored to mean no audio.
    if (fat != nullptr && fat->IsLast(FirstCluster(work))) FirstRealCluster(work, 0);
  }
}

int Directory::UnitCount(int count) {
  unsigned long const sectors = static_cast<unsigned long>(count) * unitSize / BytesPerSector();
  // The mask grows first: if that fails, the counts keep their old values and still fit the old
  // mask.
  if (dirty.Grow(static_cast<long>(sectors) + 1) != 0) return ERR_NO_MEMORY;
  sectorCount = sectors;
  entryCount = static_cast<int>(sectors * BytesPerSector() / 32);
  PostRecoveryNotice(CFTManager::kUnitCount, count);
  return 0;
}

int Directory::Grow(int count) {
  RTXSemaphoreBlock lock(Sync());
  // The fixed root cannot be extended, as its region is set by the boot sector; a full one is
  // reported as a full disk.
  if (IsFixedRoot() || detached || entry == nullptr) return ERR_DISK_FULL;
  size_t const old = units.size();
  if (static_cast<size_t>(count) <= old) return 0;
  if (static_cast<unsigned long>(count) * unitSize > kMaxDirectoryBytes) return ERR_DISK_FULL;
  ::FAT* fat = Table();
  if (fat == nullptr) return ERR_NO_VOLUME;
  // Memory is obtained before the chain is touched, so running out of it leaves the folder on the
  // disk as it was. The new units join the table only after ExtendChain has succeeded.
  std::vector<std::unique_ptr<DirEntry[]>> added;
  unsigned long const per = unitSize / 32;
  for (size_t i = old; i < static_cast<size_t>(count); ++i) {
    std::unique_ptr<DirEntry[]> unit(new (std::nothrow) DirEntry[per]);
    if (unit == nullptr) return ERR_NO_MEMORY;
    std::memset(static_cast<void*>(unit.get()), 0, unitSize);
    added.push_back(std::move(unit));
  }
  unsigned long const first = FirstCluster();
  int const status = fat->ExtendChain(entry, first, static_cast<unsigned long>(count) - old);
  if (status != 0) return status;
  ::BootSector* boot = volume->BootSector();
  // An empty FAT32 root has just received its first cluster. Its entry is private to this object
  // and lies in no folder, so the boot sector is the place to record the number.
  if (entry == &rootEntry && boot != nullptr && boot->RootDirCluster() == 0) {
    boot->RootDirCluster(fat->MetaToRealCluster(FirstCluster()));
    boot->Write(0);
  }
  for (auto& unit : added) units.push_back(std::move(unit));
  PostRecoveryNotice(CFTManager::kGrowDir, count);
  // Raises EntryCount; until this has run, Slot refuses the indexes of the new units.
  return UnitCount(count);
}

int Directory::GrowReal(int count) {
  unsigned long const per = unitSize / 32;
  while (static_cast<int>(real.size()) < count) {
    std::unique_ptr<DirEntry[]> unit(new (std::nothrow) DirEntry[per]);
    if (unit == nullptr) return ERR_NO_MEMORY;
    std::memset(static_cast<void*>(unit.get()), 0, unitSize);
    real.push_back(std::move(unit));
  }
  return 0;
}

void Directory::SetDirty(DirEntry const* e) {
  RTXSemaphoreBlock lock(Sync());
  int const i = EntryIndex(e);
  // The pointer is not from the working table. MoveAudioEntry, for one, gets here by passing a
  // twin to MoveEntry. A pointer found in neither table is ignored.
  if (i < 0) {
    // A twin in the disk table marks the same sector.
    if (HasRealEntries()) {
      unsigned long const per = unitSize / 32;
      for (size_t u = 0; u < real.size(); ++u)
        if (e >= real[u].get() && e < real[u].get() + per) {
          unsigned long const at =
              u * unitSize + static_cast<unsigned long>(e - real[u].get()) * 32;
          dirty.Set(static_cast<long>(at / BytesPerSector()));
          PostRecoveryNotice(CFTManager::kDirtyUnit, static_cast<int>(at / unitSize));
        }
    }
    return;
  }
  // Entry 20 starts at byte 640, so with 512-byte sectors it marks sector 1.
  dirty.Set(static_cast<long>(static_cast<unsigned long>(i) * 32 / BytesPerSector()));
  PostRecoveryNotice(CFTManager::kDirtyUnit,
                     static_cast<int>(static_cast<unsigned long>(i) * 32 / unitSize));
}

void Directory::SetDirty(int unit) {
  RTXSemaphoreBlock lock(Sync());
  unsigned long const per = unitSize / BytesPerSector();
  // Marks every sector of the unit: with 4 sectors a unit, unit 2 marks sectors 8 to 11.
  dirty.Set(static_cast<long>(static_cast<unsigned long>(unit) * per), static_cast<long>(per));
  PostRecoveryNotice(CFTManager::kDirtyUnit, unit);
}

// Tells whether the disk in the drive is still the one this folder was read from, by comparing the
// stamps in "." and ".." with the folder's own. With fix set, the stamps on the disk are
// rewritten; otherwise a difference makes the volume read-only.
int Directory::CheckHotSwap(int fix) {
  if (volume == nullptr || volume->ReadOnlyFlag() || !readFlag || volume->IsNativeBWAV() ||
      detached)
    return 0;
  unsigned long const sector = MapSector(0);
  if (sector != firstSectorMark) {
    Printf("CheckHotSwap: GAG! hackFirstSector=%08lxH MapSector(0)=%08lxH\n", firstSectorMark,
           sector);
    volume->ReadOnlyFlag(1);
    return ERR_FILE_WRITE;
  }
  // The sector goes into a buffer of its own, so the table in memory, which may hold unsaved
  // changes, is not overwritten.
  std::vector<unsigned char> buffer(BytesPerSector());
  int const status = volume->ReadSectors(buffer.data(), sector, 1);
  if (status != 0) return status;
  // A root has no "." or ".." to compare, so for it the check ends with the sector having been
  // readable.
  if (RootDirFlag() || entry == nullptr) return 0;
  DirEntry d0, d1;
  std::memcpy(static_cast<void*>(&d0), buffer.data(), 32);
  std::memcpy(static_cast<void*>(&d1), buffer.data() + 32, 32);
  unsigned long const own = entry->DateTime();
  if (d0.DateTime() == own && d1.DateTime() == own) return 0;
  if (fix) {
    d0.DateTime(own);
    d1.DateTime(own);
    std::memcpy(buffer.data(), &d0, 32);
    std::memcpy(buffer.data() + 32, &d1, 32);
    return volume->WriteSectors(buffer.data(), sector, 1);
  }
  char name[13] = {};
  entry->MakeFilename(name);
  Printf("CheckHotSwap: entry(%s)DT=%08lxH 0DT=%08lxH 1DT=%08lxH\n", name, own, d0.DateTime(),
         d1.DateTime());
  volume->ReadOnlyFlag(1);
  return ERR_FILE_WRITE;
}

// ---- entries --------------------------------------------------------------------------------

DirEntry* Directory::NewEntry(int atEnd) {
  RTXSemaphoreBlock lock(Sync());
  if (detached) return AddEntry();
  // A folder whose chain is damaged is never written: nothing is made in it.
  if (badChain) return nullptr;
  for (int i = nextNewEntry < 0 ? 0 : nextNewEntry; i < EntryCount(); ++i) {
    DirEntry* e = Entry(i);
    if (e == nullptr) break;
    // With atEnd set, a slot must be the end of the folder as IsLastEntry reports it; otherwise
    // whatever slot IsEmpty accepts will do.
    if (atEnd ? e->IsLastEntry() : e->IsEmpty()) {
      // Later searches start behind this slot, so two calls in a row give two slots even if the
      // first has not been filled in yet. RemoveEntry moves the start back.
      nextNewEntry = i + 1;
      return e;
    }
  }
  if (IsFixedRoot()) return nullptr;
  int const next = static_cast<int>(units.size()) + 1;
  std::printf("Growing Dir to %d\n", next);
  if (Grow(next) != 0) return nullptr;
  // Grow extends the chain and the working table only; the disk table has to follow, or the new
  // entries would have no twins.
  if (HasRealEntries() && GrowReal(next) != 0) return nullptr;
  // The whole new unit is marked, not just the entry to be used: the cluster still holds whatever
  // was stored there before, and the zeros must replace it.
  SetDirty(next - 1);
  // The first slot of the new unit: growing to 3 units of 128 entries gives index 256.
  int const i = (next - 1) * EntriesPerUnit();
  nextNewEntry = i + 1;
  return Entry(i);
}

DirEntry* Directory::NewRealEntry(int atEnd) {
  RTXSemaphoreBlock lock(Sync());
  if (!HasRealEntries()) return nullptr;
  // Searches the disk table alone and, unlike NewEntry, never grows the folder.
  for (int i = nextNewRealEntry; i < EntryCount(); ++i) {
    DirEntry* e = Slot(real, i);
    if (e == nullptr) break;
    if (atEnd ? e->IsLastEntry() : e->IsEmpty()) {
      nextNewRealEntry = i + 1;
      return e;
    }
  }
  return nullptr;
}

DirEntry* Directory::CreateEntry(char const* name, char const* ext, unsigned char attrib,
                                 int atEnd) {
  RTXSemaphoreBlock lock(Sync());
  DirEntry* e = NewEntry(atEnd);
  if (e == nullptr) return nullptr;
  // A reused slot still carries the size and start cluster of the deleted file, so it is cleared
  // before it is filled.
  std::memset(static_cast<void*>(e), 0, sizeof(DirEntry));
  e->Name(name);
  e->Ext(ext);
  e->Attrib(attrib);
  e->DateTime(RTXTime::GetDOSDateTime(nullptr));
  if (DirEntry* twin = Twin(e)) std::memcpy(static_cast<void*>(twin), e, 32);
  SetDirty(e);
  return e;
}

DirEntry* Directory::CreateEntry(char const* pattern, unsigned char attrib) {
  RTXSemaphoreBlock lock(Sync());
  DirEntry* e = NewEntry(0);
  if (e == nullptr) return nullptr;
  std::memset(static_cast<void*>(e), 0, sizeof(DirEntry));
  e->Pattern(pattern);
  e->Attrib(attrib);
  e->DateTime(RTXTime::GetDOSDateTime(nullptr));
  if (DirEntry* twin = Twin(e)) std::memcpy(static_cast<void*>(twin), e, 32);
  SetDirty(e);
  return e;
}

DirEntry* Directory::ResetEntry(char const* name, char const* ext, unsigned char attrib) {
  RTXSemaphoreBlock lock(Sync());
  DirMatch match(this, name, ext, 0, false);
  DirEntry* e = match.FindFirst(0);
  if (e == nullptr) return CreateEntry(name, ext, attrib, 0);
  // The chain has to be freed first: StartedAnew sets the start cluster to 0, and the chain could
  // not be found after that.
  FreeClusterChain(e);
  return StartedAnew(e, attrib);
}

DirEntry* Directory::ResetEntry(char const* pattern, unsigned char attrib) {
  RTXSemaphoreBlock lock(Sync());
  DirMatch match(this, pattern, 0, false);
  DirEntry* e = match.FindFirst(0);
  if (e == nullptr) return CreateEntry(pattern, attrib);
  FreeClusterChain(e);
  return StartedAnew(e, attrib);
}

DirEntry* Directory::StartedAnew(DirEntry* e, unsigned char attrib) {
  e->Attrib(attrib);
  e->DateTime(RTXTime::GetDOSDateTime(nullptr));
  e->Size(0);
  FirstCluster(e, 0);
  SetDirty(e);
  return e;
}

int Directory::FreeClusterChain(DirEntry* e) {
  ::FAT* fat = Table();
  if (e == nullptr || fat == nullptr) return ERR_NO_VOLUME;
  unsigned long const first = FirstCluster(e);
  // An entry without data has no valid start cluster and nothing to free. The number in the entry
  // is left as it is, so the caller must clear it or drop the entry.
  if (fat->IsValidCluster(first)) fat->FreeChain(first);
  SetDirty(e);
  return 0;
}

// Walks back from the short entry. With pieces in slots 4 to 6 and the entry in 7, it deletes 6, 5
// and 4, and stops at 4, which has the 0x40 flag. The flag keeps it out of pieces of an earlier
// name. An index of -1 does nothing.
void Directory::EmptyLongNamePieces(int index) {
  for (int i = index - 1; i >= 0; --i) {
    DirEntry* piece = Entry(i);
    if (piece == nullptr || !piece->IsLongFilename() || piece->IsEmpty()) break;
    // Read before the piece is deleted: the deleted mark 0xE5 has bit 0x40.
    bool const first = (piece->Bytes()[0] & 0x40) != 0;
    piece->MakeEmpty();
    if (DirEntry* t = Twin(piece)) t->MakeEmpty();
    SetDirty(piece);
    if (first) break;
  }
}

int Directory::RemoveEntry(DirEntry* e, int freeChain) {
  RTXSemaphoreBlock lock(Sync());
  int const index = EntryIndex(e);
  // Only entries of the working table are accepted; a pointer to a twin gives -1 and is refused.
  if (index < 0) return ERR_FILE_NOT_FOUND;
  DirEntry* twin = Twin(e);
  ::FAT* fat = Table();
  if (freeChain && fat != nullptr) {
    // The twin's chain starts at the header cluster, which goes too.
    unsigned long const first = twin != nullptr && fat->IsValidCluster(FirstCluster(twin))
                                    ? FirstCluster(twin)
                                    : FirstCluster(e);
    if (fat->IsValidCluster(first)) fat->FreeChain(first);
  }
  // The long-name pieces go with their short entry.
  EmptyLongNamePieces(index);
  e->MakeEmpty();
  if (twin != nullptr) twin->MakeEmpty();
  SetDirty(e);
  // Makes the freed slot available again: with the search start at 12, removing entry 5 sets it
  // back to 5.
  if (nextNewEntry > index) nextNewEntry = index;
  if (nextNewRealEntry > index) nextNewRealEntry = index;
  return 0;
}

int Directory::NameEntry(DirEntry* e, char const* name) {
  RTXSemaphoreBlock lock(Sync());
  if (e == nullptr) return ERR_FILE_NOT_FOUND;
  e->Name(name);
  // Only the eight-character name changes, so the SND and WAV extensions of a pair stay as they
  // are.
  if (DirEntry* twin = Twin(e)) twin->Name(name);
  SetDirty(e);
  return 0;
}

int Directory::RenameEntry(DirEntry* e, char const* pattern) {
  RTXSemaphoreBlock lock(Sync());
  if (e == nullptr) return ERR_FILE_NOT_FOUND;
  if (pattern == nullptr || !IsAcceptableName(pattern)) return B_BAD_VALUE;
  DirMatch match(this, pattern, 0, false);
  for (DirEntry* other = match.FindFirst(0); other != nullptr; other = match.FindNext(0))
    if (other != e) return ERR_DUPLICATE_FILENAME;
  e->Pattern(pattern);
  SetDirty(e);
  return 0;
}

int Directory::Pattern(DirEntry* e, char const* pattern) {
  RTXSemaphoreBlock lock(Sync());
  if (e == nullptr) return ERR_FILE_NOT_FOUND;
  e->Pattern(pattern);
  if (DirEntry* twin = Twin(e)) twin->Pattern(pattern);
  SetDirty(e);
  return 0;
}

int Directory::MoveEntry(DirEntry* dst, Directory* srcDir, DirEntry* src) {
  RTXSemaphoreBlock lock(Sync());
  if (dst == nullptr || srcDir == nullptr || src == nullptr) return ERR_FILE_NOT_FOUND;
  // The start cluster travels with the 32 bytes, so the file's data stays where it is and only its
  // entry moves.
  std::memcpy(static_cast<void*>(dst), src, 32);
  int const index = srcDir->EntryIndex(src);
  // Long-name pieces left behind would belong to no entry.
  srcDir->EmptyLongNamePieces(index);
  std::memset(static_cast<void*>(src), 0, 32);
  // A zeroed slot would end the folder for other readers wherever entries
  // follow it (or are made after it later): it is marked deleted.
  src->MakeEmpty();
  if (DirEntry* twin = srcDir->Twin(src)) std::memcpy(static_cast<void*>(twin), src, 32);
  // When dst is itself a twin, as MoveAudioEntry passes it, Twin gives null and nothing is copied.
  // SetDirty still finds its sector through the disk table.
  if (DirEntry* twin = Twin(dst)) std::memcpy(static_cast<void*>(twin), dst, 32);
  SetDirty(dst);
  srcDir->SetDirty(src);
  return 0;
}

int Directory::MoveEntry(Directory* srcDir, DirEntry* src) {
  RTXSemaphoreBlock lock(Sync());
  if (srcDir == this) return 0;
  if (src == nullptr) return ERR_FILE_NOT_FOUND;
  // The fields on the disk have no terminator; the extra zeroed byte in each array supplies it.
  char name[9] = {}, ext[4] = {};
  std::memcpy(name, src->Name(), 8);
  std::memcpy(ext, src->Ext(), 3);
  DirMatch match(this, name, ext, 0, false);
  if (match.FindFirst(0) != nullptr) return ERR_DUPLICATE_FILENAME;
  // This mainly reserves a slot. Its date, attributes and the rest are overwritten by the source
  // entry in the move that follows.
  DirEntry* dst = CreateEntry(name, ext, 0, 0);
  if (dst == nullptr) return ERR_NO_MEMORY;
  // A moved folder's ".." follows it.
  int const status = MoveEntry(dst, srcDir, src);
  return status;
}

int Directory::MoveAudioEntry(DirEntry* dst, Directory* srcDir, DirEntry* src) {
  RTXSemaphoreBlock lock(Sync());
  if (dst == nullptr || srcDir == nullptr || src == nullptr) return ERR_FILE_NOT_FOUND;
  DirEntry* twin = Twin(dst);
  if (twin == nullptr) {
    MoveEntry(dst, srcDir, src);
    dst->Attrib(0);
    SetDirty(dst);
    return 0;
  }
  // The source is a plain file entry, so it becomes the disk entry first. The working entry is
  // then derived from it in the same way TranslateDiskTable does: SND, one cluster less, start at
  // the audio.
  MoveEntry(twin, srcDir, src);
  std::memcpy(static_cast<void*>(dst), twin, 32);
  dst->Ext("SND");
  twin->Ext("WAV");
  dst->Attrib(0);
  twin->Attrib(0);
  unsigned long const c = BytesPerClusterOfVolume();
  dst->Size(twin->Size() >= c ? twin->Size() - c : 0);
  ::FAT* fat = Table();
  if (fat != nullptr) FirstRealCluster(dst, fat->FirstAudioCluster(twin));
  SetDirty(dst);
  return 0;
}

// ---- names ----------------------------------------------------------------------------------

void Directory::MakePathName(char* out, int index) const {
  if (out == nullptr) return;
  out[0] = 0;
  char name[256] = {};
  // Whether the parent's path already ends in this folder's own name.
  bool named = false;
  if (detached) {
    std::snprintf(out, 256, "%s", path.c_str());
  } else if (RootDirFlag() || parent == nullptr) {
    std::snprintf(out, 256, "%c:", volume != nullptr ? volume->DriveLetter() : '?');
  } else if (parent == this) {
    Printf("HEY, PARENT IS SELF!\n");
  } else {
    int const own = parent->EntryIndex(entry);
    parent->MakePathName(out, own);
    // When the parent does not find this folder's entry in its table, it leaves the name out, and
    // it is added from the entry below.
    named = own >= 0;
  }
  if (index >= 0) {
    // A detached listing names its entries by their short names.
    MakeFileName(detached ? name : nullptr, detached ? nullptr : name, index);
  } else if (entry != nullptr && !RootDirFlag() && !named) {
    entry->MakeFilename(name);
  } else {
    return;
  }
  size_t const length = std::strlen(out);
  std::snprintf(out + length, 256 - length, "\\%s", name);
}

// Gives the name under which the parent lists this folder, the long one if it has one. The buffer
// must hold 256 characters.
void Directory::MakeDirName(char* out) const {
  if (out == nullptr) return;
  if (RootDirFlag() || parent == nullptr) {
    std::snprintf(out, 256, "/");
    return;
  }
  parent->MakeFileName(nullptr, out, parent->EntryIndex(entry));
}

int Directory::MakeFileName(char* shortName, char* longName, int index) const {
  char name[13] = {};
  Directory* self = const_cast<Directory*>(this);
  DirEntry* e = self->Entry(index);
  if (e != nullptr) e->MakeFilename(name);
  // Thirteen bytes hold eight characters, a dot, three more and the terminator; longName needs
  // 256.
  if (shortName != nullptr) std::snprintf(shortName, 13, "%s", name);
  if (longName == nullptr) return 0;
  if (detached && index >= 0 && index < listed && !longNames[static_cast<size_t>(index)].empty()) {
    std::snprintf(longName, 256, "%s", longNames[static_cast<size_t>(index)].c_str());
    return 0;
  }
  int status = 0;
  // Emptied first, so that a name which could not be put together is noticed below and replaced by
  // the short one.
  longName[0] = 0;
  // The pieces stand directly before the entry, the one flagged 0x40 first.
  int first = index;
  for (int i = index - 1; i >= 0; --i) {
    DirEntry* piece = self->Entry(i);
    if (piece == nullptr || !piece->IsLongFilename() || piece->IsEmpty()) break;
    first = i;
    if ((piece->Bytes()[0] & 0x40) != 0) break;
  }
  // With no pieces, first still equals index and the short name is used. A failed assembly also
  // falls back to it, but its status is returned.
  if (first < index) status = self->GetLongFileName(self->Entry(first)->Bytes(), longName);
  if (status != 0 || longName[0] == 0) std::snprintf(longName, 256, "%s", name);
  return status;
}

// ---- detached listings ----------------------------------------------------------------------

DirEntry* Directory::AddEntry() {
  int const i = listed;
  // With 64 entries a unit, the entry with index 64 is the first to need a second unit. The
  // counter moves only after the memory is there, so a failure leaves the list unchanged.
  if (AllocateUnits(i / EntriesPerUnit() + 1) != 0) return nullptr;
  ++listed;
  // Grows in step with listed, so every index below listed has a place for its long name. An empty
  // string means that none was given.
  longNames.emplace_back();
  DirEntry* e = Entry(i);
  std::memset(static_cast<void*>(e), 0, sizeof(DirEntry));
  return e;
}

void Directory::LongName(int index, char const* name) {
  if (index < 0 || index >= listed) return;
  longNames[static_cast<size_t>(index)] = name != nullptr ? name : "";
}

void Directory::Dump() const {
  Printf("\nDIRECTORY\n");
  Printf("%-20s = %04xH\n", "EntryCount", static_cast<unsigned>(EntryCount()));
  Printf("%-20s = %04xH\n", "SectorCount", static_cast<unsigned>(sectorCount));
  Printf("%-20s = %04xH\n", "LockCount", static_cast<unsigned>(lockCount));
  Printf("%-20s = %04lxH\n", "FirstCluster", FirstCluster());
  Printf("%-20s = %04xH\n", "NextNewEntry", static_cast<unsigned>(nextNewEntry));
  Printf("%-20s = %04xH\n", "NextNewRealEntry", static_cast<unsigned>(nextNewRealEntry));
  Printf("%-20s = %04xH\n", "UnitCount", static_cast<unsigned>(units.size()));
  Printf("%-20s = %04xH\n", "RealUnitCount", static_cast<unsigned>(real.size()));
  Printf("%-20s = %04xH\n", "UnitSize", static_cast<unsigned>(unitSize));
  Directory* self = const_cast<Directory*>(this);
  for (int i = 0; i < EntryCount(); ++i)
    if (DirEntry const* e = self->Entry(i)) e->Dump(this);
  // The disk table is printed after the working one, so the two forms of an entry can be compared
  // by their order.
  for (int i = 0; HasRealEntries() && i < EntryCount(); ++i)
    if (DirEntry const* e = Slot(real, i)) e->Dump(this);
}
