// Where the two sides of a join start, and how large each fade cluster is.
#include <cstdint>

#include "Drivers/audio/Audio.h"
#include "EditGrid.h"
#include "Fade.h"
#include "FadeStream.h"
#include "RTXDebug.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "control/ControlShared.h"

namespace {

using editgrid::EditBoundary;
using editgrid::Spc;

// Prepares a join for rendering and sizes its pieces while the render runs. The constructor takes
// the earlier of the starts found in the two lists, moves it back when too little would be left in
// front of it, and builds both streams there. A join with nothing to render gets no streams, and
// the static checks tell that case from a usable object. ComputeFadeSize runs before the first
// fade cluster and again after each one; it reads piece sizes from the streams and leaves fadeSize
// and overlapCountdown for the render loop.
unsigned Addr(void const* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

Fade::Fade(int track, RegionList* addList, RegionList const* inList, RegionList const* outList,
           SampleNumber fadeStart, SampleNumber fadeEnd, unsigned long fadeTime,
           SampleNumber* startOut, SampleNumber* endOut, int* switchedOut, SampleNumber switchStart,
           SampleNumber switchEnd, unsigned long switchTime, int aligned)
    : track(track),
      addList(addList),
      inList(inList),
      outList(outList),
      fadeStart(fadeStart),
      fadeEnd(fadeEnd),
      fadeTime(fadeTime),
      fadeSize(0),
      switchStart(switchStart),
      switchEnd(switchEnd),
      switchTime(switchTime),
      startOut(startOut),
      endOut(endOut),
      switchedOut(switchedOut),
      alignedFlag(aligned),
      fadeStartSample(0),
      fadeCurSample(0),
      fadeEndSample(0),
      fadeLength(0),
      prev(new Playlist(ClusterID(), 0, static_cast<unsigned long>(Spc()))) {
  if (switchedOut != nullptr) *switchedOut = 0;
  SampleNumber const in = FindInStart(inList, fadeStart, fadeEnd, fadeTime, switchStart);
  SampleNumber const out = FindOutStart(outList, fadeStart, fadeEnd, fadeTime, switchStart);
  SampleNumber start = out;
  if (out.IsInvalid() || (!in.IsInvalid() && in.Sample() < out.Sample())) start = in;
  // Returning here leaves both streams null, which IsEmptyCase recognises and the static Munge
  // turns into status 0.
  if (start.Sample() == switchStart.Sample()) {
    Printf("Skipping empty case ...");
    return;
  }
  SampleNumber trueStart = FindTrueStart(start, outList, alignedFlag);
  // An aligned join whose start already lies on the cluster grid it shares
  // with the add list has nothing to gain from the add list's walk: that
  // walk steps a whole cluster back, over what may be this very punch's
  // in-crossfade, and renders it again as material still to fade in, silent.
  long long const spc = Spc();
  // The grid is counted from kBias: with spc 1000, bias + 3000 lies on it and bias + 3200 does
  // not.
  bool const onGrid =
      alignedFlag != 0 && spc > 0 && (trueStart.Sample() - SampleNumber::kBias) % spc == 0;
  // As the in list, the add list gets its own walk only when the out list has nothing before
  // trueStart; that second walk begins from the first one's result.
  if (addList == inList && !onGrid) {
    ::Region* r = nullptr;
    SampleNumber n;
    RegionList::Position at = nullptr;
    if (!outList->InitBwdRegion(SampleNumber(trueStart.Sample() - 1), &r, &n, &at))
      trueStart = FindTrueStart(trueStart, addList, alignedFlag);
  }
  SampleNumber const end(EditBoundary(fadeEnd.Sample() + 1, 1) - 1);
  // The last argument flags the stream whose opposite list is the add list, so the stream that
  // reads the add list stays unflagged and decides the size in ComputeFadeSize.
  inStream = new FadeStream(track, 1, fadeStart, fadeEnd, switchStart, switchEnd, inList, trueStart,
                            end, alignedFlag && addList == outList);
  outStream = new FadeStream(track, 0, fadeStart, fadeEnd, switchStart, switchEnd, outList,
                             trueStart, end, alignedFlag && addList == inList);
  if (alignedFlag)
    FadeCheck(
        (inStream->AlignedFlag() || outStream->AlignedFlag()) &&
            !(inStream->AlignedFlag() && outStream->AlignedFlag()),
        "( inStream->AlignedFlag() || outStream->AlignedFlag() ) && !( inStream->AlignedFlag() "
        "&& outStream->AlignedFlag() )",
        __LINE__);
  // Where the render begins: the in side's start on the edit grid.
  fadeStartSample = fadeCurSample = SampleNumber(EditBoundary(inStream->CurSample().Sample(), 0));
}

// fadeRegion is non-null here only while no list has it, because AddFade clears the pointer when
// it hands the region over.
Fade::~Fade() {
  delete fadeRegion;
  delete fadeAudioFile;
  delete inStream;
  delete outStream;
  delete prev;
}

bool Fade::IsValid(Fade const* fade) {
  return fade != nullptr && fade->inStream != nullptr && fade->outStream != nullptr;
}

bool Fade::IsEmptyCase(Fade const* fade) {
  return fade != nullptr && fade->inStream == nullptr && fade->outStream == nullptr;
}

SampleNumber Fade::FindInStart(RegionList const* list, SampleNumber fadeStart, SampleNumber fadeEnd,
                               unsigned long fadeTime, SampleNumber switchStart) {
  return FindStart(list, fadeStart, fadeEnd, fadeTime, switchStart, false);
}

SampleNumber Fade::FindOutStart(RegionList const* list, SampleNumber fadeStart,
                                SampleNumber fadeEnd, unsigned long fadeTime,
                                SampleNumber switchStart) {
  return FindStart(list, fadeStart, fadeEnd, fadeTime, switchStart, true);
}

// Walks the list backwards from just after fadeEnd; a null region is a gap of n samples. Regions
// that begin inside the fade pull start back to their own start, until one that begins before
// fadeStart settles it. For a fade from 1000 to 1999, a region at 1500 gives 1500, and one at 600
// before it then gives 1000 on the in side.
SampleNumber Fade::FindStart(RegionList const* list, SampleNumber fadeStart, SampleNumber fadeEnd,
                             unsigned long fadeTime, SampleNumber switchStart, bool out) {
  FadeCheck(!fadeStart.IsInvalid() && !fadeEnd.IsInvalid(),
            "!fadeStart.IsInvalid() && !fadeEnd.IsInvalid()", __LINE__);
  long long const fs = fadeStart.Sample();
  long long const limit = out && static_cast<uint32_t>(fadeTime) == 0 ? fadeEnd.Sample() : fs;
  long long const min = RegionList::MinSamplesPerCluster();
  SampleNumber start(fadeEnd.Sample() + 1);
  bool done = false;
  long long pos = fadeEnd.Sample() + 1;
  ::Region* r = nullptr;
  SampleNumber n;
  RegionList::Position at = nullptr;
  int more = list->InitBwdRegion(SampleNumber(pos), &r, &n, &at);
  while (more && pos >= limit && !done) {
    if (r != nullptr) {
      long long const rs = r->StartSample().Sample();
      if (rs >= fs) {
        start = r->StartSample();
      } else if (!out) {
        start = fadeStart;
        done = true;
      } else if (r->ClusterOffset(fadeStart) != r->ClusterOffset(r->StartSample())) {
        // fadeStart is past the region's first cluster, so the render takes over from the start of
        // the cluster that holds it and does not cut that cluster in two.
        start = r->ClusterStart(fadeStart);
        done = true;
      } else if (fs - rs >= min) {
        // With a minimum of 256 and a region at 600, fadeStart 1000 leaves 400 samples in front
        // and stands; fadeStart 700 would leave 100, so start goes back to 600.
        start = fadeStart;
        done = true;
      } else {
        start = r->StartSample();
      }
    }
    if (done) break;
    pos -= n.Sample();
    more = list->BwdRegion(SampleNumber(pos), at, &r, &n, &at);
  }
  // A region that begins exactly at fadeEnd + 1 gives the same value; the forward search then
  // returns that region and start stays as it is.
  if (!done && start.Sample() == fadeEnd.Sample() + 1) {
    // No region begins in the fade: the next one after it, or the switch.
    more = list->InitFwdRegion(start, &r, &n, &at);
    if (!more) {
      start = switchStart;
    } else if (r == nullptr) {
      SampleNumber const after(start.Sample() + n.Sample());
      start =
          !switchStart.IsInvalid() && switchStart.Sample() < after.Sample() ? switchStart : after;
    }
  }
  Printf(MORVU_mungeDebug, "%s(%08x): FS=%09llx FE=%09llx FT=%08x SW=%09llx SS=%09llx",
         out ? "FindOutStart" : "FindInStart", Addr(list), U(fadeStart), U(fadeEnd),
         static_cast<unsigned>(fadeTime), U(switchStart), U(start));
  return start;
}

SampleNumber Fade::FindTrueStart(SampleNumber maxStart, RegionList const* list, int aligned) {
  FadeCheck(!maxStart.IsInvalid(), "!maxStart.IsInvalid()", __LINE__);
  long long const spc = Spc();
  long long const min = RegionList::MinSamplesPerCluster();
  long long start = maxStart.Sample();
  long long pos = start - 1;
  ::Region* r = nullptr;
  SampleNumber n;
  RegionList::Position at = nullptr;
  int more = list->InitBwdRegion(SampleNumber(pos), &r, &n, &at);
  for (;;) {
    if (!more) {
      // In aligned mode any piece ends the walk, so the list can run out only on the first pass,
      // where pos + 1 equals start. With spc 1000, a start of bias + 1300 has offset 300 and
      // becomes bias + 1000.
      if (aligned && spc > 0) {
        long long const offset = (start - SampleNumber::kBias) % spc;
        long long const old = start;
        start = pos - offset + 1;
        Printf("FIND TRUE START FIX: oldStart = %09llx sampleOffset = %08lx startSample = %09llx",
               static_cast<unsigned long long>(old), static_cast<unsigned long>(offset),
               static_cast<unsigned long long>(start));
      }
      break;
    }
    if (r != nullptr) {
      SampleNumber const p(pos);
      if (aligned) {
        start = r->AudibleClusterStart(p).Sample();
        break;
      }
      if (r->ClusterOffset(p) != r->ClusterOffset(r->StartSample())) {
        // With a minimum of 256, pos 1099 and a cluster start of 1000, the region would keep only
        // 100 samples of that cluster, so start becomes 1000; a cluster start of 800 leaves 300,
        // and 1100 stands.
        long long const cs = r->ClusterStart(p).Sample();
        start = pos - cs + 1 < min ? cs : pos + 1;
        break;
      }
      if (pos - r->StartSample().Sample() + 1 >= min) {
        start = pos + 1;
        break;
      }
      start = r->StartSample().Sample();
    } else {
      long long const length = n.Sample();
      long long const rest = spc > 0 ? length % spc : 0;
      if (aligned) {
        start = pos + 1 - rest;
        break;
      }
      if (rest == 0 || rest >= min) {
        start = pos + 1;
        break;
      }
      // With spc 1000 and a minimum of 256, a gap of 2100 has a rest of 100; going back by 100
      // leaves two whole clusters of silence in front. A gap below one cluster with too small a
      // rest is passed by, and the piece before it decides.
      if (length > spc) {
        start = pos + 1 - rest;
        break;
      }
    }
    pos -= n.Sample();
    more = list->BwdRegion(SampleNumber(pos), at, &r, &n, &at);
  }
  Printf(MORVU_mungeDebug, "FindTrueStart(%08x): MS=%09llx SS=%09llx", Addr(list), U(maxStart),
         static_cast<unsigned long long>(start));
  return SampleNumber(start);
}

// Accepts a candidate size at once unless material longer than max goes on beyond the fade or
// switch range. In that case a candidate above max is refused, so the search goes on, and a
// smaller one arms overlapCountdown, which makes Munge lengthen the n-th fade cluster by
// overlapSize.
bool Fade::OverlapAccepts(FadeStream const* stream, SampleNumber next, SampleNumber look,
                          SampleNumber candidate, int n, bool large) {
  long const max = RegionList::MaxSamplesPerCluster();
  bool const pastRange = (!fadeEnd.IsInvalid() && next.Sample() > fadeEnd.Sample()) ||
                         (!switchEnd.IsInvalid() && next.Sample() > switchEnd.Sample());
  if (stream->List()->FindRegion(next) == nullptr || look.Sample() <= max || !pastRange)
    return true;
  if (candidate.Sample() > max) {
    Printf("OverlapCountdown: Postponed since newFadeSize=%05llxH", U(candidate));
    return false;
  }
  overlapCountdown = n;
  Printf("OverlapCountdown( %s ) = %02xH clusters", large ? "large" : "small", n);
  return true;
}

// Without alignment, the search wants n fade clusters that end together with a source piece and
// have a long enough piece after them. rem is the length gathered, next the sample after it, look
// the size of the piece there. With a minimum of 256 and spc 1000, pieces of 1000, 100 and 1000
// fail for n = 1, since 100 is too short to follow and 1100 too long for one cluster; n = 2 gives
// 1100 / 2 = 550, before the edit grid is applied.
void Fade::ComputeFadeSize(int initFlag) {
  long long const min = RegionList::MinSamplesPerCluster();
  long long const fadeSpc = Spc();
  if (alignedFlag) {
    FadeStream const* const decides = inStream->AlignedFlag() ? outStream : inStream;
    fadeSize = decides->NextClusterSize(fadeCurSample);
    // A render begun on the grid in silence (before a track's first
    // material, which starts inside a cluster) takes that whole cluster: a
    // fade cluster of the silence alone would be a region too short to play.
    if (fadeSize.Sample() < min && fadeSpc > 0 &&
        decides->List()->FindRegion(fadeCurSample) == nullptr)
      fadeSize = SampleNumber(fadeSpc - (fadeCurSample.Sample() - SampleNumber::kBias) % fadeSpc);
    Printf("ComputeFadeSize: ALIGNED %s: fadeSize=%09llx", inStream->AlignedFlag() ? "IN" : "OUT",
           U(fadeSize));
  } else {
    FadeStream const* stream = inStream;
    if (initFlag) {
      if (overlapCountdown != 0)
        Printf(MORVU_mungeDebug, "OverlapCountdown[%d] reset", overlapCountdown);
      // A countdown armed before a switch must not lengthen a cluster after it.
      overlapCountdown = 0;
    }
    SampleNumber rem = stream->NextClusterSize(fadeCurSample);
    SampleNumber next(fadeCurSample.Sample() + rem.Sample());
    FadeCheck(!rem.IsInvalid() && !next.IsInvalid(), "!rem.IsInvalid() && !next.IsInvalid()",
              __LINE__);
    bool const hasSwitch = !switchStart.IsInvalid();
    if (hasSwitch && next.Sample() >= switchStart.Sample()) {
      Printf("FadeSize: Pre-Switching to OUT stream");
      stream = outStream;
    }
    SampleNumber look = stream->NextClusterSize(next);
    Printf("FadeSize: rem=%09llx look=%09llx next=%09llx fadeSize=%09llx", U(rem), U(look), U(next),
           U(fadeSize));
    // Between switches only n = 1 is tried, and fadeSize keeps its value if that fails.
    int const tries = initFlag ? 2 * RegionList::MaxClustersCreated() : 2;
    bool found = false;
    int n = 1;
    for (; n < tries; n++) {
      if (rem.Sample() >= min * n && look.Sample() >= min) {
        SampleNumber const candidate(EditBoundary(rem.Sample() / n, 0));
        if (OverlapAccepts(stream, next, look, candidate, n, false)) {
          fadeSize = candidate;
          found = true;
          break;
        }
      }
      // A piece of nothing would never let the sum grow.
      if (look.Sample() <= 0) break;
      rem += look.Sample();
      next += look.Sample();
      if (hasSwitch && next.Sample() >= switchStart.Sample() && stream == inStream) {
        Printf("FadeSize: Switching to OUT stream after %02xH clusters", n);
        stream = outStream;
      }
      look = stream->NextClusterSize(next);
      Printf("FadeSize[%x]: rem=%09llx look=%09llx next=%09llx fadeSize=%09llx", n, U(rem), U(look),
             U(next), U(fadeSize));
      if (rem.Sample() < min * n) {
        Printf("FadeSize: Increasing cluster size");
        // This pass does not count: the loop's n++ restores n, and the same number of clusters is
        // tried with the longer rem.
        n--;
        continue;
      }
      if (rem.Sample() <= n * fadeSpc && look.Sample() >= min) {
        SampleNumber const candidate(EditBoundary(rem.Sample() / n, 1));
        if (OverlapAccepts(stream, next, look, candidate, n, true)) {
          fadeSize = candidate;
          found = true;
          break;
        }
      }
    }
    if (!found && initFlag) {
      fadeSize = SampleNumber(min);
      Printf("ComputeFadeSize: Couldn't determine optimal size");
    }
    Printf(initFlag && MORVU_mungeDebug, "Fading %02xH clusters of size %09llxH", n, U(fadeSize));
  }
  // Both branches must meet these bounds, since each fade cluster is given one cluster of its fade
  // file.
  FadeCheck(!fadeSize.IsInvalid() && fadeSize.Sample() <= fadeSpc,
            "!fadeSize.IsInvalid() && fadeSize <= samplesPerCluster", __LINE__);
  if (initFlag && overlapCountdown != 0)
    FadeCheck(fadeSize.Sample() <= RegionList::MaxSamplesPerCluster(), "fadeSize <= maxSamples",
              __LINE__);
  FadeCheck(fadeSize.Sample() >= min, "fadeSize >= minSamples", __LINE__);
  FadeCheck(fadeSize.Sample() == EditBoundary(fadeSize.Sample(), 0), "fadeSize == fadeSizeBoundary",
            __LINE__);
}
