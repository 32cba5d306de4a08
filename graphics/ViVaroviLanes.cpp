// The graphics display's time axis and lanes: what each track's lane shows of its
// regions and waveforms, which rows of tracks the screen holds and in what solo
// order, and the background tasks' lines.
#include "graphics/ViVarovi.h"

#include <algorithm>
#include <cstdio>

#include "MorvuSwitches.h"
#include "RTXSemaphore.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "graphics/DirectScreen.h"
#include "iface/MorvuLink.h"
#include "engine/WaveFormCache.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/Song.h"

namespace {

// Slots of the bar images by fill code: outside codes even, inside odd.
int SlotOf(int colour) {
  // The mark band's codes 255 and 166 have no bar image and give -1, which makes WaveRect fill
  // them flat.
  switch (colour) {
    case 67: return 0;
    case 58: return 1;
    case 39: return 2;
    case 105: return 3;
    case 175: return 4;
    case 219: return 5;
    case 256: return 6;
    case 257: return 7;
    default: return -1;
  }
}

bool InsideCode(int colour) {
  return colour == 58 || colour == 105 || colour == 219 || colour == 257;
}

// One screen column covers 2^(hz + 9) samples. At hz 5 that is 16384, so a distance of 40000
// samples is 2 columns. The shift rounds down, so a distance of -1 gives column -1 and not 0.
long long Shift(SampleNumber a, SampleNumber b, int hz) {
  return (a.Sample() - b.Sample()) >> (hz + 9);
}

bool Rolling() { return theQD6 != nullptr && theQD6->IsRolling(); }

}  // namespace

// ---- time axis and lanes ----

void ViVarovi::CalcScreenLimits() {
  // Whole columns are the unit of everything below; UpdateBlock, WaveRect and DrawCursor rely on
  // the limits left here, so this must run before them whenever the position, zoom or marks
  // change.
  int const s = hz + 9;
  long long const span = 1LL << s;
  int const a = cursorRect.x0;
  int const W = blockPort.Width();
  if (theController != nullptr) {
    // The marks are the song's: read under its lock (a mount replaces the
    // song); while it is held the marks read before stay.
    if (TriedSongLock const song; song.Held()) {
      markIn = theController->MarkIn();
      markOut = theController->MarkOut();
      markRef = theController->MarkRef();
    }
    curPosition = theController->CurSample();
  }
  xOrigin = 0;
  rightGap = 0;
  firstSample = SampleNumber::ZeroBias();
  long long const p = curPosition.Unbias().Sample();
  // Once the position is more than a columns past zero, the window scrolls under a fixed cursor,
  // and rounding to whole spans makes it move by full columns. With a = 100 and span 16384,
  // position 2000000 lies in column 122, so the window starts 22 columns after zero.
  if (a * span < p) {
    firstSample = SampleNumber((curPosition.Sample() / span) * span - a * span);
  } else {
    // Near the start the window stays at zero and the lanes are pushed right instead. With a =
    // 100, span 16384 and position 163840 (10 columns), time zero is drawn at column 90.
    xOrigin = a - static_cast<int>(p >> s);
  }
  SampleNumber end =
      theQD6 != nullptr ? theQD6->LastValidSample() : SampleNumber::BeyondEndOfTime();
  // The last valid sample still belongs to the lane, so the end is taken one past it. Without an
  // engine the end is already beyond all time and stays as it is.
  if (theQD6 != nullptr) end += 1;
  long long const xe = Shift(end, firstSample, hz) + xOrigin;
  // When valid time ends inside the page, the columns after it are counted in rightGap and
  // endSample stops at that end, which keeps blocks from being drawn into the gap.
  if (xe < W) {
    endSample = end;
    rightGap = W - static_cast<int>(xe);
  } else {
    endSample = SampleNumber(firstSample.Sample() + W * span);
  }
  // These columns may be negative or past the page. UpdateBlock uses xIn and xOut only after its
  // sample comparisons have placed the mark within the block.
  xIn = static_cast<int>(Shift(markIn, firstSample, hz) + xOrigin);
  xOut = static_cast<int>(Shift(markOut, firstSample, hz) + xOrigin);
  xRef = static_cast<int>(Shift(markRef, firstSample, hz) + xOrigin);
}

