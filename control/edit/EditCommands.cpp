// The edit commands of the controller task and the track algorithms they run.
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

constexpr int kGroups = 10;

SampleNumber Sn(long long v) { return SampleNumber(v); }

// A list as an edit step left it, checked and listed, while the edit
// debugging switch is on; the number tells lists apart.
void LDump(char const* label, RegionList const* list) {
  if (MORVU_mungeDebug == 0) return;
  Printf(MORVU_mungeDebug, "Dumping %s (%06x)", label,
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(list) & 0xFFFFFF));
  if (list != nullptr) list->Integrity(0, 1, 1, nullptr);
}

long long EndOfTime() { return EditBoundary(SampleNumber::BeyondEndOfTime().Sample(), 0); }

// ---- the waveform overview's mirror of the edits ----
// Index names of the edits: s a position's index (unbiased, rounded), n a
// length's (truncated), x the crossfade's and h half the crossfade's.
constexpr int kWaveScratch = 1024;
bool Waves() { return MORVU_grafixWaveFlag != 0; }
int PosIndex(long long biased) {
  return static_cast<int>(WaveFormCache::SampleToIndex(biased - kZero, 1));
}
int LenIndex(long long length) { return static_cast<int>(WaveFormCache::SampleToIndex(length, 0)); }
// The crossfade's overview width, kept to what the scratch buffers hold.
int XIndex(long long count) { return std::min(LenIndex(count), kWaveScratch); }
// Bytes of a track into a scratch buffer, 0xFF where the track has none.
void WaveBytes(unsigned char* buffer, int track, int index, int count) {
  std::memset(buffer, 0xFF, kWaveScratch);
  waveFormCache.GetWaveData(buffer, track, index, std::min(count, kWaveScratch), 0);
}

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
    need[g] += kilobytes;
    if (skipEmpty && need[g] == 0) return;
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
  return (theQD6 != nullptr ? theQD6->InstalledStorageTracksMask() : EditCommands::PhysMask()) &
         tracks;
}

}  // namespace

// ---- shared pieces ----------------------------------------------------------------------------

int EditCommands::NPEGetTrack(PhysMask mask, int n) {
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    if (mask.Track(t) && n-- == 0) return t;
  AssertFailedLine("FALSE", kEditSource, 3360, 0);
  return -1;
}

unsigned long EditCommands::M_BounceKbytes(int from, int to, RegionList const* list) {
  if (theQD6 == nullptr || list == nullptr) return 0;
  return theQD6->Track2Group(from) == theQD6->Track2Group(to) ? 0 : list->DiskSpace();
}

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
  if (list != nullptr && (host->CurrentSong()->FileFlattenMungeRatio() & 0xFF) <= 99)
    list->ContainsEdits(1);
}

int EditCommands::DoPreEdit(int code) {
  ::System* const system = host->SystemRecord();
  NPEData* const npe = system->NPE();
  Clipboard* const clip = system->Clip();
  if (code >= 2) {
    // Every position of the edit on the device's edit grid.
    auto round = [](SampleNumber s) { return s.IsInvalid() ? s : Sn(EditBoundary(s.Sample(), 0)); };
    npe->FromStart(round(npe->FromStart()));
    npe->FromEnd(round(npe->FromEnd()));
    npe->FromRef(round(npe->FromRef()));
    npe->ToStart(round(npe->ToStart()));
    clip->Length(round(clip->Length()));
    clip->RefDelta(round(clip->RefDelta()));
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
  Fade::ResetNewFiles();
  host->DoDirtyState(1);
  return 0;
}

int EditCommands::PostEdit() {
  ::Song* const song = host->CurrentSong();
  if (song->UndoDimension() == 0) {
    undo->SmartUndo(song, 0);
    song->UndoReset(0);
    host->DoDirtyState(1);
  }
  undo->SmartReclaim();
  undo->SmartDelete("Munge", Fade::NewFilesMap());
  if (theMorvuLink != nullptr) theMorvuLink->WaitForSlaves(60, 1);
  return 0;
}

// An empty or reversed range, or one past the end of the time line, has
// nothing to edit: the song, the clipboard and the undo ring stay as they
// are (no empty undo level).
bool EditCommands::NothingToEdit() const {
  NPEData const* const npe = host->SystemRecord()->NPE();
  if (npe->FromStart().IsInvalid() || npe->FromEnd().IsInvalid()) return true;
  if (npe->FromEnd().Sample() <= npe->FromStart().Sample()) return true;
  return theQD6 != nullptr && npe->FromStart().Sample() > theQD6->LastValidSample().Sample();
}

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
  clip->Reset(npe->FromLength());
  clip->RefDelta(npe->FromRefDelta());
  clip->SourceProjNum(host->CurProject());
  clip->SourceSampleRate(static_cast<int>(song->SampleRate()));
  clip->SourceAudioFormat(song->AudioFormat());
}

}  // namespace

