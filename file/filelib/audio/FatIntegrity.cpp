// The volume check: every folder walked from the root, each entry's chain
// held against its size and claimed in a second copy of the allocation
// table, then what nobody claimed counted and, with repair, saved as
// "FILEnnnn.CHK" files in the root or freed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/audio/Fault.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"

namespace {

RTXSemaphore* Sync() { return FileSystem::SyncSem(); }

bool Repairs(Fault const* fault) { return fault != nullptr && fault->RepairFlag() != 0; }

// The clusters of a chain in the table, in order, each once: the walk ends
// at the end mark, at a value that is no link, or where it comes back to a
// cluster already walked (broken is set for the last two).
std::vector<unsigned long> Walk(FAT const* fat, unsigned long first, bool* broken) {
  std::vector<unsigned long> chain;
  *broken = false;
  // Reused between walks (the check holds "fileSyncSem"): only the marks
  // set by a walk are cleared again.
  static std::vector<bool> seen;
  if (seen.size() < fat->NumClusters()) seen.assign(fat->NumClusters(), false);
  for (unsigned long c = first;;) {
    if (!fat->IsValidCluster(c) || seen[c]) {
      *broken = true;
      break;
    }
    unsigned long const v = fat->NextCluster(c);
    if (!fat->IsData(v)) {
      *broken = true;
      break;
    }
    seen[c] = true;
    chain.push_back(c);
    if (fat->IsLast(v)) break;
    c = v;
  }
  for (unsigned long c : chain) seen[c] = false;
  return chain;
}

char const* NameOf(DirEntry const* e, char* out) {
  if (e == nullptr) return "Unused";
  e->MakeFilename(out);
  return out;
}

}  // namespace

// ---- tables -----------------------------------------------------------------------------------

void FAT::ConsumeChain(unsigned long n, DirEntry const* entry, Fault* fault, bool keepHead) {
  RTXSemaphoreBlock lock(Sync());
  unsigned long c = n;
  unsigned long last = n;
  bool walked = false;
  // Each step consumes a cluster, so a loop meets a consumed one and stops.
  while (IsValidCluster(c)) {
    unsigned long const v = NextCluster(c);
    SetNextCluster(c, ConsumedValue());
    SetPrevCluster(c, ConsumedValue());
    last = c;
    walked = true;
    c = v;
  }
  if (keepHead) {
    if (last == n && IsReserved(c)) return;
    if (IsValidCluster(n)) {
      SetNextCluster(n, ReservedValue());
      SetPrevCluster(n, ReservedValue());
    }
  }
  if (walked && IsConsumed(c)) {
    if (fault != nullptr) fault->IncCrossCount();
    char name[13] = {};
    Printf("ConsumeChain( %05lxH, %s ): Cross-linked at cluster %05lxH\n", n, NameOf(entry, name),
           last);
  }
}

int FAT::CheckIntegrity(FAT* check, Fault* fault) {
  RTXSemaphoreBlock lock(Sync());
  if (check == nullptr || fault == nullptr) return ERR_NO_MEMORY;
  bool const scsi = volume != nullptr && volume->VolumeID() < 10;
  bool const repair = Repairs(fault);
  for (unsigned long c = 2; c < check->NumClusters(); ++c) {
    unsigned long const v = check->NextCluster(c);
    if (scsi && IsRFSReserved(v)) {
      // Taken for recording and never given to a file.
      check->FreeCluster(c);
      if (repair) FreeCluster(c);
      continue;
    }
    if (IsConsumed(v) || IsFree(v) || IsBad(v) || IsReserved(v)) continue;
    if (!check->IsData(v)) {
      fault->IncStrayCount();
      Printf("FAT::Check(): %05lx: %05lx (INVALID)\n", c, v);
      check->FreeCluster(c);
      if (repair) FreeCluster(c);
      continue;
    }
    fault->IncStrayCount();
    // What nobody claimed, up to where it would run into a claimed chain.
    bool broken = false;
    std::vector<unsigned long> const stray = Walk(check, c, &broken);
    Printf("FAT::Check(): %05lx: STRAY CHAIN of %04x units\n", c,
           static_cast<unsigned>(stray.size()));
    check->ConsumeChain(c, nullptr, fault, false);
    if (!repair || stray.empty()) continue;
    Directory* root = volume != nullptr ? volume->RootDir() : nullptr;
    DirEntry* e = nullptr;
    if (root != nullptr) {
      char name[16];
      std::snprintf(name, sizeof name, "FILE%04lx",
                    static_cast<unsigned long>(fault->StrayCount()));
      e = root->CreateEntry(name, "CHK", 0, 0);
    }
    if (e == nullptr) {
      for (unsigned long s : stray) FreeCluster(s);
      continue;
    }
    // The saved file ends where the unclaimed part does, so it shares no
    // cluster with another file.
    if (!IsLast(NextCluster(stray.back()))) SetNextCluster(stray.back(), LastValue());
    root->FirstCluster(e, c);
    e->Size(static_cast<unsigned long>(stray.size()) * volume->BytesPerCluster());
    root->SetDirty(e);
  }
  return 0;
}

