// Bouncing a region onto another disk group: its audio is copied cluster by
// cluster into new files there, and the pieces are recorded so that the
// next region of the same file reuses them.
#include <memory>
#include <new>

#include "ErrorCodes.h"
#include "FileID.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileSystem.h"
#include "model/FileMap.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/SampleText.h"

namespace {

unsigned Id(Region const* r) {
  return static_cast<unsigned>(static_cast<unsigned long>(r->File()));
}

// The copy's header, written at once. The cluster copy built the chain
// behind the working entry only; on a native wave volume the disk's twin
// reaches the audio through the header cluster, so a copy whose header did
// not go out would be lost at the next mount.
int WriteCopyHeader(AudioFile* file, Region const* r, SampleNumber offset, int track) {
  long long const spc = r->SamplesPerCluster();
  long long const perSample = spc > 0 ? static_cast<long long>(r->BytesPerCluster()) / spc : 0;
  // The copy begins with the region's first cluster: its header's time is
  // that cluster's first sample, the region's offset in it before the start.
  theQD6->UpdateFileInfo(file, file->Size(),
                         static_cast<unsigned long>(offset.Sample() * perSample),
                         SampleNumber(r->StartSample().Sample() - offset.Sample()), track, 0, 0, 1);
  Directory* const dir = file->Dir();
  if (dir != nullptr && dir->HasRealEntries() && file->BWAVHeaderCluster() == 0)
    return ERR_FILE_WRITE;
  return 0;
}

}  // namespace

void FileMap::CopyRegion(int destGroup, RegionList* list, void* position, Region* region) {
  Printf(FILESYS_DebugFlag,
         "CopyRegion( destGroup=%d, list=%08xH, pos=%08xH, region(S%09llx,F%08x,O%09llx,L%09llx) )",
         destGroup, 0u, 0u, U(region->StartSample()), Id(region), U(region->FileOffset()),
         U(region->Length()));
  if (FILESYS_DebugFlag != 0) {
    Printf("Dumping filemap ...");
    Dump(nullptr);
  }
  uint32_t const old = Id(region);
  RegionList* temp = new (std::nothrow) RegionList(10);
  if (temp == nullptr) {
    Printf("FileMap::CopyRegion(): NULL LIST!");
    return;
  }
  Region* copy = new (std::nothrow) Region(*region);
  if (copy == nullptr || temp->AddTail(copy, 1) == nullptr) {
    Printf("FileMap::CopyRegion(): NULL REGION!");
    delete temp;
    return;
  }
  // What earlier copies made already; the rest is still on the old file.
  SplitRegion(temp, region);

  std::unique_ptr<AudioFile> source;
  bool looked = false;
  for (RegionList::Position p = temp->GetHeadPosition(); p != nullptr;) {
    RegionList::Position const at = p;
    Region* r = temp->GetNext(p);
    if (Id(r) != old) continue;
    if (!looked) {
      looked = true;
      if (theQD6 != nullptr) source.reset(theQD6->GetFile(FileID(old)));
    }
    if (source == nullptr || source->Entry() == nullptr || source->FirstAudioCluster() == 0) {
      Printf("CopyRegion: Can't find OLDID=%08x", static_cast<unsigned>(old));
      continue;
    }
    long long const clusters = r->ClusterCount();
    long long const spc = r->SamplesPerCluster();
    unsigned long const bytes =
        static_cast<unsigned long>(clusters * static_cast<long long>(r->BytesPerCluster()));
    FileID made;
    int const track = theQD6->Group2Track(destGroup);
    // The file object stays until the copy is done: on a native wave volume
    // it carries the header that links the disk's twin to the copied audio.
    std::unique_ptr<AudioFile> file(theQD6->GetNewFile(&made, track, bytes, 0, 0));
    Directory* const dir = file != nullptr ? file->Dir() : nullptr;
    DirEntry* const entry = file != nullptr ? file->Entry() : nullptr;
    if (dir == nullptr || entry == nullptr) {
      Printf("CopyRegion: OLDID=%08xH Can't create new file", static_cast<unsigned>(old));
      continue;
    }
    long long const clusterOffset = spc > 0 ? r->FileOffset().Sample() / spc : 0;
    long long const startByte = clusterOffset * static_cast<long long>(r->BytesPerCluster());
    SampleNumber const offset(r->FileOffset().Sample() - clusterOffset * spc);
    Printf(FILESYS_DebugFlag,
           "CopyRegion: SRC(F:%08x,S:%09llx,O:%09llx,L:%09llxH) -> "
           "DEST(F:%08x,S:%09llx,O:%09llx,L:%09llx) SO=%08x SZ=%08x bytes",
           static_cast<unsigned>(old), U(r->StartSample()), U(r->FileOffset()), U(r->Length()),
           static_cast<unsigned>(made.ID()), U(r->StartSample()), U(offset), U(r->Length()),
           static_cast<unsigned>(startByte), static_cast<unsigned>(bytes));
    int const wave = MORVU_grafixWaveFlag != 0 && theFileSystem != nullptr ? 1 : 0;
    if (wave) theFileSystem->EmptyVolumeWaveData();
    int status = dir->CopyEntry(entry, source->Dir(), source->Entry(), startByte,
                                static_cast<long long>(bytes), nullptr, wave, 0);
    if (status == 0) status = WriteCopyHeader(file.get(), r, offset, track);
    file.reset();
    if (status != 0) {
      Printf("CopyRegion: OLD=%08xH NEW=%08xH [%s]", static_cast<unsigned>(old),
             static_cast<unsigned>(made.ID()), ErrorText(status));
      // A half-copied file would play whatever its missing clusters hold,
      // and one without its header is gone at the next mount: the region
      // stays on the old audio and the copy goes.
      theQD6->DeleteFile(made, 1);
      continue;
    }
    if (wave)
      theFileSystem->CopyVolumeWaveData(
          static_cast<unsigned char>(theQD6->File2Volume(FileID(old))),
          static_cast<unsigned char>(theQD6->File2Volume(made)), 0);
    Region* replacement = new (std::nothrow) Region(r->StartSample(), made, offset, r->Length());
    if (replacement == nullptr || temp->InsertAfter(at, replacement, 1) == nullptr) {
      Printf("CopyRegion: NULL REGION!");
      theQD6->DeleteFile(made, 1);
      continue;
    }
    AddPartial(old, made.ID(), static_cast<unsigned long>(clusterOffset),
               static_cast<unsigned long>(clusters));
    temp->RemoveAt(at);
    delete r;
  }

  auto const pos = static_cast<RegionList::Position>(position);
  list->InsertAfter(pos, temp, 0);
  list->RemoveAt(pos);
  delete region;
  delete temp;
}