int EditCommands::DoNPECopy() {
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
  int const fades = 2 * (count < 0 ? -count : count) + 12;
  return RangeEdit(
      7, fades, Sn(0), false, true, [] {}, [this, progress](int t) { NPELoop(t, progress); });
}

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
        Fade::InitMunge();
        NPEGainChange(t);
        MarkEdits(t);
        Fade::PerformMunge();
      });
}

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
  if (d > 0 && s == 0) {
    AssertFailedLine("srcTrackCount", kEditSource, 1205, 0);
    if (theMorvuLink != nullptr) theMorvuLink->EditFailed(1);
    return 1;
  }
  host->DoStop();
  SongLock const lock;
  GroupSpace space;
  for (int i = 0, k = 0; i < d; i++, k = (k + 1) % s) {
    int const src = NPEGetTrack(sources, k), dst = NPEGetTrack(dests, i);
    if (src < 0 || dst < 0) continue;
    int const gs = theQD6->Track2Group(src), gd = theQD6->Track2Group(dst);
    FileVolume const* const volume = space.Volume(gd);
    if (volume == nullptr) continue;
    unsigned long kilobytes =
        static_cast<unsigned long>(npe->PointCount()) *
        static_cast<unsigned long>(Fade::MungeSpaceRequired(14, volume, Sn(0)));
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
      if (src >= 0 && dst >= 0) NPEPaste(src, dst, type, j == 0 && i == 0 ? 1 : 0);
    }
  }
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
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    if (!sources.Track(t)) continue;
    undo->SaveUndo(t);
    RegionList* const list = song->RegionList(t);
    copy[t] = list != nullptr ? list->Duplicate() : nullptr;
    if (copy[t] == nullptr) {
      Printf("MoveExtract: NULL TRACK=%02xH", t);
      continue;
    }
    RegionList* const out = list->ExtractRegions(t, Sn(npe->FromStart().Sample() + o),
                                                 Sn(npe->FromEnd().Sample() - o - 1), x, 1, 0);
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

// ---- track routines -----------------------------------------------------------------------

void EditCommands::M_EraseTrack(int track, RegionList* list, SampleNumber start, SampleNumber end,
                                unsigned long fade) {
  if (list == nullptr) return;
  RegionList* const gone = list->ExtractRegions(track, start, Sn(end.Sample() - 1), fade, 1, 0);
  if (gone == nullptr) return;
  gone->DestroyAll();
  delete gone;
}

void EditCommands::M_MoveTrack(int src, RegionList* from, int dst, RegionList* to, SampleNumber fs,
                               SampleNumber fe, SampleNumber ts, unsigned long fade, int cut) {
  if (from == nullptr || to == nullptr) return;
  RegionList* const e = from->ExtractRegions(src, fs, Sn(fe.Sample() - 1), fade, cut, 1);
  if (e == nullptr) return;
  // Audio plays only from its own group's disks: what moves onto another
  // group takes a copy of its audio there.
  if (theQD6 != nullptr && theQD6->Track2Group(src) != theQD6->Track2Group(dst)) {
    Fade::FlushMunge();
    e->BounceRegions(src, dst);
  }
  long long last;
  if (ts.Sample() < fs.Sample()) {
    long long const delta = fs.Sample() - ts.Sample();
    e->MoveRegionsBackward(Sn(delta));
    last = fe.Sample() - delta - 1;
  } else {
    long long const delta = ts.Sample() - fs.Sample();
    e->MoveRegionsForward(Sn(delta));
    last = fe.Sample() + delta - 1;
  }
  to->MungeRegions(dst, e, ts, Sn(last), fade, 0xFFFFFFFFul, 0, false);
  e->DestroyAll();  // only what a failed render left
  delete e;
}

