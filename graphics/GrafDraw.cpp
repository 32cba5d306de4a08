// What the rendering thread draws besides the lanes: the time scale and its
// scrolling, the big counter, the locate-point list, the track info column
// with its lights, the meters, the small panels and the animation step that
// keeps the moving parts current.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "RTXTime.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "engine/RealQD6B.h"
#include "Drivers/sync/Synchronize.h"
#include "graphics/DirectScreen.h"
#include "graphics/GrafCurrent.h"
#include "graphics/GrafStat.h"
#include "graphics/ViVarovi.h"
#include "iface/Archiver.h"
#include "iface/MorvuLink.h"
#include "model/LocatePoint.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Region.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "model/System.h"
#include "platform/kernel/CpuInfo.h"
#include "rembus/Display.h"

namespace {

using namespace graf_current;

// Cuts trailing spaces in place; a text of spaces alone becomes empty.
void TrimRight(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

}  // namespace

// Optional extra reason to show the LCD lines; LcdWanted tests it for null before the call.
bool (*ViVarovi::lcdWanted)() = nullptr;

// Called right after a try for the song lock. When the try failed it sets the part's bit in
// blockedUpdateMask, so the drawing is on record as still due, and the caller must return without
// touching the song. Bits add up, so several parts can be owed at once.
bool ViVarovi::Owes(TriedSongLock const& lock, unsigned part) {
  if (lock.Held()) return false;
  blockedUpdateMask.fetch_or(part);
  return true;
}

// The input and output routing of row r (first the top row shown, lh the
// row height) at the row's height; a row without a track has none.
void ViVarovi::DrawRoutes(int r, int first, int lh) {
  int const t = RowTrack(r);
  // Just inRoute is tested, so a track's two route objects have to exist as a pair.
  if (t < 0 || t >= BaseChannelMask::kTracks || inRoute[t] == nullptr) return;
  int const yy = lh / 2 + (r - first) * lh + 185;
  inRoute[t]->Y(yy);
  outRoute[t]->Y(yy);
  inRoute[t]->Draw(false, true);
  outRoute[t]->Draw(false, true);
}

// ---- time scale ----

// The scale drawn on the page it is kept on, below the screen.
void ViVarovi::UpdateScalePage() {
  // The strip is moved down one screen height to match the page UpdateScale draws on. Without the
  // clip, ticks and labels near the ends could run outside the strip.
  Rect clip = scaleStrip;
  clip.y0 = static_cast<int16_t>(clip.y0 + height);
  clip.y1 = static_cast<int16_t>(clip.y1 + height);
  direct->ClipRect(&clip);
  UpdateScale();
  direct->ResetClipRect();
}

// Puts the clean background back from two pages further down, chooses the major and minor steps
// for the zoom and counter mode, then has the scale drawn. The copied area is one pixel larger at
// the left and top than the strip.
void ViVarovi::DrawScale() {
  Rect grown = scaleStrip;
  grown.x0 = static_cast<int16_t>(grown.x0 - 1);
  grown.y0 = static_cast<int16_t>(grown.y0 - 1);
  Rect onPage = grown;
  onPage.y0 = static_cast<int16_t>(onPage.y0 + height);
  onPage.y1 = static_cast<int16_t>(onPage.y1 + height);
  direct->ResetClipRect();
  direct->BitBlit(onPage.x0, onPage.y0 + 2 * height, onPage.x0, onPage.y0, onPage.Width(),
                  onPage.Height());
  // Fields not set below must be zero, because UpdateScale turns the whole arrays into totals.
  // Field 4 holds hours, 3 minutes, 2 seconds and 1 frames; the other two modes use fields 2 and
  // 1.
  std::fill(std::begin(major), std::end(major), 0);
  std::fill(std::begin(minor), std::end(minor), 0);
  int const extra = theController != nullptr ? theController->VlmPlusAddZoomLevels() : 0;
  ScaleRow const row = ScaleRowFor(hz, extra);
  // The end label follows the plain zoom step, without the extra levels used for the ticks.
  scaleEndFormat = ScaleRowFor(hz, 0).endFormat;
  if (counterMode == 0) {
    major[4] = row.tcMajor[0];
    major[3] = row.tcMajor[1];
    major[2] = row.tcMajor[2];
    major[1] = row.tcMajor[3];
    minor[4] = row.tcMinor[0];
    minor[3] = row.tcMinor[1];
    minor[2] = row.tcMinor[2];
    minor[1] = row.tcMinor[3];
    // At the closest zoom the table's one-frame minor step is replaced by 5 or 6 frames, under a
    // major step of one second.
    if (hz == 0) minor[1] = timecodeRate == 1 ? 5 : 6;
  } else if (counterMode == 2) {
    major[2] = row.ffMajor[0];
    major[1] = row.ffMajor[1];
    minor[2] = row.ffMinor[0];
    minor[1] = row.ffMinor[1];
  } else {
    major[2] = row.bbMajor[0];
    major[1] = row.bbMajor[1];
    minor[2] = row.bbMinor[0];
    minor[1] = row.bbMinor[1];
  }
  direct->PenColor(0);
  direct->BackColor(255);
  UpdateScalePage();
}

ViVarovi::ScaleRow ViVarovi::ScaleRowFor(int zoom, int extra) {
  // Per zoom step: timecode major and minor (h, m, s, f), feet and frames,
  // bars and beats (major and minor, two fields each), the end format.
  static constexpr ScaleRow kRows[15] = {
      {{0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0}, {0, 4}, {1, 0}, {0, 1}, 0},
      {{0, 0, 5, 0}, {0, 0, 1, 0}, {5, 0}, {1, 0}, {5, 0}, {1, 0}, 1},
      {{0, 0, 5, 0}, {0, 0, 1, 0}, {5, 0}, {1, 0}, {5, 0}, {1, 0}, 1},
      {{0, 0, 10, 0}, {0, 0, 5, 0}, {10, 0}, {2, 0}, {10, 0}, {2, 0}, 1},
      {{0, 0, 30, 0}, {0, 0, 5, 0}, {25, 0}, {5, 0}, {20, 0}, {5, 0}, 1},
      {{0, 1, 0, 0}, {0, 0, 15, 0}, {50, 0}, {10, 0}, {50, 0}, {10, 0}, 1},
      {{0, 2, 0, 0}, {0, 0, 30, 0}, {100, 0}, {25, 0}, {100, 0}, {25, 0}, 1},
      {{0, 5, 0, 0}, {0, 1, 0, 0}, {100, 0}, {50, 0}, {100, 0}, {25, 0}, 1},
      {{0, 10, 0, 0}, {0, 1, 0, 0}, {500, 0}, {100, 0}, {100, 0}, {25, 0}, 1},
      {{0, 15, 0, 0}, {0, 5, 0, 0}, {1000, 0}, {250, 0}, {100, 0}, {25, 0}, 1},
      {{0, 30, 0, 0}, {0, 10, 0, 0}, {1000, 0}, {250, 0}, {100, 0}, {25, 0}, 1},
      {{1, 0, 0, 0}, {0, 15, 0, 0}, {1000, 0}, {250, 0}, {100, 0}, {25, 0}, 2},
      {{2, 0, 0, 0}, {0, 30, 0, 0}, {1000, 0}, {250, 0}, {100, 0}, {25, 0}, 2},
      {{4, 0, 0, 0}, {1, 0, 0, 0}, {1000, 0}, {250, 0}, {100, 0}, {25, 0}, 2},
      {{8, 0, 0, 0}, {2, 0, 0, 0}, {1000, 0}, {250, 0}, {100, 0}, {25, 0}, 2},
  };
  // The faster rates' tables are the same one or two steps later.
  int const k = std::clamp(zoom - std::clamp(extra, 0, 2), 0, 14);
  // Zoom 6 with 2 extra levels takes row 4: labels each 30 seconds and ticks each 5. Zoom 1 with 2
  // extra gives -1 and is held at row 0; zooms past the table use row 14.
  return kRows[k];
}

// Turns the first visible sample into counter fields, rounds down to a major step, then walks on
// by minor steps, converting each back to a sample and a column. It draws one page below the
// screen and leaves clipping to UpdateScalePage.
void ViVarovi::UpdateScale() {
  int l = xOrigin, r = rightGap;
  if (large != 0) {
    l -= 1;
    r -= 1;
  }
  // Set before the lock is tried, so it stands even when the scale itself is put off.
  lanesChanged = true;
  TriedSongLock songLock;
  if (Owes(songLock, kOweScale)) return;
  Rect const& S = scaleStrip;
  int const T = S.y0 + height;  // rows of the scale page
  direct->DrawRect(S.x0, T, S.x1, S.y1 + height, 255);
  direct->HorzLine(S.x0 + l, T + 9, S.x0 + S.Width() - r - 1, 0);
  SampleCounter* C = CurCounter();
  // One column is 512 samples shifted by the zoom: at hz 2 the shift is 11, or 2048 samples a
  // column. Refresh uses the same measure when it scrolls, so scale and lanes keep in step.
  int const s = hz + 9;
  // Both stay 0 without a counter, which skips the ticks and the locate points and avoids dividing
  // by zero below.
  int const M = C != nullptr ? C->GetTotalCount(major, 1) : 0;
  int const step = C != nullptr ? C->GetTotalCount(minor, 1) : 0;
  ::Song* song = CurSong();
  if (C != nullptr && M > 0 && step > 0) {
    int F[SampleCounter::kFields] = {};
    C->SetSample(firstSample.Unbias(), F, 0);
    SampleNumber cur = C->GetSample(F, 0).Bias();
    long long count = C->GetTotalCount(F, 0);
    if (count != 0) {
      // Integer division rounds towards zero, so a negative count is first moved back one major
      // step. With M 10, -5 becomes -15 and then -10; without this it would become 0, to the right
      // of the view's start.
      if (count < 0) count -= M;
      C->SetTotalCount(static_cast<int>((count / M) * M), F, 0);
      cur = C->GetSample(F, 0).Bias();
    }
    SampleNumber const lastValid =
        theQD6 != nullptr ? theQD6->LastValidSample() : SampleNumber::BeyondEndOfTime();
    SampleNumber E;
    // A view that ends right after the last valid sample stops there. Any other goes on to the
    // second major step after its end, so a label starting near the edge is still drawn: count 57
    // with M 10 gives 70.
    if (endSample.Sample() == lastValid.Sample() + 1) {
      E = endSample;
    } else {
      int G[SampleCounter::kFields] = {};
      C->SetSample(endSample.Unbias(), G, 0);
      long long const c2 = C->GetTotalCount(G, 0);
      C->SetTotalCount(static_cast<int>((c2 / M + 2) * M), G, 0);
      E = C->GetSample(G, 0).Bias();
      // If the rounded end comes out at or before the start, the loop would draw nothing, so the
      // end of the valid range is used.
      if (cur.Sample() >= E.Sample()) E = SampleNumber(lastValid.Sample() + 1);
    }
    SampleNumber const zero = SampleNumber::ZeroBias();
    // A tick a column at most: the loop ends within the view.
    for (int guard = 0; cur.Sample() <= E.Sample() && guard < 8192; ++guard) {
      int x = 0;
      bool onRow = false;
      if (cur.Sample() >= zero.Sample()) {
        x = static_cast<int>(S.x0 + l + ((cur.Sample() - firstSample.Sample()) >> s));
        direct->MoveTo(x, T + 10);
        int px = 0, py = 0;
        direct->QueryPosn(&px, &py);
        // The pen position is read back after the move; when it did not take the asked place, this
        // tick is left out but the walk goes on.
        onRow = px == x && py == T + 10;
      }
      if (onRow) {
        // Counts that divide by the major step get a six-row tick with a label; those between get
        // two rows.
        if (C->GetTotalCount(F, 0) % M == 0) {
          direct->VertLine(x, T + 10, T + 15, static_cast<unsigned>(direct->CurPen()));
          direct->MoveTo(x, T);
          char label[SampleCounter::kTextSize] = {};
          C->Format(label, cur.Unbias(), 1, 0);
          char const* p = label;
          while (*p == ' ') ++p;
          // Eight characters at most, so "01:02:03:04" is shown as "01:02:03". The zeroed ninth
          // byte ends the text.
          char cut[9] = {};
          std::memcpy(cut, p, std::min<size_t>(8, std::strlen(p)));
          int px = 0, py = 0;
          direct->QueryPosn(&px, &py);
          if (py == T) direct->DrawString(cut, 1, 0, 3, true);
        } else {
          direct->VertLine(x, T + 10, T + 11, static_cast<unsigned>(direct->CurPen()));
        }
      }
      // Stepping in counter fields and converting each time keeps the ticks on whole counter
      // values, so rounding to samples does not add up along the scale.
      C->Add(F, minor, 0, 1);
      SampleNumber const next = C->GetSample(F, 0).Bias();
      // A step that lands on zero again after positive positions means the counter has wrapped.
      // The end mark is drawn at E, as "24:00" or "00:00" for timecode and "End" otherwise, and
      // the walk stops.
      if (cur.Sample() > zero.Sample() && next.Sample() == zero.Sample()) {
        int const xe = static_cast<int>(S.x0 + l + ((E.Sample() - firstSample.Sample()) >> s));
        direct->VertLine(xe, T + 9, T + 15, static_cast<unsigned>(direct->CurPen()));
        char end[16];
        if (counterMode != 0)
          std::snprintf(end, sizeof end, "End");
        else
          std::snprintf(end, sizeof end, "%02d:%02d", scaleEndFormat == 2 ? 24 : 0, 0);
        direct->MoveTo(xe, T + 1);
        direct->DrawString(end, 1, 0, 3, true);
        break;
      }
      // A counter that does not move forward would repeat the same tick until the guard ran out.
      if (next.Sample() <= cur.Sample()) break;
      cur = next;
    }
    // Locate points along the scale.
    if (song != nullptr && song->NumPoints() > 0) {
      // Eight columns to the left of the view are included, so a mark that begins just outside can
      // still show its visible part.
      long long const margin = 8LL << s;
      // The nearest index can be negative when there is no point to name; the search then starts
      // with the first.
      int const from = std::max(0, song->NearestIndex(firstSample));
      for (int i = from; i < song->NumPoints(); ++i) {
        LocatePoint const* pt = song->SortedPoint(i);
        if (pt == nullptr) continue;
        long long const at = pt->SongOffset().Sample();
        if (at < firstSample.Sample() - margin) continue;
        // The points come in order of position, so the first one past the end finishes the list.
        if (at > E.Sample()) break;
        int const colour = pt->ID() == -3 ? 97 : (pt->ID() == -2 || pt->ID() == -1) ? 47 : 4;
        int const x = static_cast<int>(S.x0 + l + ((at - firstSample.Sample()) >> s));
        direct->DrawMarkPoint(x + 1, T + 20, static_cast<unsigned>(colour));
      }
      direct->PenColor(0);
    }
  }
  // Refresh compares against this index to see how far the lanes have to scroll. An owed scale
  // returns before this line and leaves the old value.
  lastPositionIndex = static_cast<int>(curPosition.Sample() >> 9);
  songLock.Release();
}

// ---- the periodic refresh ----

void ViVarovi::Refresh() {
  // Scrolls the lanes by the columns the position has moved and redraws the uncovered strips, then
  // redraws lanes whose solo, offline or mark state changed, and last the status and the locate
  // points.
  LogicalMask all;
  all.SetAllTracks();
  int const p = static_cast<int>(curPosition.Sample() >> 9);
  int const W = blockPort.Width();
  if (p != lastPositionIndex) {
    // Both positions are shifted before subtracting, so whole columns are counted: at hz 3, going
    // from 80 to 97 is 12 - 10 = 2 columns. Moves within a column change nothing on the lanes.
    int d = (p >> hz) - (lastPositionIndex >> hz);
    if (d != 0) {
      // After a jump of a full width or more nothing on the page can be kept; d 0 selects the full
      // redraw of both sides.
      if (std::abs(d) >= W) d = 0;
      int const a = cursorRect.x0;
      int const top = 2 * height, bottom = 2 * height + blockPort.Height();
      if (displayMode == 0) {
        if (d != 0) {
          Rect left, right;
          // The two sides of the cursor scroll separately, so the cursor's own column is not
          // dragged along. Moving forward shifts the lanes left, hence -d.
          left.XYXY(0, top, a, bottom);
          right.XYXY(a + 1, top, W, bottom);
          direct->ScrollTracksRect(&left, -d);
          direct->ScrollTracksRect(&right, -d);
        }
        Rect ls, rs;
        if (d > 0) {
          // Each side has its own uncovered strip at its trailing edge. With the cursor at 300, a
          // width of 600 and d 2, columns 297 to 299 and 598 to 600 are redrawn.
          ls.XYXY(std::max(0, a - d - 1), top, a - 1, bottom);
          rs.XYXY(std::max(0, W - d), top, W, bottom);
        } else if (d < 0) {
          ls.XYXY(0, top, -d, bottom);
          rs.XYXY(a + 1, top, std::min(W, a + 1 - d), bottom);
        } else {
          ls.XYXY(0, top, a - 1, bottom);
          rs.XYXY(a + 1, top, W, bottom);
        }
        // The clip limits the full lane drawing to one strip at a time and must be reset
        // afterwards, or later drawing would be cut to it.
        direct->ClipRect(&ls);
        UpdateTracks(all);
        direct->ClipRect(&rs);
        UpdateTracks(all);
        direct->ResetClipRect();
      }
      UpdateScalePage();
    }
    lastPositionIndex = p;
  }
  // Solo and offline changes redraw their lanes. The masks map by the
  // song's rate, so they are read under the song lock (a mount replaces the
  // song); a pass that finds it held keeps what it showed.
  TriedSongLock songLock;
  bool const haveSong = songLock.Held();
  // Starting from the last masks means a pass without the lock sees no change and redraws no lane
  // for it.
  LogicalMask solo = lastSolo, offline = lastOffline, changed;
  if (haveSong && theController != nullptr) {
    solo = LogicalMask();
    offline = LogicalMask();
    if (theController->TrackSoloFlag() != 0) theController->GetSoloStatus(&solo);
    for (int t = 0; t < BaseChannelMask::kTracks; ++t)
      if (theController->Offline(t) != 0) offline.SetTrack(t);
  }
  // The exclusive or marks tracks that went either way, on or off.
  changed = (solo ^ lastSolo) | (offline ^ lastOffline);
  lastSolo = solo;
  lastOffline = offline;
  if (haveSong && theController != nullptr) {
    // An unset mark counts as sample 0, so setting a mark at 0 where there was none is not seen as
    // a change.
    auto valid = [](SampleNumber m) { return m.IsInvalid() ? SampleNumber(0) : m; };
    SampleNumber const in = valid(theController->MarkIn());
    SampleNumber const out = valid(theController->MarkOut());
    SampleNumber const ref = valid(theController->MarkRef());
    if (in.Sample() != seenIn.Sample() || out.Sample() != seenOut.Sample() ||
        ref.Sample() != seenRef.Sample()) {
      seenIn = in, seenOut = out, seenRef = ref;
      // The limits are worked out from the new marks before any lane is drawn, and all lanes are
      // redrawn because a mark crosses every one.
      CalcScreenLimits();
      changed = all;
    }
  }
  if (!changed.IsZero()) {
    DrawScale();
    UpdateTracks(changed);
  }
  int const config = theController != nullptr ? theController->DiskConfig() : diskConfig;
  // A new disk configuration needs the status area set up and drawn afresh; otherwise its values
  // are just brought up to date.
  if (config != diskConfig) {
    diskConfig = config;
    InitDiskConfig();
    DrawStatus();
  } else {
    UpdateStatus();
  }
  // Runs even when the try above failed: RefreshPoints makes its own try and records the points as
  // owed.
  RefreshPoints();
  songLock.Release();
}

// ---- the big counter ----

void ViVarovi::UpdateSMPTE() {
  SampleNumber position = curPosition;
  if (theController != nullptr && theController->SyncDisplay() == 128 && theQD6 != nullptr)
    position = theQD6->SubtractSyncOffset(position);
  char text[SampleCounter::kTextSize] = "00:00:00:00.00";
  // The counter formats by the song's timecode rate: under the song lock, as
  // the status line's counters; when it is held the next pass draws.
  TriedSongLock songLock;
  if (!songLock.Held()) {
    // No real position matches -1, so the next DoAnimate finds a difference and calls here again.
    // DoAnimate stores the current position before the call, so this value is not overwritten.
    shownPosition = SampleNumber(-1);
    return;
  }
  if (SampleCounter* C = CurCounter(); C != nullptr) C->Format(text, position.Unbias(), 7, 0);
  songLock.Release();
  char const* dot = std::strchr(text, '.');
  // The text is split at the dot: "01:02:03:04.50" gives a main length of 11 and ".50" as the
  // second part. Without a dot the second part is empty.
  unsigned const mainLength =
      static_cast<unsigned>(dot != nullptr ? dot - text : static_cast<long>(std::strlen(text)));
  char const* sub = dot != nullptr ? dot : "";
  bool const flashing =
      MORVU_errorFlag != 0 && theQD6 != nullptr && theQD6->ErrorCritical() != 0 && Flash() != 0;
  std::snprintf(counterText, sizeof counterText, "%s", text);
  direct->WriteSMPTEString(&counterBox, text, mainLength, sub, flashing);
}

void ViVarovi::DrawSMPTE() {
  direct->ResetClipRect();
  direct->UpdateMainScreen(&counterBox);
  UpdateSMPTE();
}

// ---- locate points ----

void ViVarovi::DrawPoints(int headerOnly) {
  // Draws the project header and, unless headerOnly is set, the list of points below it. Every
  // point is handed to UpdatePoint, which passes over those outside the window.
  TriedSongLock songLock;
  if (Owes(songLock, kOwePoints)) return;
  // Tells DrawLCD that its background was drawn over and has to be put back before the next LCD
  // lines.
  headerChanged = true;
  direct->ResetClipRect();
  if (headerOnly != 0) {
    Rect header(pointsPanel.x0 + 1, pointsPanel.y0 + 1, pointsPanel.Width() - 2, 40);
    direct->UpdateMainScreen(&header);
    direct->DSync();
  } else {
    direct->UpdateMainScreen(&pointsPanel);
  }
  int n = 0;
  char name[64] = {};
  if (::Prefs* prefs = CurPrefs(); prefs != nullptr) n = prefs->CurProject();
  if (theController != nullptr && theController->System() != nullptr &&
      theController->System()->Projects() != nullptr) {
    Project const* project = theController->System()->Projects()->GetProject(n);
    if (project != nullptr && project->IsDefined() && project->IsNamed())
      std::snprintf(name, sizeof name, "%s", project->Name());
  }
  TrimRight(name);
  char title[32];
  std::snprintf(title, sizeof title, "Project %03d", n);
  direct->MoveTo(pointsPanel.CenterX(), pointsPanel.y0 + 6);
  direct->DrawTransparentBString(title, true);
  direct->MoveTo(pointsPanel.CenterX(), pointsPanel.y0 + 21);
  direct->DrawTransparentBString(name, true);
  if (headerOnly == 0)
    if (::Song* song = CurSong(); song != nullptr)
      for (int i = 0; i < song->NumPoints(); ++i)
        UpdatePoint(i, i == currentPoint ? 255 : 0, i == currentPoint ? 0 : 255);
  songLock.Release();
}

// Draws one row of the list. DrawPoints and RefreshPoints hold the song lock while calling this,
// so the lock must let its holder in a second time. The look depends on back alone: 255 is a plain
// row, anything else the highlighted one.
void ViVarovi::UpdatePoint(int index, int pen, int back) {
  TriedSongLock songLock;
  if (Owes(songLock, kOwePoints)) return;
  ::Song* song = CurSong();
  int const rows = pointList.Height() / 13;
  // Rows are 13 pixels high: a list of 130 pixels starting at point 4 shows points 4 to 13. Other
  // indices are passed over, so callers need not check them.
  if (song == nullptr || index < firstPoint || index >= firstPoint + rows ||
      index >= song->NumPoints() || song->SortedPoint(index) == nullptr) {
    songLock.Release();
    return;
  }
  LocatePoint const* pt = song->SortedPoint(index);
  char number[8], name[40], position[SampleCounter::kTextSize] = {};
  std::snprintf(number, sizeof number, "%02d", pt->ID());
  std::snprintf(name, sizeof name, "%s", pt->Name() != nullptr ? pt->Name() : "");
  // Reserved points show their fixed name and two spaces in place of a number.
  if (::Song::IsReservedName(pt->ID()) != 0) {
    std::snprintf(name, sizeof name, "%s", ::Song::ReservedName(pt->ID()));
    std::snprintf(number, sizeof number, "  ");
  }
  TrimRight(name);
  if (SampleCounter* C = CurCounter(); C != nullptr)
    C->Format(position, pt->SongOffset().Unbias(), 2, 0);
  int const left = pointList.x0 + 1;
  int const top = pointList.y0 + 13 * (index - firstPoint);
  Rect row(left, top, pointList.Width() - 2, 12);
  direct->ResetClipRect();
  direct->DrawRect(row.x0, row.y0, row.x1, row.y1, back);
  bool const plain = back == 255;
  direct->MoveTo(left + 3, top);
  direct->DrawString(number, 0, plain ? 1 : 0, 0, false);
  direct->MoveTo(left + 20, top);
  direct->DrawString(position, 0, plain ? 2 : 3, 0, false);
  direct->MoveTo(left + 70, top);
  direct->DrawString(name, 0, plain ? 1 : 0, 0, false);
  direct->PenColor(0);
  direct->BackColor(255);
  direct->ResetClipRect();
  (void)pen;
  songLock.Release();
}

void ViVarovi::RefreshPoints() {
  TriedSongLock songLock;
  if (Owes(songLock, kOwePoints)) return;
  ::Song* song = CurSong();
  int const n = song != nullptr ? song->NearestIndex(curPosition) : -1;
  if (n != currentPoint) {
    int const rows = pointList.Height() / 13;
    int const old = currentPoint;
    // The old row loses its highlight first, while firstPoint still gives the place where it was
    // drawn.
    if (song != nullptr && old >= 0 && old < song->NumPoints()) UpdatePoint(old, 0, 255);
    if (n < 0) {
      currentPoint = n;
    } else if (n < firstPoint) {
      // currentPoint and firstPoint are set before DrawPoints, which reads both to place the rows
      // and choose the highlight.
      currentPoint = firstPoint = n;
      DrawPoints(0);
    } else if (n < firstPoint + rows) {
      currentPoint = n;
      UpdatePoint(n, 255, 0);
    } else {
      currentPoint = n;
      // Scrolls just far enough to make the point the bottom row: point 12 with 10 rows gives a
      // first point of 3, showing 3 to 12.
      firstPoint = n - rows + 1;
      DrawPoints(0);
    }
  }
  songLock.Release();
}

// ---- track info, lights and meters ----

int ViVarovi::MeterOffsetX(int track) const {
  // The integer division adds one gap for each full group to the left. With stride 10, groups of 8
  // and a gap of 4, track 9 lies at 90 + 4 = 94.
  return track * meterStride + (track / meterGroup) * meterGap;
}

Point ViVarovi::LedPoint(int track, int led) const {
  Point p;
  p.x = static_cast<int16_t>(meterArea.x0 + MeterOffsetX(track) + 6 + (large != 0 ? 134 : 0));
  // LEDs count upwards from the bottom, 4 rows apart: LED 0, the lamp, is at row 90 of the area
  // and LED 21 at row 6.
  p.y = static_cast<int16_t>(meterArea.y0 + 90 - 4 * led);
  return p;
}

void ViVarovi::DrawLED(int track, int led, int colour) {
  Point const p = LedPoint(track, led);
  // The area holds 24 meters; the layout's further tracks have none on
  // the screen, and their LEDs would land on the status boxes beside it.
  if (p.x < meterArea.x0 || p.x + ledWidth > meterArea.x1) return;
  direct->DrawRect(p.x, p.y, p.x + ledWidth - 1, p.y + 1, colour);
}

void ViVarovi::DrawMeter(int track) {
  if (track < 0 || track >= BaseChannelMask::kTracks) return;
  int const L = meterLevel[track], P = meterPeak[track], M = std::max(L, P);
  for (int i = 21; i >= 1; --i) {
    // The level fills from the bottom and the peak lights one LED more: level 8 with peak 15
    // lights 1 to 8 and 15. Above 21 no LED matches the peak, so the top one is lit for it and
    // takes colour 175.
    bool const lit = i == P || i <= L || (i == 21 && M > 21);
    int colour = 255;
    if (lit) colour = i <= 10 ? 105 : i <= 20 ? 4 : (M > 21 ? 175 : 219);
    DrawLED(track, i, colour);
  }
}

// Shows the lamp in two places, as LED 0 under the meter and as a bar beside the lane. The bar
// needs the track number to be the row number, so it is left out in solo zoom and for rows out of
// view.
void ViVarovi::DrawLight(int track) {
  if (track < 0 || track >= BaseChannelMask::kTracks) return;
  bool const on = meterLamp[track] != 0;
  DrawLED(track, 0, on ? 175 : 255);
  int const first = FirstRow(), lh = laneHeight[VertZoom()];
  if (zoomSolo == 0 && track >= first && track < first + ShownRows()) {
    Rect light(blockPort.x0 - 6, blockPort.y0 + (track - first) * lh + 2, 3, lh - 4);
    if (on)
      direct->DirectRectFill(0, &light, 175);
    else
      direct->UpdateMainScreen(&light);
  }
}

// Takes a row, not a track, and leaves meterLamp alone, so the LED under the meter keeps its
// state.
void ViVarovi::EraseLight(int row) {
  int const first = FirstRow(), lh = laneHeight[VertZoom()];
  Rect light(blockPort.x0 - 6, blockPort.y0 + (row - first) * lh + 2, 3, lh - 4);
  direct->UpdateMainScreen(&light);
}

void ViVarovi::DrawMeters() {
  direct->ResetClipRect();
  direct->UpdateMainScreen(&counterPanel);
  for (int i = 0; i < numberingCount && i < BaseChannelMask::kTracks; ++i) {
    DrawLight(i);
    DrawMeter(i);
    int const x = meterArea.x0 + MeterOffsetX(i) + 3 + (large != 0 ? 134 : 0);
    int const y = meterArea.y0 + meterArea.Height() + (large != 0 ? 1 : 0);
    int const offset = numberingOffset;
    // Tracks are numbered in groups of 24: with offset 30, meter 20 gets number index 2 in group
    // 2.
    direct->UpdateLEDTrackNum(x, y, ((offset % 24) + i) % 24, (offset + i) / 24);
  }
  // The panel's background was put back above, so the counter is drawn again last.
  DrawSMPTE();
}

// Reads levels, peaks and lamps from the display and redraws those that changed. True means a
// level or peak was redrawn, which DoAnimate counts as activity against the saver; lamps and
// bitmask drawing do not count.
bool ViVarovi::RefreshMeters() {
  bool activity = false;
  if (theDisplay == nullptr) return false;
  // Asked for by the controller's task (a change of the viewable tracks).
  bool const reset = metersReset.exchange(false);
  TrackMeters* meters = theDisplay->Meters();
  int const tracks = rowsOfLayout;
  if (theDisplay->BitmaskFlag() != 0) {
    for (int t = 0; t < tracks; ++t) {
      unsigned long const bits = meters->Bitmask(t);
      // Bit 0 belongs to LED 1 and bit 20 to LED 21; here a set bit shows the background colour
      // 255 and a clear one 105.
      for (int e = 21; e >= 1; --e) DrawLED(t, e, (bits >> (e - 1)) & 1 ? 255 : 105);
    }
    // Remembered so that the first pass back in normal mode redraws every meter, even where level
    // and peak are unchanged.
    metersBitmask = true;
  } else {
    for (int t = 0; t < tracks && (!reset || t < 24); ++t) {
      int const level = reset ? 0 : meters->Power(t);
      int const peak = reset ? 0 : meters->Peak(t);
      if (level != meterLevel[t] || peak != meterPeak[t] || reset || metersBitmask) {
        meterLevel[t] = static_cast<uint8_t>(std::clamp(level, 0, 255));
        meterPeak[t] = static_cast<uint8_t>(std::clamp(peak, 0, 255));
        activity = true;
        DrawMeter(t);
      }
    }
    metersBitmask = false;
  }
  LED* lamps = theDisplay->LedLocal();
  for (int t = 0; t < tracks; ++t) {
    // Button lights are numbered from 1, tracks from 0. A reset, or no lamp source, reads as off.
    int const lamp = reset || lamps == nullptr ? 0 : lamps->ButtonLight(t + 1);
    if (lamp != meterLamp[t]) {
      // The state is kept even while the saver covers the screen; just the drawing is left out.
      meterLamp[t] = lamp;
      if (!saverShowing) DrawLight(t);
    }
  }
  return activity;
}

void ViVarovi::DrawNames() {
  TriedSongLock songLock;
  if (Owes(songLock, kOweNames)) return;
  ::Song* song = CurSong();
  direct->PenColor(255);
  direct->BackColor(47);
  int const first = FirstRow(), lh = laneHeight[VertZoom()];
  int const lx = trackRegion.x0;
  for (int r = first; r < first + ShownRows() && r < BaseChannelMask::kTracks; ++r) {
    // In solo zoom the rows end with the soloed tracks, unless there are none.
    if (zoomSolo != 0 && numSoloTracks > 0 && r >= numSoloTracks) break;
    if (r >= numberingCount) break;
    Rect back(lx + 3, (r - first) * lh + 188, 74, lh);
    direct->ResetClipRect();
    direct->UpdateMainScreen(&back);
    Rect clip(lx + 3, (r - first) * lh + 192, 74, lh);
    direct->ClipRect(&clip);
    direct->MoveTo(lx + 3, lh / 2 + (r - first) * lh + 184);
    if (song != nullptr) direct->DrawTransparentString(song->TrackName(RowTrack(r)));
    direct->ResetClipRect();
  }
  // Back to pen 0 on 255, which other drawing here counts on.
  direct->PenColor(0);
  direct->BackColor(255);
  songLock.Release();
}

// Redraws the whole column in layers: background, numbers and lights, names, then the routes over
// them. DrawNames may find the song held and owe the names; the rest is still drawn.
void ViVarovi::UpdateTrackInfo() {
  direct->DSync();
  direct->ResetClipRect();
  Rect column = large != 0 ? Rect(2, 188, 137, 530) : Rect(2, 188, 137, 362);
  direct->UpdateMainScreen(&column);
  int const first = FirstRow(), lh = laneHeight[VertZoom()];
  int const lx = trackRegion.x0;
  auto stop = [&](int r) {
    return r >= BaseChannelMask::kTracks || r >= numberingCount ||
           (zoomSolo != 0 && numSoloTracks > 0 && r >= numSoloTracks);
  };
  for (int r = first; r < first + ShownRows() && !stop(r); ++r) {
    int const t = RowTrack(r);
    int const offset = numberingOffset;
    direct->UpdateInOutScreen(lx + 78, lh / 2 + (r - first) * lh + 181, ((offset % 24) + t) % 24,
                              (offset + t) / 24);
    // In solo zoom a row can stand for another track, so its lane light is wiped instead of drawn
    // by number.
    if (zoomSolo != 0)
      EraseLight(r);
    else
      DrawLight(r);
  }
  DrawNames();
  for (int r = first; r < first + ShownRows() && !stop(r); ++r) {
    DrawRoutes(r, first, lh);
  }
}

void ViVarovi::UpdateTrackNumbering(int first, int count) {
  // Both values are set before the two redraws, which read them for the numbers and for where the
  // rows end. The count is held to the size of the track arrays.
  numberingOffset = first;
  numberingCount = std::clamp(count, 0, BaseChannelMask::kTracks);
  UpdateTrackInfo();
  DrawMeters();
}

// ---- small panels ----

void ViVarovi::DrawLCD(int) {
  // The background goes back just once after DrawPoints has drawn over it; later passes write the
  // two lines alone, 16 characters each.
  if (headerChanged) {
    Rect header(pointsPanel.x0 + 1, pointsPanel.y0 + 1, pointsPanel.Width() - 2, 40);
    direct->UpdateLCDScreen(&header);
    headerChanged = false;
  }
  Rect r(pointsPanel.x0 + 26, pointsPanel.y0 - 3 + 8, pointsPanel.Width() - 22, 40);
  for (int line = 0; line < 2; ++line) {
    char text[17] = {};
    if (theDisplay != nullptr) {
      char const* l = theDisplay->Lcd()->Line(line);
      std::snprintf(text, sizeof text, "%s", l != nullptr ? l : "");
    }
    direct->WriteLCDString(&r, text, line);
  }
}

void ViVarovi::DrawBackgroundTaskLCD(int) {
  if (taskLCDOn == 0) {
    EraseBackgroundTaskLCD();
    return;
  }
  int const bx = large != 0 ? 453 : 229, by = large != 0 ? 726 : 558;
  int const tx = large != 0 ? 458 : 234;
  int const rows[2] = {large != 0 ? 733 : 565, large != 0 ? 745 : 577};
  // The caller's clip is saved and put back at the end, since the box needs its own.
  Rect const saved = direct->ClipRect();
  direct->ResetClipRect();
  Rect box(bx, by, pointsPanel.Width() + 32, 40);
  if (!taskBoxDrawn) {
    direct->UpdateBackgroundTaskLCDScreen(&box);
    taskBoxDrawn = true;
  }
  direct->ClipRect(&box);
  for (int i = 0; i < 2; ++i) {
    // The first two entries are the wanted texts and the last two those on the screen. Equal pairs
    // are passed over, so a pass without news draws no text.
    if (std::strcmp(taskLines[i], taskLines[i + 2]) == 0) continue;
    std::memcpy(taskLines[i + 2], taskLines[i], sizeof taskLines[i]);
    direct->DrawRect(tx, rows[i] - 2, tx + pointsPanel.Width() - 1, rows[i] + 9, 78);
    direct->MoveTo(tx, rows[i]);
    direct->DrawTransparentString(taskLines[i + 2], false, true);
  }
  direct->ClipRect(&saved);
}

void ViVarovi::EraseBackgroundTaskLCD() {
  if (taskLCDOn != 0) return;
  // Nothing to erase when neither box nor text was set, so repeated calls cost no drawing.
  if (!taskBoxDrawn && taskLines[0][0] == '\0' && taskLines[1][0] == '\0') return;
  // Clears the shown copies as well, so the same text sent again later differs from them and is
  // drawn.
  std::memset(taskLines, 0, sizeof taskLines);
  int const bx = large != 0 ? 453 : 229, by = large != 0 ? 726 : 558;
  Rect box(bx, by, pointsPanel.Width() + 32, 40);
  direct->ResetClipRect();
  direct->UpdateMainScreen(&box);
  taskBoxDrawn = false;
}

void ViVarovi::UpdateGfxPerfPanels(int on) {
  if (on == 0) {
    EraseGfxPerfPanels();
    return;
  }
  direct->ResetClipRect();
  Rect r = large != 0 ? Rect(270, 724, 146, 44) : Rect(46, 556, 146, 44);
  direct->UpdateGFXPerfScreen(&r);
}

void ViVarovi::EraseGfxPerfPanels() {
  // Wider than the panel by 35 pixels on each side, 216 against 146, with the same height.
  Rect r = large != 0 ? Rect(235, 724, 216, 44) : Rect(11, 556, 216, 44);
  direct->ResetClipRect();
  direct->UpdateMainScreen(&r);
}

void ViVarovi::UpdateClockBackground(int on) {
  // The new background covers the date, so the next clock step has to write it again even if the
  // day is the same.
  dateCurrent = false;
  if (on == 0) {
    EraseClockBackground();
    return;
  }
  direct->ResetClipRect();
  Rect r(3, 103, 96, 43);
  direct->UpdateClockDisplay(&r);
}

void ViVarovi::EraseClockBackground() {
  Rect r(3, 103, 96, 43);
  direct->ResetClipRect();
  direct->UpdateMainScreen(&r);
}

// ---- the animation step ----

bool ViVarovi::LcdWanted() const {
  if (theController != nullptr && theController->LowDiskFlag() != 0) return true;
  if (theArchiver != nullptr && theArchiver->State() != 0) return true;
  return lcdWanted != nullptr && lcdWanted();
}

// Where the processor figures come from, get_cpu_info unless replaced; null turns the measurement
// off.
status_t (*ViVarovi::cpuInfo)(uint32, uint32, cpu_info*) = get_cpu_info;

// Load is the growth of each processor's active time over the time since the last call: 30000
// microseconds active in 120000 gives 0.25. A changed processor count starts the measurement over.
void ViVarovi::UpdateCPULoad() {
  system_info info;
  if (get_system_info(&info) != B_OK || info.cpu_count <= 0 || cpuInfo == nullptr) return;
  size_t const n = static_cast<size_t>(info.cpu_count);
  std::vector<cpu_info> now(n);
  if (cpuInfo(0, static_cast<uint32>(n), now.data()) != B_OK) return;
  bigtime_t const t = system_time();
  if (lastActive.size() != n) {
    // The first measurement only starts the count.
    lastActive.assign(n, 0);
    for (size_t i = 0; i < n; ++i) lastActive[i] = now[i].active_time;
    cpuLoads.assign(n, 0.0);
    lastLoadTime = t;
    return;
  }
  bigtime_t const span = t - lastLoadTime;
  // No time has passed, so there is nothing to divide by; the old figures stay.
  if (span <= 0) return;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    double load =
        static_cast<double>(now[i].active_time - lastActive[i]) / static_cast<double>(span);
    load = std::clamp(load, 0.0, 1.0);
    cpuLoads[i] = load;
    sum += load;
    lastActive[i] = now[i].active_time;
  }
  averageLoad = sum / static_cast<double>(n);
  lastLoadTime = t;
}

