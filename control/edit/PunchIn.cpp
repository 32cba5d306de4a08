// The merge after a recording pass.
#include "PunchIn.h"

#include <algorithm>
#include <memory>
#include <new>

#include "EditCommands.h"
#include "EditGrid.h"
#include "EditUndo.h"
#include "Fade.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RecordStream.h"
#include "XfadeTimes.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/records/FileSystem.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "model/NPEData.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "control/ControlShared.h"

namespace {

constexpr int kTracks = BaseChannelMask::kTracks;
// The record stream's fade flags of a new region.
constexpr unsigned kFirst = RecordStream::kFirst;
constexpr unsigned kLast = RecordStream::kLast;
constexpr unsigned kFadeIn = RecordStream::kFadeIn;
constexpr unsigned kFadeOut = RecordStream::kFadeOut;
constexpr unsigned kCrashEnd = RecordStream::kCrashEnd;
// The shortest crossfade: two steps of the board's edit grid.
constexpr long long kLeastFade = 32;

// A punch list must be empty where a punch begins and after its merge; what
// is left over (a punch whose end never came) is dropped, once the renders
// queued meanwhile no longer read it.
void ExpectEmpty(RegionList* list, RegionList* dropped, int line) {
  if (list->IsEmpty()) return;
  AssertFailedLine("punchList->IsEmpty()", kEditSource, line, 0);
  while (!list->IsEmpty()) {
    Region* const region = list->RemoveHead();
    if (dropped == nullptr || dropped->AddTail(region, 0) == nullptr) delete region;
  }
}

// Whether the track holds nothing from `from` to `to` (both included).
bool SilentOver(RegionList const* track, long long from, long long to) {
  RegionList::Position pos = track->GetHeadPosition();
  while (pos != nullptr) {
    Region const* const r = track->GetNext(pos);
    if (r->StartSample().Sample() > to) break;
    if (r->EndSample().Sample() >= from) return false;
  }
  return true;
}

// The folder entry of a take grown into the silence around it covers what
// the track now plays of the file; the wave header keeps the take's own
// length.
void Cover(Region const* r) {
  if (theQD6 == nullptr) return;
  std::unique_ptr<::AudioFile> const file(theQD6->GetFile(r->File()));
  if (!file) return;
  unsigned long const bytes =
      FileSystem::Samples2Bytes(SampleNumber(r->FileOffset().Sample() + r->Length().Sample()));
  if (bytes > file->Size()) file->SetFileSize(bytes);
}

// A seamless end that meets the track's material inside a cluster is
// crossfaded, and the crossfade is laid in the silence the board left in
// that cluster, before the take's start or after its stop: the take plays
// whole, and on a board that fades a crossfaded punch's input itself, as
// the render then takes it to have done, the take is not left at full
// level over the track's fading material. The crossfade's length, at most
// `fade`, is returned; `fade` itself where the silence has too little room
// (the crossfade then lies over the take's own samples), and where nothing
// is rendered (the cut is hard, the take keeps its length).
long long IntoSilence(Region* r, bool atStart, long long fade) {
  if (r == nullptr || r->SamplesPerCluster() <= 0 || !RegionList::IsRealEngine()) return fade;
  long long const start = r->StartSample().Sample(), end = r->EndSample().Sample();
  long long const room = atStart ? start - r->ClusterStart(r->StartSample()).Sample()
                                 : r->ClusterEnd(r->EndSample()).Sample() - end;
  long long const n = std::min(fade, 2 * editgrid::EditBoundary(room / 2, 0));
  if (n < kLeastFade) return fade;
  if (atStart) {
    r->StartSample(SampleNumber(start - n));
    r->FileOffset(SampleNumber(r->FileOffset().Sample() - n));
  }
  r->Length(SampleNumber(r->Length().Sample() + n));
  Cover(r);
  return n;
}

// Whether an end of a punch lies on a cluster boundary of its file.
bool OnClusterBoundary(Region const* r, bool atStart) {
  if (r == nullptr || r->SamplesPerCluster() <= 0) return true;
  return atStart ? r->ClusterStart(r->StartSample()).Sample() == r->StartSample().Sample()
                 : r->ClusterEnd(r->EndSample()).Sample() == r->EndSample().Sample();
}

// Whether the punch laid on the track as it is keeps the region rules.
bool SeamlessKeepsRules(RegionList const* track, RegionList const* punch) {
  std::unique_ptr<RegionList> const scratch(track->Duplicate());
  if (!scratch) return true;
  RegionList copy(10);
  for (RegionList::Position pos = punch->GetHeadPosition(); pos != nullptr;) {
    Region* const r = new (std::nothrow) Region(*punch->GetNext(pos));
    if (r == nullptr || copy.AddTail(r, 1) == nullptr) {
      delete r;
      return true;
    }
  }
  scratch->MergeRegions(&copy);
  bool const kept = scratch->KeepsRules(1);
  scratch->DestroyAll();
  return kept;
}

// Where the track's material that plays at `from` ends: the first sample
// after it (runs of regions with no gap between them count as one); `from`
// itself when the track is silent there. A take whose seamless end was laid
// in whole clusters plays on into the silence the board left after it:
// that silence is no material.
long long MaterialEnd(RegionList const* track, long long from) {
  long long end = from;
  Region const* last = nullptr;
  RegionList::Position pos = track->GetHeadPosition();
  while (pos != nullptr) {
    Region const* const r = track->GetNext(pos);
    if (r->StartSample().Sample() > end) break;
    if (r->EndSample().Sample() >= end) {
      end = r->EndSample().Sample() + 1;
      last = r;
    }
  }
  if (last == nullptr || theQD6 == nullptr) return end;
  std::unique_ptr<::AudioFile> const file(theQD6->GetFile(last->File()));
  if (!file) return end;
  long long const silent = std::min(
      editgrid::TrailingSilence(file.get(), last->FileOffset().Sample() + last->Length().Sample()),
      last->Length().Sample());
  return std::max(from, end - silent);
}

// Whether the track's material around the punch lies on another cluster
// grid than the punch's file: a region begins its file's clusters elsewhere.
bool OffGrid(RegionList const* punch, RegionList const* track) {
  Region const* const head = punch->GetHead();
  if (head == nullptr || head->SamplesPerCluster() <= 0) return false;
  long long const spc = head->SamplesPerCluster();
  auto phase = [spc](Region const* r) {
    long long const origin =
        r->StartSample().Sample() - SampleNumber::kBias - r->FileOffset().Sample();
    return ((origin % spc) + spc) % spc;
  };
  long long const from = punch->StartSample().Sample() - spc,
                  to = punch->EndSample().Sample() + spc;
  for (RegionList::Position pos = track->GetHeadPosition(); pos != nullptr;) {
    Region const* const r = track->GetNext(pos);
    if (r->StartSample().Sample() > to) break;
    if (r->EndSample().Sample() >= from && phase(r) != phase(head)) return true;
  }
  return false;
}

struct Punch {
  long long in = 0;
  long long out = 0;
  unsigned seamless = 0;  // bit 0 at the start, bit 1 at the end
  int boardFaded = 0;     // the ends the board crossfaded, as the seamless mask
  bool crashEnd = false;  // a take put back after a crash: it ends at the crash
};

}  // namespace

