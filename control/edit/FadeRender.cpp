// The render loop of one join: fade cluster by fade cluster, each one a fade
// file of its own that becomes one region of the add list.
#include <cstdint>
#include <cstdio>
#include <new>

#include "Drivers/audio/Audio.h"
#include "EditGrid.h"
#include "ErrorCodes.h"
#include "Fade.h"
#include "FadeStream.h"
#include "RTXDebug.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "model/FileMap.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "control/ControlShared.h"

// Renders a join in passes: both streams fetch their next chunk, tests decide whether the rest can
// play on from its own files, and otherwise one new cluster is rendered from both sides and added
// as a region. A pass needs a fade file made beforehand, so NewFadeFile runs before the loop and
// after each AddFade inside it, and the last, empty file is discarded at the end. fadeCurSample,
// fadeSize and fadeLength carry the state between these steps. When the out side takes over,
// SwitchAll swaps the streams and the switch range becomes the fade range.
int Fade::forceCreateFile = 1;
int Fade::handleWaveClusters = 1;
int Fade::preFadedJoins = Fade::kBothPreFaded;
RegionList const* Fade::preFadedList = nullptr;

namespace {

using editgrid::EditBoundary;

// The render log shows an address's low 24 bits.
unsigned Addr24(void const* p) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFF);
}

// Reports a null file or a bad cluster under the caller's own text and line, and returns false so
// that the caller does no rendering at all.
bool ValidCluster(AudioFile* file, unsigned long cluster, char const* what, int line) {
  bool const ok = file != nullptr && file->IsValidCluster(cluster) != 0;
  FadeCheck(ok, what, line);
  return ok;
}

}  // namespace

// ---- blocks on clusters of files ----------------------------------------------------------

void Fade::MungeIn(AudioFile* destFile, unsigned long destCluster, Playlist const* destPrev,
                   SampleNumber fadeSize, AudioFile* srcFile, unsigned long srcCluster,
                   Playlist const* srcPrev, unsigned long destOffset, SampleNumber clusterStart,
                   SampleNumber chunkStart, SampleNumber inStart, SampleNumber inEnd,
                   unsigned long inTime, SampleNumber chunkEnd, SampleNumber outStart,
                   SampleNumber outEnd, unsigned long outTime) {
  // Both clusters are checked before either is resolved with RawAudioCluster; if one is bad, the
  // chunk is left out and, as the method returns nothing, the caller is not told.
  if (!ValidCluster(destFile, destCluster, "destAudioFile->IsValidCluster( destCluster )",
                    __LINE__) ||
      !ValidCluster(srcFile, srcCluster, "srcAudioFile->IsValidCluster( srcCluster )", __LINE__))
    return;
  MungeIn(destFile->RawAudioCluster(destCluster), destPrev, fadeSize,
          srcFile->RawAudioCluster(srcCluster), srcPrev, destOffset, clusterStart, chunkStart,
          inStart, inEnd, inTime, chunkEnd, outStart, outEnd, outTime);
}

// The argument order mirrors MungeIn: here the out range comes before chunkEnd and the in range
// after it. Both ranges have the same types, so a swap would still compile.
void Fade::MungeOut(AudioFile* destFile, unsigned long destCluster, Playlist const* destPrev,
                    SampleNumber fadeSize, AudioFile* srcFile, unsigned long srcCluster,
                    Playlist const* srcPrev, unsigned long destOffset, SampleNumber clusterStart,
                    SampleNumber chunkStart, SampleNumber outStart, SampleNumber outEnd,
                    unsigned long outTime, SampleNumber chunkEnd, SampleNumber inStart,
                    SampleNumber inEnd, unsigned long inTime) {
  if (!ValidCluster(destFile, destCluster, "destAudioFile->IsValidCluster( destCluster )",
                    __LINE__) ||
      !ValidCluster(srcFile, srcCluster, "srcAudioFile->IsValidCluster( srcCluster )", __LINE__))
    return;
  MungeOut(destFile->RawAudioCluster(destCluster), destPrev, fadeSize,
           srcFile->RawAudioCluster(srcCluster), srcPrev, destOffset, clusterStart, chunkStart,
           outStart, outEnd, outTime, chunkEnd, inStart, inEnd, inTime);
}

void Fade::MungeSilence(AudioFile* destFile, unsigned long destCluster, Playlist const* destPrev,
                        SampleNumber fadeSize) {
  if (!ValidCluster(destFile, destCluster, "destAudioFile->IsValidCluster( destCluster )",
                    __LINE__))
    return;
  MungeSilence(destFile->RawAudioCluster(destCluster), destPrev, fadeSize);
}

