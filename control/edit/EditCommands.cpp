// The edit commands of the controller task.
#include "EditCommands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Drivers/audio/Audio.h"
#include "EditGrid.h"
#include "EditUndo.h"
#include "Fade.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "XfadeTimes.h"
#include "engine/QD6.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "iface/MorvuLink.h"
#include "engine/WaveFormCache.h"
#include "model/Clipboard.h"
#include "model/ControllerHooks.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "control/ControlShared.h"

namespace {

using editgrid::EditBoundary;

// Carries out the edits on the song and the clipboard. A command usually tells the link, stops the
// transport, takes the song semaphore and checks the disk groups for room; then DoPreEdit rounds
// the positions and prepares undo, the tracks are edited one by one, and PostEdit and
// DownloadChanges finish. RangeEdit holds this sequence for edits of one source range, while
// slide, reverse, paste and move spell out their own. Apart from the slide, a refusal for space
// comes before DoPreEdit, but by then the link has been told and the transport stopped.
constexpr int kGroups = 10;

// Held from the first change to the return of a command.
class SongLock {
 public:
  SongLock() : block(SongSem()) {}

 private:
  RTXSemaphoreBlock block;
};

// The room an edit asks of each disk group. A group without a volume has no
// room for renders, so it refuses the edit.
class GroupSpace {
 public:
  // The volume that takes group g's renders; null outside the groups and,
  // refusing, for a group without one.
  FileVolume const* Volume(int g) {
    if (g < 0 || g >= kGroups) return nullptr;
    FileVolume const* const volume = theQD6->Volume(theQD6->Group2Volume(g));
    if (volume == nullptr) refused = true;
    return volume;
  }
  // Adds kilobytes to group g; refuses when they reach its free space.
  void Add(int g, unsigned long kilobytes, bool skipEmpty = false) {
    // The index is not checked here. Callers ask Volume first and go on only when it is not null,
    // which keeps g within 0 to 9.
    need[g] += kilobytes;
    // Lets a group pass while its total is still zero. Without this a full disk would refuse an
    // edit that needs nothing, because 0 >= 0 holds below.
    if (skipEmpty && need[g] == 0) return;
    // The running total is compared, not the single request: with 500 free, a first 300 passes and
    // a second 300 makes 600 and refuses. A total equal to the free space refuses too.
    if (need[g] >= theQD6->DiskFree(g)) refused = true;
  }
  // Each group of the tracks takes the space of that many crossfades of
  // the samples on its volume.
  void AddFades(EditCommands::PhysMask tracks, int fades, SampleNumber samples,
                bool skipEmpty = false) {
    for (int t = 0; t < BaseChannelMask::kTracks; t++) {
      if (!tracks.Track(t)) continue;
      int const g = theQD6->Track2Group(t);
      FileVolume const* const volume = Volume(g);
      if (volume == nullptr) continue;
      Add(g, static_cast<unsigned long>(Fade::MungeSpaceRequired(fades, volume, samples)),
          skipEmpty);
    }
  }
  // Tells the link and gives -1 when refused; 0 otherwise.
  int Refuse() const {
    if (!refused) return 0;
    if (theMorvuLink != nullptr) theMorvuLink->EditFailed(1);
    return -1;
  }

 private:
  unsigned long need[kGroups] = {};
  bool refused = false;
};

// Those of the tracks that have storage to render on.
EditCommands::PhysMask Stored(EditCommands::PhysMask tracks) {
  // Without an engine the mask is empty, so no track is taken for editing.
  return (theQD6 != nullptr ? theQD6->InstalledStorageTracksMask() : EditCommands::PhysMask()) &
         tracks;
}

}  // namespace

// ---- shared pieces ----------------------------------------------------------------------------

int EditCommands::NPEGetTrack(PhysMask mask, int n) {
  // Finds the n-th set track, counting from 0: with tracks 2, 5 and 9 set, n = 1 gives 5. The
  // count goes down only on set tracks, because && skips it for the others. Asking past the last
  // one asserts and gives -1, which callers have to test for.
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    if (mask.Track(t) && n-- == 0) return t;
  AssertFailedLine("FALSE", kEditSource, 3360, 0);
  return -1;
}

