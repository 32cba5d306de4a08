// One side of a crossfade: a cursor over one region list from the start of the join.
#include "FadeStream.h"

#include "Drivers/audio/Audio.h"
#include "EditGrid.h"
#include "ErrorCodes.h"
#include "Fade.h"
#include "RTXDebug.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "model/Region.h"
#include "control/ControlShared.h"

namespace {

using editgrid::EditBoundary;
using editgrid::Spc;

// The fade streams report a failed assertion under a module name of their own.
void FadeStreamCheck(bool ok, char const* what, int line) {
  // The check only reports. Callers that can't go on, such as NextClusterChunk with no audio file,
  // test the condition again and return an error themselves.
  if (!ok) AssertFailedLine(what, "control/ctlfades", line, 0);
}

}  // namespace

// Both sample counts start at zero, and InitFwdRegion then fills in the run that holds start.
// clusterSamples stays at zero, which makes the first NextClusterChunk load a cluster. Until a
// switch, lastFaded is the end passed in.
FadeStream::FadeStream(int track, int input, SampleNumber fadeStart, SampleNumber fadeEnd,
                       SampleNumber switchStart, SampleNumber switchEnd, RegionList const* list,
                       SampleNumber start, SampleNumber end, int aligned)
    : track(track),
      list(list),
      fadeStart(fadeStart),
      fadeEnd(fadeEnd),
      switchStart(switchStart),
      switchEnd(switchEnd),
      lastFaded(end),
      samples(0),
      clusterSamples(0),
      curSample(start),
      clusterStart(start),
      aligned(aligned),
      input(input),
      prev(new Playlist(ClusterID(), 0, static_cast<unsigned long>(Spc()))) {
  active = list->InitFwdRegion(start, &region, &samples, &context);
}

// The stream owns only ownFile and prev. audioFile may point at the region's open file or at
// ownFile, so it must not be deleted here.
FadeStream::~FadeStream() {
  delete ownFile;
  delete prev;
}

// Makes the chunk at curSample current and returns 0, or ERR_INVALID_CLUSTER when the file or its
// first cluster can't be had. In silence the chunk is the rest of the run, at most Spc() samples,
// and no file is touched.
int FadeStream::NextClusterChunk(int initFlag) {
  (void)initFlag;  // only the overlap mode reads it
  // A chunk only partly used by the previous fade cluster is still current: its cluster and
  // clusterStart must stay as they are.
  if (clusterSamples.Sample() != 0) return 0;
  long long const spc = Spc();
  if (region == nullptr) {
    clusterSamples = SampleNumber(samples.Sample() < spc ? samples.Sample() : spc);
    return 0;
  }
  clusterStart = region->ClusterStart(curSample);
  clusterSamples = SampleNumber(region->ClusterSamples(curSample));
  audioFile = region->AudioFile();
  if (audioFile == nullptr) {
    // The region holds no open file: this side opens it once and keeps it.
    if (ownFile == nullptr || ownFileID != region->File().ID()) {
      delete ownFile;
      ownFile = theQD6 != nullptr ? theQD6->GetFile(region->File()) : nullptr;
      ownFileID = region->File().ID();
    }
    audioFile = ownFile;
  }
  FadeStreamCheck(audioFile != nullptr, "audioFile", __LINE__);
  if (audioFile == nullptr) return ERR_INVALID_CLUSTER;
  cluster = audioFile->FirstAudioCluster();
  if (cluster == 0) return ERR_INVALID_CLUSTER;
  // The search starts at the file's first cluster and goes ClusterOffset steps along the chain.
  // FadeClusterChunk later moves on by single steps, so this full walk is needed only when a new
  // run is entered.
  cluster =
      audioFile->NextCluster(cluster, static_cast<unsigned long>(region->ClusterOffset(curSample)));
  return 0;
}

