// What the rendering thread draws besides the lanes: the time scale and its
// scrolling, the big counter, the locate-point list, the status panel, the
// track info column with its lights, the meters, the routing display and
// the animation step that keeps the moving parts current.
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

::Song* CurSong() { return theController != nullptr ? theController->Song() : nullptr; }
::Prefs* CurPrefs() { return theController != nullptr ? theController->Prefs() : nullptr; }
SampleCounter* CurCounter() {
  return theController != nullptr ? theController->Counter() : nullptr;
}

int Lamp(unsigned code) { return theDisplay != nullptr ? theDisplay->Led()->ButtonLight(code) : 0; }

void TrimRight(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

int Flash() { return theController != nullptr ? theController->FlashFlag() : 0; }

}  // namespace

bool (*ViVarovi::lcdWanted)() = nullptr;

// ---- status items ----

void ViVarovi::CreateStatusItems() {
  items.clear();
  auto field = [&](Rect* r, int c, int row, int w, int last) {
    auto f = std::make_unique<StatusField>(r, c, row, w, last, nullptr, nullptr, 1);
    StatusField* p = f.get();
    items.push_back(std::move(f));
    return p;
  };
  auto box = [&](Rect* r, int c, int row, int last) {
    auto b = std::make_unique<StatusBox>(r, c, row, last, nullptr, nullptr);
    StatusBox* p = b.get();
    items.push_back(std::move(b));
    return p;
  };
  auto number = [&](Rect* r, int c, int row, int w, int last) {
    auto n = std::make_unique<StatusNumber>(r, c, row, w, last, nullptr, nullptr);
    StatusNumber* p = n.get();
    items.push_back(std::move(n));
    return p;
  };
  auto smpte = [&](Rect* r, int c, int row, int w, int last, int style) {
    auto n = std::make_unique<StatusSMPTE>(r, c, row, w, last, nullptr, nullptr, style);
    StatusSMPTE* p = n.get();
    items.push_back(std::move(n));
    return p;
  };
  auto tach = [&](Rect* r, int c, int row, char const* l1, char const* l2) {
    auto n = std::make_unique<StatusTach>(r, c, row, 0, l1, l2);
    StatusTach* p = n.get();
    items.push_back(std::move(n));
    return p;
  };
  st.sampleRate = field(&syncBox, 6, 0, 39, 9);
  st.timecodeRate = field(&syncBox, 6, 1, 39, 9);
  st.incomingRate = field(&syncBox, 16, 1, 39, -17);
  st.extSync = box(&syncBox, 5, 2, 14);
  st.extSync->LeftFlag(0);
  st.syncSource = field(&syncBox, 11, 2, 51, 11);
  st.chase = box(&syncBox, 5, 3, 14);
  st.chase->LeftFlag(0);
  st.chaseRef = field(&syncBox, 11, 3, 51, 11);
  st.wordLength = field(&syncBox, 17, 0, 15, -1);
  st.varispeedLamp = box(&transportBox, 0, 0, 9);
  st.varispeedLamp->Fgd(175);
  st.varispeed = number(&transportBox, 11, 0, 33, 0);
  st.varispeed->Fgd(175);
  st.cycle = box(&transportBox, 0, 1, 9);
  st.autoInput = box(&transportBox, 11, 1, -2);
  st.autoPunch = box(&transportBox, 0, 2, 9);
  st.autoPunch->Fgd(175);
  st.autoPlay = box(&transportBox, 11, 2, -2);
  st.preRollOn = box(&transportBox, 0, 3, 9);
  st.preRoll = number(&transportBox, 11, 3, 15, 1);
  st.postRoll = number(&transportBox, 11, 4, 15, 1);
  st.xfade = number(&editBox, 11, 0, 28, 11);
  // Two items of the edit box that nothing fills: drawn empty, as the
  // layout has them.
  field(&editBox, 11, 0, 32, 0);
  st.undo = field(&editBox, 9, 1, 51, 27);
  fixedRegion.XYXY(0, 11, 800, 611);
  st.digitalIn = field(&fixedRegion, 11, 10, 44, -6);
  st.undoLevels = number(&editBox, 15, 2, 15, 15);
  box(&editBox, 9, 2, 0)->LeftFlag(0);
  st.memory = tach(&strip, -71, 0, "RAM", "KB");
  st.memory->Y(st.memory->Y() + 1);
  st.memory->LeftFlag(0);
  st.dsp = tach(&strip, -71, 1, "DSP%", nullptr);
  st.dsp->Y(st.dsp->Y() - 1);
  st.dsp->LeftFlag(0);
  st.cpu = tach(&strip, -71, 2, "CPU%", nullptr);
  st.cpu->Y(st.cpu->Y() - 3);
  st.cpu->LeftFlag(0);
  st.outputSpeed = tach(&strip, -60, 2, nullptr, nullptr);
  st.outputSpeed->Y(st.outputSpeed->Y() - 3);
  st.outputSpeed->Width(st.outputSpeed->W() - 30);
  st.outputSpeed->LeftFlag(0);
  st.regions = number(&strip, -60, 1, 40, 0);
  st.regions->Label2("#R");
  st.regions->X(st.regions->X() + 2);
  st.regions->Y(st.regions->Y() - 2);
  st.syncOffset = smpte(&syncBox, 7, 4, 93, 1, 1);
  st.link = field(&marksBox, 9, 0, 72, 6);
  st.startTime = smpte(&marksBox, 7, 1, 88, 6, 0);
  st.markIn = smpte(&marksBox, 7, 2, 88, 6, 0);
  st.markRef = smpte(&marksBox, 7, 3, 88, 6, 0);
  st.markOut = smpte(&marksBox, 7, 4, 88, 6, 0);
  st.range = smpte(&marksBox, 7, 5, 88, 6, 1);
  st.counterMode = field(&marksBox, 7, 6, 88, 6);
  // The memory text: the machine's memory in KB, or MB above 99999 KB.
  unsigned long const kb = RTXMemory::MaximumMemory() / 1024;
  if (kb > 99999) {
    long const tenths = static_cast<long>(kb * 10 / 1024);
    std::snprintf(memoryText, sizeof memoryText, "%ld.%ldMB", tenths / 10, tenths % 10);
  } else {
    std::snprintf(memoryText, sizeof memoryText, "%ldKB", static_cast<long>(kb));
  }
  st.memory->Label2(memoryText);
  for (int i = 0; i < rowsOfLayout && i < BaseChannelMask::kTracks; ++i) {
    int const lh = laneHeight[defaultVertZoom];
    int const yy = lh / 2 + i * lh;
    inRoute[i] = std::make_unique<StatusRoute>(&blockPort, -42, yy, 13);
    outRoute[i] = std::make_unique<StatusRoute>(&blockPort, -24, yy, 18);
  }
  if (large != 0)
    progress = std::make_unique<StatusProgress>(457, 757, 219, 5);
  else
    progress = std::make_unique<StatusProgress>(233, 589, 219, 5);
  diskConfig = theController != nullptr ? theController->DiskConfig() : 0;
  InitDiskConfig();
}

