// The FAT volume's cache of directories: lookup, eviction of the oldest and write-back.
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"

// ---- directory cache ----------------------------------------------------------------------------

int Fat32Volume::CheckCache(int fix) {
  // A host drive or an unmounted volume has no folders to probe and reports 0. Otherwise the first
  // non-zero status ends the check, so the folders after it are not asked.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!IsMounted() || IsHostDrive()) return 0;
  SCSIDevice* device = SCSI::Device(static_cast<unsigned>(volumeID));
  int status = device != nullptr ? device->TestUnitReady() : ERR_NO_VOLUME;
  if (status == 0) status = root->CheckHotSwap(0);
  for (int i = 0; status == 0 && i < cachedDirCount; ++i) status = cache[i]->CheckHotSwap(fix);
  return status;
}

// Hands out a folder that stays owned by the volume, so callers must not delete it. A later call
// may evict it once it is neither locked nor dirty. A null entry means the root, which is kept
// outside the cache array.
int Fat32Volume::GetDir(Directory** out, DirEntry* entry, Directory* parent) {
  // The folder cache is shared by every task's file operations.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (out == nullptr) return ERR_NO_MEMORY;
  *out = nullptr;
  if (entry == nullptr) {
    *out = root;
    return root != nullptr ? 0 : ERR_NO_VOLUME;
  }
  if (table == nullptr) return ERR_NO_VOLUME;
  // The first cluster is the key of the cache: two entries with the same one get the same
  // Directory.
  unsigned long const cluster = table->FirstCluster(entry);
  // A folder entry pointing back at its own folder or one above it would
  // make every walk down the tree endless.
  int depth = 0;
  for (Directory* up = parent; up != nullptr && depth < 1000; up = up->Parent(), ++depth) {
    if (up->FirstCluster() == cluster) {
      Printf("Volume(FAT32): folder at cluster %08lxH lies inside itself\n", cluster);
      return ERR_INVALID_CLUSTER;
    }
  }
  for (int i = 0; i < cachedDirCount; ++i) {
    if (cache[i]->FirstCluster() == cluster) {
      MarkYoungest(i);
      *out = cache[0];
      return 0;
    }
  }
  // A folder entry with no chain, or one of the volume's reserved numbers,
  // is no folder that can be read.
  if (!table->IsValidCluster(cluster)) return ERR_INVALID_CLUSTER;
  // FlushOldest drops nothing when no folder is evictable, so the count is tested again before a
  // slot is used.
  if (cachedDirCount >= kCacheSize) FlushOldest();
  if (cachedDirCount >= kCacheSize) return ERR_TOO_MANY_DIRS;
  // The audio folder of a volume that keeps crash-recovery copies keeps one
  // of itself.
  auto* dir =
      new (std::nothrow) Directory(this, entry, parent, static_cast<unsigned>(recoveryFlag));
  if (dir == nullptr) return ERR_NO_MEMORY;
  // Read runs before the folder enters the cache, so after a failure a plain delete is enough.
  int const status = dir->Read();
  if (status != 0) {
    delete dir;
    return status;
  }
  cache[cachedDirCount++] = dir;
  // In an empty cache the new folder already sits at index 0, and this call changes nothing.
  MarkYoungest(cachedDirCount - 1);
  *out = cache[0];
  return 0;
}

void Fat32Volume::MarkYoungest(int index) {
  // GetDir already holds this semaphore when it calls here, so the same task must be able to take
  // it again.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (index <= 0 || index >= cachedDirCount) return;
  Directory* dir = cache[index];
  // With folders A B C D and index 2 the order becomes C A B D.
  for (int i = index; i > 0; --i) cache[i] = cache[i - 1];
  cache[0] = dir;
}

// A locked or dirty folder also keeps its cached ancestors, since the test recurses through the
// children.
bool Fat32Volume::IsEvictable(Directory const* dir) const {
  if (dir->IsLocked() || dir->IsDirty()) return false;
  // Folders read through this one hold pointers into it.
  for (int i = 0; i < cachedDirCount; ++i)
    if (cache[i]->Parent() == dir && !IsEvictable(cache[i])) return false;
  return true;
}

// Takes no lock itself, so callers must hold the semaphore. Cached subfolders go first because
// they point into their parent.
void Fat32Volume::DropCached(int index) {
  Directory* dir = cache[index];
  for (int i = cachedDirCount - 1; i >= 0; --i)
    if (cache[i]->Parent() == dir) {
      DropCached(i);
      // The nested call shifted the array, so the scan starts again at the last slot.
      i = cachedDirCount;
    }
  // Dropping subfolders may have moved this folder, so its index is looked up again.
  for (index = 0; cache[index] != dir; ++index) {
  }
  // The match and its current entry must not outlive the folder they refer to.
  if (match.Dir() == dir) {
    match.Dir(nullptr);
    currentEntry = nullptr;
  }
  for (int i = index; i + 1 < cachedDirCount; ++i) cache[i] = cache[i + 1];
  cache[--cachedDirCount] = nullptr;
  delete dir;
}

void Fat32Volume::FlushOldest() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // The youngest folder is at index 0, so the search for the oldest runs from the end.
  for (int i = cachedDirCount - 1; i >= 0; --i) {
    if (IsEvictable(cache[i])) {
      DropCached(i);
      return;
    }
  }
}

void Fat32Volume::ResetCache() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Deletes locked and dirty folders too, without updating them first.
  for (int i = 0; i < cachedDirCount; ++i) {
    delete cache[i];
    cache[i] = nullptr;
  }
  if (cachedDirCount > 0) {
    match.Dir(nullptr);
    currentEntry = nullptr;
  }
  cachedDirCount = 0;
}

int Fat32Volume::UncacheDir(unsigned long firstCluster) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  for (int i = 0; i < cachedDirCount; ++i) {
    // A cached folder that cannot be evicted is also reported as not found.
    if (cache[i]->FirstCluster() == firstCluster && IsEvictable(cache[i])) {
      DropCached(i);
      return 0;
    }
  }
  return ERR_DIR_NOT_FOUND;
}

int Fat32Volume::UncacheDir(char const* name11) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (name11 == nullptr) return ERR_DIR_NOT_FOUND;
  for (int i = 0; i < cachedDirCount; ++i) {
    Directory* dir = cache[i];
    // Compares the raw 8+3 name, padded with spaces and without a dot.
    if (dir->Entry() != nullptr && !dir->RootDirFlag() &&
        std::memcmp(dir->Entry()->Bytes(), name11, 11) == 0 && IsEvictable(dir)) {
      DropCached(i);
      return 0;
    }
  }
  return ERR_DIR_NOT_FOUND;
}

int Fat32Volume::UpdateCache(int force) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  for (int i = 0; i < cachedDirCount; ++i) {
    if (cache[i] == nullptr) return ERR_DIR_NOT_FOUND;
    int const status = cache[i]->Update(force);
    // A failure leaves the folders after this one without their update.
    if (status != 0) return status;
  }
  return 0;
}

bool Fat32Volume::IsCacheDirty() const {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  for (int i = 0; i < cachedDirCount; ++i)
    if (cache[i] != nullptr && cache[i]->IsDirty()) return true;
  return false;
}