// ---- one join -------------------------------------------------------------------------------

int Fade::Munge(int track, RegionList* addList, RegionList const* inList, RegionList const* outList,
                SampleNumber fadeStart, SampleNumber fadeEnd, unsigned long fadeTime,
                SampleNumber* startOut, SampleNumber* endOut, bool markFiles, int* switchedOut,
                SampleNumber switchStart, SampleNumber switchEnd, unsigned long switchTime,
                int aligned) {
  FadeCheck(!fadeStart.IsInvalid() && !fadeEnd.IsInvalid(),
            "!fadeStart.IsInvalid() && !fadeEnd.IsInvalid()", __LINE__);
  int local = 0;
  // SwitchAll writes through this pointer without a test, so a null one is replaced by a local
  // that outlives the object.
  if (switchedOut == nullptr) switchedOut = &local;
  Fade* const fade = new (std::nothrow)
      Fade(track, addList, inList, outList, fadeStart, fadeEnd, fadeTime, startOut, endOut,
           switchedOut, switchStart, switchEnd, switchTime, aligned);
  // This status stands if the allocation gave null. In the empty case nothing runs, so startOut
  // and endOut are not written.
  int status = ERR_NO_MEMORY;
  if (IsEmptyCase(fade))
    status = 0;
  else if (IsValid(fade))
    status = fade->Munge(markFiles);
  delete fade;
  return status;
}