// Queues this side's share of the fade's current window, chunk by chunk, until curSample leaves
// the window. The cursor persists between calls, so windows must be rendered in ascending order. A
// cursor outside the window queues nothing and leaves portion untouched.
int FadeStream::FadeClusterChunk(Fade* fade, SampleNumber* portion) {
  long long const fadeCur = fade->FadeCurSample().Sample();
  long long const fadeSize = fade->FadeSize().Sample();
  long long fadeOffset = curSample.Sample() - fadeCur;
  bool const switchCluster = !switchStart.IsInvalid() && switchStart.Sample() < fadeCur + fadeSize;
  SampleNumber const none = SampleNumber::Invalid();
  while (fadeCur <= curSample.Sample() && curSample.Sample() < fadeCur + fadeSize) {
    // An outgoing side matters only up to lastFaded. Past it, its chunks are skipped while the
    // cursor still advances, unless a switch begins in the chunk.
    bool const updateFlag =
        input || lastFaded.IsInvalid() || lastFaded.Sample() >= curSample.Sample();
    if (int const rc = NextClusterChunk(0)) return rc;
    // Once this side has switched its range is invalid, and no later chunk
    // switches it back.
    bool const switchChunk = switchCluster && !switchStart.IsInvalid() &&
                             switchStart.Sample() < curSample.Sample() + clusterSamples.Sample();
    if (MORVU_mungeDebug) {
      Printf(
          "(%6x): fadeSize=%09llx fadeOffset=%09llx updateFlag=%d switchCluster=%d "
          "switchChunk=%d",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(list) & 0xFFFFFF),
          static_cast<unsigned long long>(fadeSize), static_cast<unsigned long long>(fadeOffset),
          updateFlag ? 1 : 0, switchCluster ? 1 : 0, switchChunk ? 1 : 0);
      Dump("Chunk");
    }
    // These are copies, fetched anew for each chunk. Zeroing them below leaves the fade object
    // alone, whereas the changes to the range members stay with the stream.
    unsigned long fadeTime = fade->FadeTime();
    unsigned long switchTime = fade->SwitchTime();
    bool const take = aligned || (Fade::PreFadedList() != nullptr && list == Fade::PreFadedList());
    if (take && theAudio != nullptr && theAudio->PreFadeNonSeamlessPunch()) {
      // The board fades a non-seamless punch itself; an end it recorded
      // seamless keeps its ramp here.
      Printf(MORVU_mungeDebug, "Stream is aligned and pre-faded");
      int const joins = Fade::PreFadedJoins();
      bool const fadesIn = (joins & 1) != 0, fadesOut = (joins & 2) != 0;
      // Zero and 0xFFFFFFFF both stand for no switch ramp; the latter is also what the switch-only
      // MungeIn below passes.
      bool const hasSwitch = switchTime != 0 && switchTime != 0xFFFFFFFFul;
      // The join bits follow the direction of the ramp: an incoming side fades in now and out at
      // its switch, an outgoing side the reverse. A ramp is dropped by emptying its range: with
      // fadeStart at 100, fadeEnd becomes 99.
      if (input) {
        if (fadeTime != 0 && fadesIn) fadeTime = 0, fadeEnd = SampleNumber(fadeStart.Sample() - 1);
        if (hasSwitch && fadesOut)
          switchTime = 0, switchStart = SampleNumber(switchEnd.Sample() + 1);
      } else {
        if (fadeTime != 0 && fadesOut) fadeTime = 0, fadeStart = SampleNumber(fadeEnd.Sample() + 1);
        if (hasSwitch && fadesIn)
          switchTime = 0, switchEnd = SampleNumber(switchStart.Sample() - 1);
      }
    }
    bool queued = false;
    AudioFile* const dest = fade->FadeAudioFile();
    unsigned long const destCluster = fade->FadeCluster();
    SampleNumber const size = fade->FadeSize();
    if (region != nullptr) {
      FadeStreamCheck(dest != nullptr && audioFile != nullptr, "fade->FadeAudioFile() && audioFile",
                      __LINE__);
      SampleNumber const chunkEnd(curSample.Sample() + clusterSamples.Sample() - 1);
      unsigned long const offset = static_cast<unsigned long>(fadeOffset);
      if (input) {
        Fade::MungeIn(dest, destCluster, fade->Prev(), size, audioFile, cluster, prev, offset,
                      clusterStart, curSample, fadeStart, fadeEnd, fadeTime, chunkEnd, switchStart,
                      switchEnd, switchTime);
        queued = true;
      } else if (updateFlag) {
        Fade::MungeOut(dest, destCluster, fade->Prev(), size, audioFile, cluster, prev, offset,
                       clusterStart, curSample, fadeStart, fadeEnd, fadeTime, chunkEnd, switchStart,
                       switchEnd, switchTime);
        queued = true;
      } else if (switchChunk) {
        // The old fade-out is over, so the switch range is passed as the fade itself, with no
        // second range after it.
        Fade::MungeIn(dest, destCluster, fade->Prev(), size, audioFile, cluster, prev, offset,
                      clusterStart, curSample, switchStart, switchEnd, switchTime, chunkEnd, none,
                      none, 0xFFFFFFFFul);
        queued = true;
      } else {
        Printf(MORVU_mungeDebug, "Skipping region...");
      }
    } else if (input || updateFlag || switchChunk) {
      Fade::MungeSilence(dest, destCluster, fade->Prev(), size);
      queued = true;
    } else {
      Printf(MORVU_mungeDebug, "Skipping silence...");
    }
    if (queued) fade->IncMungeCount();

    // The window ends inside the chunk. With fadeSize 1000, fadeOffset 600 and 700 samples in the
    // chunk, 400 are used and 300 wait for the next call. An exact fit takes the other branch,
    // which already prepares the next chunk.
    if (fadeOffset + clusterSamples.Sample() > fadeSize) {
      long long const part = fadeSize - fadeOffset;
      FadeStreamCheck(part < clusterSamples.Sample(), "portion < clusterSamples", __LINE__);
      fadeOffset += part;
      curSample += part;
      clusterSamples -= part;
      samples -= part;
    } else {
      long long const used = clusterSamples.Sample();
      fadeOffset += used;
      curSample += used;
      samples -= used;
      if (samples.Sample() != 0) {
        long long const spc = Spc();
        if (region != nullptr && audioFile != nullptr) {
          cluster = audioFile->NextCluster(cluster, 1);
          FileVolume const* const v = audioFile->Volume();
          clusterStart += v != nullptr ? static_cast<long long>(v->SamplesPerCluster()) : spc;
        }
        clusterSamples = SampleNumber(samples.Sample() < spc ? samples.Sample() : spc);
      } else {
        // The run is used up, so the cursor moves to the next region or gap. clusterSamples must
        // be zero first, or NextClusterChunk would keep the old chunk.
        active = list->FwdRegion(curSample, context, &region, &samples, &context);
        clusterSamples = SampleNumber(0);
        if (int const rc = NextClusterChunk(0)) return rc;
      }
    }
    // The value is the offset in the window where the last queued chunk ends, not that chunk's
    // length.
    if (queued) *portion = SampleNumber(fadeOffset);
    // The roles change only after the chunk is queued, because that call needed the fade and
    // switch ranges together.
    if (switchChunk) SwitchContext();
  }
  return 0;
}

