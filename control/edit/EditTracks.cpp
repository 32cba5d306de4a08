// The track routines and algorithms the edit commands run on each track.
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
#include "RTXSystem.h"
#include "XfadeTimes.h"
#include "engine/QD6.h"
#include "engine/WaveFormCache.h"
#include "model/Clipboard.h"
#include "model/ControllerHooks.h"
#include "model/NPEData.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "control/ControlShared.h"

namespace {

using editgrid::EditBoundary;

// A list as an edit step left it, checked and listed, while the edit
// debugging switch is on; the number tells lists apart.
void LDump(char const* label, RegionList const* list) {
  if (MORVU_mungeDebug == 0) return;
  Printf(MORVU_mungeDebug, "Dumping %s (%06x)", label,
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(list) & 0xFFFFFF));
  if (list != nullptr) list->Integrity(0, 1, 1, nullptr);
}

// The end of time serves as an exclusive bound. M_EraseTrack takes it as it is, while
// ExtractRegions and MungeRegions get it less 1 because their end is the last sample included.
long long EndOfTime() { return EditBoundary(SampleNumber::BeyondEndOfTime().Sample(), 0); }

// ---- the waveform overview's mirror of the edits ----
// Index names of the edits: s a position's index (unbiased, rounded), n a
// length's (truncated), x the crossfade's and h half the crossfade's.
constexpr int kWaveScratch = 1024;
bool Waves() { return MORVU_grafixWaveFlag != 0; }
// Edit positions carry kZero as a bias, which comes off before the conversion. A length has no
// bias and goes through LenIndex instead.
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

}  // namespace

// ---- track routines -----------------------------------------------------------------------

void EditCommands::M_EraseTrack(int track, RegionList* list, SampleNumber start, SampleNumber end,
                                unsigned long fade) {
  if (list == nullptr) return;
  // The range is half open while ExtractRegions takes an inclusive end, hence the minus 1: start
  // 100 and end 200 take out samples 100 to 199.
  RegionList* const gone = list->ExtractRegions(track, start, Sn(end.Sample() - 1), fade, 1, 0);
  if (gone == nullptr) return;
  // The extracted list belongs to the caller. DestroyAll disposes of its regions and delete of the
  // list itself, so temporary lists here need both, in this order.
  gone->DestroyAll();
  delete gone;
}

// Moves the half-open range from fs to fe so that it begins at ts: extract it, shift the regions,
// munge them into the destination list. Both lists may be the same one, as in the insert routines,
// because the regions are held in e before the destination is written. cut is handed to
// ExtractRegions; the inserts pass 1 and NPEMove passes 0.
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
  // The inclusive end of the range at its destination. With fs 1000, fe 1500 and ts 400 the delta
  // is 600 and last becomes 899, so 400 to 899 holds the same 500 samples. Branching on the
  // direction keeps delta from going negative.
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

// Opens a gap of delta samples at fs by moving what follows towards the end of the track. Whatever
// would be pushed past the last valid sample is erased first, so that the move never runs over the
// end.
void EditCommands::M_InsertTrackForward(int track, RegionList* list, SampleNumber fs,
                                        SampleNumber delta, unsigned long fade) {
  long long const end =
      (theQD6 != nullptr ? theQD6->LastValidSample().Sample() : EndOfTime() - 1) + 1;
  long long const eot = EndOfTime();
  // First sample that no longer fits once shifted. With end 1000, delta 200 and fs 300 the limit
  // is 800: 800 onwards is erased, then 300 to 799 moves to 500 to 999. If fs is at or behind the
  // limit, nothing after it can survive and the rest of the track is erased.
  long long const limit = end - delta.Sample();
  if (fs.Sample() < limit) {
    M_EraseTrack(track, list, Sn(limit), Sn(eot), 0);
    M_MoveTrack(track, list, track, list, fs, Sn(limit), Sn(fs.Sample() + delta.Sample()), fade, 1);
  } else {
    M_EraseTrack(track, list, fs, Sn(eot), 0);
  }
}