void ViVarovi::InitDiskConfig() {
  disk = {};
  diskItems.clear();
  auto number = [&](int c, int row, int w, int last) {
    auto n = std::make_unique<StatusNumber>(&strip, c, row, w, last, nullptr, nullptr);
    StatusNumber* p = n.get();
    diskItems.push_back(std::move(n));
    return p;
  };
  if (diskConfig == 6) {
    disk.group[0] = number(-18, 0, 27, 0);
    disk.group[1] = number(-11, 0, 27, 0);
    auto f = std::make_unique<StatusField>(&strip, -18, 1, 69, -1, nullptr, nullptr, 1);
    disk.text = f.get();
    diskItems.push_back(std::move(f));
  } else {
    disk.group[0] = number(-12, 0, 32, 10);
    auto f = std::make_unique<StatusField>(&strip, -18, 1, 69, 24, nullptr, nullptr, 1);
    disk.text = f.get();
    diskItems.push_back(std::move(f));
  }
  auto t = std::make_unique<StatusTach>(&strip, -18, 2, 0, nullptr, nullptr);
  t->Y(t->Y() - 2);
  t->X(t->X() - 2);
  t->Width(t->W() + 11);
  disk.tach = t.get();
  diskItems.push_back(std::move(t));
  disk.text->LeftFlag(1);
  disk.text->Y(disk.text->Y() - 1);
}

// ---- time scale ----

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
  std::fill(std::begin(major), std::end(major), 0);
  std::fill(std::begin(minor), std::end(minor), 0);
  int const extra = theController != nullptr ? theController->VlmPlusAddZoomLevels() : 0;
  ScaleRow const row = ScaleRowFor(hz, extra);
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
  Rect clip = scaleStrip;
  clip.y0 = static_cast<int16_t>(clip.y0 + height);
  clip.y1 = static_cast<int16_t>(clip.y1 + height);
  direct->ClipRect(&clip);
  UpdateScale();
  direct->ResetClipRect();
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
  return kRows[k];
}

