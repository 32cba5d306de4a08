// Open files of a FAT volume and their cluster chains: RFile (volume, folder, entry, size).
#include "file/filelib/audio/AudioFile.h"

#include <atomic>
#include <cstring>
#include <new>

#include "CDList.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/BwavHeaderInfo.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"

namespace {

std::atomic<AudioFile::RecoveryNotice> M_Notice{nullptr};

RTXSemaphore* Sync() { return FileSystem::SyncSem(); }

}  // namespace

// ---- RFile -------------------------------------------------------------------------------------

RFile::RFile(FileVolume* v, Directory* dir, DirEntry* e) : volume(v), directory(dir), entry(e) {}

unsigned long RFile::Size() { return entry != nullptr ? entry->Size() : 0; }

void RFile::Size(unsigned long n) {
  if (entry == nullptr) return;
  entry->Size(n);
  // Otherwise the folder's update would never write the new size.
  if (directory != nullptr) directory->SetDirty(entry);
}

// ---- RFATFile ----------------------------------------------------------------------------------

RFATFile::RFATFile(FileVolume* v, Directory* dir, DirEntry* e)
    : RFile(v, dir, e), fat(v != nullptr ? v->FAT() : nullptr) {}

unsigned long RFATFile::BytesPerUnit() const {
  return volume != nullptr ? volume->BytesPerCluster() : 0;
}

int RFATFile::IsValidCluster(unsigned long c) const {
  return fat != nullptr && fat->IsValidCluster(c) ? 1 : 0;
}

unsigned long RFATFile::NextCluster(unsigned long c, unsigned long n) {
  if (fat == nullptr) return 0;
  return n == 1 ? fat->NextCluster(c) : fat->NextCluster(c, n);
}

unsigned long RFATFile::PrevCluster(unsigned long c, unsigned long n) {
  if (fat == nullptr) return 0;
  return n == 1 ? fat->PrevCluster(c) : fat->PrevCluster(c, n);
}

void RFATFile::SetNextCluster(unsigned long c, unsigned long value) {
  if (fat != nullptr) fat->SetNextCluster(c, value);
}

unsigned long RFATFile::FirstCluster() { return fat != nullptr ? fat->FirstCluster(entry) : 0; }

void RFATFile::AddToHead(unsigned long c) {
  RTXSemaphoreBlock lock(Sync());
  fat->FirstCluster(entry, c);
  if (directory != nullptr) directory->SetDirty(entry);
  fat->SetPrevCluster(c, fat->LastValue());
  if (head != 0) {
    fat->SetNextCluster(c, head);
    fat->SetPrevCluster(head, c);
  } else {
    fat->SetNextCluster(c, fat->LastValue());
    tail = c;
  }
  head = c;
}

void RFATFile::AddToTail(unsigned long c) {
  RTXSemaphoreBlock lock(Sync());
  fat->SetNextCluster(c, fat->LastValue());
  if (tail != 0) {
    fat->SetPrevCluster(c, tail);
    fat->SetNextCluster(tail, c);
  } else {
    fat->FirstCluster(entry, c);
    if (directory != nullptr) directory->SetDirty(entry);
    fat->SetPrevCluster(c, fat->LastValue());
    head = c;
  }
  tail = c;
}

