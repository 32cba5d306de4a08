// The volume's side of crash recovery: the open flag kept in the boot
// sector while the disk is in use, and the recovery of a volume left open
// by a crash from the table's and the audio folder's copies, with the
// clusters that no file reaches given back.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"

bool Fat32Volume::ClosedForCFT(char* mark) {
  if (mark != nullptr) mark[0] = 0;
  bool readHere = false;
  if (IsHostDrive() || HoldBootSector(&readHere) != 0) return true;
  char text[33] = {};
  std::snprintf(text, sizeof text, "%s", bootSector->UnitSerialNumber());
  if (readHere) {
    delete bootSector;
    bootSector = nullptr;
  }
  if (mark != nullptr) std::snprintf(mark, 33, "%s", text);
  // Volumes without the field (12- and 16-bit tables) read it empty. A
  // field that holds no text is no unit's mark. Any printable mark counts
  // as open, not only one that begins "Qe": the unit identifier written
  // when a disk opens need not begin so here (its fallback is "MORVU"), and
  // an open disk taken as closed would let a crash go unnoticed.
  if (text[0] == 0) return true;
  for (char const* p = text; *p != 0; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) > 0x7E) return true;
  return false;
}

void Fat32Volume::ReleaseRecoveryCopies() {
  if (table == nullptr || !table->RecoveryHeld()) return;
  table->ReleaseRecovery();
  for (int i = 0; i < cachedDirCount; ++i)
    if (cache[i] != nullptr) cache[i]->BeginRecoveryCopy();
}

void Fat32Volume::OpenForCFT() {
  if (IsHostDrive() || bootSector == nullptr) return;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  ReleaseRecoveryCopies();
  // The copies start from what the disk holds: whatever they kept of an
  // earlier pass is older than the disk, and a restore would take it back.
  Update(1);
  if (table != nullptr && table->KeepsRecovery()) {
    table->RestartRecoveryFat();
    for (int i = 0; i < cachedDirCount; ++i)
      if (cache[i] != nullptr && cache[i]->AnAudioDir()) cache[i]->RestartRecoveryCopies();
  }
  // The boot sector's field holds 32 characters of the identifier. Without
  // one the mark is "MORVU" (as the recovery folder's name falls back): an
  // empty mark reads as closed, and a crash would go unnoticed.
  char const* id = MORVU_unitIdentifier[0] != '\0' ? MORVU_unitIdentifier : "MORVU";
  char unit[33] = {};
  std::memcpy(unit, id, strnlen(id, sizeof unit - 1));
  bootSector->UnitSerialNumber(unit);
}

void Fat32Volume::CloseForCFT() {
  if (IsHostDrive() || bootSector == nullptr) return;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Closed only once the disk holds everything: the headers and entries of
  // the files recorded, and the table that leads to them.
  Update(1);
  bootSector->UnitSerialNumber("");
  // Settled: this run's copies begin from the disk as it is now.
  ReleaseRecoveryCopies();
}