unsigned long EditCommands::M_BounceKbytes(int from, int to, RegionList const* list) {
  if (theQD6 == nullptr || list == nullptr) return 0;
  // Within one disk group nothing needs copying, so the cost is 0. Across groups the DiskSpace of
  // the list as a whole counts, even if the edit covers only part of the track.
  return theQD6->Track2Group(from) == theQD6->Track2Group(to) ? 0 : list->DiskSpace();
}

// Half the edit crossfade, signed by its type: a count of 480 gives -240 for type 1, 240 for type
// 2 and 0 for other types. DoNPEMove adds it to the start and subtracts it from the end, so type 1
// widens the range and type 2 narrows it.
long long EditCommands::Offset() const {
  NPEData const* const npe = host->SystemRecord()->NPE();
  long long const half = npe->EditXfadeCount() / 2;
  switch (npe->XfadeType()) {
    case 1: return -half;
    case 2: return half;
    default: return 0;
  }
}

void EditCommands::MarkEdits(int track) {
  RegionList* const list = host->CurrentSong()->RegionList(track);
  // Only the low byte of the ratio is looked at; above 99 the list is left unmarked.
  if (list != nullptr && (host->CurrentSong()->FileFlattenMungeRatio() & 0xFF) <= 99)
    list->ContainsEdits(1);
}

int EditCommands::DoPreEdit(int code) {
  ::System* const system = host->SystemRecord();
  NPEData* const npe = system->NPE();
  Clipboard* const clip = system->Clip();
  // Lower codes skip the rounding and the log but still go through InitUndo and the reset of the
  // new files below.
  if (code >= 2) {
    // Every position of the edit on the device's edit grid.
    auto round = [](SampleNumber s) { return s.IsInvalid() ? s : Sn(EditBoundary(s.Sample(), 0)); };
    // The rounded values are written back into the record, so the edits that follow read grid
    // positions. An invalid position passes through as it is.
    npe->FromStart(round(npe->FromStart()));
    npe->FromEnd(round(npe->FromEnd()));
    npe->FromRef(round(npe->FromRef()));
    npe->ToStart(round(npe->ToStart()));
    clip->Length(round(clip->Length()));
    clip->RefDelta(round(clip->RefDelta()));
    // Stops at 99 points, the same limit as the skewed array in DoNPEPaste.
    for (int i = 0; i < npe->PointCount() && i < 99; i++)
      npe->PastePoint(i, Sn(EditBoundary(npe->PastePoint(i).Sample(), 0)));
    char const* const name = Song::GetUndoName(code, 1);
    PhysMask const from = npe->FromTracks(), to = npe->ToTracks();
    Printf("%s: FROM[TR=%06lx %06lx ST=%09llx EN=%09llx REF=%09llx] TO[TR=%06lx %06lx ST=%09llx]",
           name, from.Mask(0), from.Mask(1), U(npe->FromStart()), U(npe->FromEnd()),
           U(npe->FromRef()), to.Mask(0), to.Mask(1), U(npe->ToStart()));
    PhysMask const clipMask = system->ClipMask();
    Printf("%s: CLIP[TR=%06lx %06lx LN=%09llx SD=%09llx] LC=%08x SL=%08x EM=%08x EXT=%08x XTY=%d",
           name, clipMask.Mask(0), clipMask.Mask(1), U(clip->Length()), U(clip->RefDelta()),
           static_cast<unsigned>(npe->LoopCount()), static_cast<unsigned>(npe->SlideTime()),
           static_cast<unsigned>(npe->EditMode()), static_cast<unsigned>(npe->EditXfadeTime()),
           npe->XfadeType());
  }
  host->DoDirtyState(2);
  undo->InitUndo(code);
  // PostEdit hands Fade's map of new files to SmartDelete, so the map has to start afresh with
  // each edit.
  Fade::ResetNewFiles();
  host->DoDirtyState(1);
  return 0;
}

int EditCommands::PostEdit() {
  ::Song* const song = host->CurrentSong();
  // With an undo dimension of 0 the undo data is reset right after the edit, before the reclaim
  // and the delete below.
  if (song->UndoDimension() == 0) {
    undo->SmartUndo(song, 0);
    song->UndoReset(0);
    host->DoDirtyState(1);
  }
  undo->SmartReclaim();
  undo->SmartDelete("Munge", Fade::NewFilesMap());
  // The commands call DownloadChanges after PostEdit, so this wait for the slaves comes before the
  // local download.
  if (theMorvuLink != nullptr) theMorvuLink->WaitForSlaves(60, 1);
  return 0;
}

