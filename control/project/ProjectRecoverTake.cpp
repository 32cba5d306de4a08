// The take a crash interrupted: the disk restored from the copies the
// crash-recovery task kept, and the regions its record lists had begun put
// back where they were recorded.
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "control/inc/EditGrid.h"
#include "control/inc/SongLock.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "control/inc/RecordStream.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"
#include "iface/Grafix.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "platform/storage/File.h"

namespace {

// The images of one record list's file, as the crash-recovery task wrote them.
std::string ReadRegionFile(BFile* file) {
  off_t size = 0;
  if (file->InitCheck() != B_OK || file->GetSize(&size) != B_OK || size <= 0) return "";
  std::string bytes(static_cast<size_t>(size), '\0');
  ssize_t const got = file->ReadAt(0, bytes.data(), bytes.size());
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

// On a track now, past the cluster where the take begins in its file (the
// undo levels do not count: the take was never placed). A punch that
// continued a file shares that file, and its first cluster, with the take
// before it.
bool SongUses(::Song* song, FileID file, long long offset, long long spc) {
  long long const past = spc > 0 ? (offset / spc + 1) * spc : offset;
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) {
    ::RegionList const* list = song->RegionList(t);
    if (list == nullptr || list->IsFileUsed(file) == 0) continue;
    for (::RegionList::Position pos = list->GetHeadPosition(); pos != nullptr;) {
      Region const* const r = list->GetNext(pos);
      if (r->File() == file && r->FileOffset().Sample() + r->Length().Sample() > past) return true;
    }
  }
  return false;
}

}  // namespace

bool Controller::RecoverUnclosedSaveVolume() {
  if (theQD6 == nullptr) return false;
  auto* volume = dynamic_cast<Fat32Volume*>(theQD6->SaveVolume());
  if (volume == nullptr) return false;
  char mark[64] = {};
  bool const closed = volume->ClosedForCFT(mark);
  Printf("CFT: Audio volume has MORVU serial number '%s'", mark);
  if (closed) return false;
  Printf("CFT: Audio volume not closed");
  if (MORVU_useCFTFlag == 0) return false;
  // Only the unit that recorded holds the disk's copies: another unit's
  // copies of it are older than what is on it. The mark stays for that unit.
  char const* const unit = MORVU_unitIdentifier[0] != '\0' ? MORVU_unitIdentifier : "MORVU";
  if (std::strncmp(mark, unit, 32) != 0) {
    Printf("CFT: Audio volume was recording on '%s', not recovered here", mark);
    return false;
  }
  if (volume->AudioDirMatch() != 0) {
    // Nothing changed since the copies were last written: the disk holds
    // the takes whole (a stop writes them). The project may still lack the
    // last one, when the crash came before its save: its partial regions
    // are put back all the same.
    Printf("CFT: Audio dir matches so ignore open flag and close disk");
    volume->CloseForCFT();
    Printf("CFT: Mount closing the volume");
    return true;
  }
  int const status = volume->RecoverFromCFT();
  if (status != 0) {
    Printf("CFT: Volume %X not recovered [%s]", volume->VolumeID(), ErrorText(status));
    return false;
  }
  // A table that matched its copy is not rewritten: the disk is closed here.
  if (!volume->ClosedForCFT(nullptr)) {
    volume->CloseForCFT();
    Printf("CFT: Mount closing the volume");
  }
  return true;
}