// What each file and folder on the disk reaches, and (with `resize`) the
// sizes of recorded files made to follow their chains.
std::vector<bool> Fat32Volume::ReachedClusters(bool resize) {
  unsigned long const units = table->NumClusters();
  std::vector<bool> reached(units, false);
  unsigned long const c = BytesPerCluster();
  auto walk = [&](unsigned long first) {
    unsigned long n = 0;
    for (unsigned long x = first; table->IsValidCluster(x) && x < units && !reached[x];
         x = table->NextCluster(x)) {
      reached[x] = true;
      ++n;
    }
    return n;
  };
  std::function<void(std::string const&)> folder = [&](std::string const& path) {
    DirMatch m;
    if (InitFindFirst(&m, (path + "/*.*").c_str(), 0) != 0 || m.Dir() == nullptr) return;
    Directory* dir = m.Dir();
    std::vector<std::string> below;
    for (DirEntry* e = m.FindFirst(0); e != nullptr; e = m.FindNext(0)) {
      if (e->IsVolume()) continue;
      // A wave file of the disk table starts at its header cluster, which
      // the working entry leaves out.
      DirEntry* twin = dir->HasRealEntries() ? dir->RealEntry(m.Index()) : nullptr;
      if (twin != nullptr && (twin->IsEmpty() || twin->IsLongFilename())) twin = nullptr;
      DirEntry* whole = twin != nullptr ? twin : e;
      unsigned long const clusters = walk(dir->FirstCluster(whole));
      if (twin != nullptr) walk(dir->FirstCluster(e));
      unsigned long long const chain = static_cast<unsigned long long>(clusters) * c;
      if (e->IsSubdir()) {
        char shortName[16] = {};
        char longName[256] = {};
        m.GetFileName(shortName, longName);
        below.push_back(path + "/" + (longName[0] != 0 ? longName : shortName));
      } else if (resize && clusters > 0 &&
                 (chain > whole->Size() + (c - 1) || (twin != nullptr && chain < whole->Size()))) {
        // Recorded clusters are whole: the size follows the chain, longer
        // for clusters recorded since the entry was written, shorter for
        // clusters a trim gave back; the header says the same. But a take
        // stopped after the copy's last second and before the disk's next
        // update ends within its last cluster, as the copy's entry says:
        // its header takes that end, or the silence after it would cover
        // what the track held there.
        whole->Size(static_cast<unsigned long>(chain));
        if (twin != nullptr) {
          e->Size(static_cast<unsigned long>(chain - c));
          unsigned long long const copied = dir->CopiedEntrySize(m.Index(), whole);
          unsigned long long const data =
              copied > chain - c && copied < chain ? copied - c : chain - c;
          dir->BWAVHeaderNewSize(dir->FirstCluster(twin), static_cast<unsigned long>(data), false);
        }
        dir->SetDirty(e);
      }
    }
    DeInitFindFirst(&m);
    for (std::string const& sub : below) folder(sub);
  };
  if (root->Entry() != nullptr) walk(root->FirstCluster());
  folder("");
  return reached;
}

int Fat32Volume::FreeUnreachedClusters(std::vector<bool> const& reached) {
  int freed = 0;
  for (unsigned long n = 2; n < table->NumClusters() && n < reached.size(); ++n) {
    unsigned long const v = table->NextCluster(n);
    if (!reached[n] && (table->IsData(v) || table->IsLast(v))) {
      table->FreeCluster(n);
      ++freed;
    }
  }
  return freed;
}

int Fat32Volume::FreeLostClusters() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!IsMounted() || IsHostDrive()) return 0;
  int const freed = FreeUnreachedClusters(ReachedClusters(false));
  if (freed != 0)
    Printf("Volume %X: %d lost clusters freed\n", static_cast<unsigned>(volumeID), freed);
  return freed;
}

int Fat32Volume::RecoverFromCFT() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!IsMounted() || !table->KeepsRecovery()) return ERR_NO_VOLUME;
  int status = table->ReadRecoveryFat();
  if (status != 0) return status;
  bool const sameTable = table->CompareRecoveryFat() == 0;
  if (!sameTable) {
    status = table->RestoreRecoveryFat();
    if (status != 0) return status;
  }
  // Files whose entries never reached the disk come back from the folder's
  // copy, on clusters in use that no file on the disk reaches.
  unsigned long const units = table->NumClusters();
  std::vector<bool> const reached = ReachedClusters(false);
  int restored = 0;
  {
    DirMatch audio;
    if (InitFindFirst(&audio, "/AUDIO/*.*", 0) == 0 && audio.Dir() != nullptr &&
        audio.Dir()->AnAudioDir())
      restored = audio.Dir()->RestoreRecordedEntries([&](unsigned long first) {
        return first < units && !reached[first] && table->IsData(table->NextCluster(first));
      });
    DeInitFindFirst(&audio);
  }
  if (sameTable && restored == 0) return 0;

  // Every cluster a file or folder reaches is kept; whatever else the copy
  // holds in use was taken in the crash's second and is given back.
  FreeUnreachedClusters(ReachedClusters(true));
  status = table->Write();
  if (status == 0) status = Update(1);
  if (status == 0) CloseForCFT();
  Printf("CFT: Volume %X: recovered from its crash-recovery copy (%d)\n",
         static_cast<unsigned>(volumeID), status);
  return status;
}

int Fat32Volume::UpdateRecoveryDirs() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  for (int i = 0; i < cachedDirCount; ++i)
    if (cache[i] != nullptr && cache[i]->AnAudioDir()) cache[i]->UpdateRecoveryDir();
  return 0;
}

int Fat32Volume::DeleteRecoveryDirFile() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  for (int i = 0; i < cachedDirCount; ++i)
    if (cache[i] != nullptr && cache[i]->AnAudioDir()) cache[i]->DeleteRecoveryDirFile();
  return 0;
}