// An empty or reversed range, or one past the end of the time line, has
// nothing to edit: the song, the clipboard and the undo ring stay as they
// are (no empty undo level).
bool EditCommands::NothingToEdit() const {
  NPEData const* const npe = host->SystemRecord()->NPE();
  if (npe->FromStart().IsInvalid() || npe->FromEnd().IsInvalid()) return true;
  // The end is exclusive: start 1000 with end 1000 is empty, while end 1001 is one sample. Callers
  // test this before they tell the link, so an empty edit is not sent to the slaves either.
  if (npe->FromEnd().Sample() <= npe->FromStart().Sample()) return true;
  // A start exactly on the last valid sample still counts as something to edit; only one beyond it
  // does not.
  return theQD6 != nullptr && npe->FromStart().Sample() > theQD6->LastValidSample().Sample();
}

// The common frame of the range edits. The fades and samples serve only the space check. setUp
// runs once, after DoPreEdit, and so sees rounded positions; perTrack then runs for each stored
// source track in ascending order. The result is 0 when done or when there is nothing to edit, and
// -1 when space is refused.
template <class SetUp, class PerTrack>
int EditCommands::RangeEdit(int code, int fades, SampleNumber samples, bool skipEmptyGroups,
                            bool marksEdits, SetUp setUp, PerTrack perTrack) {
  NPEData* const npe = host->SystemRecord()->NPE();
  if (NothingToEdit()) {
    Printf("%s: nothing to edit in [%09llx,%09llx)", Song::GetUndoName(code, 1),
           U(npe->FromStart()), U(npe->FromEnd()));
    return 0;
  }
  if (theMorvuLink != nullptr) theMorvuLink->Edit(code, npe);
  MorvuLinkBlock const block;
  PhysMask const tracks = Stored(npe->FromTracks());
  GroupSpace space;
  // The commands here all stop the transport before they take the song semaphore; a new command
  // should keep that order.
  host->DoStop();
  SongLock const lock;
  space.AddFades(tracks, fades, samples, skipEmptyGroups);
  if (int const refused = space.Refuse(); refused != 0) return refused;
  host->DoSetEditFlag(2);
  DoPreEdit(code);
  setUp();
  Fade::InitMunge();
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    if (!tracks.Track(t)) continue;
    perTrack(t);
    if (marksEdits) MarkEdits(t);
  }
  // Has to come before PostEdit, which passes the map of new files on, and before the download of
  // the changes.
  Fade::PerformMunge();
  PostEdit();
  host->DownloadChanges(host->CurSample());
  return 0;
}

// ---- commands ------------------------------------------------------------------------------

namespace {

void ResetClipForCopy(EditHost* host) {
  ::System* const system = host->SystemRecord();
  NPEData const* const npe = system->NPE();
  Clipboard* const clip = system->Clip();
  ::Song* const song = host->CurrentSong();
  // Reset comes first, so that the values set after it stand. Copy and cut run this as their
  // setUp, when the source range has already been rounded.
  clip->Reset(npe->FromLength());
  clip->RefDelta(npe->FromRefDelta());
  clip->SourceProjNum(host->CurProject());
  clip->SourceSampleRate(static_cast<int>(song->SampleRate()));
  clip->SourceAudioFormat(song->AudioFormat());
}

}  // namespace

int EditCommands::DoNPECopy() {
  // Copy passes false for marksEdits, so unlike a cut it does not mark its source tracks as
  // edited.
  return RangeEdit(
      3, NPEData::MungeCount(3), Sn(0), false, false, [this] { ResetClipForCopy(host); },
      [this](int t) { NPECopy(t); });
}

int EditCommands::DoNPECut() {
  return RangeEdit(
      2, NPEData::MungeCount(2), Sn(0), false, true, [this] { ResetClipForCopy(host); },
      [this](int t) { NPECut(t); });
}

