// The debug list view: the newest log lines in place of the track area,
// drawn into page 12 and copied to the screen by the pass. The log device
// keeps the lines and the view's scrolling state, under its store lock.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "RTXDebug.h"
#include "graphics/DirectScreen.h"
#include "graphics/ViVarovi.h"

namespace {

using TD = RTXTextDebug;

// Pixel rows a text line takes in page 12: line k of the view begins at row 12 * H + 11 * k, with
// its text one row lower.
constexpr int kLine = 11;

// Line n of the store without its newline, "" past the end.
std::string LineAt(int n) {
  // The list has no index, so the walk starts at its head each time. DebugPass holds the store
  // lock around this; the mutex is not recursive, so it must not be taken here again.
  int i = 0;
  for (DebugListString* s = TD::debugStringList.peekHead(); s != nullptr;
       s = TD::debugStringList.next(s), ++i)
    if (i == n) {
      std::string text = s->String();
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      return text;
    }
  return {};
}

}  // namespace

int ViVarovi::ScrollBack() const {
  std::lock_guard<std::mutex> lock(TD::StoreLock());
  return TD::debugOnScreenTopLine;
}

int ViVarovi::ScrollAcross() const {
  std::lock_guard<std::mutex> lock(TD::StoreLock());
  return TD::debugOnScreenXOffset;
}

// Leaving the list goes to mode 0 whatever mode it was opened from. The store lock is dropped
// before the limits and lanes are worked out and drawn again, so that slow part runs without it.
void ViVarovi::DoDebugFlag(int on) {
  std::unique_lock<std::mutex> lock(TD::StoreLock());
  if (on == 0 && displayMode == 1) {
    displayMode = 0;
    TD::debugOnScreenActive = false;
    TD::debugOnScreenRedraw = 1;
    lock.unlock();
    CalcScreenLimits();
    DrawTracks();
  } else if (on != 0 && displayMode != 1) {
    displayMode = 1;
    // -1 makes the next DebugPass print the whole page; 0 would leave it as it was.
    TD::debugOnScreenNewLine = -1;
    TD::debugOnScreenActive = true;
    TD::debugOnScreenRedraw = 1;
  }
}

void ViVarovi::ScrollAcross(int steps) {
  std::lock_guard<std::mutex> lock(TD::StoreLock());
  if (displayMode != 1) return;
  // Seven positions, 0 to 342 in steps of 57: two steps on from 285 give 399, held at 342. The
  // lines in page 12 are printed without this offset, so no reprint is asked for.
  TD::debugOnScreenXOffset = std::clamp(TD::debugOnScreenXOffset + 57 * steps, 0, 342);
  TD::debugOnScreenRedraw = 1;
}

// Moves the top line: -1 and 1 by a line, 999 to the end, other values by a page less one line, so
// one line stays in sight. With 32 lines showing, a page up from 100 goes to 69. State 1 follows
// new lines at the end; scrolling up from there gives state 2, which holds the view.
void ViVarovi::ScrollBack(int how) {
  std::lock_guard<std::mutex> lock(TD::StoreLock());
  if (displayMode != 1 || how == 0) return;
  int const lines = TD::debugOnScreenLines, visibleLines = TD::debugOnScreenVisibleLines;
  int const last = std::max(0, lines - visibleLines);
  int& top = TD::debugOnScreenTopLine;
  if (how == -1) {
    if (TD::debugOnScreenState == 1) TD::debugOnScreenState = 2;
    if (TD::debugOnScreenLost != 0 && top == 0) {
      TD::debugOnScreenLost = 0;
      TD::debugOnScreenNewLine = -1;
    } else if (--top < 0) {
      top = 0;
      return;
    } else {
      TD::debugOnScreenNewLine = -1;
    }
  } else if (how == 1) {
    int const t = top;
    top = t + 1;
    if (TD::debugOnScreenLost != 0 && t == 0) {
      top = 0;
      TD::debugOnScreenLost = 0;
      TD::debugOnScreenNewLine = -1;
    } else if (t + 1 > last) {
      top = t;
      return;
    } else {
      if (t + 1 == last) TD::debugOnScreenState = 1;
      TD::debugOnScreenNewLine = -1;
    }
  } else if (how == 999) {
    top = last;
    TD::debugOnScreenState = 1;
    TD::debugOnScreenNewLine = -1;
  } else if (how < 0) {
    if (TD::debugOnScreenState == 1) TD::debugOnScreenState = 2;
    top = std::max(0, top - (visibleLines - 1));
    TD::debugOnScreenNewLine = -1;
  } else {
    top += visibleLines - 1;
    if (top >= last) {
      top = last;
      TD::debugOnScreenState = 1;
    }
    TD::debugOnScreenNewLine = -1;
  }
  TD::debugOnScreenRedraw = 1;
}

// Scrolling and new lines are drawn by the rendering thread: other tasks
// only move the state and ask for a redraw, so only one thread draws.
void ViVarovi::DebugScroll(int) {
  std::lock_guard<std::mutex> lock(TD::StoreLock());
  TD::debugOnScreenNewLine = -1;
}