// On an error return the regions already added stay in the add list, and startOut and endOut are
// not written; the destructor frees the pending file object and region.
int Fade::Munge(bool markFiles) {
  Printf(MORVU_mungeDebug,
         "Fade(%06x): +++ TR%02x IN%p OUT%p ADD%p FS%09llx FE%09llx FT%08x SS=%09llx SE=%09llx "
         "ST=%08x",
         Addr24(addList), track, static_cast<void const*>(inList),
         static_cast<void const*>(outList), static_cast<void const*>(addList), U(fadeStart),
         U(fadeEnd), static_cast<unsigned>(fadeTime), U(switchStart), U(switchEnd),
         static_cast<unsigned>(switchTime));
  fadeStartSample = fadeCurSample = SampleNumber(EditBoundary(inStream->CurSample().Sample(), 0));
  if (int const rc = NewFadeFile(markFiles)) return rc;
  int initFlag = 1;
  ComputeFadeSize(1);
  while (inStream->ActiveFlag() || outStream->ActiveFlag()) {
    FadeCheck(!fadeCurSample.IsInvalid() && !fadeSize.IsInvalid(),
              "!fadeCurSample.IsInvalid() && !fadeSize.IsInvalid()", __LINE__);
    FadeCheck(inStream->CurSample().Sample() == outStream->CurSample().Sample(),
              "inStream->CurSample() == outStream->CurSample()", __LINE__);
    FadeCheck(fadeCurSample.Sample() == EditBoundary(fadeCurSample.Sample(), 0),
              "fadeCurSample == fadeCurBoundary", __LINE__);
    // Unless it is armed again, a countdown of 3 reaches zero on the third cluster from there, and
    // that one grows by overlapSize.
    if (overlapCountdown != 0 && --overlapCountdown == 0) {
      fadeSize += overlapSize;
      Printf("OVERLAPPED FADE SIZE=%09llxH", U(fadeSize));
    }
    DumpFade("Fading");
    if (int const rc = inStream->NextClusterChunk(initFlag)) return rc;
    if (int const rc = outStream->NextClusterChunk(initFlag)) return rc;
    initFlag = 0;

    // The silence has to last from the end of this fade cluster or from just after the last faded
    // sample, whichever is later: a cluster from 5000 of size 1000 gives 6000, but a last faded
    // sample of 6200 gives 6201.
    long long silence = fadeCurSample.Sample() + fadeSize.Sample();
    SampleNumber const lastIn = inStream->LastFadedSample();
    if (!lastIn.IsInvalid() && lastIn.Sample() + 1 > silence) silence = lastIn.Sample() + 1;
    if (inStream->IsSilentPast(SampleNumber(silence)) &&
        outStream->IsSilentPast(SampleNumber(silence))) {
      Printf(MORVU_mungeDebug, "END TRAILER - BOTH STREAMS ARE BIGGLY SILENT!");
      break;
    }
    long long const cur = inStream->CurSample().Sample();
    long long const clusterEnd = fadeCurSample.Sample() + fadeSize.Sample();
    // The in side can play on from its own files if its current sample lies inside this cluster,
    // past the last faded sample, and no switch comes up to the cluster's end. The last test is
    // strict, so a switch exactly at clusterEnd keeps the render going.
    if (fadeCurSample.Sample() <= cur && cur < clusterEnd &&
        (lastIn.IsInvalid() || cur > lastIn.Sample()) && inStream->IsCompliant() &&
        (switchStart.IsInvalid() || switchStart.Sample() > clusterEnd)) {
      Printf(MORVU_mungeDebug, "END TRAILER - REMAINING IN IS OK");
      break;
    }
    // On an aligned join whose far end is a cut where this fade cluster
    // begins (a seamless end on the grid), the out material plays on from
    // its own files: rendered, the cluster would be a copy of it.
    if (alignedFlag && !switchStart.IsInvalid() && switchTime == 0 &&
        switchStart.Sample() == fadeCurSample.Sample() && cur == fadeCurSample.Sample() &&
        (lastIn.IsInvalid() || cur > lastIn.Sample()) && outStream->IsCompliant()) {
      Printf(MORVU_mungeDebug, "END TRAILER - SWITCH IS A CUT");
      break;
    }
    FadeCheck(fadeLength.Sample() == 0, "fadeLength % samplesPerCluster == 0", __LINE__);
    if (int const rc = NextFadeCluster()) return rc;

    SampleNumber outPortion(0), inPortion(0);
    if (int const rc = outStream->FadeClusterChunk(this, &outPortion)) return rc;
    if (int const rc = inStream->FadeClusterChunk(this, &inPortion)) return rc;
    long long portion =
        outPortion.Sample() > inPortion.Sample() ? outPortion.Sample() : inPortion.Sample();
    FadeCheck(portion <= fadeSize.Sample(), "fadePortion <= fadeSize", __LINE__);
    // The cluster just grown is dropped with its file, since fadeLength is still 0 when AddFade
    // runs after the loop.
    if (portion == 0) {
      FadeCheck(mungeCount == 0, "mungeCount == 0", __LINE__);
      Printf(MORVU_mungeDebug, "END TRAILER - NOTHING WAS MUNGED");
      break;
    }
    // A shorter result still takes up the full fade cluster: with fadeSize 1000 and portions of
    // 600 and 400, portion goes from 600 to 1000, so the next cluster begins where ComputeFadeSize
    // planned it.
    if (portion < fadeSize.Sample()) {
      FadeCheck(mungeCount != 0, "mungeCount", __LINE__);
      portion = fadeSize.Sample();
    }
    long long const step = EditBoundary(portion, 1);
    fadeCurSample += step;
    fadeLength += step;
    FadeCheck(fadeCurSample.Sample() == EditBoundary(fadeCurSample.Sample(), 0),
              "fadeCurSample == fadeCurBoundary", __LINE__);
    // AddFade must come between the two updates: it needs the new fadeLength, while NewFadeFile
    // clears that and starts the next region at the fadeCurSample just reached.
    AddFade();
    if (int const rc = NewFadeFile(markFiles)) return rc;
    // As long as the in stream has its input flag and the out stream has none, the roles stand. In
    // any other case they are exchanged, and initFlag makes ComputeFadeSize drop the countdown and
    // search afresh.
    if (!(inStream->InputFlag() && !outStream->InputFlag())) {
      SwitchAll();
      initFlag = 1;
    }
    ComputeFadeSize(initFlag);
  }
  // fadeLength is 0 here, because each way out of the loop leaves a fade file that has had nothing
  // added; this call removes that file.
  AddFade();
  FadeCheck(addList->Integrity(0, 0, 1, nullptr) != 0, "addList->Integrity()", __LINE__);
  FadeCheck(inList->Integrity(0, 0, 1, nullptr) != 0, "inList->Integrity()", __LINE__);
  FadeCheck(outList->Integrity(0, 0, 1, nullptr) != 0, "outList->Integrity()", __LINE__);
  if (startOut != nullptr) *startOut = fadeStartSample;
  // This is still 0 if no region was added.
  if (endOut != nullptr) *endOut = fadeEndSample;
  Printf(MORVU_mungeDebug,
         "Fade(%06x): --- TR%02x IN%p OUT%p ADD%p FS%09llx FE%09llx FT%08x SS=%09llx SE=%09llx "
         "ST=%08x S%09llx E%09llx",
         Addr24(addList), track, static_cast<void const*>(inList),
         static_cast<void const*>(outList), static_cast<void const*>(addList), U(fadeStart),
         U(fadeEnd), static_cast<unsigned>(fadeTime), U(switchStart), U(switchEnd),
         static_cast<unsigned>(switchTime), U(fadeStartSample), U(fadeEndSample));
  return 0;
}