void EditCommands::M_InsertTrackForward(int track, RegionList* list, SampleNumber fs,
                                        SampleNumber delta, unsigned long fade) {
  long long const end =
      (theQD6 != nullptr ? theQD6->LastValidSample().Sample() : EndOfTime() - 1) + 1;
  long long const eot = EndOfTime();
  long long const limit = end - delta.Sample();
  if (fs.Sample() < limit) {
    M_EraseTrack(track, list, Sn(limit), Sn(eot), 0);
    M_MoveTrack(track, list, track, list, fs, Sn(limit), Sn(fs.Sample() + delta.Sample()), fade, 1);
  } else {
    M_EraseTrack(track, list, fs, Sn(eot), 0);
  }
}

void EditCommands::M_InsertTrackBackward(int track, RegionList* list, SampleNumber fs,
                                         SampleNumber delta, unsigned long fade) {
  long long const floor = kZero / 2;
  long long const limit = kZero + delta.Sample();
  if (fs.Sample() > limit) {
    M_EraseTrack(track, list, Sn(floor), Sn(limit), 0);
    M_MoveTrack(track, list, track, list, Sn(limit), fs, Sn(kZero), fade, 1);
  } else {
    M_EraseTrack(track, list, Sn(floor), fs, 0);
  }
}

// ---- track algorithms -------------------------------------------------------------------------

void EditCommands::NPECopy(int t) {
  NPEData const* const npe = host->SystemRecord()->NPE();
  EditCheck(npe->FromEnd().Sample() > npe->FromStart().Sample(),
            "theSystem->NPE()->FromEnd() > theSystem->NPE()->FromStart()", __LINE__);
  long long const c = M_XfadeTime2Count(9999, host->SampleRate());
  if (Waves()) {
    int n = LenIndex(npe->FromEnd().Sample() + 2 * c - npe->FromStart().Sample());
    int const b = static_cast<int>(waveFormCache.WaveBytesPerCluster());
    if (n >= 0 && static_cast<unsigned long>(n + b) < RTXMemory::AvailableMemory()) {
      CByteArray& clipWave = waveFormCache.WaveClipboard(t);
      clipWave.SetSize(n + b);
      if (clipWave.GetSize() > n) {
        std::memset(clipWave.DataBuf(), 0xFF, static_cast<size_t>(n + b));
        long long p = npe->FromStart().Sample() - c;
        int k = 0;
        if (p < kZero) {
          k = LenIndex(-(p - kZero));
          n -= k;
          p = kZero;
        }
        if (n > 0) waveFormCache.GetWaveData(clipWave.DataBuf() + k, t, PosIndex(p), n, 0);
      } else {
        Printf("Couldn't create large enough buffer for paste Size: %d", n + b);
      }
    }
  }
  RegionList const* const list = host->CurrentSong()->RegionList(t);
  RegionList* const d = list != nullptr ? list->Duplicate() : nullptr;
  if (d == nullptr) return;
  RegionList* const k = d->ExtractRegions(t, Sn(npe->FromStart().Sample() - c),
                                          Sn(npe->FromEnd().Sample() + c - 1), 0, 0, 1);
  d->DestroyAll();
  delete d;
  if (k == nullptr) return;
  k->MoveRegionsBackward(Sn(npe->FromStart().Sample() - kZero));
  k->MoveRegionsForward(Sn(c));
  Clipboard* const clip = host->SystemRecord()->Clip();
  if (RegionList* const old = clip->List(t)) {
    old->DestroyAll();
    delete old;
  }
  clip->List(t, k);
  clip->HasExtraXfadeData(1);
}