// Expects the top line already moved: the kept rows shift by 11 and the one uncovered line is
// printed. With 32 lines showing, 341 rows move and line top + 31 goes in at row 341.
void ViVarovi::ScrollDebugLines(int direction) {
  int const H = height, visibleLines = TD::debugOnScreenVisibleLines;
  int const rows = (visibleLines - 1) * kLine;
  if (direction == 1) {
    direct->BitBlit(0, 12 * H + 12, 0, 12 * H + 1, width - 1, rows);
    PrintDebugListLine(TD::debugOnScreenTopLine + visibleLines - 1, (visibleLines - 1) * kLine);
  } else if (direction == -1) {
    direct->BitBlit(0, 12 * H, 0, 12 * H + 11, width - 1, rows);
    PrintDebugListLine(TD::debugOnScreenTopLine, 0);
  } else {
    PrintDebugList();
  }
  TD::debugOnScreenNewLine = 0;
}

void ViVarovi::PrintDebugList() {
  int const H = height;
  if (large == 0) TD::debugOnScreenVisibleLines = 32;
  direct->ResetClipRect();
  direct->DrawRect(0, 12 * H, width - 1, 13 * H - 1, 255);
  DrawDebugViewRegion();
  int const top = TD::debugOnScreenTopLine;
  int k = 0;
  int i = 0;
  for (DebugListString* s = TD::debugStringList.peekHead();
       s != nullptr && k < TD::debugOnScreenVisibleLines; s = TD::debugStringList.next(s), ++i) {
    if (i < top) continue;
    std::string text = s->String();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    direct->MoveTo(6, 12 * H + kLine * k + 1);
    direct->DrawTransparentString(text.c_str(), false, true);
    ++k;
  }
}

void ViVarovi::PrintDebugListLine(int index, int y) {
  int const H = height;
  direct->ResetClipRect();
  direct->DrawRect(0, 12 * H + y, width - 1, 12 * H + y + kLine - 1, 255);
  std::string const text = LineAt(index);
  direct->MoveTo(6, 12 * H + y + 1);
  direct->DrawTransparentString(text.c_str(), false, true);
  // The fill above ran over the full width and wiped this part of the scroll bar, so the bar is
  // drawn again.
  DrawDebugViewRegion();
}

void ViVarovi::DrawDebugViewRegion() {
  int const H = height, visibleLines = std::max(1, TD::debugOnScreenVisibleLines);
  int const L = std::max(TD::debugOnScreenLines, visibleLines);
  double const f = std::min(1.0, static_cast<double>(visibleLines) / L);
  double const p = std::min(1.0, static_cast<double>(TD::debugOnScreenTopLine) / (L + 1));
  int const c = visibleLines * kLine;
  direct->DrawRect(1, 12 * H + 1, 4, 12 * H + c, 166);
  direct->DrawRect(2, 12 * H + 1 + static_cast<int>(c * p), 3,
                   12 * H + static_cast<int>(c * (f + p)), TD::debugOnScreenState == 2 ? 219 : 47);
}

void ViVarovi::DebugPass() {
  std::lock_guard<std::mutex> lock(TD::StoreLock());
  if (displayMode != 1) return;
  int const added = TD::debugOnScreenNewLine;
  if (added == 0) return;
  if (added == -1 || TD::debugOnScreenState == 0) {
    PrintDebugList();
    TD::debugOnScreenNewLine = 0;
  } else if (TD::debugOnScreenState == 1) {
    if (added == 1)
      ScrollDebugLines(1);
    else
      PrintDebugList();
    TD::debugOnScreenNewLine = 0;
  } else {
    // In state 2 the page is not reprinted. When the store is full the top index moves back with
    // the dropped lines, so it still names the same text: top 5 with 8 added gives -3, which
    // becomes 0 with the lost mark set.
    if (TD::debugOnScreenFull) {
      TD::debugOnScreenTopLine -= added;
      if (TD::debugOnScreenTopLine < 0) {
        TD::debugOnScreenTopLine = 0;
        TD::debugOnScreenLost = 1;
      }
    } else {
      DrawDebugViewRegion();
    }
    TD::debugOnScreenNewLine = 0;
  }
  TD::debugOnScreenRedraw = 1;
}

void ViVarovi::RefillDebugList() {
  // Cleared before the store lock is taken, so Reset does not run under it.
  ClearWinDebugList();
  RTXDebugView* view = TD::DebugView();
  std::lock_guard<std::mutex> lock(TD::StoreLock());
  for (DebugListString* s = TD::debugStringList.peekHead(); s != nullptr;
       s = TD::debugStringList.next(s)) {
    std::string text = s->String();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (view != nullptr) view->ShowString((text + "\n").c_str());
  }
}

void ViVarovi::ClearWinDebugList() {
  if (RTXTextDebug* device = TD::theTextDebug.load(); device != nullptr) device->Reset(1);
}