int ViVarovi::RowTrack(int row) const {
  // Keeps an out-of-range row from indexing soloOrder; such a row is handed back unchanged.
  if (row < 0 || row >= BaseChannelMask::kTracks) return row;
  return zoomSolo != 0 ? soloOrder[row] : row;
}

void ViVarovi::UpdateTracks(LogicalMask tracks) {
  lanesChanged = true;
  // The remembered first regions are good only while the transport rolls on. Dropping them here
  // makes UpdateList walk each list from its head again.
  if (!Rolling() ||
      (theController != nullptr && (theController->State() == 4 || theController->State() == 5)))
    std::fill(std::begin(firstRegion), std::end(firstRegion), nullptr);
  // Another view occupies the track area, so nothing is drawn, but lanesChanged has been set and
  // the region positions may have been dropped by then.
  if (displayMode != 0) return;
  int const first = FirstRow();
  for (int row = first; row < first + ShownRows() && row < BaseChannelMask::kTracks; ++row)
    if (tracks.Track(RowTrack(row)) != 0) UpdateTrack(row);
  // The lanes were painted across the full width, so the reference mark and the cursor have to go
  // on last.
  DrawCursor();
}

void ViVarovi::UpdateTrack(int row) {
  RTXSemaphore* const song = theGrafix != nullptr ? theGrafix->SongSem() : nullptr;
  RTXSemaphore* const update = theGrafix != nullptr ? theGrafix->UpdateTracksSem() : nullptr;
  int const t = RowTrack(row);
  // The song semaphore is taken before the update one and given back after it; a missing semaphore
  // counts as held. Each return below must call release, which signals only what was really taken.
  bool const haveSong = song == nullptr || song->Wait(-1) == 0;
  bool const haveUpdate = haveSong && (update == nullptr || update->Wait(-1) == 0);
  auto release = [&]() {
    if (haveUpdate && update != nullptr) update->Signal();
    if (haveSong && song != nullptr) song->Signal();
  };
  if (!haveSong || !haveUpdate) {
    // The bit says that lanes are owed and owedTracks says which. The mask holds tracks and not
    // rows, so it stays right if the rows scroll before the redraw.
    blockedUpdateMask.fetch_or(kOweTracks);
    owedTracks.SetTrack(t);
    release();
    return;
  }
  owedTracks.ClearTrack(t);
  // Regions, recordings and waveforms are looked up by the display track d, while the solo and
  // offline states belong to t.
  int const d = theController != nullptr ? theController->DisplayTrack(t) : t;
  if (d < 0 || d >= BaseChannelMask::kTracks) {
    release();
    return;
  }
  int const z = VertZoom();
  int const lh = laneHeight[z];
  int const W = blockPort.Width();
  int const y = 2 * height + (row - FirstRow()) * lh;
  Rect lane(0, y + 1, W, lh - 1);
  direct->WaveRectFill(&lane, 255);
  direct->HorzLine(0, y + lh, W, 47);

  SampleNumber const zero = SampleNumber::ZeroBias();
  // A raw value of 0 means that the mark is not set. One mark alone gives an open range: from the
  // in mark to the end of time, or from zero to the out mark. The band goes on before the regions,
  // so they cover it.
  bool const in = markIn.Sample() != 0, out = markOut.Sample() != 0;
  if (in && out)
    UpdateBlock(markIn, markOut, y + 1, lh - 2, 255, 166, row);
  else if (in)
    UpdateBlock(markIn, SampleNumber::BeyondEndOfTime(), y + 1, lh - 2, 255, 166, row);
  else if (out)
    UpdateBlock(zero, markOut, y + 1, lh - 2, 255, 166, row);

  ::RegionList const* list = theQD6 != nullptr ? theQD6->RegionList(d) : nullptr;
  if (list != nullptr) {
    int outside = 67, inside = 58;
    if (theController != nullptr) {
      bool const soloed =
          (theController->TrackSoloFlag() != 0 && theController->Solo(t) != 0) ||
          (zoomSolo != 0 && theController->Prefs() != nullptr &&
           theController->Prefs()->SoloZoomAudio() != 0 && theController->ZoomSolo(t) != 0);
      if (soloed) outside = 39, inside = 105;
      // Tested last, so an offline track shows the offline colours even when it is soloed.
      if (theController->Offline(t) != 0) outside = 256, inside = 257;
    }
    UpdateList(list, y + 1, lh - 3, outside, inside, row);
  }
  if (Rolling() && theQD6 != nullptr) {
    // Recordings are drawn after the regions and so lie over them. They start at y + 2 like the
    // regions, for which UpdateList adds the second line itself.
    for (auto const& [in, out] : theQD6->RecInOutSamples(d))
      UpdateBlock(in, out, y + 2, lh - 3, 175, 219, row);
    SampleNumber const recIn = theQD6->RecStreamInSample(d);
    // A recording without an end yet is drawn up to the current position and so grows with each
    // redraw.
    if (recIn.Sample() != 0) UpdateBlock(recIn, curPosition, y + 2, lh - 3, 175, 219, row);
  }
  direct->PenColor(0);
  release();
}