int RFATFile::LinkUnits(unsigned long* cluster, unsigned long bytes, int* flags, int units,
                        unsigned long repunchBytes, bool* firstCluster) {
  RTXSemaphoreBlock lock(Sync());
  if (firstCluster != nullptr) *firstCluster = false;
  if (cluster == nullptr || fat == nullptr || units < 1) return ERR_INVALID_CLUSTER;
  int f = flags != nullptr ? *flags : 0;
  unsigned long unit = 0;
  bool const taken = *cluster == 0;
  if (taken)
    *cluster = fat->GetRawAudioCluster(&unit, false);
  else
    unit = fat->LogicalCluster(*cluster);
  // A free unit taken here heads an audio cluster only when the units
  // behind it are free as well: linking them otherwise would cross-link
  // another file.
  for (int i = 1; taken && unit != 0 && i < units; ++i) {
    unsigned long const u = unit + static_cast<unsigned long>(i);
    if (!fat->IsValidCluster(u) || !fat->IsFree(fat->NextCluster(u))) {
      Printf("AddCluster: Invalid cluster %08lxH (%08lxH)\n", u, *cluster);
      return ERR_INVALID_CLUSTER;
    }
  }

  if ((f & kRepunch) != 0) {
    unsigned long const before = fat->PrevCluster(fat->LogicalCluster(*cluster));
    tail = fat->IsLast(before) ? 0 : before;
    unsigned long const size = Size();
    // An empty file has no whole clusters before the re-added one.
    if (repunchBytes != 0) Size(size == 0 ? 0 : ((size - 1) / repunchBytes) * repunchBytes);
  }

  bool const atHead = (f & kAtHead) != 0;
  bool wasEmpty = false;
  for (int i = 0; i < units; ++i) {
    // At the head the last unit goes first, so the audio cluster keeps its order.
    unsigned long const u = unit + static_cast<unsigned long>(atHead ? units - 1 - i : i);
    if (!fat->IsValidCluster(u)) {
      Printf("AddCluster: Invalid cluster %08lxH (%08lxH)\n", u, *cluster);
      if (flags != nullptr) *flags = f;
      if (firstCluster != nullptr) *firstCluster = wasEmpty && i > 0;
      return ERR_INVALID_CLUSTER;
    }
    if ((f & kReserved) != 0 && !fat->IsRFSReserved(fat->NextCluster(u))) {
      Printf("AddCluster: Cluster %08lxH (%08lxH) not reserved (next=%08xH)\n", u, *cluster,
             static_cast<unsigned>(fat->NextCluster(u)));
      if (flags != nullptr) *flags = f;
      if (firstCluster != nullptr) *firstCluster = wasEmpty && i > 0;
      return ERR_INVALID_CLUSTER;
    }
    if (atHead) {
      if (i == 0) wasEmpty = head == 0 && tail == 0;
      AddToHead(u);
      continue;
    }
    if (i == 0) {
      if ((f & kNewChain) != 0) {
        tail = 0;
        f &= ~kNewChain;
      } else if (tail == 0) {
        f |= kNewChain;
      }
      wasEmpty = tail == 0;
    }
    AddToTail(u);
  }
  if (flags != nullptr) *flags = f;
  if (firstCluster != nullptr) *firstCluster = wasEmpty;
  Size(Size() + (bytes != 0 ? bytes : BytesPerUnit()));
  return 0;
}

int RFATFile::AddCluster(unsigned long* cluster, unsigned long bytes, int* flags) {
  return LinkUnits(cluster, bytes, flags, 1, BytesPerUnit(), nullptr);
}

int RFATFile::IsLastCluster(unsigned long raw) {
  if (fat == nullptr) return 0;
  unsigned long const u = fat->LogicalCluster(raw);
  return fat->IsValidCluster(u) && fat->IsLast(fat->NextCluster(u)) ? 1 : 0;
}

unsigned long RFATFile::GrowFile(unsigned long after) {
  if (fat == nullptr) return 0;
  RTXSemaphoreBlock lock(Sync());
  unsigned long const c = fat->GrowChain(entry, after);
  if (c != 0) {
    if (after == 0 && directory != nullptr) directory->SetDirty(entry);
    Size(Size() + BytesPerUnit());
  }
  return c;
}

int RFATFile::FreeCluster(unsigned long c) {
  if (fat != nullptr) fat->FreeCluster(c);
  return 0;
}

// ---- AudioFile ---------------------------------------------------------------------------------

void AudioFile::SetRecoveryNotice(RecoveryNotice notice) { M_Notice.store(notice); }

AudioFile::RecoveryNotice AudioFile::GetRecoveryNotice() { return M_Notice.load(); }

AudioFile::AudioFile(FileVolume* v, Directory* dir, DirEntry* e) : RFATFile(v, dir, e) {}

AudioFile::~AudioFile() { delete header; }

int AudioFile::MegaCount() const {
  int const n = volume != nullptr ? volume->AudioMegaCount() : 1;
  return n > 0 ? n : 1;
}

DirEntry* AudioFile::Twin() const {
  if (directory == nullptr || entry == nullptr || !directory->HasRealEntries()) return nullptr;
  int const index = directory->EntryIndex(entry);
  return index >= 0 ? directory->RealEntry(index) : nullptr;
}

unsigned long AudioFile::Size() { return RFile::Size(); }

void AudioFile::Size(unsigned long n) {
  RFile::Size(n);
  if (DirEntry* twin = Twin()) twin->Size(n + BytesPerUnit());
}