// ---- folders ----------------------------------------------------------------------------------

int Directory::CheckIntegrity(::FAT* check, Fault* fault) {
  if (check == nullptr || fault == nullptr || detached) return ERR_NO_MEMORY;
  RTXSemaphoreBlock lock(Sync());
  IncLockCount();
  if (RootDirFlag()) {
    Printf("Checking %c:\\\n", volume->DriveLetter());
  } else {
    char name[256] = {};
    MakePathName(name, -1);
    Printf("Checking %s\n", name);
  }
  int status = 0;
  for (int i = 0; i < EntryCount() && status == 0; ++i) {
    ::DirEntry* e = HasRealEntries() ? RealEntry(i) : Entry(i);
    if (e == nullptr || e->IsEmpty()) continue;
    status = CheckFile(e, check, fault);
  }
  DecLockCount();
  // A disk table (the native audio folder) is written only when forced.
  int const written = Update(Repairs(fault) ? 1 : 0);
  return status != 0 ? status : written;
}

int Directory::CheckFile(::DirEntry* e, ::FAT* check, Fault* fault) {
  if (e->IsLongFilename()) return 0;
  ::FAT* fat = Table();
  if (fat == nullptr) return ERR_NO_VOLUME;
  unsigned long const first = FirstCluster(e);
  char name[13] = {};
  e->MakeFilename(name);
  if (!fat->IsValidMetaClusterChain(first)) {
    fault->IncOtherCount();
    Printf("DirEntry::Check( %s ): Bad metacluster chain starting at %08lx\n", name, first);
    return 0;
  }
  if (!e->IsSubdir() && fat->IsValidCluster(first)) return CheckNormalFile(e, check, fault);
  if (first == 0 && e->Size() == 0) return 0;
  if (e->IsSubdir()) return CheckSubdirFile(e, check, fault);
  fault->IncOtherCount();
  Printf("DirEntry::Check( %s ): Invalid start cluster = %08lx\n", name, first);
  if (Repairs(fault)) {
    e->Size(0);
    FirstCluster(e, 0);
    SetDirty(e);
  }
  return 0;
}

int Directory::CheckNormalFile(::DirEntry* e, ::FAT* check, Fault* fault) {
  ::FAT* fat = Table();
  unsigned long const b = BytesPerClusterOfVolume();
  if (fat == nullptr || b == 0) return ERR_NO_VOLUME;
  char name[13] = {};
  e->MakeFilename(name);
  unsigned long const size = e->Size();
  unsigned long const expected = (size + b - 1) / b;
  bool broken = false;
  unsigned long const found = Walk(fat, FirstCluster(e), &broken).size();
  bool const repair = Repairs(fault);
  if (found != expected) {
    fault->IncTruncCount();
    Printf("FileCheck( %s ): Bad chain size SIZE=%08lx ECOUNT=%04lx CCOUNT=%04lx\n", name, size,
           expected, found);
    if (repair && found > expected) {
      TruncateFile(e, check, expected);
    } else if (repair) {
      e->Size(found * b);
      SetDirty(e);
    }
  } else if (broken) {
    fault->IncTruncCount();
    Printf("FileCheck( %s ): Broken chain after %04lx clusters\n", name, found);
  }
  // A chain that loops or runs into a non-link gets its end mark where the
  // sound part ends; only its size would be mended otherwise.
  if (repair && broken && found <= expected) CutChain(e, check, found);
  unsigned long const remaining = FirstCluster(e);
  if (fat->IsValidCluster(remaining)) {
    // Where the chain runs into clusters an earlier file claimed.
    std::vector<unsigned long> const chain = Walk(fat, remaining, &broken);
    size_t shared = chain.size();
    for (size_t k = 0; k < chain.size() && shared == chain.size(); ++k) {
      unsigned long const v = check->NextCluster(chain[k]);
      if (check->IsConsumed(v) || check->IsReserved(v)) shared = k;
    }
    bool const wave = std::memcmp(e->Ext(), "WAV", 3) == 0 && (AnAudioDir() || AUserSubDir());
    check->ConsumeChain(remaining, e, fault, wave);
    if (repair && shared < chain.size()) {
      // The cross link is cut off this file, never freed: the clusters
      // behind the cut hold the other file's data.
      Printf("FileCheck( %s ): Cut before the cluster it shares at %05lxH\n", name, chain[shared]);
      if (shared == 0) {
        FirstCluster(e, 0);
        e->Size(0);
      } else {
        fat->SetNextCluster(chain[shared - 1], fat->LastValue());
        e->Size(std::min<unsigned long>(e->Size(), shared * b));
      }
      SetDirty(e);
    }
  }
  return 0;
}