void EditCommands::NPECut(int t) {
  NPECopy(t);
  NPEData const* const npe = host->SystemRecord()->NPE();
  undo->SaveUndo(t);
  RegionList* const list = host->CurrentSong()->RegionList(t);
  if (list == nullptr) return;
  long long const x = npe->EditXfadeCount();
  long long const eot = EndOfTime();
  if ((host->CurrentSong()->FileFlattenMungeRatio() & 0xFF) < 100) list->ContainsEdits(1);
  RegionList* const tail =
      list->ExtractRegions(t, Sn(npe->FromEnd().Sample() - x / 2), Sn(eot - 1), 0, 1, 1);
  if (tail == nullptr) return;
  tail->MoveRegionsBackward(Sn(npe->FromEnd().Sample() - npe->FromStart().Sample()));
  if (Waves()) {
    int const n = LenIndex(npe->FromEnd().Sample() - npe->FromStart().Sample());
    int const si = PosIndex(npe->FromStart().Sample());
    int const xi = XIndex(x), hi = LenIndex(x / 2);
    unsigned char a[kWaveScratch], b[kWaveScratch];
    if (xi != 0) {
      WaveBytes(a, t, si - hi, xi);
      WaveBytes(b, t, si + n - hi, xi);
      waveFormCache.XFadeWaveDataBuffers(a, 0, b, xi, 0, false);
    }
    if (si >= 0 && n > 0)
      waveFormCache.CutWaveData(static_cast<unsigned>(t), static_cast<unsigned>(si), n);
    if (xi != 0)
      waveFormCache.PasteXFadeWaveData(static_cast<unsigned>(t), b, si - hi, 0,
                                       static_cast<unsigned>(xi));
  }
  list->MungeRegions(t, tail, npe->FromStart(), Sn(eot - 1), static_cast<unsigned long>(x),
                     0xFFFFFFFFul, 0, false);
  tail->DestroyAll();
  delete tail;
  host->ChangeTrack(t);
}

void EditCommands::NPEPaste(int src, int dst, int type, int first) {
  ::System* const system = host->SystemRecord();
  NPEData* const npe = system->NPE();
  Clipboard* const clip = system->Clip();
  SampleNumber const fs = npe->FromStart(), fe = npe->FromEnd(), fr = npe->FromRef();
  npe->FromStart(Sn(kZero));
  npe->FromEnd(Sn(kZero + clip->Length().Sample()));
  npe->FromRef(clip->RefDelta().Sample() != 0 ? Sn(kZero + clip->RefDelta().Sample())
                                              : SampleNumber::Invalid());
  Printf("***Paste: Start = %09llx  End = %09llx  Ref = %09llx  (ClipRef = %09llx)",
         U(npe->FromStart()), U(npe->FromEnd()), U(npe->FromRef()), U(clip->RefDelta()));
  RegionList const* list = clip->List(src);
  int const clipTrack = src;
  int const g = theQD6 != nullptr ? theQD6->Track2Group(dst) : 0;
  if (list != nullptr && theQD6 != nullptr && theQD6->Track2Group(src) != g) {
    // One copy of the clipboard track per group, made at its first paste
    // there and kept for the next.
    RegionList* group = clip->GroupList(g, src);
    if (group == nullptr) {
      Fade::FlushMunge();
      clip->SourceProjNum(host->CurProject());
      group = list->Duplicate();
      Printf(MORVU_mungeDebug,
             "Paste SRC=%02xH DEST=%02xH CREATING GROUPLIST( %02xH, %02xH) copy ADDR=%08xH", src,
             dst, g, src, 0u);
      if (group != nullptr) {
        group->BounceRegions(src, dst);
        clip->GroupList(g, src, group);
      }
    } else {
      Printf(MORVU_mungeDebug, "Paste SRC=%02xH DEST=%02xH Using existing copy %08xH", src, dst,
             0u);
    }
    list = group;
    src = dst;
  }
  undo->SaveUndo(dst);
  RegionList* const p = list != nullptr ? list->Duplicate() : nullptr;
  int const perLogical = host->PhysicalTracksPerLogicalTrack();
  long long const c =
      M_XfadeTime2Count(9999, clip->SourceSampleRate() / (perLogical > 0 ? perLogical : 1));
  if (p != nullptr) {
    p->MoveRegionsBackward(Sn(c));
    NPEMove(src, dst, type, p, 1, first, clipTrack);
    p->DestroyAll();
    delete p;
  }
  npe->FromStart(fs);
  npe->FromEnd(fe);
  npe->FromRef(fr);
}