int Controller::RecoverPartialRegions(int volumeId) {
  if (theQD6 == nullptr || theSong == nullptr) return 0;
  std::string const disk = FAT::RecoveryDiskFolder(volumeId);
  if (disk.empty()) return 0;
  // Each track's regions of the take, in the order they were recorded, with
  // the fade flags their images kept.
  struct Piece {
    Region* region;
    int fade;
  };
  std::map<int, std::vector<Piece>> take;
  {
    RTXSemaphoreBlock const lock(SongSem());
    for (int list = 0; list < Directory::kRecoveryRegionLists; ++list) {
      std::string const path = disk + "/projects/" + Directory::RecoveryRegionLeaf(list);
      BFile file(path.c_str(), B_READ_WRITE);
      std::string const bytes = ReadRegionFile(&file);
      size_t const n = RecordStream::kRegionImageBytes;
      for (size_t at = 0; at + n <= bytes.size(); at += n) {
        SampleNumber start, stamped;
        FileID file;
        int track = -1;
        int stored = 0;
        RecordStream::ReadRegionImage(reinterpret_cast<unsigned char const*>(bytes.data() + at),
                                      &start, &file, &track, &stored, &stamped);
        if (track < 0 || track >= BaseChannelMask::kTracks) continue;
        // The file as the restore sized it by its chain; none: nothing to put back.
        AudioFile* const audio = theQD6->GetFile(file);
        long long const spc = audio != nullptr && audio->Volume() != nullptr
                                  ? static_cast<long long>(audio->Volume()->SamplesPerCluster())
                                  : 0;
        if (SongUses(theSong, file, stamped.Sample(), spc)) {
          delete audio;
          continue;
        }
        SampleNumber length = FileSystem::Bytes2Samples(audio != nullptr ? audio->Size() : 0);
        // Its clusters are whole. A take that stopped has the last one silent
        // after its end, which its header holds; laid on whole, that silence
        // would cover what the track held there. A header further back is one
        // written while recording went on.
        // The header's time reference is that of the file's first sample:
        // a take that began inside its first cluster starts that far into it.
        // The image says where in the file the punch began (older copies
        // hold 0: then the header's start gives it inside the first cluster).
        SampleNumber offset(
            stamped.Sample() > 0 && stamped.Sample() < length.Sample() ? stamped.Sample() : 0);
        unsigned long const header = audio != nullptr ? audio->BWAVHeaderCluster() : 0;
        bool ended = false;
        if (header != 0 && audio->Dir() != nullptr && audio->Volume() != nullptr) {
          long long const end =
              FileSystem::Bytes2Samples(audio->Dir()->GetBWAVHeaderDataBytes(header)).Sample();
          if (end > 0 && end < length.Sample() && end + spc > length.Sample()) {
            length = SampleNumber(end);
            ended = true;
          }
          long long const into =
              start.Unbias().Sample() - audio->Dir()->GetBWAVHeaderStartSample(header);
          if (offset.Sample() == 0 && into > 0 && into < spc && into < length.Sample())
            offset = SampleNumber(into);
        }
        // Without its end in the header (the crash came before the header
        // was written), the silence the board left in the last cluster
        // after the take's end is no part of it either.
        if (!ended && audio != nullptr)
          length =
              SampleNumber(length.Sample() - editgrid::TrailingSilence(audio, length.Sample()));
        delete audio;
        length = SampleNumber(length.Sample() - offset.Sample());
        if (length.Sample() <= 0) continue;
        auto* region = new (std::nothrow) Region(start, file, offset, length);
        if (region == nullptr) continue;
        take[track].push_back({region, stored});
        Printf("CFT: Recovered region of %08lx on track %d: %09llx samples", file.ID(), track + 1,
               static_cast<unsigned long long>(length.Sample()));
      }
      // Taken: a later start must not put them back again.
      if (!bytes.empty()) file.SetSize(0);
    }
  }
  // Laid on as a record pass lays its take, over what the track held: the
  // merge crossfades where the board crossfaded the punch-in and where the
  // take meets the track's material inside a cluster, so the list keeps its
  // rules and what the track held after the take plays on.
  int added = 0;
  for (auto& [track, pieces] : take) {
    if (theSong->RegionList(track) == nullptr) theSong->RegionList(track, new ::RegionList(10));
    for (size_t k = 0; k < pieces.size(); ++k) {
      int const fade = RecordStream::RecoveredFade(pieces[k].fade, k == 0, k + 1 == pieces.size());
      theQD6->AddNewRegion(pieces[k].region, track, static_cast<unsigned>(fade));
      delete pieces[k].region;
      ++added;
    }
  }
  if (added > 0) {
    NPEPunchIn();
    DoDirtyState(0x01);
    DoSaveState(0);
    ReCue();
  }
  return added;
}