// A seamless end of a punch is laid on the track in whole clusters of its
// file where the track is silent around it: a take starts and stops
// anywhere inside a cluster, and the board leaves the rest of that cluster
// silent, so the piece grows into that silence rather than stay shorter
// than the region rules allow.
bool PunchIn::RoundOut(Region* r, RegionList const* track, bool atStart, bool atEnd) {
  if (r == nullptr || r->SamplesPerCluster() <= 0) return false;
  long long const start = r->StartSample().Sample(), end = r->EndSample().Sample();
  bool grew = false;
  if (atStart) {
    long long const from = r->ClusterStart(r->StartSample()).Sample();
    if (from < start && SilentOver(track, from, start - 1)) {
      r->StartSample(SampleNumber(from));
      r->FileOffset(SampleNumber(r->FileOffset().Sample() - (start - from)));
      r->Length(SampleNumber(r->Length().Sample() + (start - from)));
      grew = true;
    }
  }
  if (atEnd) {
    long long const to = r->ClusterEnd(r->EndSample()).Sample();
    if (to > end && SilentOver(track, end + 1, to)) {
      r->Length(SampleNumber(r->Length().Sample() + (to - end)));
      grew = true;
    }
  }
  return grew;
}

void PunchIn::CoverFile(Region const* r) { Cover(r); }

bool PunchIn::KeepsRules(RegionList const* track, RegionList const* pieces) {
  return SeamlessKeepsRules(track, pieces);
}

long long PunchIn::PunchCount(int milliseconds, int rate, int playbackTracks) {
  if (rate > 96000 && playbackTracks == 24) return M_XfadeTime2Count(5, rate);
  return M_XfadeTime2Count(milliseconds, rate);
}

void PunchIn::Abort() {
  Printf("***Aborting Record!***");
  theQD6->ResetNewRegions();
  if (MORVU_grafixWaveFlag != 0) {
    theQD6->ResetWaveClusterLists();
    theQD6->GetWaveData();
  }
  PhysMask all;
  all.SetAllTracks();
  punch->ShowTracks(all);
  theQD6->Reload(all);
  undo->SmartDelete("Record", punch->RecordedFiles());
  punch->AbortRecordFlag(0);
}