void Fade::SwitchAll() {
  DumpFade("Switch");
  FadeStream* const t = inStream;
  inStream = outStream;
  outStream = t;
  // In their new roles the in stream should have its input flag set and the out stream should not;
  // SwitchContext is called only on a stream whose flag does not fit yet.
  if (!inStream->InputFlag()) inStream->SwitchContext();
  if (outStream->InputFlag()) outStream->SwitchContext();
  fadeStart = switchStart;
  fadeEnd = switchEnd;
  fadeTime = switchTime;
  // The switch is used up. With switchStart invalid, ComputeFadeSize no longer turns to the out
  // stream and the cut test in Munge cannot apply.
  switchStart.MakeInvalid();
  switchEnd.MakeInvalid();
  switchTime = 0xFFFFFFFFul;
  *switchedOut = 1;
}

// ---- fade files -------------------------------------------------------------------------------

AudioFile* Fade::M_GetMungeFile(int track, SampleNumber start, FileID* fadeFilePtr,
                                Region** regionPtr) {
  *regionPtr = nullptr;
  // Every failure here comes back as null, which NewFadeFile reports as ERR_DISK_FULL, whatever
  // its cause.
  if (theQD6 == nullptr) return nullptr;
  int const group = theQD6->Track2Group(track);
  FileVolume const* const volume = theQD6->Volume(theQD6->Group2Volume(group));
  unsigned long const bytesPerCluster =
      volume != nullptr ? volume->BytesPerCluster() : FileSystem::BytesPerCluster();
  // The request covers MaxClustersCreated clusters, for example 4 of 32768 bytes as 131072, though
  // the render uses one; AddFade later sets the file size from fadeLength.
  unsigned long const size =
      static_cast<unsigned long>(RegionList::MaxClustersCreated()) * bytesPerCluster;
  AudioFile* file = theQD6->GetNewFile(fadeFilePtr, track, size, 0, 0);
  if (file == nullptr && forceCreateFile)
    file = theQD6->GetNewVolumeFile(theQD6->Group2Volume(group), fadeFilePtr, track, size, 0, 0,
                                    SampleNumber(0));
  if (file == nullptr) return nullptr;
  FadeCheck(fadeFilePtr->ID() != 0, "*fadeFilePtr", __LINE__);
  if (FileMap* const map = NewFilesMap()) map->Add(fadeFilePtr->ID(), fadeFilePtr->ID());
  *regionPtr = new (std::nothrow) Region(start, *fadeFilePtr, SampleNumber(0), SampleNumber(0));
  if (*regionPtr == nullptr) {
    delete file;
    return nullptr;
  }
  return file;
}

int Fade::NewFadeFile(bool markFiles) {
  fadeLength = SampleNumber(0);
  fadeCluster = 0;
  mungeCount = 0;
  delete fadeAudioFile;
  fadeAudioFile = nullptr;
  delete fadeRegion;  // only one that was never added
  fadeRegion = nullptr;
  fadeAudioFile = M_GetMungeFile(track, fadeCurSample, &fadeFileID, &fadeRegion);
  int const rc = fadeAudioFile != nullptr ? 0 : ERR_DISK_FULL;
  if (fadeAudioFile != nullptr && markFiles) {
    if (DirEntry* const entry = fadeAudioFile->Entry()) {
      // The bit is OR-ed in so that the other attributes survive. The second value is the sample
      // width in bits: a ByteRatio of 3 gives 24.
      entry->Attrib(static_cast<unsigned char>(entry->Attrib() | 0x20));
      entry->Extra(0, static_cast<unsigned char>(FileSystem::ByteRatio() * 8));
    }
  }
  Printf(MORVU_mungeDebug, "Creating new fade file F%08x:S%09llx (rc=%d)",
         static_cast<unsigned>(fadeFileID.ID()), U(fadeCurSample), rc);
  return rc;
}