// Looks up pos with a position of its own, so the stream's cursor doesn't move.
SampleNumber FadeStream::NextClusterSize(SampleNumber pos) const {
  ::Region* piece = nullptr;
  SampleNumber count;
  RegionList::Position at = nullptr;
  list->InitFwdRegion(pos, &piece, &count, &at);
  FadeStreamCheck(!count.IsInvalid(), "!aCount.IsInvalid()", __LINE__);
  if (piece != nullptr) return SampleNumber(piece->ClusterSamples(pos));
  long long const spc = Spc();
  long long const rest = spc > 0 ? count.Sample() % spc : 0;
  // In silence the odd remainder comes first: with 100 samples per cluster, a run of 250 gives 50,
  // and a run of 200 gives 100.
  if (rest != 0) return SampleNumber(rest);
  return SampleNumber(count.Sample() < spc ? count.Sample() : spc);
}

// Turns an incoming side into an outgoing one or back, with the switch range as its new fade. The
// range must be copied before it is invalidated; the invalid range then stops a second switch.
void FadeStream::SwitchContext() {
  input = input ? 0 : 1;
  fadeStart = switchStart;
  fadeEnd = switchEnd;
  switchStart.MakeInvalid();
  switchEnd.MakeInvalid();
  lastFaded = fadeEnd;
  // lastFaded is moved to the sample just before an edit boundary, worked out from the first
  // sample after the fade.
  if (!lastFaded.IsInvalid()) lastFaded = SampleNumber(EditBoundary(lastFaded.Sample() + 1, 1) - 1);
}

// Returns 1 only if the cursor is in silence, the run reaches silencePoint, and its last partial
// cluster is empty or long enough for the region rules. From 1000 with 500 samples left, 1500 is
// reached but 1501 is not.
int FadeStream::IsSilentPast(SampleNumber silencePoint) const {
  FadeStreamCheck(!curSample.IsInvalid() && !samples.IsInvalid() && !silencePoint.IsInvalid(),
                  "!curSample.IsInvalid() && !samples.IsInvalid() && !silencePoint.IsInvalid()",
                  __LINE__);
  if (region != nullptr) return 0;
  if (curSample.Sample() + samples.Sample() < silencePoint.Sample()) return 0;
  long long const spc = Spc();
  long long const rest = spc > 0 ? samples.Sample() % spc : 0;
  return rest == 0 || rest >= RegionList::MinSamplesPerCluster() ? 1 : 0;
}

// In a region the current chunk is judged, so one must be loaded first; in silence it is the
// remainder of the whole run.
int FadeStream::IsCompliant() const {
  FadeStreamCheck(!clusterSamples.IsInvalid() && !samples.IsInvalid(),
                  "!clusterSamples.IsInvalid() && !samples.IsInvalid()", __LINE__);
  long const min = RegionList::MinSamplesPerCluster();
  if (region != nullptr) return clusterSamples.Sample() >= min ? 1 : 0;
  long long const spc = Spc();
  long long const rest = spc > 0 ? samples.Sample() % spc : 0;
  return rest == 0 || rest >= min ? 1 : 0;
}

void FadeStream::Dump(char const* text) const {
  if (!MORVU_mungeDebug) return;
  // The pointers are cut to the width of their print fields, so they serve only to tell streams
  // and lists apart in the log.
  unsigned const l = static_cast<unsigned>(reinterpret_cast<uintptr_t>(list) & 0xFFFFFF);
  Printf("%s(%6x): TR=%02x INPUT=%d ACTIVE=%d ALIGNED=%d THIS=%08x", text, l, track, input, active,
         aligned, static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
  Printf("%s(%6x): FS=%09llx FE=%09llx SS=%09llx SE=%09llx LASTFADED=%09llx", text, l, U(fadeStart),
         U(fadeEnd), U(switchStart), U(switchEnd), U(lastFaded));
  Printf("%s(%6x): CUR=%09llx #S=%09llx #C=%09llx CS=%09llx RP=%08x", text, l, U(curSample),
         U(samples), U(clusterSamples), U(clusterStart),
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(region)));
}