void ViVarovi::UpdateList(::RegionList const* list, int y, int, int colourOut, int colourIn,
                          int row) {
  int const s = hz + 9;
  // The walk over the regions stops at this column. With hz 5, xOrigin 0 and the small layout,
  // windowEnd is 456 * 16384 = 7471104 samples after firstSample.
  int const right = large != 0 ? 680 : 456;
  int const W = blockPort.Width();
  SampleNumber const windowEnd =
      right < xOrigin
          ? firstSample
          : SampleNumber(firstSample.Sample() + (static_cast<long long>(right - xOrigin) << s));
  SampleNumber windowStart;
  if (0 >= W - rightGap)
    windowStart = endSample;
  else if (0 < xOrigin)
    windowStart = firstSample;
  else
    windowStart = SampleNumber(firstSample.Sample() + (static_cast<long long>(0 - xOrigin) << s));
  int const lh = laneHeight[VertZoom()];
  ::RegionList::Position pos = list->GetHeadPosition();
  bool const cached = row >= 0 && row < BaseChannelMask::kTracks;
  // While rolling forwards the window only moves right, so regions that have left it need not be
  // visited again. In the other direction earlier regions come back into view, and the walk must
  // start at the head.
  if (cached && Rolling() && theQD6->GetDirection() == 1 && firstRegion[row] != nullptr)
    pos = firstRegion[row];
  while (pos != nullptr) {
    ::RegionList::Position const at = pos;
    Region const* r = list->GetNext(pos);
    if (r == nullptr) continue;
    // Ending the walk here depends on the list being ordered by start sample.
    if (r->StartSample().Sample() >= windowEnd.Sample()) break;
    if (r->EndSample().Sample() < windowStart.Sample()) {
      // The remembered region has left the window; clearing the entry lets the next visible one
      // take its place.
      if (cached) firstRegion[row] = nullptr;
      continue;
    }
    if (cached && firstRegion[row] == nullptr) firstRegion[row] = at;
    SampleNumber end = r->EndSample();
    // A region's end sample is part of it, while UpdateBlock takes the sample after the last.
    end += 1;
    UpdateBlock(r->StartSample(), end, y + 1, lh - 3, colourOut, colourIn, row);
  }
}

void ViVarovi::UpdateBlock(SampleNumber start, SampleNumber end, int y, int h, int colourOut,
                           int colourIn, int row) {
  // Blocks wholly outside the window are turned away before the clamping, which would otherwise
  // squeeze them into a sliver at the edge.
  if (end.Sample() < firstSample.Sample() || start.Sample() > endSample.Sample()) return;
  start.Max(firstSample);
  end.Min(endSample);
  int const x0 = static_cast<int>(Shift(start, firstSample, hz) + xOrigin);
  // The extra column keeps a block shorter than one column visible.
  int const w = static_cast<int>(Shift(end, start, hz) + 1);
  int const x1 = x0 + w;
  bool const in = markIn.Sample() != 0, out = markOut.Sample() != 0;
  // Each piece brings its own start sample, because the clipboard view finds its waveform from
  // that sample and not from the column.
  auto piece = [&](int a, int b, SampleNumber from, int colour) {
    Rect r;
    r.XYXY(a, y, b, y + h);
    direct->PenColor(colour);
    WaveRect(&r, from, row, colour);
  };
  long long const S = start.Sample(), E = end.Sample();
  long long const I = markIn.Sample(), O = markOut.Sample();
  if (in && out) {
    // The order of the tests matters: once blocks outside the marks are gone, the later tests need
    // to compare only one edge each. With marks at 100 and 200, a block from 50 to 250 gives an
    // outside piece 50-100, an inside piece 100-200 and an outside piece 200-250.
    if (S >= O || E < I) {
      piece(x0, x1, start, colourOut);
    } else if (S < I && E < O) {
      piece(x0, xIn, start, colourOut);
      piece(xIn, x1, markIn, colourIn);
    } else if (S < I) {
      piece(x0, xIn, start, colourOut);
      piece(xIn, xOut, markIn, colourIn);
      piece(xOut, x1, markOut, colourOut);
    } else if (E < O) {
      piece(x0, x1, start, colourIn);
    } else {
      piece(x0, xOut, start, colourIn);
      piece(xOut, x1, markOut, colourOut);
    }
  } else if (in) {
    // With only the in mark set, everything from it onwards counts as inside.
    if (S >= I)
      piece(x0, x1, start, colourIn);
    else if (E < I)
      piece(x0, x1, start, colourOut);
    else {
      piece(x0, xIn, start, colourOut);
      piece(xIn, x1, markIn, colourIn);
    }
  } else if (out) {
    // With only the out mark set, everything before it counts as inside.
    if (S >= O)
      piece(x0, x1, start, colourOut);
    else if (E < O)
      piece(x0, x1, start, colourIn);
    else {
      piece(x0, xOut, start, colourIn);
      piece(xOut, x1, markOut, colourOut);
    }
  } else {
    piece(x0, x1, start, colourOut);
  }
}