// The overview follows a move or paste: the destination opened up in
// INSERT mode, then the range's bytes laid at the destination.
void EditCommands::MirrorMove(int s, int d, int type, int fromClip, int first, int clipTrack,
                              long long o) {
  NPEData const* const npe = host->SystemRecord()->NPE();
  long long const X = npe->EditXfadeCount();
  int const xi = XIndex(X), hi = LenIndex(X / 2);
  int const a = o == 0 ? hi : o < 0 ? xi : 0;
  int const w = o == 0 ? xi : o < 0 ? 2 * xi : 0;
  int const c = o == 0 ? hi : o < 0 ? xi : 0;
  int S = PosIndex(npe->FromStart().Sample());
  int T = PosIndex(npe->ToStart().Sample());
  int n = LenIndex(npe->FromEnd().Sample() - npe->FromStart().Sample());
  int const cutoff = c - T;
  Printf(MORVU_debugFlag[9], "cutoff = %d", cutoff);
  if (cutoff > 0) {
    S += cutoff;
    T += cutoff;
    n -= cutoff;
    Printf(MORVU_debugFlag[9], "Cutoff = %d", cutoff);
  }
  if (n <= 0) return;
  auto const u = [](int v) { return static_cast<unsigned>(std::max(0, v)); };
  if (npe->EditMode() == 0) waveFormCache.SlipWaveData(u(d), u(T), n, type != 1);
  if (fromClip != 0) {
    int const k =
        LenIndex(M_XfadeTime2Count(9999, host->SystemRecord()->Clip()->SourceSampleRate()));
    RegionList* const clipList = host->SystemRecord()->Clip()->List(clipTrack);
    unsigned long const need =
        static_cast<unsigned long>(2 * c + n) + waveFormCache.WaveBytesPerCluster();
    if (clipList == nullptr || need >= RTXMemory::AvailableMemory()) return;
    if (first == 1 && theQD6 != nullptr) theQD6->GetWaveData(clipList, clipTrack);
    if (S + k - a >= 0 && T - a >= 0)
      waveFormCache.PasteWaveData(u(d), &waveFormCache.WaveClipboard(clipTrack), u(T - a),
                                  u(S + k - a), u(n + w));
    return;
  }
  // A move within the machine: the range's own bytes at the destination.
  std::vector<unsigned char> block(static_cast<size_t>(n), 0xFF);
  waveFormCache.GetWaveData(block.data(), s, S, n, 0);
  CByteArray& carried = waveFormCache.WaveMoveClipboard(s);
  carried.SetSize(n);
  if (carried.GetSize() == n) {
    std::memcpy(carried.DataBuf(), block.data(), static_cast<size_t>(n));
    Printf(MORVU_debugFlag[9], "Pasting from the wave move clipboard dest %d src %d", T, 0);
    waveFormCache.PasteWaveData(u(d), &carried, u(T), 0, u(n));
  }
  carried.SetSize(0);
}

void EditCommands::NPEMove(int s, int d, int type, RegionList* source, int fromClip, int first,
                           int clipTrack) {
  NPEData* const npe = host->SystemRecord()->NPE();
  ::Song* const song = host->CurrentSong();
  EditCheck(npe->FromEnd().Sample() > npe->FromStart().Sample(),
            "theSystem->NPE()->FromEnd() > theSystem->NPE()->FromStart()", __LINE__);
  SampleNumber const toStart = npe->ToStart();
  RegionList* const to = song->RegionList(d);
  if (to == nullptr || source == nullptr) return;
  if ((song->FileFlattenMungeRatio() & 0xFF) <= 99) to->ContainsEdits(1);
  long long const x = npe->EditXfadeCount();
  long long o = Offset();
  if (fromClip) {
    if (host->SystemRecord()->Clip()->HasExtraXfadeData()) {
      o = 0;
    } else {
      Printf("force fadeType=POST (clipboard does not have extra data for crossfading)");
      o = x / 2;
    }
  }
  if (type == 2) {
    npe->ToStart(Sn(npe->ToStart().Sample() - npe->FromRefDelta().Sample()));
    type = 0;
  }
  long long const fs = npe->FromStart().Sample(), fe = npe->FromEnd().Sample();
  if (npe->EditMode() == 0) {
    SampleNumber const at(npe->ToStart().Sample() + o);
    SampleNumber const len(fe - fs - 2 * o);
    if (type == 1)
      M_InsertTrackBackward(d, to, at, len, static_cast<unsigned long>(x));
    else
      M_InsertTrackForward(d, to, at, len, static_cast<unsigned long>(x));
  }
  if (type == 1) npe->ToStart(Sn(npe->ToStart().Sample() - (fe - fs)));
  if (Waves()) MirrorMove(s, d, type, fromClip, first, clipTrack, o);
  M_MoveTrack(s, source, d, to, Sn(fs + o), Sn(fe - o), Sn(npe->ToStart().Sample() + o),
              static_cast<unsigned long>(x), 0);
  npe->ToStart(toStart);
  host->ChangeTrack(d);
}

