// The overview files made wholesale: rebuilt from the audio of a disk
// group, listed beside an archive in a wave map file, and carried over to
// the clusters that hold restored audio.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "file/filelib/records/CWaveClusterData.h"
#include "engine/RealQD6B.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "engine/WaveFormCache.h"

extern int32_t MORVU_ioDebugFlag;

// inWaveClusters (blocks to write) and outWaveClusters (blocks to read from
// restored overview files), by disk index, are the file system's.

namespace {

constexpr int kDisks = 10;
// Eight fields of four bytes. The map file's header carries this size, and a restore reads no
// records from a file whose header has another.
constexpr int kRecordBytes = 32;

void Busy(LongOpBlock* busy, char const* text) {
  if (busy != nullptr && QD6::waveHooks.busyText != nullptr) QD6::waveHooks.busyText(busy, text);
}

unsigned long W() { return waveFormCache.WaveBytesPerCluster(); }

// A block receives a cluster's levels from WaveDownsample, which may set the
// byte after the last level (up to 128 in all), so a block for clusters
// below 128 KB is larger than the W bytes written out.
constexpr unsigned long kLevelBufferBytes = 128;

unsigned char* NewBlock() {
  unsigned long const size = std::max(W(), kLevelBufferBytes);
  auto* b = new (std::nothrow) unsigned char[size];
  if (b != nullptr) std::memset(b, 0, size);
  return b;
}

// Frees every record of a list with its block.
void DropRecords(CDList<CWaveClusterData>& list) {
  // Frees the blocks too, so it must not be used on outWaveClusters during a restore, where the
  // records share their blocks with those of inWaveClusters.
  while (CWaveClusterData* r = list.removeFromHead()) {
    delete[] r->buffer;
    delete r;
  }
}

// The file name is the ID in hex: scanning stops at the dot, so 0300001A.SND gives 0x0300001A. A
// name that does not scan gives 0, and WriteWaveClusterData skips records whose target file is 0.
unsigned long EntryFileID(DirEntry* e) {
  char name[16] = {};
  e->MakeFilename(name);
  unsigned long id = 0;
  if (std::sscanf(name, " %lx ", &id) != 1) return 0;
  return id;
}

// Least significant byte first, whatever the host's order, so 32 is stored as 20 00 00 00 in hex.
// Get32 reads it back the same way.
void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t Get32(unsigned char const* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The short names of the files a pattern matches, all taken before any of
// them is opened.
std::vector<std::string> MatchingNames(FileVolume* volume, char const* pattern) {
  std::vector<std::string> names;
  DirMatch m;
  if (volume->InitFindFirst(&m, pattern, 0) == 0)
    for (DirEntry* e = m.FindFirst(0); e != nullptr; e = m.FindNext(0)) {
      char name[16] = {};
      e->MakeFilename(name);
      names.emplace_back(name);
    }
  return names;
}

// Each normal entry of the audio folders of the group's disks, disk by
// disk, with its disk, volume (null where the disk has none) and folder.
template <class Each>
void ForGroupAudio(RealQD6B const& qd, int group, Each&& each) {
  for (int d = 0; d < kDisks; ++d) {
    int const v = qd.GroupDiskVolume(group, d);
    Directory* const dir = qd.AudioDir(v);
    if (v < 0 || dir == nullptr) continue;
    FileVolume* const volume = qd.Volume(v);
    for (int n = 2; n < dir->EntryCount(); ++n) {
      DirEntry* const e = qd.GetEntry(dir, n);
      if (e != nullptr && e->IsNormal()) each(d, volume, dir, e);
    }
  }
}

// The same over the disks with a volume, each file open in \AUDIO while
// its levels are read; done(disk) after each such disk.
template <class Each, class Done>
void ForGroupWaves(RealQD6B const& qd, int group, Each&& each, Done&& done) {
  for (int d = 0; d < kDisks; ++d) {
    int const v = qd.GroupDiskVolume(group, d);
    Directory* const dir = qd.AudioDir(v);
    FileVolume* const volume = qd.Volume(v);
    if (v < 0 || dir == nullptr || volume == nullptr) continue;
    for (int n = 2; n < dir->EntryCount(); ++n) {
      DirEntry* const e = qd.GetEntry(dir, n);
      if (e == nullptr || !e->IsNormal()) continue;
      char name[16] = {}, path[32];
      e->MakeFilename(name);
      std::snprintf(path, sizeof path, "\\AUDIO\\%s", name);
      FileBuffer* buffer = nullptr;
      if (volume->FileOpen(&buffer, path, 0, false, false) != 0 || buffer == nullptr) continue;
      each(d, volume, dir, e, buffer);
      // The buffer is deleted here only when the close fails, a rule the other closes in these
      // methods follow as well.
      if (volume->FileClose(buffer) != 0) delete buffer;
    }
    done(d);
  }
}

// A record of cluster c of file id on disk d, with a zeroed block for its
// levels; null without memory.
CWaveClusterData* NewRecord(int d, unsigned long id, unsigned long c) {
  // Source and target are the same, because a rebuild writes levels at the place of the cluster
  // they were read from. The record takes the block over; if the record cannot be made, the block
  // is freed here.
  unsigned char* const block = NewBlock();
  auto* r = block == nullptr ? nullptr
                             : new (std::nothrow) CWaveClusterData(d, d, id, id, c, c, 0, block);
  if (r == nullptr) delete[] block;
  return r;
}

// Cluster c's levels read through the open file into the block (zero
// levels where they cannot be read).
void ReadLevels(FileBuffer* buffer, int width, unsigned char* block, unsigned long c) {
  // A failed read may have left part of the levels behind, so the W bytes that will be written are
  // zeroed again.
  if (buffer->WaveDownsample(width, block, c, waveFormCache.NoiseFloorThreshold(), 0, nullptr) != 0)
    std::memset(block, 0, W());
}

}  // namespace

int RealQD6B::GroupDiskVolume(int group, int disk) const {
  // Group and disk can come from four-bit digits of a file ID or name, up to 15, so values outside
  // the table are expected and give -1.
  if (group < 0 || group >= kGroups || disk < 0 || disk >= kVolumes) return -1;
  return groupVolumes[group][disk];
}

// ---- rebuild ------------------------------------------------------------------------------------

int RealQD6B::MakeWaves(LongOpBlock* busy, int lastOnly) {
  if (!waveFormCache.Active()) return 0;
  Busy(busy, " MAKING WAVES...");
  // Each pass ends in WriteWaveClusterData, which empties the lists, so the blocks of just one
  // group are in memory at a time.
  for (int group = 0; group < 8; ++group) {
    if (lastOnly != 0)
      CreateLastClusterWaveData(group, busy);
    else
      CreateWaveClusterData(group, busy);
  }
  Busy(busy, "    WORKING     ");
  ClearMarks();
  UpdateVolumes();
  ResetWaveClusterLists();
  return GetWaveData();
}

// Goes over the group twice: the first pass counts clusters so that the second, which reads the
// levels, can show a percentage. With 200 clusters counted, the 50th shows 25%.
int RealQD6B::CreateWaveClusterData(int group, LongOpBlock* busy) {
  unsigned long total = 0;
  ForGroupAudio(*this, group, [&](int, FileVolume* volume, Directory* dir, DirEntry* e) {
    if (volume == nullptr) return;
    AudioFile f(volume, dir, e);
    total += f.ChainCount(f.FirstCluster());
  });
  if (total != 0) {
    Printf("Making waves for %d clusters", static_cast<int>(total));
    unsigned long made = 0;
    ForGroupWaves(
        *this, group,
        [&](int d, FileVolume* volume, Directory* dir, DirEntry* e, FileBuffer* buffer) {
          unsigned long const id = EntryFileID(e);
          // Files that never had their width noted are in the engine's format.
          int width = e->Extra(0) & 0xFF;
          if (width != 16 && width != 24) width = AudioFormat() == 2 ? 24 : 16;
          AudioFile f(volume, dir, e);
          for (unsigned long c = f.FirstCluster(); c != 0 && f.IsValidCluster(c) != 0;
               c = f.NextCluster(c, 1)) {
            CWaveClusterData* const r = NewRecord(d, id, c);
            if (r == nullptr) break;
            ++made;
            char text[24];
            std::snprintf(text, sizeof text, " MAKE WAVES%3d%% ",
                          static_cast<int>(made * 100 / total));
            Busy(busy, text);
            ReadLevels(buffer, width, r->buffer, c);
            inWaveClusters[d].addToTail(r);
          }
        },
        [&](int d) { inWaveClusters[d].sort(&CWaveClusterData::clusterIDCmp); });
  }
  // 0 because each disk's list was sorted as its last file was done.
  return WriteWaveClusterData(0);
}

// Makes levels for only the last cluster of each file: a chain of 5, 9, 12 gives one record, for
// 12. The first walk just counts files, so that a group without any is passed by.
int RealQD6B::CreateLastClusterWaveData(int group, LongOpBlock*) {
  // Other format codes are 16-bit audio too.
  int const width = AudioFormat() == 2 ? 24 : 16;
  int files = 0;
  ForGroupAudio(*this, group, [&](int, FileVolume*, Directory*, DirEntry*) { ++files; });
  if (files != 0) {
    Printf("Making waves for %d clusters", files);
    ForGroupWaves(
        *this, group,
        [&](int d, FileVolume* volume, Directory* dir, DirEntry* e, FileBuffer* buffer) {
          AudioFile f(volume, dir, e);
          unsigned long last = 0;
          for (unsigned long c = f.FirstCluster(); c != 0 && f.IsValidCluster(c) != 0;
               c = f.NextCluster(c, 1))
            last = c;
          if (last == 0) return;
          if (CWaveClusterData* const r = NewRecord(d, EntryFileID(e), last)) {
            ReadLevels(buffer, width, r->buffer, last);
            inWaveClusters[d].addToTail(r);
          }
        },
        [&](int d) { inWaveClusters[d].sort(&CWaveClusterData::clusterIDCmp); });
  }
  return WriteWaveClusterData(0);
}

// Writes the records' blocks into the overview files and then frees them, written or not. One file
// stays open across neighbouring records of the same target disk and group. A failed open or write
// is printed and ends that disk's list; the next disk is still tried.
int RealQD6B::WriteWaveClusterData(int sort) {
  unsigned long const w = W();
  FileVolume* openVolume = nullptr;
  FileBuffer* open = nullptr;
  int openDisk = -1, openGroup = -1;
  long long openSize = -1;
  auto closeOpen = [&] {
    if (open != nullptr && openVolume->FileClose(open) != 0) delete open;
    open = nullptr;
    openVolume = nullptr;
    openDisk = openGroup = -1;
  };
  for (int i = 0; i < kDisks; ++i) {
    CDList<CWaveClusterData>& list = inWaveClusters[i];
    if (list.isEmpty()) continue;
    if (sort != 0) list.sort(&CWaveClusterData::clusterIDCmp);
    for (CWaveClusterData* r = list.peekHead(); r != nullptr; r = list.next(r)) {
      // No target means no place in an overview file: restored records stay this way when
      // RemapWaveClusterData finds no file for them.
      if (r->targetFile == 0 || r->targetCluster == 0) continue;
      // Bits 24 to 27 of the file ID are the group, so 0x0300001A belongs to group 3. With disk 5
      // the path ends in WAVE35.RAW.
      int const group = static_cast<int>((r->targetFile >> 24) & 0xF);
      if (open == nullptr || r->targetDisk != openDisk || group != openGroup) {
        closeOpen();
        int const v = GroupDiskVolume(group, r->targetDisk);
        FileVolume* const volume = Volume(v);
        char path[32];
        std::snprintf(path, sizeof path, "\\WAVEFORM\\WAVE%1x%1x.RAW", group & 0xF,
                      r->targetDisk & 0xF);
        int const status = volume != nullptr ? volume->FileOpen(&open, path, 1, false, false) : -1;
        if (status != 0 || open == nullptr) {
          Printf("Open %d:%s failed with err %d", v, path, status);
          open = nullptr;
          break;
        }
        Printf("Write %d:%s", v, path);
        // Set before the first write: the records cover just some clusters, and the levels already
        // in the file for the others have to stay.
        open->TruncateFlag(0);
        openVolume = volume;
        openDisk = r->targetDisk;
        openGroup = group;
        openSize = -1;
      }
      unsigned long const at = r->targetCluster * w;
      if (MORVU_ioDebugFlag != 0)
        Printf("Writing wave data %d", static_cast<int>(r->targetCluster));
      if (r->buffer != nullptr) {
        if (WaveFileWriteBlock(open, &openSize, at, r->buffer, static_cast<int>(w)) != 0) {
          Printf("WriteWaveClusterData failed");
          break;
        }
      }
      if (MORVU_ioDebugFlag != 0) Printf("done writing");
    }
    DropRecords(list);
  }
  closeOpen();
  return 0;
}

// ---- backup -------------------------------------------------------------------------------------

int RealQD6B::MakeBackupClusterList(CDList<CWaveClusterData>& list, int group, int disk) {
  // Lists, for each normal audio file of the disk, the clusters that hold the part being backed
  // up, in chain order. The records carry no levels, only where the levels are to be found.
  int const v = GroupDiskVolume(group, disk);
  Directory* const dir = AudioDir(v);
  FileVolume* const volume = Volume(v);
  if (dir == nullptr || volume == nullptr) return 0;
  unsigned long const bpc = volume->BytesPerCluster();
  if (bpc == 0) return 0;
  for (int n = 2; n < dir->EntryCount(); ++n) {
    DirEntry* const e = GetEntry(dir, n);
    if (e == nullptr || !e->IsNormal()) continue;
    unsigned long const id = EntryFileID(e);
    AudioFile f(volume, dir, e);
    unsigned long c = f.FirstCluster();
    long long offset = 0, length = 0;
    unsigned long skip = 0, count = 0;
    // Without an answer from the hook count stays 0 and the file adds nothing. With 65536 bytes a
    // cluster, an offset of 131072 and a length of 150000 give a skip of 2 and a count of 3, the
    // length being rounded up.
    if (waveHooks.backupLookup != nullptr && waveHooks.backupLookup(id, &offset, &length) != 0 &&
        offset >= 0 && length > 0) {
      skip = static_cast<unsigned long>(offset / static_cast<long long>(bpc));
      count = static_cast<unsigned long>((length + static_cast<long long>(bpc) - 1) /
                                         static_cast<long long>(bpc));
    }
    unsigned long made = 0, index = 0;
    for (unsigned long step = 0; c != 0 && f.IsValidCluster(c) != 0 && made < count;
         ++step, c = f.NextCluster(c, 1)) {
      // Clusters ahead of the part are walked through but not listed; step counts from the start
      // of the file, index from the first listed cluster.
      if (step < skip) continue;
      // The target stays 0 until a restore fills it in, and there is no block. When memory runs
      // out, the records already listed stay with the caller.
      auto* r = new (std::nothrow) CWaveClusterData(disk, 0, id, 0, c, 0, index++, nullptr);
      if (r == nullptr) {
        Printf("Not enough free ram to map waveforms");
        return 3;
      }
      list.addToTail(r);
      ++made;
    }
  }
  return 0;
}

int RealQD6B::BackupWaveClusterData(CDList<CWaveClusterData>& list, int group, int disk) {
  int const v = GroupDiskVolume(group, disk);
  Directory* const dir = AudioDir(v);
  if (dir == nullptr) return 0;
  FileVolume* const volume = Volume(v);
  unsigned long const bpc = volume != nullptr ? volume->BytesPerCluster() : 0;
  // The count in the header comes from the hook, not from the list. No hook or a count of 0 means
  // that no map file is made.
  int const records =
      waveHooks.backupClusterCount != nullptr ? waveHooks.backupClusterCount(bpc) : 0;
  if (records <= 0) return 0;
  if (volume == nullptr) {
    Printf("Unable to create Wave backup file");
    return 0;
  }
  char path[32];
  std::snprintf(path, sizeof path, "\\BACKUP\\PWAVE%1x%1x.BIN", group & 0xF, disk & 0xF);
  FileBuffer* f = nullptr;
  if (volume->FileOpen(&f, path, 1, false, false) != 0 || f == nullptr) return 0;
  f->TruncateFlag(0);
  unsigned char head[8];
  Put32(head, static_cast<uint32_t>(records));
  Put32(head + 4, kRecordBytes);
  int done = 0, status = f->Write(head, sizeof head, &done);
  for (CWaveClusterData* r = list.peekHead(); status == 0 && r != nullptr; r = list.next(r)) {
    unsigned char rec[kRecordBytes];
    // The order is the file's layout: RestoreWaveClusterData picks the fields up at offsets 0 to
    // 24 in steps of 4 and leaves the last one alone. A change here needs the same change there.
    uint32_t const fields[8] = {static_cast<uint32_t>(r->sourceDisk),
                                static_cast<uint32_t>(r->targetDisk),
                                r->sourceFile,
                                r->targetFile,
                                r->sourceCluster,
                                r->targetCluster,
                                r->clusterIndex,
                                0};
    for (int i = 0; i < 8; ++i) Put32(rec + 4 * i, fields[i]);
    status = f->Write(rec, kRecordBytes, &done);
  }
  if (volume->FileClose(f) != 0) delete f;
  return status;
}

// ---- restore ------------------------------------------------------------------------------------

int RealQD6B::RestoreWaveClusterData(int group, FileVolume* volume, FileMap* map) {
  // Works in four steps that depend on their order: the map files are read into two lists,
  // ReadWaveClusterData fills the blocks through one, RemapWaveClusterData finds new targets for
  // the other, and WriteWaveClusterData stores the result and frees the blocks.
  if (volume == nullptr) return 0;
  int const w = static_cast<int>(W());
  int status = 0;
  std::vector<std::string> const names = MatchingNames(volume, "\\RESTORE\\PWAVE*.BIN");
  for (std::string const& name : names) {
    unsigned int digits = 0;
    if (std::sscanf(name.c_str(), "PWAVE%2x.BIN", &digits) != 1) continue;
    if (static_cast<int>(digits >> 4) != group) continue;
    std::string const path = "\\RESTORE\\" + name;
    FileBuffer* f = nullptr;
    if (volume->FileOpen(&f, path.c_str(), 0, false, false) != 0 || f == nullptr) break;
    Printf("Open %d:%s", volume->VolumeID(), path.c_str());
    unsigned char head[8];
    int got = 0;
    if (f->Read(head, sizeof head, &got) == 0 && got == 8 && Get32(head + 4) == kRecordBytes) {
      uint32_t const records = Get32(head);
      for (uint32_t k = 0; k < records; ++k) {
        unsigned char rec[kRecordBytes];
        if (f->Read(rec, kRecordBytes, &got) != 0 || got != kRecordBytes) break;
        int const disk = static_cast<int>(Get32(rec));
        // The lists have one slot a disk: a record of another disk is not ours.
        if (disk < 0 || disk >= kDisks) continue;
        // W bytes suffice here, without NewBlock's extra room, because the block is filled by
        // plain reads of at most w bytes and not by WaveDownsample.
        auto* block = new (std::nothrow) unsigned char[w];
        auto* in = block == nullptr
                       ? nullptr
                       : new (std::nothrow)
                             CWaveClusterData(disk, static_cast<int>(Get32(rec + 4)),
                                              Get32(rec + 8), Get32(rec + 12), Get32(rec + 16),
                                              Get32(rec + 20), Get32(rec + 24), block);
        // The copy shares the block. The record in inWaveClusters owns it, so the twin is deleted
        // alone. Having two lists lets one be sorted for reading while the other keeps the order
        // of the map file.
        auto* out = in == nullptr ? nullptr : new (std::nothrow) CWaveClusterData(*in);
        if (out == nullptr) {
          delete in;
          delete[] block;
          Printf("Not enough free ram to complete wave restore");
          status = 3;
          break;
        }
        // Clusters that no overview file supplies stay marked as no data instead of passing for
        // zero levels.
        std::memset(block, WaveFormCache::kNoData, static_cast<size_t>(w));
        inWaveClusters[disk].addToTail(in);
        outWaveClusters[disk].addToTail(out);
      }
    }
    if (volume->FileClose(f) != 0) delete f;
    // Ends the reading of map files only; the records gathered so far still go through the steps
    // below.
    if (status == 3) break;
  }
  ReadWaveClusterData(group, volume);
  RemapWaveClusterData(map);
  // Twins of disks without a restored overview file would point at blocks
  // the write below frees.
  for (auto& list : outWaveClusters)
    while (CWaveClusterData* r = list.removeFromHead()) delete r;
  WriteWaveClusterData(0);
  return status;
}

int RealQD6B::ReadWaveClusterData(int group, FileVolume* volume) {
  if (volume == nullptr) return 0;
  int const w = static_cast<int>(W());
  std::vector<std::string> const names = MatchingNames(volume, "\\RESTORE\\WAVE*.RAW");
  for (std::string const& name : names) {
    unsigned int digits = 0;
    if (std::sscanf(name.c_str(), "WAVE%2x.RAW", &digits) != 1) continue;
    if (static_cast<int>(digits >> 4) != group) continue;
    int const d = static_cast<int>(digits & 0xF);
    if (d >= kDisks) continue;
    std::string const path = "\\RESTORE\\" + name;
    FileBuffer* f = nullptr;
    if (volume->FileOpen(&f, path.c_str(), 0, false, false) != 0 || f == nullptr) break;
    Printf("Read %d:%s", volume->VolumeID(), path.c_str());
    CDList<CWaveClusterData>& list = outWaveClusters[d];
    if (list.isEmpty()) {
      Printf("No wave clusters to read from group %d disk %d", group, d);
    } else {
      list.sort(&CWaveClusterData::clusterIDCmp);
      long long const size = f->FileSize();
      for (CWaveClusterData* r = list.peekHead(); r != nullptr; r = list.next(r)) {
        // A source cluster of 0 has no place in the file, so its levels are set to zero rather
        // than left as no data.
        if (r->sourceCluster == 0) {
          std::memset(r->buffer, 0, static_cast<size_t>(w));
          continue;
        }
        unsigned long const at = r->sourceCluster * static_cast<unsigned long>(w);
        if (static_cast<long long>(at) >= size) continue;  // never written: stays no data
        int got = 0;
        if (f->Seek(at) < 0 || f->Read(r->buffer, w, &got) != 0) {
          Printf("ReadWaveClusterData failed");
          break;
        }
        // A read that meets the end of the file fills just part of the block: with 20 of 64 bytes
        // read, the last 44 are marked as no data.
        if (got < w && got >= 0)
          std::memset(r->buffer + got, WaveFormCache::kNoData, static_cast<size_t>(w - got));
      }
      while (CWaveClusterData* r = list.removeFromHead()) delete r;  // blocks stay with the twins
    }
    if (volume->FileClose(f) != 0) delete f;
  }
  return 0;
}

// Gives the restored records their new places by walking them in step with the clusters of the
// file their source file was mapped to. The nth record of a run gets the nth cluster: with a new
// chain of 7, 8, 20, three records get 7, 8 and 20. This needs the records of a source file to lie
// together in the map file's order, so the list must not be sorted before.
int RealQD6B::RemapWaveClusterData(FileMap* map) {
  for (int i = 0; i < kDisks; ++i) {
    CDList<CWaveClusterData>& list = inWaveClusters[i];
    CWaveClusterData* r = list.peekHead();
    while (r != nullptr) {
      uint32_t const source = r->sourceFile;
      unsigned long newID = 0;
      bool const mapped = map != nullptr && waveHooks.fileMapLookup != nullptr &&
                          waveHooks.fileMapLookup(map, source, &newID) != 0;
      std::unique_ptr<AudioFile> file;
      int disk = -1;
      if (mapped) {
        // A file ID holds the disk in its top four bits and the group in the next four: 0x23000010
        // is disk 2, group 3, file 23000010.SND.
        int const g = static_cast<int>((newID >> 24) & 0xF);
        disk = static_cast<int>((newID >> 28) & 0xF);
        int const v = GroupDiskVolume(g, disk);
        FileVolume* const volume = Volume(v);
        Directory* const dir = AudioDir(v);
        char name[16];
        std::snprintf(name, sizeof name, "%08lX.SND", newID);
        if (volume != nullptr && dir != nullptr) {
          DirMatch m(dir, name, 0, false);
          if (DirEntry* e = m.FindFirst(0)) file = std::make_unique<AudioFile>(volume, dir, e);
        }
      }
      unsigned long c = file ? file->FirstCluster() : 0;
      // Takes in the whole run of one source file, so the outer loop needs no step of its own.
      // Records without a file, or past the end of its chain, keep the targets from the map, which
      // MakeBackupClusterList left at 0, and are not written.
      for (; r != nullptr && r->sourceFile == source; r = list.next(r)) {
        if (!file || c == 0 || file->IsValidCluster(c) == 0) continue;
        r->targetDisk = disk;
        r->targetFile = static_cast<uint32_t>(newID);
        r->targetCluster = static_cast<uint32_t>(c);
        c = file->NextCluster(c, 1);
      }
    }
  }
  return 0;
}