int EditCommands::DoNPEErase() {
  NPEData const* const npe = host->SystemRecord()->NPE();
  Prefs const* const prefs = ControllerPrefs();
  bool const reclaim = prefs != nullptr && prefs->SuperReclaimFlag() != 0;
  // With reclaim on, the space check reckons with fades as long as the whole range, otherwise with
  // one sample. The range is not yet tested here and the length may be zero or negative, but
  // RangeEdit then returns before using it.
  SampleNumber const length =
      reclaim ? Sn(npe->FromEnd().Sample() - npe->FromStart().Sample()) : Sn(1);
  return RangeEdit(
      6, NPEData::MungeCount(6), length, true, true, [] {}, [this](int t) { NPEErase(t); });
}

int EditCommands::DoNPEInsert() {
  return RangeEdit(
      11, NPEData::MungeCount(11), Sn(0), false, true, [] {}, [this](int t) { NPEInsert(t); });
}

int EditCommands::DoNPELoop(LongOpBlock* progress) {
  int const count = host->SystemRecord()->NPE()->LoopCount();
  // The sign of the loop count makes no difference to the space: 3 and -3 both give 2 * 3 + 12 =
  // 18 fades.
  int const fades = 2 * (count < 0 ? -count : count) + 12;
  return RangeEdit(
      7, fades, Sn(0), false, true, [] {}, [this, progress](int t) { NPELoop(t, progress); });
}

// Prepares a slide without moving anything: it rounds the record, sets up undo for code 8 and
// saves the stored source tracks. DoNPESlide calls neither DoPreEdit nor DoSetEditFlag, so it
// depends on this having run first.
int EditCommands::DoNPESlideStart() {
  NPEData* const npe = host->SystemRecord()->NPE();
  if (NothingToEdit()) return 0;
  if (theMorvuLink != nullptr) theMorvuLink->Edit(136, npe);
  MorvuLinkBlock const block;
  PhysMask const tracks = Stored(npe->FromTracks());
  host->DoStop();
  SongLock const lock;
  host->DoSetEditFlag(2);
  DoPreEdit(8);
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    if (tracks.Track(t)) undo->SaveUndo(t);
  if (theMorvuLink != nullptr) theMorvuLink->WaitForSlaves(60, 1);
  return 0;
}

int EditCommands::DoNPESlide() {
  NPEData* const npe = host->SystemRecord()->NPE();
  if (NothingToEdit()) return 0;
  if (theMorvuLink != nullptr) theMorvuLink->Edit(8, npe);
  MorvuLinkBlock const block;
  PhysMask const tracks = Stored(npe->FromTracks());
  GroupSpace space;
  Fade::InitMunge();
  host->DoStop();
  SongLock const lock;
  space.AddFades(tracks, NPEData::MungeCount(8), Sn(0));
  if (int const refused = space.Refuse(); refused != 0) return refused;
  SampleNumber const toStart = npe->ToStart();
  // ToStart is borrowed to carry the target to NPESlide: a start of 10000 and a slide of -400 give
  // 9600, then rounded to the grid. The old value is put back after the loop, and the refusal
  // above returns before it is touched.
  npe->ToStart(Sn(EditBoundary(npe->FromStart().Sample() + npe->SlideTime(), 0)));
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    if (!tracks.Track(t)) continue;
    NPESlide(t);
    MarkEdits(t);
  }
  npe->ToStart(toStart);
  Fade::PerformMunge();
  PostEdit();
  host->DownloadChanges(host->CurSample());
  return 0;
}

int EditCommands::DoNPEGainChange() {
  return RangeEdit(
      12, NPEData::MungeCount(12), Sn(0), false, true, [] {},
      [this](int t) {
        // Each track has its own InitMunge and PerformMunge, so PerformMunge runs for one track
        // before the next is begun.
        Fade::InitMunge();
        NPEGainChange(t);
        MarkEdits(t);
        Fade::PerformMunge();
      });
}

