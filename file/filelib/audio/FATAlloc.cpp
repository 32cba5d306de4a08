// Allocation policy of the allocation table: the free-cluster cache, audio
// clusters, contiguous runs, chain growth and freeing.
#include <algorithm>

#include "ErrorCodes.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"

// Clusters are handed out from a small cache of table entries found free, refilled by a scan that
// goes round the table from scanStart. The growth methods take a cluster from that cache, from the
// import scan or from a search for a contiguous run, and link it to a chain in both directions. A
// cluster stops being free only when its next link is written, so whoever takes one must link or
// reserve it. freeCount follows along, with 0 meaning it must be counted again. Cache and counters
// change under SyncSem, which nested calls take again, so its holder must be able to re-enter it.
unsigned long FAT::CountFree() const {
  unsigned long count = 0;
  for (unsigned long c = 2; c < units; ++c)
    if (Get(next, c) == 0) ++count;
  return count;
}

// Scans at most one lap from scanStart, wrapping from the last unit to 2. A full cache moves
// scanStart just past the last cluster cached, so the next fill goes on from there; a lap that
// ends early leaves it alone. The cached clusters stay free in the table. Only a restart recounts
// freeCount.
void FAT::FillFreeCache(bool restart) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  cacheCount = 0;
  cachePos = 0;
  if (restart || scanStart < 2 || scanStart >= units) scanStart = 2;
  if (units > 2) {
    unsigned long const from = scanStart;
    unsigned long c = from;
    do {
      if (IsFree(Get(next, c))) {
        cache[cacheCount++] = c;
        if (cacheCount == kFreeCacheSize) {
          scanStart = c + 1 >= units ? 2 : c + 1;
          break;
        }
      }
      c = c + 1 >= units ? 2 : c + 1;
    } while (c != from);
  }
  if (restart) freeCount = CountFree();
}

bool FAT::IsInFreeCache(unsigned long cluster) const {
  return std::find(std::begin(cache), std::end(cache), cluster) != std::end(cache);
}

// Returns 0 when a refill finds nothing free. A peek leaves the cache position and the count
// alone, so the next call gives the same cluster if it is still free.
unsigned long FAT::GetNextFreeCluster(bool peek) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  for (;;) {
    if (cachePos >= cacheCount) {
      FillFreeCache(false);
      if (cacheCount == 0) return 0;
    }
    unsigned long const c = cache[cachePos];
    // Taken past the cache (imports) since the fill: never hand it out twice.
    if (!IsFree(Get(next, c))) {
      ++cachePos;
      continue;
    }
    if (!peek) {
      ++cachePos;
      if (freeCount != 0) --freeCount;
    }
    return c;
  }
}

// Table numbering starts at 2 for the first data cluster, hence the subtraction: with a first data
// cluster of 100, cluster 5 becomes raw cluster 103.
ClusterID FAT::RawRFSCluster(unsigned long cluster) const {
  ::BootSector const* boot = Boot();
  if (boot == nullptr) return ClusterID();
  return ClusterID(static_cast<unsigned long>(volume->VolumeID()),
                   boot->FirstRFSDataCluster() + cluster - 2);
}

unsigned long FAT::LogicalCluster(unsigned long rawCluster) const {
  ::BootSector const* boot = Boot();
  if (boot == nullptr) return 0;
  // The inverse of RawRFSCluster: 103 - 100 + 2 gives 5 again. A raw cluster well below the data
  // area wraps to a huge unsigned number, so callers must check the result with IsValidCluster.
  return ClusterID(rawCluster).RawCluster() - boot->FirstRFSDataCluster() + 2;
}

ClusterID FAT::GetRawAudioCluster(unsigned long* out, bool reserve) {
  unsigned long const c = GetNextFreeAudioCluster(false);
  if (out != nullptr) *out = c;
  if (c == 0) return ClusterID();
  // The reserved mark makes the entry no longer free, and it is the mark ReclaimRFSClusters looks
  // for to give unused reservations back.
  if (reserve) SetNextCluster(c, RFSReservedValue());
  return RawRFSCluster(c);
}

void FAT::ReclaimRFSClusters(bool refill) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  for (unsigned long c = 2; c < units; ++c)
    if (IsRFSReserved(Get(next, c))) FreeCluster(c);
  if (refill) FillFreeCache(true);
}

void FAT::ResetFreeClusters(bool reclaim) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Passes false because the fill on the next line would otherwise be done twice.
  if (reclaim) ReclaimRFSClusters(false);
  FillFreeCache(true);
}

// The result leaves out the clusters set aside for wave headers. Without wait, a lock that stays
// busy also gives 0, so 0 does not prove a full disk.
unsigned long FAT::FreeClusterCount(bool wait) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem(), wait ? 0 : 100);
  if (lock.NotLockedFlag() > 1) return 0;  // busy
  if (freeCount == 0) freeCount = CountFree();
  return freeCount > waveHeaderCount ? freeCount - waveHeaderCount : 0;
}

void FAT::IncrementWaveHDRClusterCount(unsigned long n) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  waveHeaderCount += n;
}

void FAT::DecrementWaveHDRClusterCount(unsigned long n) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  waveHeaderCount = waveHeaderCount > n ? waveHeaderCount - n : 0;
}