namespace {

// The seamless ends the merge cannot keep become crossfades; whether the
// take lies off the grid of the track's material.
bool CrossfadeBrokenEnds(Punch& p, RegionList* list, RegionList const* trackList,
                         NPEData const* npe, int rate, int tracks) {
  // A take whose file lies off the grid of the track's material cannot be
  // cut into it on either grid: each seamless end that meets material is
  // crossfaded over the take's own samples, and the joins are rendered
  // unaligned.
  bool const offGrid = OffGrid(list, trackList);
  if (offGrid) {
    long long const spc = list->GetHead()->SamplesPerCluster();
    long long const start = list->StartSample().Sample(), end = list->EndSample().Sample();
    if ((p.seamless & 1) != 0 && !SilentOver(trackList, start - spc, start - 1)) {
      p.seamless &= ~1u;
      p.in = PunchIn::PunchCount(npe->PunchXfadeTime(), rate, tracks);
    }
    if ((p.seamless & 2) != 0 && !SilentOver(trackList, end + 1, end + spc)) {
      p.seamless &= ~2u;
      p.out = PunchIn::PunchCount(npe->DonePunchXfadeTime(), rate, tracks);
    }
  }
  // A pass seamless at an end that would break the region rules where it
  // meets the track's material inside a cluster (a take put back after a
  // crash, a pass begun in silence that ran into a take) is crossfaded
  // at the seamless ends that do: no sample of what the track held is
  // given up to the cluster grid.
  if (p.seamless != 0 && !SeamlessKeepsRules(trackList, list)) {
    if ((p.seamless & 1) != 0 && !OnClusterBoundary(list->GetHead(), true)) {
      p.seamless &= ~1u;
      p.in = IntoSilence(list->GetHead(), true,
                         PunchIn::PunchCount(npe->PunchXfadeTime(), rate, tracks));
    }
    if ((p.seamless & 2) != 0 && !OnClusterBoundary(list->GetTail(), false)) {
      p.seamless &= ~2u;
      long long const out = PunchIn::PunchCount(npe->DonePunchXfadeTime(), rate, tracks);
      // A crash end cannot grow into the rest of its cluster: it fades
      // over its own last samples, into the track's material or, where
      // the track is silent after it, in the shortest fade (the render
      // gives its last piece a cluster of its own).
      Region const* const tail = list->GetTail();
      bool const silentAfter =
          tail->SamplesPerCluster() > 0 &&
          SilentOver(trackList, tail->EndSample().Sample() + 1,
                     tail->ClusterEnd(tail->EndSample()).Sample() + tail->SamplesPerCluster());
      p.out = !p.crashEnd   ? IntoSilence(list->GetTail(), false, out)
              : silentAfter ? kLeastFade
                            : out;
    }
  }
  return offGrid;
}

// The punch-out crossfade fitted to what the track holds after the stop;
// last is the crossfade's middle.
void FitPunchOut(Punch& p, RegionList* list, RegionList const* trackList, SampleNumber first,
                 SampleNumber* last) {
  // The board records on for the punch-out crossfade. Where what the
  // track held ends within that stretch (its last sample at the take's
  // last at the latest), the crossfade is made to end halfway into what
  // is left of it, so its last samples still play. (A seamless end the
  // merge crossfades had no such stretch: the take ends where it stopped.)
  if (p.out > 0 && (p.boardFaded & 2) != 0) {
    long long const stop = list->EndSample().Sample() + 1 - p.out;
    long long const held = MaterialEnd(trackList, stop);  // after its last sample
    long long const shorter = 2 * editgrid::EditBoundary((held - stop) / 4, 0);
    // With too little left for a crossfade after the stop, the shortest
    // one ends before it, over the take's own last samples.
    long long const fade = std::max(shorter, kLeastFade);
    long long const end =  // the crossfade's last sample
        shorter >= kLeastFade ? stop + shorter : held - kLeastFade;
    if (held > stop && held <= list->EndSample().Sample() + 1 && end - fade > first.Sample()) {
      p.out = fade;
      *last = SampleNumber(end - fade / 2);
      // What the board recorded on past the shorter crossfade is left
      // out: a board that fades its own input faded it over the whole
      // stretch, and the render would lay it over those last samples.
      Region* const tail = list->GetTail();
      long long const cut = list->EndSample().Sample() - end;
      if (tail != nullptr && cut > 0 && cut < tail->Length().Sample())
        tail->Length(SampleNumber(tail->Length().Sample() - cut));
    }
  }
}

// The take laid on the track: merged where both ends are seamless,
// crossfaded in otherwise (true then).
bool LayTake(Punch const& p, int t, RegionList* list, RegionList* trackList, bool offGrid,
             SampleNumber first, SampleNumber last) {
  if (p.seamless == 3) {
    trackList->MergeRegions(list);
    EditCheck(trackList->Integrity(1, 0, 1, nullptr) != 0,
              "theSong->RegionList( track )->Integrity( TRUE )", __LINE__);
    return false;
  }
  // An end the board recorded seamless and the merge crossfades over
  // the take's own samples gets its ramp from the render, also on a
  // board that fades a crossfaded punch's input itself.
  if (offGrid) {
    Fade::PreFadedJoins(p.boardFaded, list);
    trackList->MungeRegions(t, list, first, last, static_cast<unsigned long>(p.in),
                            static_cast<unsigned long>(p.out), 0, false);
  } else {
    Fade::PreFadedJoins(p.boardFaded);
    trackList->MungeAlignedRegions(t, list, first, last, static_cast<unsigned long>(p.in),
                                   static_cast<unsigned long>(p.out));
  }
  Fade::PreFadedJoins(Fade::kBothPreFaded);
  return true;
}

}  // namespace