void EditCommands::NPEErase(int t) {
  NPEData const* const npe = host->SystemRecord()->NPE();
  EditCheck(npe->FromEnd().Sample() > npe->FromStart().Sample(),
            "theSystem->NPE()->FromEnd() > theSystem->NPE()->FromStart()", __LINE__);
  undo->SaveUndo(t);
  long long const o = Offset();
  M_EraseTrack(t, host->CurrentSong()->RegionList(t), Sn(npe->FromStart().Sample() + o),
               Sn(npe->FromEnd().Sample() - o), static_cast<unsigned long>(npe->EditXfadeCount()));
  if (Waves()) {
    long long const X = npe->EditXfadeCount();
    int const xi = XIndex(X), hi = LenIndex(X / 2);
    // MID, PRE and POST: where the erased bytes and the two fades lie.
    int const a = o == 0 ? hi : o < 0 ? 0 : xi;
    int const b = o == 0 ? hi : o < 0 ? xi : 0;
    int const n = PosIndex(npe->FromEnd().Sample() - npe->FromStart().Sample() + kZero);
    int const S = LenIndex(npe->FromStart().Sample() - kZero);
    if (n - 2 * a > 0 && S + a >= 0)
      waveFormCache.EraseWaveData(static_cast<unsigned>(t), static_cast<unsigned>(S + a),
                                  static_cast<unsigned>(n - 2 * a));
    if (xi != 0) {
      int const down = std::max(0, S - b), skip = std::max(0, b - S);
      waveFormCache.GainChangeWaveData(static_cast<unsigned>(t), static_cast<unsigned>(down), xi,
                                       false, static_cast<unsigned>(skip));
      if (S + n - a >= 0)
        waveFormCache.GainChangeWaveData(static_cast<unsigned>(t), static_cast<unsigned>(S + n - a),
                                         xi, true, 0);
    }
  }
  host->ChangeTrack(t);
}

void EditCommands::NPEInsert(int t) {
  NPEData const* const npe = host->SystemRecord()->NPE();
  EditCheck(npe->FromEnd().Sample() > npe->FromStart().Sample(),
            "theSystem->NPE()->FromEnd() > theSystem->NPE()->FromStart()", __LINE__);
  long long const len = npe->FromEnd().Sample() - npe->FromStart().Sample();
  undo->SaveUndo(t);
  if (len != 0) {
    M_InsertTrackForward(t, host->CurrentSong()->RegionList(t), npe->FromStart(), Sn(len),
                         static_cast<unsigned long>(npe->EditXfadeCount()));
    if (Waves()) {
      int const xi = XIndex(npe->EditXfadeCount());
      int const n = PosIndex(len + kZero);
      int const S = LenIndex(npe->FromStart().Sample() - kZero);
      auto const u = [](int v) { return static_cast<unsigned>(std::max(0, v)); };
      waveFormCache.SlipWaveData(u(t), u(S - xi / 2), n, true);
      if (n - xi > 0) waveFormCache.EraseWaveData(u(t), u(S + xi), u(n - xi));
      if (xi != 0) {
        waveFormCache.GainChangeWaveData(u(t), u(S - xi / 2), xi, false, 0);
        waveFormCache.GainChangeWaveData(u(t), u(S + n - xi), xi, true, 0);
      }
    }
  }
  host->ChangeTrack(t);
}