void ViVarovi::UpdateScale() {
  int l = xOrigin, r = rightGap;
  if (large != 0) {
    l -= 1;
    r -= 1;
  }
  lanesChanged = true;
  TriedSongLock songLock;
  if (!songLock.Held()) {
    blockedUpdateMask.fetch_or(kOweScale);
    return;
  }
  Rect const& S = scaleStrip;
  int const T = S.y0 + height;  // rows of the scale page
  direct->DrawRect(S.x0, T, S.x1, S.y1 + height, 255);
  direct->HorzLine(S.x0 + l, T + 9, S.x0 + S.Width() - r - 1, 0);
  SampleCounter* C = CurCounter();
  int const s = hz + 9;
  int const M = C != nullptr ? C->GetTotalCount(major, 1) : 0;
  int const step = C != nullptr ? C->GetTotalCount(minor, 1) : 0;
  ::Song* song = CurSong();
  if (C != nullptr && M > 0 && step > 0) {
    int F[SampleCounter::kFields] = {};
    C->SetSample(firstSample.Unbias(), F, 0);
    SampleNumber cur = C->GetSample(F, 0).Bias();
    long long count = C->GetTotalCount(F, 0);
    if (count != 0) {
      if (count < 0) count -= M;
      C->SetTotalCount(static_cast<int>((count / M) * M), F, 0);
      cur = C->GetSample(F, 0).Bias();
    }
    SampleNumber const lastValid =
        theQD6 != nullptr ? theQD6->LastValidSample() : SampleNumber::BeyondEndOfTime();
    SampleNumber E;
    if (endSample.Sample() == lastValid.Sample() + 1) {
      E = endSample;
    } else {
      int G[SampleCounter::kFields] = {};
      C->SetSample(endSample.Unbias(), G, 0);
      long long const c2 = C->GetTotalCount(G, 0);
      C->SetTotalCount(static_cast<int>((c2 / M + 2) * M), G, 0);
      E = C->GetSample(G, 0).Bias();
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
        onRow = px == x && py == T + 10;
      }
      if (onRow) {
        if (C->GetTotalCount(F, 0) % M == 0) {
          direct->VertLine(x, T + 10, T + 15, static_cast<unsigned>(direct->CurPen()));
          direct->MoveTo(x, T);
          char label[SampleCounter::kTextSize] = {};
          C->Format(label, cur.Unbias(), 1, 0);
          char const* p = label;
          while (*p == ' ') ++p;
          char cut[9] = {};
          std::memcpy(cut, p, std::min<size_t>(8, std::strlen(p)));
          int px = 0, py = 0;
          direct->QueryPosn(&px, &py);
          if (py == T) direct->DrawString(cut, 1, 0, 3, true);
        } else {
          direct->VertLine(x, T + 10, T + 11, static_cast<unsigned>(direct->CurPen()));
        }
      }
      C->Add(F, minor, 0, 1);
      SampleNumber const next = C->GetSample(F, 0).Bias();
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
      if (next.Sample() <= cur.Sample()) break;
      cur = next;
    }
    // Locate points along the scale.
    if (song != nullptr && song->NumPoints() > 0) {
      long long const margin = 8LL << s;
      int const from = std::max(0, song->NearestIndex(firstSample));
      for (int i = from; i < song->NumPoints(); ++i) {
        LocatePoint const* pt = song->SortedPoint(i);
        if (pt == nullptr) continue;
        long long const at = pt->SongOffset().Sample();
        if (at < firstSample.Sample() - margin) continue;
        if (at > E.Sample()) break;
        int const colour = pt->ID() == -3 ? 97 : (pt->ID() == -2 || pt->ID() == -1) ? 47 : 4;
        int const x = static_cast<int>(S.x0 + l + ((at - firstSample.Sample()) >> s));
        direct->DrawMarkPoint(x + 1, T + 20, static_cast<unsigned>(colour));
      }
      direct->PenColor(0);
    }
  }
  lastPositionIndex = static_cast<int>(curPosition.Sample() >> 9);
  songLock.Release();
}

// ---- the periodic refresh ----

void ViVarovi::Refresh() {
  LogicalMask all;
  all.SetAllTracks();
  int const p = static_cast<int>(curPosition.Sample() >> 9);
  int const W = blockPort.Width();
  if (p != lastPositionIndex) {
    int d = (p >> hz) - (lastPositionIndex >> hz);
    if (d != 0) {
      if (std::abs(d) >= W) d = 0;
      int const a = cursorRect.x0;
      int const top = 2 * height, bottom = 2 * height + blockPort.Height();
      if (displayMode == 0) {
        if (d != 0) {
          Rect left, right;
          left.XYXY(0, top, a, bottom);
          right.XYXY(a + 1, top, W, bottom);
          direct->ScrollTracksRect(&left, -d);
          direct->ScrollTracksRect(&right, -d);
        }
        Rect ls, rs;
        if (d > 0) {
          ls.XYXY(std::max(0, a - d - 1), top, a - 1, bottom);
          rs.XYXY(std::max(0, W - d), top, W, bottom);
        } else if (d < 0) {
          ls.XYXY(0, top, -d, bottom);
          rs.XYXY(a + 1, top, std::min(W, a + 1 - d), bottom);
        } else {
          ls.XYXY(0, top, a - 1, bottom);
          rs.XYXY(a + 1, top, W, bottom);
        }
        direct->ClipRect(&ls);
        UpdateTracks(all);
        direct->ClipRect(&rs);
        UpdateTracks(all);
        direct->ResetClipRect();
      }
      Rect clip = scaleStrip;
      clip.y0 = static_cast<int16_t>(clip.y0 + height);
      clip.y1 = static_cast<int16_t>(clip.y1 + height);
      direct->ClipRect(&clip);
      UpdateScale();
      direct->ResetClipRect();
    }
    lastPositionIndex = p;
  }
  // Solo and offline changes redraw their lanes. The masks map by the
  // song's rate, so they are read under the song lock (a mount replaces the
  // song); a pass that finds it held keeps what it showed.
  TriedSongLock songLock;
  bool const haveSong = songLock.Held();
  LogicalMask solo = lastSolo, offline = lastOffline, changed;
  if (haveSong && theController != nullptr) {
    solo = LogicalMask();
    offline = LogicalMask();
    if (theController->TrackSoloFlag() != 0) theController->GetSoloStatus(&solo);
    for (int t = 0; t < BaseChannelMask::kTracks; ++t)
      if (theController->Offline(t) != 0) offline.SetTrack(t);
  }
  changed = (solo ^ lastSolo) | (offline ^ lastOffline);
  lastSolo = solo;
  lastOffline = offline;
  if (haveSong && theController != nullptr) {
    auto valid = [](SampleNumber m) { return m.IsInvalid() ? SampleNumber(0) : m; };
    SampleNumber const in = valid(theController->MarkIn());
    SampleNumber const out = valid(theController->MarkOut());
    SampleNumber const ref = valid(theController->MarkRef());
    if (in.Sample() != seenIn.Sample() || out.Sample() != seenOut.Sample() ||
        ref.Sample() != seenRef.Sample()) {
      seenIn = in, seenOut = out, seenRef = ref;
      CalcScreenLimits();
      changed = all;
    }
  }
  if (!changed.IsZero()) {
    DrawScale();
    UpdateTracks(changed);
  }
  int const config = theController != nullptr ? theController->DiskConfig() : diskConfig;
  if (config != diskConfig) {
    diskConfig = config;
    InitDiskConfig();
    DrawStatus();
  } else {
    UpdateStatus();
  }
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
    shownPosition = SampleNumber(-1);
    return;
  }
  if (SampleCounter* C = CurCounter(); C != nullptr) C->Format(text, position.Unbias(), 7, 0);
  songLock.Release();
  char const* dot = std::strchr(text, '.');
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
  TriedSongLock songLock;
  if (!songLock.Held()) {
    blockedUpdateMask.fetch_or(kOwePoints);
    return;
  }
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

