// The record stream of one physical track.
#include "RecordStream.h"

#include <cstring>

#include "MorvuSwitches.h"
#include "Playlist.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "control/inc/SongLock.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"
#include "model/FileMap.h"
#include "model/Region.h"

namespace {

FileMap* M_newFiles = nullptr;

RecordStream* Streams() {
  static RecordStream* streams = [] {
    auto* s = new RecordStream[RecordStream::kStreams];
    for (int t = 0; t < RecordStream::kStreams; ++t) s[t].Track(t);
    return s;
  }();
  return streams;
}

int BytesPerSample() {
  int const bytes = theController != nullptr ? theController->AudioBytesPerSample() : 0;
  return bytes != 0 ? bytes : FileSystem::ByteRatio();
}

void Put(unsigned char* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t Get(unsigned char const* in, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | in[i];
  return v;
}

void RouteRecClust(int track, Playlist* entry) {
  if (track >= 0 && track < RecordStream::kStreams) RecordStream::Stream(track).RecClust(entry);
}

void RoutePrevDisk(int track, unsigned char disk) {
  if (track >= 0 && track < RecordStream::kStreams) RecordStream::Stream(track).PrevDisk(disk);
}

}  // namespace

RecordStream::~RecordStream() { delete recFile; }

RecordStream& RecordStream::Stream(int track) {
  if (track < 0 || track >= kStreams) track = 0;
  return Streams()[track];
}

int RecordStream::OpenCount() {
  int n = 0;
  for (int t = 0; t < kStreams; ++t) n += Streams()[t].IsOpen() ? 1 : 0;
  return n;
}

void RecordStream::ResetStreams() {
  for (int t = 0; t < kStreams; ++t) {
    RecordStream& s = Streams()[t];
    delete s.recFile;
    s.recFile = nullptr;
    s.file = s.lastFile = FileID();
    s.prevDisk = 0;
    s.currentSample = s.regionStart = s.regionOffset = s.lastStart = s.lastOffset = SampleNumber(0);
    s.fadeFlags = s.lastOutSample = 0;
    s.lastCluster = 0;
    s.repunch = s.handedOver = false;
  }
}

void RecordStream::InstallStreams(bool on) {
  QD6::RecordStreamHooks hooks;
  if (on) {
    hooks.recClust = &RouteRecClust;
    hooks.openCount = &OpenCount;
    hooks.prevDisk = &RoutePrevDisk;
  }
  QD6::RecordStreams(hooks);
}

void RecordStream::ResetNewFiles() {
  if (M_newFiles == nullptr) M_newFiles = new FileMap;
  M_newFiles->Reset();
}

FileMap* RecordStream::NewFilesMap() {
  if (M_newFiles == nullptr) M_newFiles = new FileMap;
  return M_newFiles;
}

void RecordStream::RegionImage(Region const* region, int track, unsigned char* out) {
  // The region as it lies in memory on the recorder: three 64-bit numbers
  // (the start biased), the file, a file object that means nothing in a
  // file, the mark, the cluster sizes, the temporary track and fade.
  std::memset(out, 0, kRegionImageBytes);
  if (region == nullptr) return;
  Put(out + 0, static_cast<uint64_t>(region->StartSample().Sample()), 8);
  Put(out + 8, static_cast<uint64_t>(region->FileOffset().Sample()), 8);
  Put(out + 16, static_cast<uint64_t>(region->Length().Sample()), 8);
  Put(out + 24, region->File().ID(), 4);
  Put(out + 32, static_cast<uint32_t>(region->IsMarked()), 4);
  Put(out + 36, static_cast<uint32_t>(region->BytesPerCluster()), 4);
  Put(out + 40, static_cast<uint32_t>(region->SamplesPerCluster()), 4);
  Put(out + 44, static_cast<uint16_t>(track), 2);
  Put(out + 46, region->TempFade(), 2);
}

void RecordStream::ReadRegionImage(unsigned char const* image, SampleNumber* start, FileID* file,
                                   int* track, int* fade, SampleNumber* offset) {
  *start = SampleNumber(static_cast<long long>(Get(image + 0, 8)));
  if (offset != nullptr) *offset = SampleNumber(static_cast<long long>(Get(image + 8, 8)));
  *file = FileID(static_cast<unsigned long>(Get(image + 24, 4)));
  *track = static_cast<int>(Get(image + 44, 2));
  if (fade != nullptr) *fade = static_cast<int>(Get(image + 46, 2));
}

int RecordStream::RecoveredFade(int stored, bool first, bool last) {
  // The end is where the crash stopped the take: the board recorded nothing
  // past it to crossfade over, so only the punch-in keeps its crossfade.
  int fade = 0;
  if (first) fade |= kFirst | (stored & kFadeIn);
  if (last) fade |= kLast | kCrashEnd;
  return fade;
}

SampleNumber RecordStream::FileOrigin() const {
  return SampleNumber(regionStart.Sample() - regionOffset.Sample());
}

bool RecordStream::Logs() const { return MORVU_recordDebug.Track(track) != 0; }

void RecordStream::CountError() {
  if (theQD6 != nullptr) theQD6->IncErrorHostRecord(theQD6->Track2Group(track));
}

void RecordStream::Fault(char const* assertion, Playlist const* entry) {
  AssertFailedLine(assertion, __FILE__, __LINE__, 0);
  if (Logs())
    Printf("***Rec(%02x): CLUST=%08xH IN=%08xH OUT=%08xH", track,
           static_cast<unsigned>(entry->Cluster().ID()), static_cast<unsigned>(entry->InSample()),
           static_cast<unsigned>(entry->OutSample()));
  CountError();
}

void RecordStream::PrevDisk(unsigned char disk) {
  prevDisk = disk;
  lastCluster = 0;
  lastFile = FileID();
  lastStart = SampleNumber(0);
  lastOffset = SampleNumber(0);
}

void RecordStream::Cue(SampleNumber at) {
  Close();
  currentSample = at;
}

void RecordStream::Close() {
  if (recFile != nullptr) {
    RTXSemaphoreBlock lock(SongSem());
    SampleNumber const length(currentSample.Sample() - regionStart.Sample());
    Region region(regionStart, file, regionOffset, length);
    if (Logs())
      Printf("Rec(%02x): Add [F%08x S%09llx O%09llx E%09llx L%09llx]", track,
             static_cast<unsigned>(file.ID()), region.StartSample().Unbias().Sample(),
             region.FileOffset().Sample(), region.EndSample().Sample(), length.Sample());
    if (theQD6 != nullptr) {
      if (MORVU_stressFlag != 0) {
        theQD6->DeleteFile(file, 0);
      } else {
        // The header describes the file as it lies on disk: its data begins
        // with the file's first sample, on the cluster grid, at the time
        // reference, and runs to the take's end. Samples before the region
        // offset are the silence in front of a take that began inside a
        // cluster; an outside reader that places the file by its time
        // reference then hears every sample of the take where it was
        // recorded.
        int const bps = BytesPerSample();
        theQD6->UpdateFileInfo(
            recFile, static_cast<unsigned long>((regionOffset.Sample() + length.Sample()) * bps),
            static_cast<unsigned long>(regionOffset.Sample() * bps), FileOrigin(), track, 0, 0, 0);
        theQD6->AddNewRegion(&region, track, static_cast<unsigned>(fadeFlags));
        theQD6->AddNewWaveRegion(&region, track, 1);
        handedOver = (fadeFlags & kLast) == 0;
      }
    }
    lastFile = file;
    lastStart = regionStart;
    lastOffset = regionOffset;
    delete recFile;
    recFile = nullptr;
    file = FileID();
    regionStart = SampleNumber(0);
    regionOffset = SampleNumber(0);
    // Without a file the flags belong to the region still to come (a
    // punch-in followed by a disk switch keeps its first-region flag).
    fadeFlags = 0;
    lastOutSample = 0;
    repunch = false;
  }
  if (theQD6 != nullptr) theQD6->GenerateWaveEntries();
}

// A silent entry: the punch out that ends the open file, or the punch in that
// starts the next one at the sample the entry names.
void RecordStream::RecSilence(Playlist* entry) {
  if (entry->PunchOut() != 0) {
    bool const open = IsOpen();
    if (!open) Fault("recFile", entry);
    if (theQD6 != nullptr) theQD6->WaveRecordOut(track);
    fadeFlags |= kLast;
    if (entry->OutFade() != 0) fadeFlags |= kFadeOut;
    if (!open && handedOver && theQD6 != nullptr) {
      // The punch's file ended early (the disk refused a cluster): its
      // last region is the one handed over already.
      theQD6->MarkLastNewRegion(track, static_cast<unsigned>(fadeFlags));
    }
    int const flags = fadeFlags;
    Close();
    handedOver = false;
    if (Logs())
      Printf("Rec(%02x): SILENCE: PUNCH OUT=%08xH [%09llx] %s", track,
             static_cast<unsigned>(entry->SampleCount()), currentSample.Sample(),
             (flags & kFadeOut) != 0 ? "(NON-SEAMLESS)" : "");
    return;
  }
  if (IsOpen()) {
    Fault("!recFile", entry);
    Close();
  }
  if (theQD6 != nullptr) theQD6->WaveRecordIn(track);
  fadeFlags = kFirst;
  handedOver = false;
  currentSample = SampleNumber(static_cast<long long>(entry->InSample() & 0xFFFFFF) * 0x1000000LL +
                               static_cast<long long>(entry->OutSample() & 0xFFFFFF));
  if (Logs()) Printf("Rec(%02x): SILENCE: PUNCH IN=%09llxH", track, currentSample.Sample());
}

void RecordStream::RecClust(Playlist* entry) {
  if (entry == nullptr) return;
  // The board marks the end of a punch in a cluster's out word too; such an
  // entry counts no samples.
  if (entry->IsSilent() || entry->PunchOut() != 0) {
    RecSilence(entry);
    return;
  }

  bool const inFade = entry->InFade() != 0;
  bool const outFade = entry->OutFade() != 0;
  entry->InFade(0);
  entry->OutFade(0);
  long long const n = static_cast<long long>(entry->SampleCount());
  ClusterID const cluster = entry->Cluster();
  unsigned char const d = static_cast<unsigned char>(cluster.DiskID());

  if (d != prevDisk) {
    if (Logs()) Printf("Rec(%02x): SWITCHING DISKS", track);
    Close();
    PrevDisk(d);
  }
  if (IsOpen()) {
    unsigned long const limit = recFile->Volume() != nullptr ? recFile->Volume()->MaxFileSize() : 0;
    if (recFile->Size() >= limit) {
      if (Logs())
        Printf("Rec(%02x): LIMITING FILE SIZE to %08xH bytes", track, static_cast<unsigned>(limit));
      Close();
    }
  }
  if (IsOpen() && entry->InSample() != 0) {
    if (Logs())
      Printf("Rec(%02x): NEW FILE! InSample=%06xH", track,
             static_cast<unsigned>(entry->InSample()));
    Close();
  }
  if (IsOpen() && recFile->Volume() != nullptr &&
      static_cast<unsigned long>(lastOutSample) != recFile->Volume()->SamplesPerCluster()) {
    if (Logs()) Printf("Rec(%02x): NEW FILE! lastOutSample=%06xH", track, lastOutSample);
    Close();
  }
  if (inFade) fadeFlags |= kFadeIn;
  if (outFade) fadeFlags |= kFadeOut;
  if (Logs())
    Printf("Rec(%02x): CLUST=%08xH IN=%06xH %sOUT=%06xH %s", track,
           static_cast<unsigned>(cluster.ID()), static_cast<unsigned>(entry->InSample()),
           inFade ? "(NON-SEAMLESS) " : "", static_cast<unsigned>(entry->OutSample()),
           outFade ? "(NON-SEAMLESS)" : "");

  if (cluster.ID() == lastCluster) Repunch(entry);

  if (!IsOpen() && theQD6 != nullptr) {
    FileID made;
    // The file's first sample lies on the cluster grid, the entry's in
    // offset before the take's first: its header starts there.
    SampleNumber const origin(currentSample.Sample() - static_cast<long long>(entry->InSample()));
    recFile = theQD6->GetNewVolumeFile(prevDisk, &made, track, 0, 0, 0, origin);
    if (recFile != nullptr) {
      file = made;
      regionStart = currentSample;
      if (MORVU_stressFlag == 0) NewFilesMap()->Add(made.ID(), made.ID());
      regionOffset = SampleNumber(static_cast<long long>(entry->InSample()));
      if (recFile->Volume() != nullptr &&
          !(entry->InSample() < static_cast<uint32_t>(recFile->Volume()->SamplesPerCluster())))
        AssertFailedLine("startOffset < ( uint32 )recFile->Volume()->SamplesPerCluster()", __FILE__,
                         __LINE__, 0);
    } else {
      if (Logs()) Printf("Rec(%02x): PUNCH IN FAILED TO OPEN FILE", track);
      CountError();
    }
  }

  if (IsOpen()) {
    if (recFile->Volume() == nullptr ||
        static_cast<unsigned long>(recFile->Volume()->VolumeID()) != cluster.DiskID())
      AssertFailedLine("recFile->Volume()->VolumeID() == playlist->Cluster().DiskID()", __FILE__,
                       __LINE__, 0);
    unsigned long raw = cluster.ID();
    int mode = repunch ? RFATFile::kRepunch : RFATFile::kReserved;
    unsigned long const bytes =
        FileSystem::Samples2Bytes(SampleNumber(static_cast<long long>(entry->OutSample())));
    if (recFile->AddCluster(&raw, bytes, &mode) != 0) {
      if (Logs())
        Printf("Rec(%02x): Invalid cluster ID = %08xH", track, static_cast<unsigned>(cluster.ID()));
      CountError();
      Close();
    } else {
      bool const repunched = repunch;
      repunch = false;
      if (((mode & RFATFile::kNewChain) != 0 || repunched) && theQD6 != nullptr) {
        // With the punch's fade flags so far: a take put back after a crash
        // is crossfaded where it was punched in, as a stop would have it.
        // A punch that continues a file starts that far into it.
        Region partial(regionStart, file, regionOffset, SampleNumber(0));
        partial.TempFade(static_cast<unsigned short>(fadeFlags));
        theQD6->AddNewPartialRegion(&partial, track,
                                    recFile->Volume() != nullptr ? recFile->Volume()->VolumeID()
                                                                 : static_cast<int>(prevDisk));
      }
    }
  }

  currentSample += n;
  lastOutSample = static_cast<int>(entry->OutSample());
  lastCluster = static_cast<uint32_t>(cluster.ID());

  if (theQD6 != nullptr) {
    long long const engine = theQD6->CurSample().Sample();
    long long const own = currentSample.Sample();
    if (engine - own > kDriftLimit) {
      if (Logs())
        Printf("Rec(%02x): Stream[%09llx] lags  QD6[%09llx] by %09llx", track, own, engine,
               engine - own);
      CountError();
    } else if (own - engine > kDriftLimit) {
      if (Logs())
        Printf("Rec(%02x): Stream[%09llx] leads QD6[%09llx] by %09llx", track, own, engine,
               own - engine);
      CountError();
    }
  }
}

void RecordStream::Repunch(Playlist const* entry) {
  if (lastCluster == 0) AssertFailedLine("lastCluster", __FILE__, __LINE__, 0);
  if (lastFile.ID() == 0) AssertFailedLine("lastFile", __FILE__, __LINE__, 0);
  if (IsOpen()) {
    // The same cluster twice while its file is open: its region is kept
    // and the cluster re-added to that file.
    AssertFailedLine("!recFile", __FILE__, __LINE__, 0);
    Close();
  }
  if (theQD6 == nullptr || lastFile.ID() == 0) return;
  recFile = theQD6->GetFile(lastFile);
  if (recFile == nullptr) {
    AssertFailedLine("recFile", __FILE__, __LINE__, 0);
    return;
  }
  if (recFile->Volume() == nullptr ||
      static_cast<unsigned long>(recFile->Volume()->VolumeID()) != entry->Cluster().DiskID())
    AssertFailedLine("recFile->Volume()->VolumeID() == playlist->Cluster().DiskID()", __FILE__,
                     __LINE__, 0);
  if (recFile->Size() == 0) AssertFailedLine("recFile->Size()", __FILE__, __LINE__, 0);
  if (recFile->IsLastCluster(entry->Cluster().ID()) != 0) {
    file = lastFile;
    regionStart = currentSample;
    regionOffset =
        SampleNumber(lastOffset.Sample() + (currentSample.Sample() - lastStart.Sample()));
    repunch = true;
    if (Logs())
      Printf("Rec(%02x): REPUNCH: FID=%08xH OFFSET=%09llxH", track,
             static_cast<unsigned>(file.ID()), regionOffset.Sample());
  } else {
    if (Logs())
      Printf("Rec(%02x): REPUNCH ERROR: Invalid/Not Last Cluster (%08x)", track,
             static_cast<unsigned>(entry->Cluster().ID()));
    delete recFile;
    recFile = nullptr;
  }
}