void EditCommands::NPELoop(int t, LongOpBlock* progress) {
  NPEData const* const npe = host->SystemRecord()->NPE();
  EditCheck(npe->FromEnd().Sample() > npe->FromStart().Sample(),
            "theSystem->NPE()->FromEnd() > theSystem->NPE()->FromStart()", __LINE__);
  int const count = npe->LoopCount();
  if (count == 0) return;
  long long const n = count < 0 ? -count : count;
  long long const len = npe->FromEnd().Sample() - npe->FromStart().Sample();
  long long const x = npe->EditXfadeCount();
  unsigned long const fade = static_cast<unsigned long>(x);
  undo->SaveUndo(t);
  RegionList* const list = host->CurrentSong()->RegionList(t);
  if (list == nullptr) return;
  RegionList* const d = list->Duplicate();
  LDump("TRACK", list);
  LDump("LIST", d);
  if (npe->EditMode() == 0) {
    if (count < 0)
      M_InsertTrackBackward(t, list, npe->FromStart(), Sn(n * len), fade);
    else
      M_InsertTrackForward(t, list, npe->FromEnd(), Sn(n * len), fade);
  }
  if (d == nullptr) {
    host->ChangeTrack(t);
    return;
  }
  RegionList* const p = d->ExtractRegions(t, Sn(npe->FromStart().Sample() - x / 2),
                                          Sn(npe->FromEnd().Sample() + x / 2 - 1), 0, 0, 1);
  d->DestroyAll();
  delete d;
  LDump("LOOPLIST", p);
  if (p != nullptr) {
    long long first = npe->FromStart().Sample(), last = npe->FromEnd().Sample() - 1;
    long long const eraseFrom =
        count > 0 ? npe->FromEnd().Sample() + x / 2 : npe->FromStart().Sample() + x / 2 - n * len;
    long long const eraseTo =
        count > 0 ? npe->FromEnd().Sample() - x / 2 + n * len : npe->FromStart().Sample() - x / 2;
    Printf(MORVU_mungeDebug, "LOOP: FROM[%09llx,%09llx] ERASE[%09llx,%09llx] LC=%04x",
           U(npe->FromStart()), U(npe->FromEnd()), static_cast<unsigned long long>(eraseFrom),
           static_cast<unsigned long long>(eraseTo), static_cast<unsigned>(count) & 0xFFFF);
    if (npe->EditMode() != 0) M_EraseTrack(t, list, Sn(eraseFrom), Sn(eraseTo), 0);
    int const perLogical =
        host->PhysicalTracksPerLogicalTrack() > 0 ? host->PhysicalTracksPerLogicalTrack() : 1;
    for (long long i = 1; i <= n; i++) {
      char line[48];
      std::snprintf(line, sizeof line, " TRACK %02d %02d/%02d ", t / perLogical + 1,
                    static_cast<int>(i), static_cast<int>(n));
      host->Progress(progress, line);
      if (count > 0) {
        p->MoveRegionsForward(Sn(len));
        first += len, last += len;
      } else {
        p->MoveRegionsBackward(Sn(len));
        first -= len, last -= len;
      }
      RegionList* const q = p->Duplicate();
      if (q == nullptr) break;
      LDump("DUPLIST", q);
      Printf(MORVU_mungeDebug, "LOOP: TRACK=%02xH ITERATION=%04xH", t, static_cast<unsigned>(i));
      list->MungeRegions(t, q, Sn(first), Sn(last), fade, 0xFFFFFFFFul, 0, false);
      q->DestroyAll();
      delete q;
      LDump("TRACK", list);
    }
    p->DestroyAll();
    delete p;
  }
  host->ChangeTrack(t);
}