// Works on the tracks of the clipboard and not on the source range, so there is no NothingToEdit
// test and no narrowing by Stored. The space asked for is the full DiskSpace of each clipboard
// list, added up per group.
int EditCommands::DoNPEReverse() {
  ::System* const system = host->SystemRecord();
  NPEData* const npe = system->NPE();
  Clipboard* const clip = system->Clip();
  if (theMorvuLink != nullptr) theMorvuLink->Edit(9, npe);
  MorvuLinkBlock const block;
  PhysMask const tracks = clip->TrackMask();
  host->DoStop();
  SongLock const lock;
  GroupSpace space;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    if (!tracks.Track(t)) continue;
    int const g = theQD6->Track2Group(t);
    if (space.Volume(g) == nullptr) continue;
    RegionList const* const list = clip->List(t);
    space.Add(g, list != nullptr ? list->DiskSpace() : 0);
  }
  if (int const refused = space.Refuse(); refused != 0) return refused;
  host->DoSetEditFlag(2);
  DoPreEdit(9);
  clip->SourceProjNum(-1);
  // DoNPEPaste counts no bounce space for a source that already has a list for the destination's
  // group, so group lists from before the reversal must not stay.
  clip->ResetGroups();
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    if (tracks.Track(t)) NPEReverse(t);
  PostEdit();
  host->DownloadChanges(host->CurSample());
  return 0;
}

int EditCommands::DoNPEPaste() {
  ::System* const system = host->SystemRecord();
  NPEData* const npe = system->NPE();
  Clipboard* const clip = system->Clip();
  if (theMorvuLink != nullptr) theMorvuLink->Edit(4, npe);
  MorvuLinkBlock const block;
  PhysMask const sources = clip->TrackMask();
  PhysMask const dests = Stored(npe->ToTracks());
  int s = 0, d = 0;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    s += sources.Track(t);
    d += dests.Track(t);
  }
  // Destinations without sources must end here, because the pairing loops below take k modulo s
  // and would divide by zero. With no destinations those loops do not run, so s may be 0. This
  // exit gives 1, a refusal for space -1.
  if (d > 0 && s == 0) {
    AssertFailedLine("srcTrackCount", kEditSource, 1205, 0);
    if (theMorvuLink != nullptr) theMorvuLink->EditFailed(1);
    return 1;
  }
  host->DoStop();
  SongLock const lock;
  GroupSpace space;
  // Sources are used in turn until all destinations are served: two sources and five destinations
  // pair as 0, 1, 0, 1, 0.
  for (int i = 0, k = 0; i < d; i++, k = (k + 1) % s) {
    int const src = NPEGetTrack(sources, k), dst = NPEGetTrack(dests, i);
    if (src < 0 || dst < 0) continue;
    int const gs = theQD6->Track2Group(src), gd = theQD6->Track2Group(dst);
    FileVolume const* const volume = space.Volume(gd);
    if (volume == nullptr) continue;
    unsigned long kilobytes =
        static_cast<unsigned long>(npe->PointCount()) *
        static_cast<unsigned long>(Fade::MungeSpaceRequired(14, volume, Sn(0)));
    // Bounce space is added once per pair, after the multiplication by the points, and only when
    // the clipboard has no list for the destination's group yet.
    if (gs != gd && clip->GroupList(gd, src) == nullptr)
      kilobytes += M_BounceKbytes(src, dst, clip->List(src));
    space.Add(gd, kilobytes);
  }
  if (int const refused = space.Refuse(); refused != 0) return refused;
  host->DoSetEditFlag(2);
  DoPreEdit(4);
  // The points as the pastes before each one move them.
  SampleNumber skewed[99];
  int const points = npe->PointCount() < 99 ? npe->PointCount() : 99;
  long long const length = clip->Length().Sample();
  for (int i = 0; i < points; i++) skewed[i] = npe->PastePoint(i);
  // In edit mode 0 each paste moves the points that come later in the list. With a length of 100,
  // points 500 and 800 and type 0 first, the second becomes 900; with 800 of type 1 and then 500,
  // the second becomes 400. The comparison uses values already shifted, so the order of the points
  // matters.
  if (npe->EditMode() == 0)
    for (int j = 0; j < points; j++)
      for (int k = j + 1; k < points; k++) {
        if (npe->PasteType(j) == 1 && skewed[k].Sample() <= skewed[j].Sample())
          skewed[k] = Sn(skewed[k].Sample() - length);
        else if (npe->PasteType(j) != 1 && skewed[k].Sample() >= skewed[j].Sample())
          skewed[k] = Sn(skewed[k].Sample() + length);
      }
  Fade::InitMunge();
  static char const* const kTypes[] = {"IN", "OUT", "SYNC"};
  for (int j = 0; j < points; j++) {
    npe->ToStart(skewed[j]);
    int const type = npe->PasteType(j);
    Printf("PASTE %02xH: IN=%09llxH [%s]", j, U(npe->ToStart()),
           type >= 0 && type <= 2 ? kTypes[type] : "?");
    for (int i = 0, k = 0; i < d; i++, k = (k + 1) % s) {
      int const src = NPEGetTrack(sources, k), dst = NPEGetTrack(dests, i);
      // The last argument is 1 only for the first pair of the first point. The position travels in
      // ToStart, set above for each point.
      if (src >= 0 && dst >= 0) NPEPaste(src, dst, type, j == 0 && i == 0 ? 1 : 0);
    }
  }
  // Leaves ToStart on the first paste point and not on the last one pasted.
  npe->ToStart(npe->PastePoint(0));
  Fade::PerformMunge();
  PostEdit();
  host->DownloadChanges(host->CurSample());
  return 0;
}