void ViVarovi::UpdatePoint(int index, int pen, int back) {
  TriedSongLock songLock;
  if (!songLock.Held()) {
    blockedUpdateMask.fetch_or(kOwePoints);
    return;
  }
  ::Song* song = CurSong();
  int const rows = pointList.Height() / 13;
  if (song == nullptr || index < firstPoint || index >= firstPoint + rows ||
      index >= song->NumPoints() || song->SortedPoint(index) == nullptr) {
    songLock.Release();
    return;
  }
  LocatePoint const* pt = song->SortedPoint(index);
  char number[8], name[40], position[SampleCounter::kTextSize] = {};
  std::snprintf(number, sizeof number, "%02d", pt->ID());
  std::snprintf(name, sizeof name, "%s", pt->Name() != nullptr ? pt->Name() : "");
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
  if (!songLock.Held()) {
    blockedUpdateMask.fetch_or(kOwePoints);
    return;
  }
  ::Song* song = CurSong();
  int const n = song != nullptr ? song->NearestIndex(curPosition) : -1;
  if (n != currentPoint) {
    int const rows = pointList.Height() / 13;
    int const old = currentPoint;
    if (song != nullptr && old >= 0 && old < song->NumPoints()) UpdatePoint(old, 0, 255);
    if (n < 0) {
      currentPoint = n;
    } else if (n < firstPoint) {
      currentPoint = firstPoint = n;
      DrawPoints(0);
    } else if (n < firstPoint + rows) {
      currentPoint = n;
      UpdatePoint(n, 255, 0);
    } else {
      currentPoint = n;
      firstPoint = n - rows + 1;
      DrawPoints(0);
    }
  }
  songLock.Release();
}

// ---- track info, lights and meters ----

int ViVarovi::MeterOffsetX(int track) const {
  return track * meterStride + (track / meterGroup) * meterGap;
}

Point ViVarovi::LedPoint(int track, int led) const {
  Point p;
  p.x = static_cast<int16_t>(meterArea.x0 + MeterOffsetX(track) + 6 + (large != 0 ? 134 : 0));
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
    bool const lit = i == P || i <= L || (i == 21 && M > 21);
    int colour = 255;
    if (lit) colour = i <= 10 ? 105 : i <= 20 ? 4 : (M > 21 ? 175 : 219);
    DrawLED(track, i, colour);
  }
}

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
    direct->UpdateLEDTrackNum(x, y, ((offset % 24) + i) % 24, (offset + i) / 24);
  }
  DrawSMPTE();
}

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
      for (int e = 21; e >= 1; --e) DrawLED(t, e, (bits >> (e - 1)) & 1 ? 255 : 105);
    }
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
    int const lamp = reset || lamps == nullptr ? 0 : lamps->ButtonLight(t + 1);
    if (lamp != meterLamp[t]) {
      meterLamp[t] = lamp;
      if (!saverShowing) DrawLight(t);
    }
  }
  return activity;
}

void ViVarovi::DrawNames() {
  TriedSongLock songLock;
  if (!songLock.Held()) {
    blockedUpdateMask.fetch_or(kOweNames);
    return;
  }
  ::Song* song = CurSong();
  direct->PenColor(255);
  direct->BackColor(47);
  int const first = FirstRow(), lh = laneHeight[VertZoom()];
  int const lx = trackRegion.x0;
  for (int r = first; r < first + ShownRows() && r < BaseChannelMask::kTracks; ++r) {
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
  direct->PenColor(0);
  direct->BackColor(255);
  songLock.Release();
}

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
    if (zoomSolo != 0)
      EraseLight(r);
    else
      DrawLight(r);
  }
  DrawNames();
  for (int r = first; r < first + ShownRows() && !stop(r); ++r) {
    int const t = RowTrack(r);
    if (t < 0 || t >= BaseChannelMask::kTracks || inRoute[t] == nullptr) continue;
    int const yy = lh / 2 + (r - first) * lh + 185;
    inRoute[t]->Y(yy);
    outRoute[t]->Y(yy);
    inRoute[t]->Draw(false, true);
    outRoute[t]->Draw(false, true);
  }
}

void ViVarovi::UpdateTrackNumbering(int first, int count) {
  numberingOffset = first;
  numberingCount = std::clamp(count, 0, BaseChannelMask::kTracks);
  UpdateTrackInfo();
  DrawMeters();
}

// ---- the status panel ----