int Directory::CheckSubdirFile(::DirEntry* e, ::FAT* check, Fault* fault) {
  ::FAT* fat = Table();
  if (fat == nullptr) return ERR_NO_VOLUME;
  unsigned long const first = FirstCluster(e);
  char name[13] = {};
  e->MakeFilename(name);
  bool const repair = Repairs(fault);
  if (e->Size() != 0) {
    fault->IncOtherCount();
    Printf("DirEntry::Check( %s ): Subdir has non-zero size = %08lx\n", name, e->Size());
    if (repair) {
      e->Size(0);
      SetDirty(e);
    }
  }
  if (fat->IsValidCluster(first)) {
    if (std::memcmp(e->Name(), ".       ", 8) == 0 || std::memcmp(e->Name(), "..      ", 8) == 0)
      return 0;
    // A folder reached before (inside itself, or sharing another's
    // clusters) is counted, not walked again: the walk would never end.
    bool const reached = check->IsConsumed(check->NextCluster(first));
    check->ConsumeChain(first, e, fault, false);
    if (reached) return 0;
    std::unique_ptr<Directory> sub(new (std::nothrow) Directory(volume, e, this, 0));
    if (sub == nullptr) return ERR_NO_MEMORY;
    int const status = sub->Read();
    if (status != 0) return status;
    return sub->CheckIntegrity(check, fault);
  }
  if (first != 0) {
    fault->IncOtherCount();
    Printf("DirEntry::Check( %s ): Subdir invalid start cluster = %08lx\n", name, first);
    if (repair) {
      e->Attrib(static_cast<unsigned char>(e->Attrib() & ~DirEntry::kSubdir));
      e->Size(0);
      FirstCluster(e, 0);
      SetDirty(e);
    }
  }
  return 0;
}

int Directory::TruncateFile(::DirEntry* e, ::FAT* check, unsigned long clusters) {
  RTXSemaphoreBlock lock(Sync());
  if (e == nullptr) return ERR_FILE_NOT_FOUND;
  e->Size(clusters * BytesPerClusterOfVolume());
  CutChain(e, check, clusters);
  SetDirty(e);
  return 0;
}

void Directory::CutChain(::DirEntry* e, ::FAT* check, unsigned long clusters) {
  ::FAT* fat = Table();
  if (fat == nullptr) return;
  unsigned long const first = FirstCluster(e);
  if (!fat->IsValidCluster(first)) return;
  if (clusters == 0) {
    fat->FreeChain(first);
    if (check != nullptr) check->FreeChain(first);
    FirstCluster(e, 0);
    SetDirty(e);
    return;
  }
  unsigned long const last = fat->NextCluster(first, clusters - 1);
  if (!fat->IsValidCluster(last)) return;
  fat->SetNextCluster(last, fat->LastValue());
  if (check != nullptr) check->SetNextCluster(last, check->LastValue());
}

// ---- volume -----------------------------------------------------------------------------------

int Fat32Volume::CheckIntegrity(Fault* fault) {
  RTXSemaphoreBlock lock(Sync());
  if (fault == nullptr) return ERR_NO_MEMORY;
  if (IsHostDrive()) return ERR_NO_VOLUME;
  Unmount(1);
  unsigned const id = static_cast<unsigned>(volumeID);
  unsigned long blocks = 0;
  unsigned short sectorSize = 512;
  int type = -1, tags = 0;
  int status = SCSI::CheckDrive(id, &blocks, &sectorSize, &type, &tags);
  if (status == 0) {
    status = BootSector::Read(volumeID, &bootSector, sectorSize != 0 ? sectorSize : 512);
    if (status == 0 && (bootSector == nullptr || !bootSector->IsValid())) status = ERR_INVALID_BOOT;
  }
  if (status == 0) status = NewFAT(0);
  if (status == 0) status = table->Read();
  // The check table: claimed clusters are marked here, never on disk.
  std::unique_ptr<::FAT> check;
  if (status == 0) {
    check.reset(::FAT::Create(this, false));
    status = check != nullptr ? check->Read() : ERR_NO_MEMORY;
  }
  if (status == 0) {
    root = new (std::nothrow) Directory(this, nullptr, nullptr, 0);
    status = root != nullptr ? root->Read() : ERR_NO_MEMORY;
  }
  if (status == 0) status = root->CheckIntegrity(check.get(), fault);
  if (status == 0 && bootSector->RootDirCluster() != 0) {
    DirEntry rootEntry;
    std::memset(static_cast<void*>(&rootEntry), 0, sizeof rootEntry);
    rootEntry.Pattern("~ROOT.DIR");
    table->FirstCluster(&rootEntry, table->RealToMetaCluster(bootSector->RootDirCluster()));
    check->ConsumeChain(table->FirstCluster(&rootEntry), &rootEntry, fault, false);
  }
  if (status == 0) status = table->CheckIntegrity(check.get(), fault);
  if (status == 0 && fault->RepairFlag()) {
    // Freed and saved chains changed the free count: counted again.
    table->ResetFreeClusters(false);
    status = Update(1);
  }
  Unmount(1);
  return status;
}