unsigned long AudioFile::NextCluster(unsigned long c, unsigned long n) {
  return RFATFile::NextCluster(c, n * static_cast<unsigned long>(MegaCount()));
}

unsigned long AudioFile::PrevCluster(unsigned long c, unsigned long n) {
  return RFATFile::PrevCluster(c, n * static_cast<unsigned long>(MegaCount()));
}

int AudioFile::AddCluster(unsigned long* cluster, unsigned long bytes, int* flags) {
  RTXSemaphoreBlock lock(Sync());
  unsigned long const mega = static_cast<unsigned long>(MegaCount());
  bool first = false;
  // A re-punched audio cluster is mega units long: the size keeps the whole
  // audio clusters before it.
  int const status =
      LinkUnits(cluster, bytes, flags, static_cast<int>(mega), BytesPerUnit() * mega, &first);
  if (first) QueueUnwrittenHeader();
  RecoveryNotice const notice = M_Notice.load();
  if (first && MORVU_useCFTFlag && notice != nullptr && directory != nullptr &&
      directory->AnAudioDir()) {
    DirEntry* copy = new (std::nothrow) DirEntry;
    if (copy != nullptr) {
      std::memcpy(static_cast<void*>(copy), entry, sizeof(DirEntry));
      notice(kEntryNotice, copy, directory);
    }
  }
  return status;
}

int AudioFile::IsLastCluster(unsigned long raw) {
  if (fat == nullptr) return 0;
  unsigned long const u = fat->LogicalCluster(raw);
  for (int i = 0; i < MegaCount(); ++i) {
    unsigned long const c = u + static_cast<unsigned long>(i);
    if (fat->IsValidCluster(c) && fat->IsLast(fat->NextCluster(c))) return 1;
  }
  return 0;
}

unsigned long AudioFile::GrowFile(unsigned long after) {
  if (fat == nullptr) return 0;
  RTXSemaphoreBlock lock(Sync());
  unsigned long const mega = static_cast<unsigned long>(MegaCount());
  unsigned long first = 0;
  if (mega == 1) {
    first = fat->GrowAudioChain(entry, after);
  } else {
    // An audio cluster is that many consecutive units, linked as one run.
    unsigned long const from = fat->NextFreeCluster();
    first = from != 0 ? fat->GetContiguous(from, mega) : 0;
    if (first == 0) first = fat->GetContiguous(mega);
    if (first != 0) {
      if (after != 0) {
        fat->SetNextCluster(after, first);
        fat->SetPrevCluster(first, after);
      } else {
        fat->FirstCluster(entry, first);
      }
    }
  }
  if (first == 0) return 0;
  if (after == 0 && directory != nullptr) directory->SetDirty(entry);
  Size(Size() + BytesPerUnit() * mega);
  if (after == 0) QueueUnwrittenHeader();
  return first;
}

ClusterID AudioFile::RawAudioCluster(unsigned long unit) {
  return fat != nullptr ? fat->RawRFSCluster(unit) : ClusterID();
}

ClusterID AudioFile::GetRawAudioCluster(unsigned long* unit) {
  if (unit != nullptr) *unit = 0;
  return fat != nullptr ? fat->GetRawAudioCluster(unit, false) : ClusterID();
}

void AudioFile::SetFileSize(unsigned long bytes) {
  if (fat == nullptr) return;
  RTXSemaphoreBlock lock(Sync());
  unsigned long const first = FirstAudioCluster();
  if (bytes == 0) {
    // No byte to keep: the whole chain goes.
    if (fat->IsValidCluster(first)) fat->FreeChain(first);
    fat->FirstCluster(entry, 0);
    if (unsigned long const h = BWAVHeaderCluster()) fat->SetNextCluster(h, fat->LastValue());
    head = tail = 0;
    Size(0);
    return;
  }
  // Whole audio clusters are kept: the last one's every unit stays.
  unsigned long const perAudio = BytesPerUnit() * static_cast<unsigned long>(MegaCount());
  unsigned long last = perAudio != 0 ? NextCluster(first, (bytes - 1) / perAudio) : 0;
  if (last != 0 && MegaCount() > 1) last = RFATFile::NextCluster(last, MegaCount() - 1);
  if (fat->IsValidCluster(last)) {
    unsigned long const after = fat->NextCluster(last);
    if (!fat->IsLast(after)) {
      if (fat->IsValidCluster(after)) fat->FreeChain(after);
      fat->SetNextCluster(last, fat->LastValue());
    }
    if (tail != 0) tail = last;
  }
  Size(bytes);
  // A header already on disk would tell every other reader the old length.
  if (unsigned long const h = BWAVHeaderCluster(); h != 0 && directory != nullptr)
    directory->BWAVHeaderNewSize(h, bytes, true);
}

