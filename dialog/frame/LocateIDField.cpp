// A field that chooses one locate point of the current song by its id: two typed digits.
#include "dialog/frame/LocateIDField.h"

#include <cctype>
#include <cstdio>

#include "control/inc/Controller.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/Dialog.h"
#include "dialog/frame/WheelCounter.h"
#include "model/LocatePoint.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Keeps a point's place in the song and its id in step while the user picks a locate point.
// SetIndex starts from a place in the sorted points and SetID from an id; both recompute cursorX
// and report the id through the changed callback. Initialize has to run first, since it sets the
// wheel's range and the starting choice; keys and wheel then go through these setters and Redraw.
int Points() {
  Song* song = CurrentSong();
  return song != nullptr ? song->NumPoints() : 0;
}

LocatePoint* Sorted(int index) {
  Song* song = CurrentSong();
  return song != nullptr && index >= 0 ? song->SortedPoint(index) : nullptr;
}

}  // namespace

LocateIDField::LocateIDField(int id, int column, int row, int width, int all)
    : Field(id, column, row, width, 1), wheel(new WheelCounter(0, 0, 4)), allFlag(all) {}

LocateIDField::~LocateIDField() { delete wheel; }

// Ids below -4 can be chosen only with allFlag nonzero; an index without a point is not eligible.
bool LocateIDField::Eligible(int index) const {
  LocatePoint const* point = Sorted(index);
  return point != nullptr && (allFlag != 0 || point->ID() >= -4);
}

void LocateIDField::Initialize(Dialog* dialog) {
  Field::Initialize(dialog);
  int const n = Points();
  wheel->MinMax(0, n > 0 ? n - 1 : 0);
  digitFlag = 0;
  int const last = theController != nullptr ? theController->LastLocateID() : 0;
  Song* song = CurrentSong();
  if (allFlag != 0 || last >= -4)
    SetIndex(song != nullptr ? song->PointIndex(last) : -1);
  else
    pointIndex = -1;
  // SetIndex raises pointIndex from -1, which ends the loop at the first eligible point.
  for (int i = 0; pointIndex < 0 && i < n; i++)
    if (Eligible(i)) SetIndex(i);
  if (pointIndex < 0) SetID(-1);
}

void LocateIDField::SetIndex(int i) {
  pointIndex = i;
  LocatePoint const* point = Sorted(i);
  pointID = point != nullptr ? point->ID() : 0;
  // Must follow the new pointID, which IDWidth reads: two digits in a field of width 4 give
  // cursorX 2.
  cursorX = IDWidth() + width - 4;
  Changed(changed, pointID);
}

void LocateIDField::SetID(int id) {
  pointID = id;
  Song* song = CurrentSong();
  pointIndex = song != nullptr ? song->PointIndex(id) : -1;
  cursorX = IDWidth() + width - 4;
  Changed(changed, pointID);
}

int LocateIDField::IDWidth() const {
  return Song::IsReservedName(pointID) != 0 ? Song::ReservedNameWidth(pointID) : 2;
}

void LocateIDField::Show() const {
  if (theDisplay == nullptr) return;
  char text[24];
  if (Song::IsReservedName(pointID) != 0)
    std::snprintf(text, sizeof text, "%s ", Song::ReservedName(pointID));
  else
    std::snprintf(text, sizeof text, "%02d ", static_cast<int>(pointID));
  theDisplay->Lcd()->WriteString(column, row, text, 1);
}

void LocateIDField::Redraw() const {
  Show();
  if (owner != nullptr) owner->ShowCursor();
}

int LocateIDField::ButtonPress(unsigned code) {
  int const n = Points();
  if (code == Buttons::UP) {
    for (int i = pointIndex + 1; i < n; i++)
      if (Eligible(i)) {
        SetIndex(i);
        break;
      }
  } else if (code == Buttons::DOWN) {
    for (int i = pointIndex - 1; i >= 0; i--)
      if (Eligible(i)) {
        SetIndex(i);
        break;
      }
  } else if (code == kMarkInKey || code == kMarkOutKey || code == kMarkRefKey) {
    SetID(code == kMarkInKey ? -1 : code == kMarkOutKey ? -2 : -3);
  } else if (Buttons::IsNumeric(code)) {
    int const d = static_cast<int>(code) - 109;
    // Typing 4 and then 2 sets id 4, then 4 * 10 + 2 = 42; a third digit starts a new id. The
    // early return below keeps digitFlag, which the other keys handled here clear.
    if (digitFlag != 0) {
      digitFlag = 0;
      SetID(pointID * 10 + d);
    } else {
      digitFlag = 1;
      SetID(d);
    }
    Redraw();
    return 0;
  } else if (Buttons::IsAscii(code) != 0) {
    int const wanted = std::toupper(Buttons::ToAscii(code));
    int const start = pointIndex;
    for (int step = 0; step < n; step++) {
      // Starts after the present point and wraps: with n = 5 and start = 3 the order is 4, 0, 1,
      // 2, and the break below stops at 3. Pressing a letter again thus steps on to the next
      // match.
      int const i = start < 0 ? step : (start + 1 + step) % n;
      if (start >= 0 && i == start) break;
      LocatePoint const* point = Sorted(i);
      char const* name = point != nullptr ? point->Name() : nullptr;
      if (name != nullptr && std::toupper(static_cast<unsigned char>(name[0])) == wanted) {
        SetIndex(i);
        break;
      }
    }
  } else {
    return Field::ButtonPress(code);
  }
  digitFlag = 0;
  Redraw();
  return 0;
}

void LocateIDField::Wheel(int ticks) {
  wheel->Add(ticks);
  int const v = static_cast<int>(wheel->Value());
  // The counter has already moved, so further ticks can pass an ineligible point while the field
  // stays put.
  if (v == pointIndex || Sorted(v) == nullptr || !Eligible(v)) return;
  SetIndex(v);
  Redraw();
}