void ViVarovi::UpdateStatus() {
  TriedSongLock songLock;
  if (!songLock.Held()) {
    blockedUpdateMask.fetch_or(kOweStatus);
    return;
  }
  Controller* c = theController;
  ::Song* song = CurSong();
  ::Prefs* prefs = CurPrefs();
  bool counters = false, lanes = false;
  int const mode = c != nullptr ? std::clamp(c->DisplayMode(), 0, 2) : 0;
  if (mode != counterMode) {
    counterMode = mode;
    counters = true;
    if (hz > HorzZoomLimit()) {
      hz = HorzZoomLimit();
      lanes = true;
    }
  }
  char const* rate = "48";
  switch (song != nullptr ? song->SampleRate() : 48000) {
    case 32000: rate = "32"; break;
    case 44056: rate = "44.056"; break;
    case 44100: rate = "44.1"; break;
    case 47952: rate = "47.952"; break;
    case 64000: rate = "64"; break;
    case 88112: rate = "88.112"; break;
    case 88200: rate = "88.2"; break;
    case 95904: rate = "95.904"; break;
    case 96000: rate = "96"; break;
    case 128000: rate = "128"; break;
    case 176224: rate = "176.224"; break;
    case 176400: rate = "176.4"; break;
    case 191808: rate = "191.808"; break;
    case 192000: rate = "192"; break;
    default: break;
  }
  if (std::strcmp(rate, st.sampleRate->Text()) != 0) counters = true;
  st.sampleRate->Text(rate, 1, true);
  st.wordLength->Text(song != nullptr && song->AudioFormat() == 2 ? "24" : "16", 1, true);
  static char const* const kRates[8] = {"24",  "25", "29.97",  "29.97D",
                                        "30D", "30", "23.976", "23.976D"};
  int const r = c != nullptr ? std::clamp(c->SyncTimecodeRate(), 0, 7) : 5;
  if (std::strcmp(kRates[r], st.timecodeRate->Text()) != 0) counters = true;
  timecodeRate = r;
  st.timecodeRate->Text(kRates[r], 1, true);
  int const incoming = c != nullptr ? c->IncomingSmpteRate() : -1;
  char const* in = " ---- ";
  bool mismatch = false;
  switch (incoming) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      in = kRates[incoming];
      mismatch = r != incoming;
      break;
    case 10:
      in = "24 ?";
      mismatch = r != 0 && r != 6;
      break;
    case 14:
      in = "DF";
      mismatch = r != 3 && r != 4;
      break;
    case 15:
      in = "NON-DF";
      mismatch = r != 2 && r != 5;
      break;
    default: break;
  }
  int const locked = c != nullptr ? c->SyncLockFlag() & 0xC : 0;
  st.incomingRate->Fgd(mismatch && locked == 8 ? 175 : 4);
  st.incomingRate->Text(mismatch && Flash() == 0 ? "      " : in, 1, true);
  st.extSync->OnFlag(Lamp(98));
  st.chase->OnFlag(Lamp(94));
  char const* source = "Internal";
  if (c != nullptr && c->SlaveSyncFlag() != 0) {
    int src = c->SyncSource();
    if (theQD6 != nullptr && theQD6->GetSynchronizer() == 7) src = 7;
    static char const* const kSources[13] = {
        "Internal", "SMPTE",   "MTC",     "Video", "Word",      "AES/EBU", "ADAT",
        "MRVLink",  "Biphase", "AES I/O", "TDIF",  "TDIF Word", "MADI"};
    source = src >= 0 && src <= 12 ? kSources[src] : "Internal";
    if (src == 5 && prefs != nullptr && (prefs->DigitalFormat() & 1) != 0) source = "S/PDIF";
  }
  st.syncSource->Text(source, 1, true);
  char const* chase = "Internal";
  if (c != nullptr && c->SlaveChaseFlag() != 0) {
    int ref = c->TimecodeReference();
    if (theQD6 != nullptr && theQD6->GetSynchronizer() == 7) ref = 7;
    chase = ref == 1   ? "SMPTE"
            : ref == 2 ? "MTC"
            : ref == 3 ? "Biphase"
            : ref == 7 ? "MRVLink"
                       : "Internal";
  }
  st.chaseRef->Text(chase, 1, true);
  st.varispeedLamp->OnFlag(Lamp(68));
  st.cycle->OnFlag(Lamp(70));
  if (prefs != nullptr) {
    st.autoPunch->OnFlag(prefs->AutoPunchFlag());
    st.autoInput->OnFlag(prefs->AutoInputFlag());
    st.autoPlay->OnFlag(prefs->AutoPlayFlag());
  }
  if (song != nullptr) {
    st.preRollOn->OnFlag(song->PreRollFlag());
    bool const cents = prefs != nullptr && prefs->VariSpeedUnits() == 1;
    int const decimals = cents ? 0 : 2;
    // The unit's label is a picture: cents from page 1, percent the skin's.
    Rect unit(large != 0 ? 960 : 736, 80, 64, 14);
    if (cents != centsShown) {
      direct->ResetClipRect();
      if (cents)
        direct->UpdateCents(&unit);
      else
        direct->UpdateMainScreen(&unit);
      centsShown = cents;
    }
    if (decimals != st.varispeed->Decimal()) {
      st.varispeed->Decimal(decimals);
      st.varispeed->Draw(true, false);
    }
    // While the chase nudges the clock the number is the nudged rate.
    int factor = song->VariSpeedFactor();
    if (Lamp(68) != 0 && theController != nullptr && (theController->SyncLockFlag() & 0xC) == 8 &&
        prefs != nullptr && prefs->RechaseFlag() == 2 && theSynchronizer != nullptr)
      factor =
          theController->FreqToFactor(static_cast<unsigned long>(theSynchronizer->NudgeFreq()));
    st.varispeed->Value(factor);
    st.preRoll->Value(song->PreRoll());
    st.postRoll->Value(song->PostRoll());
    if (song->UndoDimension() != 0) {
      int const L = song->UndoLevel();
      static char const* const kOps[14] = {"None",   "Record", "Cut",       "Copy",  "Paste",
                                           "Move",   "Erase",  "Loop",      "Slide", "Reverse",
                                           "Import", "Insert", "Gain/Fade", "Pitch"};
      int const op = song->UndoOperation(L);
      char const* text = song->UndoDimension() > 1 && song->UndoFlag(L) != 0
                             ? "None"
                             : (op >= 0 && op <= 13 ? kOps[op] : "None");
      st.undo->Text(text, 1, true);
      int levels = 0;
      for (int j = 0; j < song->UndoDimension(); ++j)
        if (song->UndoOperation(j) != 0 && song->UndoFlag(j) == 0) ++levels;
      st.undoLevels->Value(levels);
    }
    st.startTime->CurSample(song->StartTime());
  }
  if (c != nullptr && c->System() != nullptr && c->System()->NPE() != nullptr)
    st.xfade->Value(c->System()->NPE()->EditXfadeTime());
  st.markIn->CurSample(seenIn);
  st.markOut->CurSample(seenOut);
  if (c != nullptr && c->SyncMarkTriggerWaitingFlag() != 0)
    st.markRef->Text(Flash() != 0 ? " -- WAITING -- " : "               ");
  else
    st.markRef->CurSample(seenRef);
  if (seenIn.Sample() != 0 && seenOut.Sample() != 0)
    st.range->CurSample(SampleNumber(seenOut.Sample() - seenIn.Sample()).Bias());
  else
    st.range->CurSample(SampleNumber(0));
  char const* modeText = counterMode == 1                          ? "Bars / Beats"
                         : counterMode == 2                        ? "Feet / Frames"
                         : c != nullptr && c->SyncDisplay() == 128 ? "Int/Ext SMPTE"
                                                                   : "SMPTE";
  st.counterMode->Text(modeText, 1, true);
  st.link->Text(LinkText(), 1, true);
  UpdateDiskConfig();
  UpdateDigital();
  if (lanes) {
    LogicalMask all;
    all.SetAllTracks();
    CalcScreenLimits();
    UpdateTracks(all);
  }
  if (counters) {
    RedrawCounters();
    DrawSMPTE();
    DrawScale();
    DrawPoints(0);
  }
  if (MORVU_grafixPerfFlag != 0 && !perfShown) {
    UpdateGfxPerfPanels(1);
    perfShown = true;
  } else if (MORVU_grafixPerfFlag == 0 && perfShown) {
    EraseGfxPerfPanels();
    perfShown = false;
  }
  if (large != 0) {
    int const clock = prefs != nullptr ? prefs->ClockMode() : 0;
    if (clock != 0 && !clockShown) {
      UpdateClockBackground(1);
      clockShown = true;
    } else if (clock == 0 && clockShown) {
      EraseClockBackground();
      clockShown = false;
    }
  }
  songLock.Release();
}