// One animation step: reads the position and the song's settings, draws the counter, LCD lines and
// meters where they changed, then the small panels unless the saver is showing. Anything that
// counts as activity resets the saver at the end. Nonzero refresh also rereads the sync offset and
// the subframe setting.
void ViVarovi::DoAnimate(int refresh) {
  ++animatePasses;
  bool activity = false;
  if (theController != nullptr) curPosition = theController->CurSample();
  int const syncDisplay = theController != nullptr ? theController->SyncDisplay() : 0;
  bool const jog = theController != nullptr && theController->State() == 5;
  // The song is read under its lock (a mount or load replaces it); a pass
  // that finds it held keeps what it showed.
  bool haveSong = false;
  int syncSign = 0;
  // The lock lives just for this if statement, so it is free again before the drawing calls below
  // make their own tries.
  if (TriedSongLock const songLock; songLock.Held()) {
    if (::Song* song = CurSong(); song != nullptr) {
      haveSong = true;
      syncSign = song->SyncSignFlag();
      if (refresh != 0) {
        shownSyncOffset = song->SyncOffset();
        if (::Prefs* prefs = CurPrefs(); prefs != nullptr) subframes = prefs->ShowSubframes();
      }
    }
  }
  bool const wanted = LcdWanted();
  DrawBackgroundTaskLCD(1);
  if (wanted) {
    activity = true;
    if (saverShowing) DisableSaver();
    DrawLCD(1);
  }
  bool const engineErrors = MORVU_errorFlag != 0 && theQD6 != nullptr && theQD6->ErrorTotal() != 0;
  // lcdShown still holds the last pass's answer here, so the pass after the LCD goes away also
  // enters and puts the project header back. Engine errors enter on each pass to keep the flashing
  // counter going.
  if (curPosition.Sample() != shownPosition.Sample() ||
      shownSyncOffset.Sample() != lastShownOffset.Sample() || syncDisplay != shownSyncDisplay ||
      lcdShown || engineErrors) {
    shownPosition = curPosition;
    lastShownOffset = shownSyncOffset;
    shownSyncDisplay = syncDisplay;
    activity = true;
    if (saverShowing) DisableSaver();
    if (lcdShown && !wanted) DrawPoints(1);
    UpdateSMPTE();
  }
  // DrawSMPTE puts the counter's background back before the digits, which UpdateSMPTE alone does
  // not do.
  if (jog != drawnJog || subframes != drawnSubframes) {
    DrawSMPTE();
    drawnJog = jog;
    drawnSubframes = subframes;
  }
  lcdShown = wanted;
  if (RefreshMeters()) activity = true;
  if (!saverShowing) {
    if (disk.tach != nullptr && theQD6 != nullptr) disk.tach->Percent(theQD6->DiskTach());
    if (taskLCDOn != 0 && progress != nullptr) progress->Percent(taskPercent);
    // The performance figures are refreshed on every fourth pass, and just when their flag is on.
    if (animatePasses % 4 == 0 && MORVU_grafixPerfFlag != 0) {
      UpdateCPULoad();
      st.cpu->Percent(static_cast<int>(averageLoad * 100));
      unsigned long const maxMem = RTXMemory::MaximumMemory();
      unsigned long used = maxMem - RTXMemory::AvailableMemory();
      unsigned long most = maxMem;
      // 21474836 * 100 is just under 2147483648. Larger amounts are divided by 1000 on both sides
      // first, which keeps the product small and the ratio nearly the same: 64000000 of 256000000
      // becomes 64000 of 256000, still 25 percent.
      if (used > 21474836) {
        used /= 1000;
        most /= 1000;
      }
      st.memory->Percent(most != 0 ? static_cast<int>(used * 100 / most) : 0);
      if (theQD6 != nullptr) {
        st.dsp->Percent(theQD6->DSPTach());
        long const speed = QD6_outputSpeed.load();
        std::snprintf(speedText, sizeof speedText, "%2.1fkHz", static_cast<double>(speed) / 1000);
        st.outputSpeed->Label2(speedText);
        // Full scale is 51000: a speed of 48000 shows 94 percent beside the label "48.0kHz".
        st.outputSpeed->Percent(static_cast<int>(speed / 510));
      }
      st.regions->Value(Region::GlobalCount());
    }
    ::Prefs* prefs = CurPrefs();
    if (prefs != nullptr && prefs->ShowSyncDriftMode() != 0) {
      char drift[32];
      // The plus is written by hand from 1 up; negative numbers bring their own sign and 0 has
      // none. Drift 3 reads "DRIFT: +3 Smpls".
      std::snprintf(drift, sizeof drift, syncDrift < 1 ? "DRIFT: %d Smpls" : "DRIFT: +%d Smpls",
                    syncDrift);
      st.syncOffset->Text(drift);
    } else if (haveSong) {
      st.syncOffset->CurSample(shownSyncOffset, syncSign);
    }
    if (large != 0 && prefs != nullptr && prefs->ClockMode() != 0) {
      tm local{};
      RTXTime::GetCurrentTime(&local);
      char date[40], clock[40];
      std::strftime(date, sizeof date, "%a, %b %d, '%y", &local);
      // Clock mode 1 is the 24-hour clock; other nonzero modes show 12 hours with AM or PM.
      std::strftime(clock, sizeof clock, prefs->ClockMode() == 1 ? "%H:%M:%S" : "%I:%M:%S %p",
                    &local);
      direct->PenColor(0);
      direct->BackColor(255);
      direct->ResetClipRect();
      // The time is written on each pass, the date just when it changed or its background was
      // replaced. dateCurrent is set after UpdateClockBackground because that call clears it.
      if (!dateCurrent || std::strcmp(date, lastDate) != 0) {
        UpdateClockBackground(1);
        direct->MoveTo(52, 115);
        direct->DrawString(date, 1, 0, 3, false);
        std::snprintf(lastDate, sizeof lastDate, "%s", date);
        dateCurrent = true;
      }
      direct->MoveTo(47, 128);
      direct->DrawTimeString(clock, 1, 0, 3, false);
    }
    if (displayMode == 2) UpdateDigital();
  }
  if (activity) ResetSaver();
}