void ViVarovi::WaveRect(Rect* r, SampleNumber start, int row, int colour) {
  // In solo zoom the rows after the soloed tracks keep their empty lanes. With no track soloed,
  // all rows are drawn.
  if (zoomSolo != 0 && numSoloTracks > 0 && row >= numSoloTracks) return;
  int const slot = SlotOf(colour);
  bool const clipView = theController != nullptr && theController->WavesFromClip() != 0;
  if (slot < 0) {
    // The clipboard view leaves out the mark band.
    if (!clipView) direct->WaveRectFill(r, static_cast<unsigned>(colour));
    return;
  }
  int const waveColour = slot >= 6 ? 199 : 254;
  int const z = VertZoom();
  Point const src = barPos[slot][z];
  // Pieces of at most 255 columns, each from the image's left edge.
  int rest = r->Width();
  for (int x = r->x0;; x += 255, rest -= 255) {
    // A rest of 600 is split into 255, 255 and 90; a rest of exactly 255 is still one piece.
    int const n = rest < 256 ? rest : 255;
    Rect piece;
    piece.XYXY(x, r->y0, x + n, r->y1);
    direct->UpdateTrackBar(&piece, src.x, src.y);
    if (rest < 256) break;
  }
  // Without cached waveforms the plain bar is all that shows.
  if (waveFormCache.Active() == 0 || waveFormCache.TrackBuffers() == 0) return;
  int const t = RowTrack(row);
  int const d = theController != nullptr ? theController->DisplayTrack(t) : t;
  int const c = r->y0 + barCentre[z];
  int const s = hz + 9;
  long long index = 0;
  long long clipIndex = -1;
  if (!clipView) {
    // The index comes from the column and not from start, so neighbouring pieces of a lane read
    // one continuous waveform.
    index = WaveFormCache::SampleToIndex(
        firstSample.Unbias().Sample() + (static_cast<long long>(r->x0 - xOrigin) << s), 0);
  } else {
    ::Song const* song = theController != nullptr ? theController->Song() : nullptr;
    long long const songStart = song != nullptr ? song->StartTime().Unbias().Sample() : 0;
    int const rate = theController != nullptr ? theController->SampleRate() : 48000;
    // The clipboard is indexed by the distance from the song's start plus a lead of 9.999 seconds.
    // At 48000 a piece at the song's start begins 479952 samples in.
    clipIndex = WaveFormCache::SampleToIndex(
        start.Unbias().Sample() - songStart + static_cast<long long>(rate) * 9999 / 1000, 1);
    if (clipIndex < 0) {
      // For a piece starting before that lead, reading begins at the first entry that is not 0xFF;
      // the size check ends the search when all are.
      CByteArray& clip = waveFormCache.WaveClipboard(d);
      long long k = 0;
      while (k < clip.GetSize() && clip.GetAt(static_cast<int>(k)) == 0xFF) ++k;
      clipIndex = k;
    }
  }
  int const noAudio = noAudioIndex[z];
  Rect const& clip = direct->ClipRect();
  bool const inPage = r->y0 > 2 * height && r->y1 < 3 * height;
  // A column spans 2^(hz + 9) samples and moves the index by 2^hz, so one index step stands for
  // 512 samples. At hz 5, one entry in 32 is read.
  long long const step = 1LL << hz;
  for (int x = r->x0; x <= r->x1; ++x) {
    if (x >= clip.x0 && x <= clip.x1 && inPage) {
      int L;
      if (!clipView)
        L = index >= 0 ? waveFormCache.GetWaveAmp(static_cast<unsigned>(index), d) : 0;
      else
        L = clipIndex >= 0 ? waveFormCache.GetClipWaveAmp(static_cast<unsigned>(clipIndex), d)
                           : noAudio;
      // This level marks a stretch without audio, which gets its own colour: 166, like the mark
      // band, inside the marks and 254 elsewhere.
      if (L == noAudio) {
        int const e = (z == 0 && large != 0) ? 263 : L;
        d_drawRect(x, c - e - 1, x, c + e - 2, InsideCode(colour) && !clipView ? 166 : 254);
      } else {
        d_drawRect(x, c - L, x, c + L - 2, static_cast<uint8_t>(waveColour));
      }
    }
    // Both indices advance for skipped columns too; otherwise the waveform would slide against the
    // time axis wherever the clip cuts a piece.
    index += step;
    clipIndex += step;
  }
}