char const* ViVarovi::LinkText() const {
  static char const* const kRole[8] = {"Master",    "Slave ID1", "Slave ID2", "Slave ID3",
                                       "Slave ID4", "Slave ID5", "Slave ID6", "Slave ID7"};
  static char const* const kSoloing[8] = {"Soloing Mstr", "Soloing ID1", "Soloing ID2",
                                          "Soloing ID3",  "Soloing ID4", "Soloing ID5",
                                          "Soloing ID6",  "Soloing ID7"};
  static char const* const kOff[8] = {"MstrDisabled", "ID1 Disabled", "ID2 Disabled",
                                      "ID3 Disabled", "ID4 Disabled", "ID5 Disabled",
                                      "ID6 Disabled", "ID7 Disabled"};
  ::Prefs* prefs = CurPrefs();
  MorvuLink const* link = theMorvuLink;
  if (link == nullptr) return "Disabled";
  int id = prefs != nullptr ? prefs->MorvuLinkID() : 0;
  int const units = link->NumUnits();
  if (theController != nullptr && theController->MorvuLinkFlag() != 0) {
    id = link->UnitID();
    if (id >= 0 && id <= units && id < 8) {
      if (Flash() != 0 && link->IsSoloed()) return "Soloed";
      if (Flash() != 0 && link->IsMaster() && link->IsUnsoloed()) {
        int const solo = link->SoloID();
        if (solo >= 0 && solo < 8) return kSoloing[solo];
      }
      return kRole[id];
    }
    return "Disabled";
  }
  if (id >= 0 && id <= units && id < 8) return kOff[id];
  return "Disabled";
}

void ViVarovi::DrawStatus() {
  direct->ResetClipRect();
  for (Rect* r : {&syncBox, &transportBox, &editBox, &marksBox, &strip})
    direct->UpdateMainScreen(r);
  for (StatusItem* i : std::initializer_list<StatusItem*>{
           st.sampleRate, st.wordLength, st.timecodeRate, st.incomingRate, st.extSync,
           st.syncSource, st.chase, st.chaseRef, st.varispeedLamp, st.varispeed, st.cycle,
           st.autoInput, st.autoPunch, st.autoPlay, st.preRollOn, st.preRoll, st.postRoll,
           st.xfade})
    i->Draw(true, false);
  ::Song* song = CurSong();
  if (song != nullptr && song->UndoDimension() != 0) {
    st.undo->Draw(true, false);
    st.undoLevels->Draw(true, false);
  }
  for (StatusItem* i :
       std::initializer_list<StatusItem*>{st.markIn, st.markRef, st.markOut, st.range, st.link,
                                          st.digitalIn, st.startTime, st.counterMode})
    i->Draw(true, false);
  if (MORVU_grafixPerfFlag != 0) {
    UpdateGfxPerfPanels(1);
    perfShown = true;
  } else {
    EraseGfxPerfPanels();
    perfShown = false;
  }
  DrawDiskConfig();
  direct->PenColor(0);
  direct->BackColor(255);
  int const first = FirstRow(), lh = laneHeight[VertZoom()];
  for (int r = first; r < first + ShownRows() && r < numberingCount; ++r) {
    int const t = RowTrack(r);
    if (t < 0 || t >= BaseChannelMask::kTracks || inRoute[t] == nullptr) continue;
    int const yy = lh / 2 + (r - first) * lh + 185;
    inRoute[t]->Y(yy);
    outRoute[t]->Y(yy);
    inRoute[t]->Draw(false, true);
    outRoute[t]->Draw(false, true);
  }
  RedrawCounters();
  taskBoxDrawn = false;
  taskLines[2][0] = taskLines[3][0] = '\0';
  UpdateStatus();
}

