/*
 * Holds one track's place in a region list together with the current fade window and the one to
 * switch to next. The constructor looks up the piece at the start position, and SwitchContext
 * later moves the next window into the current one. The queries judge the current piece, a region
 * or a gap when the region is null, by its sample counts, which must be valid by then.
 */
#include "FadeStream.h"

#include "Drivers/Audio.h"
#include "EditGrid.h"
#include "RTXDebug.h"
#include "file/filelib/FileSystem.h"
#include "model/Region.h"

namespace {

using editgrid::EditBoundary;
using editgrid::Spc;

char const kSource[] = "control/ctlfades";

void Check(bool ok, char const* what, int line) {
  if (!ok) AssertFailedLine(what, kSource, line, 0);
}

unsigned long long U(SampleNumber s) { return static_cast<unsigned long long>(s.Sample()); }

}  // namespace

// The list is borrowed and must outlive the stream; only prev is owned. The lookup in the body
// replaces the zero in samples.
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

FadeStream::~FadeStream() { delete prev; }

// Looks up pos with a cursor of its own, so the stream does not move. In a gap the odd part comes
// first, leaving whole clusters: with 1000 samples per cluster, a gap of 2300 gives 300 and one of
// 2000 gives 1000.
SampleNumber FadeStream::NextClusterSize(SampleNumber pos) const {
  ::Region* piece = nullptr;
  SampleNumber count;
  RegionList::Position at = nullptr;
  list->InitFwdRegion(pos, &piece, &count, &at);
  Check(!count.IsInvalid(), "!aCount.IsInvalid()", __LINE__);
  if (piece != nullptr) return SampleNumber(piece->ClusterSamples(pos));
  long long const spc = Spc();
  long long const rest = spc > 0 ? count.Sample() % spc : 0;
  if (rest != 0) return SampleNumber(rest);
  return SampleNumber(count.Sample() < spc ? count.Sample() : spc);
}

// The next window is copied before it is made invalid. A second call without a new window
// therefore leaves the fade and lastFaded invalid.
void FadeStream::SwitchContext() {
  input = input ? 0 : 1;
  fadeStart = switchStart;
  fadeEnd = switchEnd;
  switchStart.MakeInvalid();
  switchEnd.MakeInvalid();
  lastFaded = fadeEnd;
  // fadeEnd is the last sample of the fade, so the boundary is taken on the sample after it and
  // then stepped back by one.
  if (!lastFaded.IsInvalid()) lastFaded = SampleNumber(EditBoundary(lastFaded.Sample() + 1, 1) - 1);
}

int FadeStream::IsSilentPast(SampleNumber silencePoint) const {
  Check(!curSample.IsInvalid() && !samples.IsInvalid() && !silencePoint.IsInvalid(),
        "!curSample.IsInvalid() && !samples.IsInvalid() && !silencePoint.IsInvalid()", __LINE__);
  if (region != nullptr) return 0;
  if (curSample.Sample() + samples.Sample() < silencePoint.Sample()) return 0;
  long long const spc = Spc();
  long long const rest = spc > 0 ? samples.Sample() % spc : 0;
  // A leftover shorter than the minimum can't stand as a cluster: with 1000 per cluster and a
  // minimum of 200, a gap of 2300 passes and one of 2100 does not.
  return rest == 0 || rest >= RegionList::MinSamplesPerCluster() ? 1 : 0;
}

int FadeStream::IsCompliant() const {
  Check(!clusterSamples.IsInvalid() && !samples.IsInvalid(),
        "!clusterSamples.IsInvalid() && !samples.IsInvalid()", __LINE__);
  long const min = RegionList::MinSamplesPerCluster();
  // A region is judged by its current cluster, a gap by what is left after whole clusters.
  if (region != nullptr) return clusterSamples.Sample() >= min ? 1 : 0;
  long long const spc = Spc();
  long long const rest = spc > 0 ? samples.Sample() % spc : 0;
  return rest == 0 || rest >= min ? 1 : 0;
}

void FadeStream::Dump(char const* text) const {
  if (!MORVU_mungeDebug) return;
  unsigned const l = static_cast<unsigned>(reinterpret_cast<uintptr_t>(list) & 0xFFFFFF);
  Printf("%s(%6x): TR=%02x INPUT=%d ACTIVE=%d ALIGNED=%d THIS=%08x", text, l, track, input, active,
         aligned, static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
  Printf("%s(%6x): FS=%09llx FE=%09llx SS=%09llx SE=%09llx LASTFADED=%09llx", text, l, U(fadeStart),
         U(fadeEnd), U(switchStart), U(switchEnd), U(lastFaded));
  Printf("%s(%6x): CUR=%09llx #S=%09llx #C=%09llx CS=%09llx RP=%08x", text, l, U(curSample),
         U(samples), U(clusterSamples), U(clusterStart),
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(region)));
}