void EditCommands::NPESlide(int t) {
  NPEData const* const npe = host->SystemRecord()->NPE();
  ::Song* const song = host->CurrentSong();
  EditCheck(npe->FromEnd().Sample() > npe->FromStart().Sample(),
            "theSystem->NPE()->FromEnd() > theSystem->NPE()->FromStart()", __LINE__);
  RegionList const* const saved = song->UndoList(song->UndoLevel(), t);
  RegionList* const restored = saved != nullptr ? saved->Duplicate() : nullptr;
  if (restored == nullptr) return;
  if (RegionList* const old = song->RegionList(t)) {
    old->DestroyAll();
    delete old;
  }
  song->RegionList(t, restored);
  long long const o = Offset();
  long long const x = npe->EditXfadeCount();
  unsigned long const fade = static_cast<unsigned long>(x);
  RegionList* const d = restored->Duplicate();
  LDump("TRACK", restored);
  LDump("LIST", d);
  if (d != nullptr) {
    RegionList* const p = d->ExtractRegions(t, Sn(npe->FromStart().Sample() - x / 2 + o),
                                            Sn(npe->FromEnd().Sample() + x / 2 - o - 1), 0, 0, 1);
    RegionList* const gone = restored->ExtractRegions(
        t, Sn(npe->FromStart().Sample() + o), Sn(npe->FromEnd().Sample() - o - 1), fade, 1, 1);
    if (gone != nullptr) {
      gone->DestroyAll();
      delete gone;
    }
    d->DestroyAll();
    delete d;
    LDump("SLIDELIST", p);
    if (p != nullptr) {
      long long const ts = npe->ToStart().Sample(), fs = npe->FromStart().Sample();
      long long const fe = npe->FromEnd().Sample();
      long long last;
      if (ts < fs) {
        p->MoveRegionsBackward(Sn(fs - ts));
        last = fe - o - (fs - ts) - 1;
      } else {
        p->MoveRegionsForward(Sn(ts - fs));
        last = fe - o + (ts - fs) - 1;
      }
      restored->MungeRegions(t, p, Sn(ts + o), Sn(last), fade, 0xFFFFFFFFul, 0, false);
      p->DestroyAll();
      delete p;
    }
  }
  host->ChangeTrack(t);
}

void EditCommands::NPEReverse(int t) {
  Clipboard* const clip = host->SystemRecord()->Clip();
  RegionList* const l = clip->List(t);
  long long const c = M_XfadeTime2Count(9999, host->SampleRate());
  if (l == nullptr) return;
  l->MoveRegionsBackward(Sn(c));
  clip->List(t, nullptr);
  RegionList* const r = new (std::nothrow) RegionList(10);
  if (r == nullptr) {
    Printf("NULL REVERSE REGION LIST!");
  } else {
    if (theQD6 != nullptr) theQD6->ReverseAudio(t, l, r);
    r->MoveRegionsForward(Sn(c));
    clip->List(t, r);
  }
  // The old regions go; files nothing refers to are reclaimed after the edit.
  l->DestroyAll();
  delete l;
}

void EditCommands::NPEGainChange(int t) {
  NPEData const* const npe = host->SystemRecord()->NPE();
  EditCheck(npe->FromEnd().Sample() > npe->FromStart().Sample(),
            "theSystem->NPE()->FromEnd() > theSystem->NPE()->FromStart()", __LINE__);
  double const a = npe->GainStart() * 0.01, b = npe->GainEnd() * 0.01;
  if (a == 0.0 && b == 0.0) return;
  undo->SaveUndo(t);
  RegionList* const list = host->CurrentSong()->RegionList(t);
  RegionList* const d = list != nullptr ? list->Duplicate() : nullptr;
  if (d == nullptr) return;
  long long const x = npe->EditXfadeCount();
  RegionList* const g = d->ExtractRegions(t, Sn(npe->FromStart().Sample() - x / 2),
                                          Sn(npe->FromEnd().Sample() + x / 2 - 1), 0, 0, 1);
  d->DestroyAll();
  delete d;
  if (g == nullptr) {
    Printf("NPEGainChange : NULL gainList REGION LIST!");
    return;
  }
  RegionList* const r = new (std::nothrow) RegionList(10);
  if (r == nullptr) {
    Printf("NPEGainChange : NULL changedList REGION LIST!");
  } else {
    Fade::FlushMunge();
    if (theQD6 != nullptr) theQD6->GainChange(t, g, r, a, b);
    list->MungeRegions(t, r, npe->FromStart(), Sn(npe->FromEnd().Sample() - 1),
                       static_cast<unsigned long>(x), 0xFFFFFFFFul, 0, false);
    r->DestroyAll();  // only what a failed render left
    delete r;
  }
  g->DestroyAll();
  delete g;
  host->ChangeTrack(t);
}