unsigned long FAT::GetContiguous(unsigned long count) { return GetContiguous(2, count); }

// Finds the first run of free clusters at or after start, without wrapping, and links it as a
// complete chain of its own. It returns the first cluster, or 0 if there is no such run.
unsigned long FAT::GetContiguous(unsigned long start, unsigned long count) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (count == 0) return 0;
  unsigned long s = start > 2 ? start : 2;
  while (s < units) {
    if (!IsFree(Get(next, s))) {
      ++s;
      continue;
    }
    unsigned long i = 1;
    while (i < count && s + i < units && IsFree(Get(next, s + i))) ++i;
    if (i == count) break;
    if (s + i >= units) return 0;  // the run would reach past the last unit
    // Cluster s + i is in use, so no run can include it. Wanting 3 with 2, 3, 5, 6 and 7 free, the
    // search stops at s = 2, i = 2 and goes on at 5.
    s += i + 1;
  }
  if (s >= units) return 0;
  for (unsigned long i = 0; i < count; ++i) {
    SetNextCluster(s + i, i + 1 < count ? s + i + 1 : LastValue());
    SetPrevCluster(s + i, i == 0 ? LastValue() : s + i - 1);
  }
  // The run was taken past the cache, so cache and freeCount are rebuilt from the table.
  FillFreeCache(true);
  return s;
}

// Scans the table directly and leaves the cache as it is; GetNextFreeCluster later skips cached
// entries that were taken this way.
unsigned long FAT::GetImportNextCluster(unsigned long) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (units <= 2) return 0;
  if (scanStart < 2 || scanStart >= units) scanStart = 2;
  unsigned long const from = scanStart;
  unsigned long c = from;
  do {
    if (IsFree(Get(next, c))) {
      scanStart = c + 1 >= units ? 2 : c + 1;
      if (freeCount != 0) --freeCount;
      return c;
    }
    c = c + 1 >= units ? 2 : c + 1;
  } while (c != from);
  return 0;
}

// A last of 0 starts a new chain, recorded in the directory entry. A c of 0, the sign that no
// cluster was found, is passed on with nothing changed.
unsigned long FAT::GrowWith(DirEntry* entry, unsigned long last, unsigned long c) {
  if (c == 0) return 0;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (last != 0) {
    SetNextCluster(last, c);
    SetPrevCluster(c, last);
  } else {
    FirstCluster(entry, c);
    SetPrevCluster(c, LastValue());
  }
  SetNextCluster(c, LastValue());
  return c;
}

unsigned long FAT::GrowChain(DirEntry* entry, unsigned long last) {
  return GrowWith(entry, last, GetNextFreeCluster(false));
}

unsigned long FAT::GrowAudioChain(DirEntry* entry, unsigned long last) {
  return GrowWith(entry, last, GetNextFreeAudioCluster(false));
}

unsigned long FAT::GrowImportChain(DirEntry* entry, unsigned long last) {
  return GrowWith(entry, last, GetImportNextCluster());
}

unsigned long FAT::GrowContiguousChain(DirEntry* entry, unsigned long last, unsigned long count) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // The search begins at last, so the run lies behind the chain's end. The run comes back already
  // linked inside, and only the joint to the chain remains to be made.
  unsigned long const s = GetContiguous(last, count);
  if (s == 0) return 0;
  if (last != 0) {
    SetNextCluster(last, s);
    SetPrevCluster(s, last);
  } else {
    FirstCluster(entry, s);
  }
  return s;
}

int FAT::ExtendChain(DirEntry* entry, unsigned long last, unsigned long count) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (count == 0) return 0;
  if (last == 0) {
    last = GrowChain(entry, 0);
    if (last == 0) return ERR_DISK_FULL;
    --count;
  }
  // The caller may pass any cluster of the chain; growth starts from its real end. Clusters added
  // before the disk fills up stay linked.
  last = ChainEnd(last);
  for (; count > 0; --count) {
    last = GrowChain(entry, last);
    if (last == 0) return ERR_DISK_FULL;
  }
  return 0;
}

int FAT::ExtendContiguousChain(DirEntry* entry, unsigned long last, unsigned long count) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (count == 0) return 0;
  if (last != 0) last = ChainEnd(last);
  return GrowContiguousChain(entry, last, count) == 0 ? ERR_DISK_FULL : 0;
}

void FAT::FreeCluster(unsigned long cluster) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Entries 0 and 1 hold the media byte and the end marks.
  if (cluster < 2 || cluster >= units) return;
  bool const wasFree = IsFree(Get(next, cluster));
  SetNextCluster(cluster, FreeValue());
  SetPrevCluster(cluster, FreeValue());
  // 0 means "count again": raising it would give a count of 1.
  if (freeCount != 0 && !wasFree) ++freeCount;
}

int FAT::FreeChain(unsigned long cluster) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  unsigned long c = cluster;
  // The bound of units steps ends the walk even if the links form a loop.
  for (unsigned long n = 0; n < units && IsValidCluster(c); ++n) {
    // The link must be read first, since FreeCluster overwrites it.
    unsigned long const link = NextCluster(c);
    FreeCluster(c);
    c = link;
  }
  return 0;
}