int Fade::NextFadeCluster() {
  // fadeCluster is 0 for a new file, so GrowFile starts from 0; a result of 0 means that no
  // cluster could be had.
  fadeCluster = fadeAudioFile != nullptr ? fadeAudioFile->GrowFile(fadeCluster) : 0;
  mungeCount = 0;
  Printf(MORVU_mungeDebug, "NextFadeCluster( F%08x ): %08lx[%08lx]",
         static_cast<unsigned>(fadeFileID.ID()),
         fadeCluster != 0 ? fadeAudioFile->RawAudioCluster(fadeCluster).ID() : 0ul, fadeCluster);
  if (fadeCluster == 0) {
    FileVolume const* const v = fadeAudioFile != nullptr ? fadeAudioFile->Volume() : nullptr;
    Printf("DISK %d: FULL DURING MUNGE!", v != nullptr ? v->VolumeID() : -1);
    return ERR_DISK_FULL;
  }
  return 0;
}

// Closes the current fade file in one of two ways: with a length, its region goes to the add list;
// without, file and region are removed.
void Fade::AddFade() {
  if (fadeRegion == nullptr) return;
  FadeCheck(fadeRegion->Length().Sample() == 0, "fadeRegion->Length() == 0", __LINE__);
  FadeCheck(fadeRegion->FileOffset().Sample() == 0, "fadeRegion->FileOffset() == 0", __LINE__);
  fadeRegion->Length(fadeLength);
  if (fadeLength.Sample() != 0) {
    unsigned long const bytes = FileSystem::Samples2Bytes(fadeLength);
    fadeAudioFile->SetFileSize(bytes);
    Printf(MORVU_mungeDebug, "Adding fade file F%08x:S%09llx:O%09llx:L%09llx to ADDLIST=%06x",
           static_cast<unsigned>(fadeFileID.ID()), U(fadeRegion->StartSample()),
           U(fadeRegion->FileOffset()), U(fadeLength), Addr24(addList));
    long long const perSample = static_cast<long long>(FileSystem::ByteRatio());
    Printf(MORVU_mungeDebug, "dataLength %ld regionLength %lld bpersamp %d",
           static_cast<long>(bytes), static_cast<long long>(fadeLength.Sample()),
           static_cast<int>(perSample));
    if (theQD6 != nullptr)
      theQD6->UpdateFileInfo(
          fadeAudioFile, static_cast<unsigned long>(fadeLength.Sample() * perSample),
          static_cast<unsigned long>(fadeRegion->FileOffset().Sample() * perSample),
          fadeRegion->StartSample(), track, 0, 0, 0);
    // The local copy is needed because the member is cleared at the handover, before EndSample is
    // read. Clearing it keeps the destructor and NewFadeFile from deleting a region the list
    // holds.
    Region* const added = fadeRegion;
    fadeRegion = nullptr;  // the add list has it now
    addList->AddRawRegion(added, nullptr, 0);
    FadeCheck(addList->Integrity(0, 0, 1, nullptr) != 0, "addList->Integrity()", __LINE__);
    // Only a later end counts, so fadeEndSample is the furthest end of all regions added.
    if (added->EndSample().Sample() > fadeEndSample.Sample()) fadeEndSample = added->EndSample();
  } else {
    FadeCheck(mungeCount == 0, "mungeCount == 0", __LINE__);
    Printf(MORVU_mungeDebug, "Ignoring empty fade file F%08x:S%09llx:L%09llx",
           static_cast<unsigned>(fadeFileID.ID()), U(fadeRegion->StartSample()), U(fadeLength));
    // The object goes first: the file it stands for is removed.
    delete fadeAudioFile;
    fadeAudioFile = nullptr;
    if (theQD6 != nullptr) theQD6->DeleteFile(fadeFileID, 0);
    delete fadeRegion;
    fadeRegion = nullptr;
  }
  mungeCount = 0;
}

void Fade::DumpFade(char const* text) const {
  // Both streams are read below, so with logging on a call needs both to exist.
  if (!MORVU_mungeDebug) return;
  Printf(
      "%s: FC%09llx FL%09llx IN[C%09llx:R%08x:S%09llx(%09llx)] OUT[C%09llx:R%08x:S%09llx(%09llx)]",
      text, U(fadeCurSample), U(fadeLength), U(inStream->CurSample()), Addr24(inStream->Region()),
      U(inStream->Samples()), U(inStream->ClusterSamples()), U(outStream->CurSample()),
      Addr24(outStream->Region()), U(outStream->Samples()), U(outStream->ClusterSamples()));
}