void ViVarovi::RedrawCounters() {
  for (StatusSMPTE* s : {st.syncOffset, st.startTime, st.markIn, st.markOut, st.markRef, st.range})
    s->Redraw();
}

void ViVarovi::GroupMinutes(StatusNumber* field, int group) {
  if (field == nullptr) return;
  int colour = 4;
  unsigned long k = 0;
  if (theQD6 != nullptr && theController != nullptr) {
    long v = theQD6->RecKsamples(group, theController->ArmMask());
    if (v == -1) {
      LogicalMask first;
      first.SetTrack(0);
      v = theQD6->RecKsamples(group, theController->Logical2PhysicalMask(first));
    } else {
      colour = Flash() != 0 ? 175 : 255;
    }
    k = v > 0 ? static_cast<unsigned long>(v) : 0;
  }
  char text[SampleCounter::kTextSize] = {};
  SampleCounter* C = CurCounter();
  int const value = C != nullptr ? C->Samples2Units(k, text) : 0;
  if (field->Value() != value) {
    field->Fgd(colour);
    field->Value(value);
  } else if (field->Fgd() != colour) {
    field->Fgd(colour);
    field->Draw(true, false);
  }
}

void ViVarovi::UpdateDiskConfig() {
  for (int g = 0; g < 3; ++g) GroupMinutes(disk.group[g], g);
  char text[64] = "Internal";
  switch (diskConfig) {
    case 1: std::snprintf(text, sizeof text, "External"); break;
    case 2: std::snprintf(text, sizeof text, "Int + Ext"); break;
    case 3: std::snprintf(text, sizeof text, "Ridaz-8"); break;
    case 6: std::snprintf(text, sizeof text, "MORVU 48"); break;
    case 4:
    case 5: {
      int a = 0, b = 0, size = 0;
      if (theController != nullptr)
        theController->DiskConfigInfo(&a, &b, &size, diskConfig == 4 ? 0 : 1);
      int const k = size / 1024;
      char sz[24] = "";
      if (k != 0)
        std::snprintf(sz, sizeof sz, "%s%dk",
                      (diskConfig == 4 ? a < 0 && k > 99 : k > 99) ? "" : " ", k);
      if (diskConfig == 5)
        std::snprintf(text, sizeof text, "Custom%s", sz);
      else if (a < 0)
        std::snprintf(text, sizeof text, "Span%s:ALL", sz);
      else if (b >= 0)
        std::snprintf(text, sizeof text, "Dual%s:%d/%d", sz, a, b);
      else
        std::snprintf(text, sizeof text, "Single%s: %d", sz, a);
      break;
    }
    default: break;
  }
  if (QD6_FakeFlag != 0) std::snprintf(text, sizeof text, "HW Init Failed");
  if ((theQD6 == nullptr || theQD6->MountedFlag() == 0) && Flash() != 0)
    std::snprintf(text, sizeof text, "None");
  if (theQD6 != nullptr && theQD6->MountedFlag() != 0 && MORVU_stressFlag != 0 && Flash() != 0)
    std::snprintf(text, sizeof text, "Stress");
  if (disk.text != nullptr) disk.text->Text(text, 1, true);
}

void ViVarovi::DrawDiskConfig() {
  for (StatusNumber* g : disk.group)
    if (g != nullptr) g->Draw(true, false);
  if (disk.tach != nullptr) disk.tach->Draw(true, false);
  if (disk.text != nullptr) disk.text->Draw(true, false);
}

// ---- digital I/O and routing ----