unsigned long AudioFile::ChainCount(unsigned long c) {
  return fat != nullptr ? fat->ChainCount(c) : 0;
}

int AudioFile::ChainClusters(unsigned long a, unsigned long b) {
  if (fat == nullptr) return 0;
  RTXSemaphoreBlock lock(Sync());
  fat->SetNextCluster(a, b);
  if (fat->IsLast(b))
    fat->SetPrevCluster(FirstAudioCluster(), b);
  else
    fat->SetPrevCluster(b, a);
  return 0;
}

unsigned long AudioFile::BWAVHeaderCluster() {
  DirEntry* twin = Twin();
  return twin != nullptr ? directory->FirstCluster(twin) : 0;
}

unsigned long AudioFile::FirstAudioCluster() { return FirstCluster(); }

void AudioFile::FirstAudioCluster(unsigned long c) {
  if (fat == nullptr) return;
  RTXSemaphoreBlock lock(Sync());
  fat->FirstCluster(entry, c);
  if (directory != nullptr) directory->SetDirty(entry);
  if (c == 0) return;
  if (unsigned long const h = BWAVHeaderCluster()) {
    fat->SetNextCluster(h, c);
    fat->SetPrevCluster(c, h);
  } else {
    fat->SetPrevCluster(c, fat->LastValue());
    QueueUnwrittenHeader();
  }
}

void AudioFile::LastAudioCluster(unsigned long c) {
  if (fat != nullptr) fat->SetNextCluster(c, fat->LastValue());
}

DirEntry* AudioFile::StartAt(unsigned long c) {
  directory->FirstCluster(entry, c);
  directory->SetDirty(entry);
  return Twin();
}

int AudioFile::FlattenCluster(unsigned long c) {
  if (fat == nullptr || directory == nullptr) return 0;
  RTXSemaphoreBlock lock(Sync());
  if (DirEntry* twin = StartAt(c)) {
    // The header leads straight to the new chain: its last raw cluster on
    // disk, and its link in the working table too (otherwise removing the
    // file would free the old chain and lose the new one).
    unsigned long const h = directory->FirstCluster(twin);
    if (fat->IsValidCluster(h)) {
      fat->SetNextCluster(h, c);
      fat->SetPrevCluster(c, h);
    }
  }
  return 0;
}

int AudioFile::NewFlattenClusterChain(unsigned long c) {
  if (fat == nullptr || directory == nullptr) return 0;
  RTXSemaphoreBlock lock(Sync());
  if (DirEntry* twin = StartAt(c)) {
    directory->FirstRealCluster(twin, fat->MetaToRealCluster(c));
    directory->SetDirty(twin);
  }
  return 0;
}

void AudioFile::CreateBWAVHeader(unsigned long fileNumber, int sampleRate, int bytesPerSample,
                                 unsigned long long timeReference, unsigned long second,
                                 unsigned long dataBytes, int track, int kind, char* description) {
  if (volume == nullptr || !volume->IsNativeBWAV()) return;
  delete header;
  header = nullptr;
  // The header writer finds the file by its index in the folder.
  int const index = directory != nullptr ? directory->EntryIndex(entry) : -1;
  unsigned long const number = index >= 0 ? static_cast<unsigned long>(index) : fileNumber;
  header = new (std::nothrow)
      BwavHeaderInfo(static_cast<unsigned long>(track), number, timeReference, second, dataBytes,
                     sampleRate, bytesPerSample, kind, description, 0);
  if (header == nullptr) return;
  RecoveryNotice const notice = M_Notice.load();
  if (MORVU_useCFTFlag && notice != nullptr) {
    BwavHeaderInfo* copy = new (std::nothrow) BwavHeaderInfo(header);
    if (copy != nullptr) notice(kHeaderNotice, copy, directory);
  }
}