int EditCommands::DoNPEMove() {
  NPEData* const npe = host->SystemRecord()->NPE();
  ::Song* const song = host->CurrentSong();
  if (NothingToEdit()) return 0;
  if (theMorvuLink != nullptr) theMorvuLink->Edit(5, npe);
  MorvuLinkBlock const block;
  PhysMask const sources = Stored(npe->FromTracks());
  PhysMask const dests = npe->ToTracks();
  int dest[BaseChannelMask::kTracks];
  host->DoStop();
  SongLock const lock;
  GroupSpace space;
  // The n-th source goes to the n-th destination, both ascending: sources 1 and 4 with
  // destinations 2 and 7 pair as 1 to 2 and 4 to 7. Destinations are not narrowed by Stored, but
  // one whose group has no volume refuses the move here.
  for (int t = 0, k = 0; t < BaseChannelMask::kTracks; t++) {
    dest[t] = -1;
    if (!sources.Track(t)) continue;
    dest[t] = NPEGetTrack(dests, k++);
    if (dest[t] < 0) continue;
    int const gd = theQD6->Track2Group(dest[t]);
    FileVolume const* const volume = space.Volume(gd);
    if (volume == nullptr) continue;
    space.Add(gd, static_cast<unsigned long>(Fade::MungeSpaceRequired(18, volume, Sn(0))) +
                      M_BounceKbytes(t, dest[t], song->RegionList(t)));
  }
  if (int const refused = space.Refuse(); refused != 0) return refused;
  host->DoSetEditFlag(2);
  DoPreEdit(5);
  Fade::InitMunge();
  long long const o = Offset();
  unsigned long const x = static_cast<unsigned long>(npe->EditXfadeCount());
  RegionList* copy[BaseChannelMask::kTracks] = {};
  // All sources are duplicated and extracted before the first insert. If track 1 moves to 2 while
  // 2 moves to 3, a single pass would insert into track 2 before its own material had been taken.
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    if (!sources.Track(t)) continue;
    undo->SaveUndo(t);
    RegionList* const list = song->RegionList(t);
    copy[t] = list != nullptr ? list->Duplicate() : nullptr;
    if (copy[t] == nullptr) {
      Printf("MoveExtract: NULL TRACK=%02xH", t);
      continue;
    }
    // The last sample is inclusive here, hence the -1: for 1000 to 2000, an offset of 0 extracts
    // 1000 to 1999 and an offset of -240 extracts 760 to 2239.
    RegionList* const out = list->ExtractRegions(t, Sn(npe->FromStart().Sample() + o),
                                                 Sn(npe->FromEnd().Sample() - o - 1), x, 1, 0);
    // The extracted regions are thrown away, because the inserts below work from the duplicates.
    if (out != nullptr) {
      out->DestroyAll();
      delete out;
    }
  }
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    if (!sources.Track(t) || dest[t] < 0) continue;
    undo->SaveUndo(dest[t]);
    if (copy[t] != nullptr)
      NPEMove(t, dest[t], npe->PasteType(0), copy[t], 0, 1, 0);
    else
      Printf("MoveInsert: NULL TRACK=%02xH", t);
    host->ChangeTrack(t);
  }
  // The duplicates belong to this method and are released only after the last insert has read
  // them.
  for (RegionList* c : copy) {
    if (c == nullptr) continue;
    c->DestroyAll();
    delete c;
  }
  Fade::PerformMunge();
  PostEdit();
  host->DownloadChanges(host->CurSample());
  return 0;
}