void ViVarovi::DrawCursor() {
  // The caller's clip is put back at the end, since the cursor and the reference mark are drawn
  // with the clip reset.
  Rect const saved = direct->ClipRect();
  if (markRef.Sample() != 0 && markRef.Sample() >= firstSample.Sample() &&
      markRef.Sample() <= endSample.Sample()) {
    direct->ResetClipRect();
    direct->VertLine(xRef, 2 * height + cursorRect.y0 + 1,
                     2 * height + cursorRect.y0 + cursorRect.Height() - 4, 97);
  }
  direct->ResetClipRect();
  Rect r(cursorRect.x0, cursorRect.y0, cursorRect.Width() - 1, cursorRect.Height());
  direct->DirectRectFill(static_cast<unsigned long>(2 * height), &r, 4);
  direct->PenColor(0);
  direct->ClipRect(&saved);
}

void ViVarovi::DrawTracks() {
  direct->ResetClipRect();
  direct->UpdateMainScreen(&trackRegion);
  LogicalMask all;
  // A full mask is enough, since UpdateTracks picks out the rows on screen.
  all.SetAllTracks();
  UpdateTracks(all);
}

void ViVarovi::Redraw() {
  // Comes first because the lanes and marks drawn below use its window and columns.
  CalcScreenLimits();
  direct->ResetClipRect();
  direct->UpdateMainScreen(&screenRect);
  if (displayMode == 2)
    DrawDigital();
  else
    DrawTracks();
  UpdateTrackInfo();
  DrawMeters();
  DrawStatus();
  DrawPoints(0);
  DoAnimate(1);
}

// ---- rows ----

int ViVarovi::CurTopTrack() const { return FirstRow(); }

void ViVarovi::CurTopTrack(int top) {
  int const mode = zoomSolo != 0 ? 1 : 0;
  // Every zoom level of the current mode gets the row, each within its own limit. With 24 viewable
  // tracks, a request for 20 becomes 12 at level 5, which shows 12 lanes, and stays 20 at level 0.
  for (int z = 0; z < 8; ++z) topRow[mode][z] = std::clamp(top, 0, maxTop[z]);
}