void PunchIn::Merge() {
  if (theQD6 == nullptr) return;
  RTXSemaphoreBlock const lock(SongSem());
  if (punch->AbortRecordFlag() != 0) {
    Abort();
    return;
  }
  EditHost* const host = undo->Host();
  EditCommands edits(host, undo);
  edits.DoPreEdit(1);
  ::Song* const song = host->CurrentSong();
  NPEData const* const npe = host->SystemRecord()->NPE();
  int const rate = host->SampleRate();
  int const tracks = theQD6->PlaybackTracks();

  RegionList* lists[kTracks] = {};
  for (RegionList*& list : lists) list = new (std::nothrow) RegionList(10);
  Punch punches[kTracks];
  RegionList dropped(10);
  bool crossfaded = false;
  Fade::InitMunge();

  for (;;) {
    Region* region = nullptr;
    int t = 0;
    unsigned fade = 0;
    theQD6->GetNewRegion(&region, &t, &fade);
    if (region == nullptr) break;
    undo->TakeRecorded(region->File().ID());
    RegionList* const list = t >= 0 && t < kTracks ? lists[t] : nullptr;
    RegionList* const trackList = song->RegionList(t);
    if (list == nullptr || trackList == nullptr) {
      Printf("NPEPunchIn: no list for track %d, region dropped", t + 1);
      delete region;
      continue;
    }
    if (song->UndoList(song->UndoLevel(), t) == nullptr) {
      undo->SaveUndo(t);
      host->ChangeTrack(t);
    }
    Punch& p = punches[t];
    if ((fade & kFirst) != 0) {
      ExpectEmpty(list, &dropped, __LINE__);
      if ((fade & kFadeIn) != 0) {
        p.in = PunchCount(npe->PunchXfadeTime(), rate, tracks);
        p.boardFaded |= 1;
      } else {
        p.seamless |= 1;
      }
    }
    if (list->AddTail(region, 1) == nullptr) Printf("NPEPunchIn: region lost on track %d", t + 1);
    if ((fade & kLast) == 0) continue;

    if ((fade & kFadeOut) != 0) {
      p.out = PunchCount(npe->DonePunchXfadeTime(), rate, tracks);
      p.boardFaded |= 2;
    } else {
      p.seamless |= 2;
    }
    // Past a crash end the file holds what the board had not yet handed
    // over, or nothing: the take is never lengthened into it.
    p.crashEnd = (fade & kCrashEnd) != 0;
    if (RoundOut(list->GetHead(), trackList, (p.seamless & 1) != 0, false)) Cover(list->GetHead());
    if (RoundOut(list->GetTail(), trackList, false, (p.seamless & 2) != 0 && !p.crashEnd))
      Cover(list->GetTail());
    bool const offGrid = CrossfadeBrokenEnds(p, list, trackList, npe, rate, tracks);
    long long const len = list->Length().Sample();
    if (len < p.in + p.out) {
      p.in = p.out = 2 * editgrid::EditBoundary(len / 4, 0);
      EditCheck(p.seamless == 0, "!seemlessMask", __LINE__);
    }
    SampleNumber const first(list->StartSample().Sample() + p.in / 2);
    SampleNumber last(list->EndSample().Sample() - p.out / 2);
    FitPunchOut(p, list, trackList, first, &last);
    if (LayTake(p, t, list, trackList, offGrid, first, last)) crossfaded = true;
    ExpectEmpty(list, &dropped, __LINE__);
    p = Punch();
  }

  for (RegionList* list : lists)
    if (list != nullptr) ExpectEmpty(list, &dropped, __LINE__);
  if (crossfaded) {
    Fade::PerformMunge();
    edits.PostEdit();
    host->DownloadChanges(host->CurSample());
  } else {
    PhysMask const changed = punch->ChangedTracks();
    punch->ShowTracks(changed);
    edits.PostEdit();
    theQD6->Reload(changed);
  }
  dropped.DestroyAll();
  undo->SmartDelete("Record", punch->RecordedFiles());
  for (RegionList* list : lists) delete list;
}