void AudioFile::UpdateBWAVHeader(unsigned long long timeReference, unsigned long second,
                                 unsigned long dataBytes, int track, int kind, char* description,
                                 int now) {
  if (volume == nullptr || directory == nullptr || !volume->IsNativeBWAV()) return;
  if (unsigned long const h = BWAVHeaderCluster()) {
    directory->BWAVHeaderNewInfo(h, dataBytes, timeReference, description, kind);
    return;
  }
  // What a close tells of the file, into a header record.
  auto const fill = [&](BwavHeaderInfo* r) {
    r->carried = static_cast<uint32_t>(track);
    r->timeReference = static_cast<uint32_t>(timeReference);
    r->zero = static_cast<uint32_t>(second);
    r->dataLength = static_cast<uint32_t>(dataBytes);
    r->originatorMode = kind;
    std::memset(r->description, 0, BwavHeaderInfo::kDescriptionSize);
    if (description != nullptr)
      std::memcpy(r->description, description,
                  strnlen(description, BwavHeaderInfo::kDescriptionSize));
  };
  if (header == nullptr) {
    // A file opened again before its first header went out (a punch into
    // the cluster where the last one ended): the record still waiting for
    // the folder's update takes the newer figures, or the header would not
    // count the audio added since.
    RTXSemaphoreBlock lock(Sync());
    BwavHeaderInfo* r = nullptr;
    Waiting(&r);
    if (r != nullptr) fill(r);
    return;
  }
  fill(header);
  if (now) {
    RTXSemaphoreBlock lock(Sync());
    // A record still waiting would later write over this newer header.
    DropQueuedHeader();
    writtenHeaderCluster = directory->WriteBWAVHeader(header, 0);
    // Refused (no room): it waits for the folder's next update.
    if (writtenHeaderCluster != 0) return;
  }
  QueueHeader();
}

CDList<BwavHeaderInfo>* AudioFile::Waiting(BwavHeaderInfo** mine) const {
  *mine = nullptr;
  // The record's file number is the entry's index in the folder.
  long const number = header != nullptr ? static_cast<long>(header->fileNumber)
                      : directory != nullptr && entry != nullptr
                          ? static_cast<long>(directory->EntryIndex(entry))
                          : -1;
  CDList<BwavHeaderInfo>* pending = number >= 0 && volume != nullptr && theFileSystem != nullptr
                                        ? theFileSystem->BWAVHeaderList(volume->VolumeID())
                                        : nullptr;
  if (pending == nullptr) return nullptr;
  for (CDListIterator<BwavHeaderInfo> it(*pending); it; it++)
    if (static_cast<long>(it.node()->fileNumber) == number) *mine = it.node();
  return pending;
}

void AudioFile::QueueHeader() {
  // The folder's update empties the list under the same semaphore.
  RTXSemaphoreBlock lock(Sync());
  BwavHeaderInfo* r = nullptr;
  CDList<BwavHeaderInfo>* pending = Waiting(&r);
  if (pending == nullptr) return;
  // One waiting record a file: a later one replaces what the first said.
  if (r != nullptr) {
    r->carried = header->carried;
    r->timeReference = header->timeReference;
    r->zero = header->zero;
    r->dataLength = header->dataLength;
    r->sampleRate = header->sampleRate;
    r->bytesPerSample = header->bytesPerSample;
    r->originatorMode = header->originatorMode;
    r->cluster = header->cluster;
    std::memcpy(r->description, header->description, BwavHeaderInfo::kDescriptionSize);
    return;
  }
  BwavHeaderInfo* copy = new (std::nothrow) BwavHeaderInfo(header);
  if (copy == nullptr) return;
  if (fat != nullptr) fat->IncrementWaveHDRClusterCount(1);
  pending->addToTail(copy);
}

void AudioFile::DropQueuedHeader() {
  RTXSemaphoreBlock lock(Sync());
  BwavHeaderInfo* r = nullptr;
  CDList<BwavHeaderInfo>* pending = Waiting(&r);
  if (r == nullptr) return;
  delete pending->remove(r);
  if (fat != nullptr) fat->DecrementWaveHDRClusterCount(1);
}

void AudioFile::QueueUnwrittenHeader() {
  // On the disk the folder's twin of a native file leads to its audio only
  // through the header cluster: a file that got audio but whose header never
  // went out would lose its clusters at the next mount. Its record waits for
  // the folder's next forced update like any header update.
  if (header == nullptr || volume == nullptr || !volume->IsNativeBWAV()) return;
  if (BWAVHeaderCluster() != 0) return;
  QueueHeader();
}