void ViVarovi::UpdateDigital() {
  TriedSongLock songLock;
  if (!songLock.Held()) {
    blockedUpdateMask.fetch_or(kOweDigital);
    return;
  }
  ::Song* song = CurSong();
  ::Prefs* prefs = CurPrefs();
  int const format = prefs != nullptr ? prefs->DigitalFormat() : 0;
  int const f = format & ~1;
  char const* name = " None";
  switch (f) {
    case 2: name = (format & 1) != 0 ? "S/PDIF" : "AES 2"; break;
    case 4: name = "ADAT"; break;
    case 8: name = " TDIF"; break;
    case 16: name = "AES M"; break;
    case 32: name = " MADI"; break;
    default: break;
  }
  int const sdq = theController != nullptr ? theController->SDQFactor() : 1;
  char const* prefix = sdq == 2 || sdq == 4 ? "" : " ";
  char const* suffix = sdq == 2 ? ":D" : sdq == 4 ? ":Q" : "";
  char text[24];
  std::snprintf(text, sizeof text, "%s%s%s", prefix, name, suffix);
  st.digitalIn->Fgd(f != 0 ? 39 : 4);
  st.digitalIn->Text(text, 1, true);
  if (song != nullptr) {
    for (int i = 0; i < rowsOfLayout && i < BaseChannelMask::kTracks; ++i) {
      int const t = RowTrack(i);
      if (t < 0 || t >= BaseChannelMask::kTracks || inRoute[t] == nullptr) continue;
      int const n = song->InputRouting(t);
      char input[16];
      int colour = 4;
      if (f == 2 && song->DigitalInLeft() == t) {
        std::snprintf(input, sizeof input, "L");
        colour = 39;
      } else if (f == 2 && song->DigitalInRight() == t) {
        std::snprintf(input, sizeof input, "R");
        colour = 39;
      } else {
        std::snprintf(input, sizeof input, "%d", std::clamp(n + 1, -99, 99));
        if ((f == 4 || f == 8 || f == 16 || f == 32) &&
            (song->DigitalInAllTracksFlag() != 0 || song->DigitalInTracksPref().Track(n) != 0))
          colour = 39;
      }
      bool const onScreen = IsTrackOnScreen(t) != 0;
      bool const colourChanged = inRoute[t]->Fgd() != colour;
      inRoute[t]->Fgd(colour);
      inRoute[t]->Text(input, onScreen ? 1 : 0, colourChanged);
      char output[24] = "";
      if (song->DigitalOutLeft() == t)
        std::snprintf(output, sizeof output, "L");
      else if (song->DigitalOutRight() == t)
        std::snprintf(output, sizeof output, "R");
      int firstOut = -1, outs = 0;
      for (int j = 0; j < 24; ++j)
        if (song->OutputRouting(j) == t) {
          if (firstOut < 0) firstOut = j;
          ++outs;
        }
      if (firstOut >= 0) {
        size_t const len = std::strlen(output);
        std::snprintf(output + len, sizeof output - len, "%d%s", firstOut + 1, outs > 1 ? ">" : "");
      }
      outRoute[t]->Text(output, onScreen ? 1 : 0, false);
    }
  }
  if (displayMode == 2 && song != nullptr) {
    int const first = FirstRow(), lh = laneHeight[VertZoom()];
    for (int r = first; r < first + ShownRows() && r < rowsOfLayout; ++r) {
      int const y0 = (r - first) * lh;
      int const t = RowTrack(r);
      direct->ResetClipRect();
      direct->HorzLine(0, y0 + lh, blockPort.Width(), 0);
      direct->MoveTo(0, y0 + lh - 1 - 10);
      bool firstNumber = true;
      for (int m = first; m < first + ShownRows() && m < 24; ++m)
        if (song->OutputRouting(m) == t) {
          direct->GFXPrintf(firstNumber ? "%d" : ",%d", m + 1);
          direct->MoveRel(firstNumber ? 7 * (m + 1 > 9 ? 2 : 1) : 7 * (m + 1 > 9 ? 3 : 2), 0);
          firstNumber = false;
        }
      int px = 0, py = 0;
      direct->QueryPosn(&px, &py);
      direct->DrawRect(px + 1, y0 + 1, blockPort.Width(), y0 + lh - 1, 47);
    }
  }
  songLock.Release();
}

void ViVarovi::DoDigitalFlag(int on) {
  if (on != 0 && displayMode != 2) {
    displayMode = 2;
    direct->ResetClipRect();
    direct->UpdateMainScreen(&screenRect);
    DrawDigital();
  } else if (on == 0 && displayMode == 2) {
    displayMode = 0;
    DrawTracks();
    DrawStatus();
  }
}

// ---- small panels ----

void ViVarovi::DrawLCD(int) {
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
  Rect const saved = direct->ClipRect();
  direct->ResetClipRect();
  Rect box(bx, by, pointsPanel.Width() + 32, 40);
  if (!taskBoxDrawn) {
    direct->UpdateBackgroundTaskLCDScreen(&box);
    taskBoxDrawn = true;
  }
  direct->ClipRect(&box);
  for (int i = 0; i < 2; ++i) {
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
  if (!taskBoxDrawn && taskLines[0][0] == '\0' && taskLines[1][0] == '\0') return;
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
  Rect r = large != 0 ? Rect(235, 724, 216, 44) : Rect(11, 556, 216, 44);
  direct->ResetClipRect();
  direct->UpdateMainScreen(&r);
}

void ViVarovi::UpdateClockBackground(int on) {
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

status_t (*ViVarovi::cpuInfo)(uint32, uint32, cpu_info*) = get_cpu_info;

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
    if (animatePasses % 4 == 0 && MORVU_grafixPerfFlag != 0) {
      UpdateCPULoad();
      st.cpu->Percent(static_cast<int>(averageLoad * 100));
      unsigned long const maxMem = RTXMemory::MaximumMemory();
      unsigned long used = maxMem - RTXMemory::AvailableMemory();
      unsigned long most = maxMem;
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
        st.outputSpeed->Percent(static_cast<int>(speed / 510));
      }
      st.regions->Value(Region::GlobalCount());
    }
    ::Prefs* prefs = CurPrefs();
    if (prefs != nullptr && prefs->ShowSyncDriftMode() != 0) {
      char drift[32];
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
      std::strftime(clock, sizeof clock, prefs->ClockMode() == 1 ? "%H:%M:%S" : "%I:%M:%S %p",
                    &local);
      direct->PenColor(0);
      direct->BackColor(255);
      direct->ResetClipRect();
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