// The mirror image of M_InsertTrackForward: the audio in front of fs moves towards the start of
// the timeline, and the gap ends at fs instead of beginning there.
void EditCommands::M_InsertTrackBackward(int track, RegionList* list, SampleNumber fs,
                                         SampleNumber delta, unsigned long fade) {
  // The erase starts well below kZero so that it also takes regions that begin before the zero
  // position.
  long long const floor = kZero / 2;
  // Counted from kZero, with delta 200 and fs 900: everything below 200 is erased, 200 to 899
  // moves to 0 to 699, and 700 to 899 is left open.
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
  // Copies the range and a margin of c samples on either side to the clipboard, and leaves the
  // song's own list untouched. The margin gives a later paste real audio to crossfade with beyond
  // the range's ends.
  NPEData const* const npe = host->SystemRecord()->NPE();
  EditCheck(npe->FromEnd().Sample() > npe->FromStart().Sample(),
            "theSystem->NPE()->FromEnd() > theSystem->NPE()->FromStart()", __LINE__);
  long long const c = M_XfadeTime2Count(9999, host->SampleRate());
  if (Waves()) {
    int n = LenIndex(npe->FromEnd().Sample() + 2 * c - npe->FromStart().Sample());
    int const b = static_cast<int>(waveFormCache.WaveBytesPerCluster());
    // Too little memory costs only the overview bytes; the regions are still copied below.
    if (n >= 0 && static_cast<unsigned long>(n + b) < RTXMemory::AvailableMemory()) {
      CByteArray& clipWave = waveFormCache.WaveClipboard(t);
      clipWave.SetSize(n + b);
      if (clipWave.GetSize() > n) {
        std::memset(clipWave.DataBuf(), 0xFF, static_cast<size_t>(n + b));
        long long p = npe->FromStart().Sample() - c;
        int k = 0;
        // The margin may reach back before the zero position, where there are no bytes to read.
        // The first k bytes then keep their 0xFF and the read starts at kZero, so the range itself
        // still begins at the usual place in the buffer.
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
  // The extraction runs on a duplicate, so the song's list keeps its regions and needs no undo
  // record for a copy.
  RegionList* const d = list != nullptr ? list->Duplicate() : nullptr;
  if (d == nullptr) return;
  RegionList* const k = d->ExtractRegions(t, Sn(npe->FromStart().Sample() - c),
                                          Sn(npe->FromEnd().Sample() + c - 1), 0, 0, 1);
  d->DestroyAll();
  delete d;
  if (k == nullptr) return;
  // These two moves put the start of the range at kZero + c and the start of its margin at kZero.
  // NPEPaste and NPEReverse rely on this layout when they move the list back by c.
  k->MoveRegionsBackward(Sn(npe->FromStart().Sample() - kZero));
  k->MoveRegionsForward(Sn(c));
  Clipboard* const clip = host->SystemRecord()->Clip();
  if (RegionList* const old = clip->List(t)) {
    old->DestroyAll();
    delete old;
  }
  clip->List(t, k);
  // Tells NPEMove that the margin is there, so that it can centre the crossfade on the range's
  // edges.
  clip->HasExtraXfadeData(1);
}

void EditCommands::NPECut(int t) {
  // The copy has to come first because it reads the song's list, which the steps below change.
  // SaveUndo must likewise run before the first change.
  NPECopy(t);
  NPEData const* const npe = host->SystemRecord()->NPE();
  undo->SaveUndo(t);
  RegionList* const list = host->CurrentSong()->RegionList(t);
  if (list == nullptr) return;
  long long const x = npe->EditXfadeCount();
  long long const eot = EndOfTime();
  // The list is marked as containing edits while the low byte of the ratio is below 100; NPEMove
  // applies the same test.
  if ((host->CurrentSong()->FileFlattenMungeRatio() & 0xFF) < 100) list->ContainsEdits(1);
  // Everything from half a crossfade before the range's end is taken out, then moved back by the
  // range's length so that FromEnd falls on FromStart. The extra x / 2 samples are what the tail
  // contributes to the fade in front of the join.
  RegionList* const tail =
      list->ExtractRegions(t, Sn(npe->FromEnd().Sample() - x / 2), Sn(eot - 1), 0, 1, 1);
  if (tail == nullptr) return;
  tail->MoveRegionsBackward(Sn(npe->FromEnd().Sample() - npe->FromStart().Sample()));
  if (Waves()) {
    int const n = LenIndex(npe->FromEnd().Sample() - npe->FromStart().Sample());
    int const si = PosIndex(npe->FromStart().Sample());
    int const xi = XIndex(x), hi = LenIndex(x / 2);
    unsigned char a[kWaveScratch], b[kWaveScratch];
    // Both sides of the join are read before CutWaveData shifts the track's bytes. The blend ends
    // up in b and is pasted over the join after the cut.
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
  // Lays the tail down from FromStart with a crossfade of x samples. This also replaces the
  // removed range, since only the tail was extracted.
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
  // NPEMove takes its source range from the shared edit record, so the record is pointed at the
  // clipboard's range for the duration of the paste. The saved values go back at the end, and
  // there is no early return in between that would skip this.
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
    // If the duplicate could not be made, list is now null and nothing is pasted, though the edit
    // record is still restored.
    list = group;
    // The group copy has been bounced for the destination. With source and destination equal,
    // M_MoveTrack sees one group and does not bounce it again; clipTrack keeps the original track
    // number for the overview.
    src = dst;
  }
  undo->SaveUndo(dst);
  RegionList* const p = list != nullptr ? list->Duplicate() : nullptr;
  int const perLogical = host->PhysicalTracksPerLogicalTrack();
  long long const c =
      M_XfadeTime2Count(9999, clip->SourceSampleRate() / (perLogical > 0 ? perLogical : 1));
  if (p != nullptr) {
    // Takes the margin's offset off again, so the range starts at kZero as the edit record now
    // says. Working on a duplicate keeps the clipboard intact for further pastes.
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
  // a is how far the pasted bytes reach before the destination, w how much wider than n they are,
  // and c the room needed in front. With xi 8 and hi 4, an offset of zero gives 4, 8 and 4, a
  // negative one gives 8, 16 and 8, and a positive one gives three zeros.
  int const a = o == 0 ? hi : o < 0 ? xi : 0;
  int const w = o == 0 ? xi : o < 0 ? 2 * xi : 0;
  int const c = o == 0 ? hi : o < 0 ? xi : 0;
  int S = PosIndex(npe->FromStart().Sample());
  int T = PosIndex(npe->ToStart().Sample());
  int n = LenIndex(npe->FromEnd().Sample() - npe->FromStart().Sample());
  int const cutoff = c - T;
  Printf(MORVU_debugFlag[9], "cutoff = %d", cutoff);
  // Too close to the start of the timeline, the front of the range is skipped in source and
  // destination alike. With c 8 and T 3 the cutoff is 5: S grows by 5, T becomes 8 and n shrinks
  // by 5, so the rest still lines up.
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
    // The clipboard's overview begins with its margin, so k is added to S to reach the range
    // itself.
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
  // A size other than n means the buffer could not be made, and the overview paste is skipped.
  // Either way the buffer is emptied afterwards, so it holds nothing between moves.
  if (carried.GetSize() == n) {
    std::memcpy(carried.DataBuf(), block.data(), static_cast<size_t>(n));
    Printf(MORVU_debugFlag[9], "Pasting from the wave move clipboard dest %d src %d", T, 0);
    waveFormCache.PasteWaveData(u(d), &carried, u(T), 0, u(n));
  }
  carried.SetSize(0);
}

// Puts the edit record's range from source onto track d and serves both moves and pastes. It does
// not save the track for undo; the caller has to do that first, as NPEPaste does. Type 0 treats
// ToStart as the place for the range's start, type 1 as the place for its end, and type 2 lines up
// the reference point.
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
    // A clipboard with margins can fade across the range's edges, so the offset is 0. Without them
    // it is x / 2, which keeps the fade inside the range: with fs 1000, fe 2000 and x 100 the move
    // takes 1050 to 1949, leaving 50 samples at each end for the fade.
    if (host->SystemRecord()->Clip()->HasExtraXfadeData()) {
      o = 0;
    } else {
      Printf("force fadeType=POST (clipboard does not have extra data for crossfading)");
      o = x / 2;
    }
  }
  // Once the reference distance is subtracted the rest is an ordinary start-aligned move: a
  // destination of 5000 and a reference 300 into the range start it at 4700.
  if (type == 2) {
    npe->ToStart(Sn(npe->ToStart().Sample() - npe->FromRefDelta().Sample()));
    type = 0;
  }
  long long const fs = npe->FromStart().Sample(), fe = npe->FromEnd().Sample();
  // In insert mode room is made before the audio is laid down. The length shrinks by the offset at
  // both ends, just as the moved range does below.
  if (npe->EditMode() == 0) {
    SampleNumber const at(npe->ToStart().Sample() + o);
    SampleNumber const len(fe - fs - 2 * o);
    if (type == 1)
      M_InsertTrackBackward(d, to, at, len, static_cast<unsigned long>(x));
    else
      M_InsertTrackForward(d, to, at, len, static_cast<unsigned long>(x));
  }
  // ToStart was the end of the range for type 1 and now becomes its start: 5000 with a length of
  // 1000 gives 4000. This must follow the insert, which needs the end point.
  if (type == 1) npe->ToStart(Sn(npe->ToStart().Sample() - (fe - fs)));
  if (Waves()) MirrorMove(s, d, type, fromClip, first, clipTrack, o);
  M_MoveTrack(s, source, d, to, Sn(fs + o), Sn(fe - o), Sn(npe->ToStart().Sample() + o),
              static_cast<unsigned long>(x), 0);
  // The destination was adjusted in the shared record for this track only; a call for another
  // track must start from the original value.
  npe->ToStart(toStart);
  host->ChangeTrack(d);
}

void EditCommands::NPEErase(int t) {
  NPEData const* const npe = host->SystemRecord()->NPE();
  EditCheck(npe->FromEnd().Sample() > npe->FromStart().Sample(),
            "theSystem->NPE()->FromEnd() > theSystem->NPE()->FromStart()", __LINE__);
  undo->SaveUndo(t);
  // The offset narrows the erased range when positive and widens it when negative, which places
  // the two fades relative to the range's edges.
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
      // A fade that would start before index 0 is clamped there, and the part cut off is passed on
      // as skip. With S 2 and b 4, down is 0 and skip is 2, so the fade carries on from its third
      // step instead of starting afresh.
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
  // The range supplies the length of the gap as well as its position: the audio from FromStart on
  // moves back by as much as the range is long.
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
      // The overview follows in the same order as the audio: shift the bytes, blank the gap
      // between the two fades, then apply the fades at its edges.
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
  // A count of zero leaves before SaveUndo, so neither the track nor the undo level is touched.
  // Otherwise the sign gives the direction: positive repeats follow the range, negative ones
  // precede it.
  if (count == 0) return;
  long long const n = count < 0 ? -count : count;
  long long const len = npe->FromEnd().Sample() - npe->FromStart().Sample();
  long long const x = npe->EditXfadeCount();
  unsigned long const fade = static_cast<unsigned long>(x);
  undo->SaveUndo(t);
  RegionList* const list = host->CurrentSong()->RegionList(t);
  if (list == nullptr) return;
  // The repeats are cut from this duplicate, made before the insert or erase below changes the
  // track.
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
  // Half a crossfade is kept on either side, so each repeat has audio to blend with its
  // neighbours.
  RegionList* const p = d->ExtractRegions(t, Sn(npe->FromStart().Sample() - x / 2),
                                          Sn(npe->FromEnd().Sample() + x / 2 - 1), 0, 0, 1);
  d->DestroyAll();
  delete d;
  LDump("LOOPLIST", p);
  if (p != nullptr) {
    long long first = npe->FromStart().Sample(), last = npe->FromEnd().Sample() - 1;
    // Outside insert mode the repeats overwrite the track, and the old audio between their outer
    // fades is erased first. With a range of 1000 to 2000, x 100 and count 3 that is 2050 up to
    // 4950; with count -3 it is -1950 up to 950. The x / 2 left at each end stays for the
    // crossfades.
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
      // p moves one range length further on each pass, and first and last move with it. For a
      // range of 1000 to 2000 looped twice forward, the passes cover 2000 to 2999 and 3000 to
      // 3999.
      if (count > 0) {
        p->MoveRegionsForward(Sn(len));
        first += len, last += len;
      } else {
        p->MoveRegionsBackward(Sn(len));
        first -= len, last -= len;
      }
      // MungeRegions gets a duplicate of its own each time, because p is still needed for the next
      // pass. If the duplicate fails, the repeats already laid down stay.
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
  // Each slide starts from the track as the current undo level recorded it, so successive slides
  // replace one another instead of adding up. SaveUndo must therefore have run for this track;
  // without a saved list nothing happens.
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
  // The audio to slide is taken from this duplicate with its fade margins, while the hole is cut
  // in the restored list itself.
  RegionList* const d = restored->Duplicate();
  LDump("TRACK", restored);
  LDump("LIST", d);
  if (d != nullptr) {
    // The margin is x / 2 less the offset. For a range of 1000 to 2000 with x 100, an offset of 0
    // takes 950 to 2049 and an offset of 50 takes 1000 to 1999.
    RegionList* const p = d->ExtractRegions(t, Sn(npe->FromStart().Sample() - x / 2 + o),
                                            Sn(npe->FromEnd().Sample() + x / 2 - o - 1), 0, 0, 1);
    // The hole is cut before the audio goes down at its new place. The two may overlap, and
    // cutting later would take out part of what had just been laid.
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
      // Inclusive end at the new place. With the range 1000 to 2000, ts 400 and no offset, the
      // list moves back by 600 and last is 1399.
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
  // Takes off the offset that NPECopy added, so the range starts at kZero while it is being
  // reversed; the new list gets it back below, as NPEPaste expects.
  l->MoveRegionsBackward(Sn(c));
  // The clipboard lets go of the old list before it is destroyed. If no new list can be allocated,
  // this clipboard track stays empty.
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
  // The gains are given in hundredths, so 150 becomes a factor of 1.5. With both at zero the
  // method leaves before anything is saved or changed.
  double const a = npe->GainStart() * 0.01, b = npe->GainEnd() * 0.01;
  if (a == 0.0 && b == 0.0) return;
  undo->SaveUndo(t);
  RegionList* const list = host->CurrentSong()->RegionList(t);
  RegionList* const d = list != nullptr ? list->Duplicate() : nullptr;
  if (d == nullptr) return;
  long long const x = npe->EditXfadeCount();
  // Half a crossfade more on each side is processed too, so that the changed audio can be blended
  // with the unchanged audio at both edges.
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
    // Munges still pending are flushed before the engine works on the audio, as is done ahead of
    // each BounceRegions call.
    Fade::FlushMunge();
    if (theQD6 != nullptr) theQD6->GainChange(t, g, r, a, b);
    // The changed regions replace the originals at the same place, crossfaded over x samples at
    // the edges.
    list->MungeRegions(t, r, npe->FromStart(), Sn(npe->FromEnd().Sample() - 1),
                       static_cast<unsigned long>(x), 0xFFFFFFFFul, 0, false);
    r->DestroyAll();  // only what a failed render left
    delete r;
  }
  g->DestroyAll();
  delete g;
  host->ChangeTrack(t);
}