void ViVarovi::NumViewableTracks(int count) {
  if (MORVU_debugWinOnlyFlag != 0) return;
  int const unitTracks = MORVU_48Flag != 0 ? BaseChannelMask::kTracks : 24;
  if (count == 12) {
    viewableTracks = 12;
    // Level 5 shows exactly 12 lanes, as level 3 below shows 6, so all viewable tracks fit without
    // scrolling.
    defaultVertZoom = 5;
  } else if (count == 6) {
    viewableTracks = 6;
    defaultVertZoom = 3;
  } else {
    // A 48-track unit on the small layout still has only its 24 rows.
    viewableTracks = std::min(unitTracks, rowsOfLayout);
    defaultVertZoom = DefaultVertZoom();
  }
  // The top rows go back to 0 before the limits change, so none is left above a smaller limit.
  for (auto& mode : topRow) std::fill(std::begin(mode), std::end(mode), 0);
  // Every level, not only 6 and 7, is kept from a negative first row:
  // 6 rows at a level showing 8 would otherwise scroll above the top.
  for (int z = 0; z < 8; ++z) maxTop[z] = std::max(0, viewableTracks - kLanesShown[z]);
  vertZoom[0] = defaultVertZoom;
  vertZoom[1] = 1;
  VertZoom(defaultVertZoom, 1);
  metersReset = true;
  numberingCount = count;
  bool const linkSlave = theController != nullptr && theController->MorvuLinkFlag() != 0 &&
                         theMorvuLink != nullptr && !theMorvuLink->IsMaster();
  // A linked unit that is not the master leaves the first track alone.
  if (!linkSlave && theGrafix != nullptr) theGrafix->SetFirstTrack(0, count);
}

int ViVarovi::IsTrackOnScreen(int track) {
  if (zoomSolo != 0) {
    // In solo zoom being in the list is enough, whichever row the track has.
    for (int i = 0; i < numSoloTracks; ++i)
      if (soloOrder[i] == track) return 1;
    return 0;
  }
  int const z = vertZoom[0], first = topRow[0][z];
  return track >= first && track < first + kLanesShown[z] ? 1 : 0;
}

void ViVarovi::ResetSoloTrackOrder() {
  // The entry past the last track is filled as well, because RemoveSoloTrack can shift it in.
  for (int i = 0; i <= BaseChannelMask::kTracks; ++i) soloOrder[i] = i;
  numSoloTracks = 0;
}

void ViVarovi::AddSoloTrack(int track) {
  if (track < 0 || track >= BaseChannelMask::kTracks) return;
  if (numSoloTracks < BaseChannelMask::kTracks) soloOrder[numSoloTracks++] = track;
}

void ViVarovi::InsertSoloTrack(int track) {
  if (track < 0 || track >= BaseChannelMask::kTracks) return;
  int const n = rowsOfLayout;
  if (numSoloTracks >= n) return;
  // Opens a slot behind the soloed tracks, and the last row's entry drops out. The count stays as
  // it was; a following AddSoloTrack of the same track writes the same slot and counts it.
  for (int i = n - 1; i > numSoloTracks; --i) soloOrder[i] = soloOrder[i - 1];
  soloOrder[numSoloTracks] = track;
}

void ViVarovi::RemoveSoloTrack(int track) {
  int const n = rowsOfLayout;
  for (int i = 0; i < n; ++i)
    if (soloOrder[i] == track) {
      // Closes the gap over all rows and leaves the count alone. With 4 rows holding 0, 1, 2, 3
      // and then 4 in the next entry, removing 1 leaves 0, 2, 3, 4.
      for (int k = i; k < n; ++k) soloOrder[k] = soloOrder[k + 1];
      soloOrder[n - 1] = soloOrder[n];
      return;
    }
}

void ViVarovi::DeleteSoloTrack(int track) {
  for (int i = 0; i < numSoloTracks; ++i)
    if (soloOrder[i] == track) {
      // Only the counted part moves up: 4, 7, 9 without 7 becomes 4, 9, 9 with a count of 2, the
      // last entry lying past the count.
      for (int k = i; k < numSoloTracks - 1; ++k) soloOrder[k] = soloOrder[k + 1];
      break;
    }
  numSoloTracks = std::max(0, numSoloTracks - 1);
}

int ViVarovi::IsTrackZoomSolo(int track) {
  // Only the first track of the solo order qualifies, not every soloed one.
  return numSoloTracks > 0 && soloOrder[0] == track ? 1 : 0;
}

int ViVarovi::IsActive() const { return MORVU_debugWinOnlyFlag == 0 ? 1 : 0; }

void ViVarovi::ToggleVisible(bool) { visible = !visible; }

void ViVarovi::BackgroundTaskMsg(int line, char const* text) {
  if (line < 0 || line > 3 || text == nullptr) return;
  // Text longer than 255 characters is cut and still ends in a zero.
  std::snprintf(taskLines[line], sizeof taskLines[line], "%s", text);
}

void ViVarovi::ClearBackgroundTaskMsg(int pair) {
  int const first = pair == 0 ? 0 : 2;
  taskLines[first][0] = taskLines[first + 1][0] = '\0';
}
