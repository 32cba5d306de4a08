// Service tests of the panels: the meter bridge and the per-track lamps in patterns.
#include "dialog/disk/PanelTestDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "MorvuSwitches.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

constexpr unsigned long kAllDark = 0x1FFFFF;
constexpr int kTopSegmentBit = 20;
constexpr int kSweepTicks = 5;

char const* const M_meterModes[] = {"1-LED ", "1-ROW ", "1-COL ", "ALLCOL"};
char const* const M_ledModes[] = {"ALL ON", "ALL OFF", "ALL ROWS", "1 ROW", "1 LED"};

std::vector<std::string> Numbered(char const* stem, int first, int last) {
  std::vector<std::string> names;
  for (int i = first; i <= last; i++) names.push_back(stem + std::to_string(i));
  return names;
}

void Add(std::vector<std::string>& to, std::vector<std::string> const& names) {
  to.insert(to.end(), names.begin(), names.end());
}

void Add(std::vector<std::string>& to, std::initializer_list<char const*> names) {
  for (char const* n : names) to.emplace_back(n);
}

std::vector<unsigned> Codes(std::vector<std::string> const& names) {
  std::vector<unsigned> codes;
  for (std::string const& n : names) codes.push_back(DIAG_ButtonCode(n.c_str()));
  return codes;
}

std::vector<std::string> Letters(char const* letters) {
  std::vector<std::string> names;
  for (char const* c = letters; *c != 0; c++) names.emplace_back(1, *c);
  return names;
}

std::vector<std::string> Segments() {
  std::vector<std::string> names = Numbered("SEG A", 0, 6);
  Add(names, Numbered("SEG B", 0, 6));
  return names;
}

std::vector<std::vector<unsigned>> LedTable(bool kp4ii) {
  std::vector<std::vector<std::string>> rows;
  if (kp4ii) {
    rows.push_back(Numbered("TRACK ", 1, 24));
    rows.push_back(Numbered("TRACK ", 25, BaseChannelMask::kTracks));
    rows.push_back(Numbered("MACRO", 1, 8));
    Add(rows.back(), {"REC SAFE"});
    rows.push_back({"BACKUP", "RESTORE", "EXPORT", "IMPORT", "MOUNT", "TRACKS 49 -> 96", "MVLINK",
                    "MVLINK SOLO", "TRACK SOLO"});
    rows.push_back({"PROJECT", "NEW PROJ", "COPY PROJ", "DEL PROJ", "NAME PROJ", "NAME TRACK",
                    "PROJ NOTES", "HELP", "AUTO INPUT"});
    rows.push_back({"ZOOM IN", "ZOOM OUT", "VERTICAL ZOOM IN", "VERTICAL ZOOM OUT",
                    "VERTICAL SCROLL UP", "VERTICAL SCROLL DOWN", "SPARE GRAFIX", "ZOOM SOLO"});
    rows.push_back({"CAPTURE", "VARISPEED", "EXT SYNC", "SHIFT", "CHASE"});
    rows.push_back({"AUTO PLAY", "AUTO PUNCH", "CYCLE", "PRE/POSTROLL"});
    rows.push_back({"REWIND", "FASTFWD", "PLAY", "STOP", "RECORD", "JOG", "MARK REF"});
  } else {
    rows.push_back(Numbered("TRACK ", 1, 8));
    Add(rows.back(), {"REC SAFE"});
    rows.push_back(Numbered("TRACK ", 9, 16));
    Add(rows.back(), {"TRACK SOLO"});
    rows.push_back(Numbered("TRACK ", 17, 24));
    Add(rows.back(), {"AUTO INPUT"});
    rows.push_back({"CAPTURE", "VARISPEED", "EXT SYNC", "SHIFT", "CHASE"});
    rows.push_back({"AUTO PLAY", "AUTO PUNCH", "CYCLE", "PRE/POSTROLL"});
    rows.push_back({"REWIND", "FASTFWD", "PLAY", "STOP", "RECORD", "JOG", "SHUTTLE"});
  }
  rows.push_back(Segments());
  std::vector<std::vector<unsigned>> table;
  for (auto const& r : rows) table.push_back(Codes(r));
  return table;
}

// The keypad and the keyboard part both remotes share, 7 to MOVE and Q to M.
void AddKeypad(std::vector<std::string>& names) {
  Add(names, {"7",      "8",          "9",          "MINUS",      "4",     "5",
              "6",      "PLUS",       "1",          "2",          "3",     "MENU/PREV",
              "0",      "ENTER TIME", "RECALL LOC", "ENTER",      "LEFT",  "UP",
              "DOWN",   "RIGHT",      "AUTO PLAY",  "AUTO PUNCH", "CYCLE", "PRE/POSTROLL",
              "MODIFY", "ERASE",      "SLIDE",      "LOOP",       "CUT",   "COPY",
              "PASTE",  "MOVE"});
  Add(names, Letters("QWERTYUIOP"));
  Add(names, {"BACKSPACE"});
  Add(names, Letters("ASDFGHJKL"));
  Add(names, Letters("ZXCVBNM"));
  Add(names, {"#", "&", "SPACE", "REWIND", "FASTFWD", "PLAY", "STOP", "RECORD", "JOG"});
}

std::vector<unsigned> KeyTable(bool kp4ii) {
  std::vector<std::string> names;
  if (kp4ii) {
    names = Numbered("TRACK ", 1, BaseChannelMask::kTracks);
    Add(names, Numbered("MACRO", 1, 8));
    Add(names, {"BACKUP",
                "RESTORE",
                "EXPORT",
                "IMPORT",
                "MOUNT",
                "TRACKS 49 -> 96",
                "MVLINK",
                "MVLINK SOLO",
                "PROJECT",
                "NEW PROJ",
                "COPY PROJ",
                "DEL PROJ",
                "NAME TRACK",
                "NAME PROJ",
                "PROJ NOTES",
                "HELP",
                "ZOOM IN",
                "ZOOM OUT",
                "VERTICAL ZOOM IN",
                "VERTICAL ZOOM OUT",
                "VERTICAL SCROLL UP",
                "VERTICAL SCROLL DOWN",
                "SPARE GRAFIX",
                "ZOOM SOLO",
                "REC SAFE",
                "TRACK SOLO",
                "AUTO INPUT",
                "FOOT STOP PLAY",
                "FOOT GOTO LAST",
                "FOOT PUNCH IN",
                "CAPTURE",
                "VARISPEED",
                "DIGITAL I/O",
                "EXT SYNC",
                "SHIFT",
                "CANCEL",
                "MARK LOC",
                "EDIT LOC",
                "CHASE",
                "UNDO"});
    AddKeypad(names);
    Add(names, {"MARK REF", "MARK IN", "MARK OUT"});
  } else {
    names = Numbered("TRACK ", 1, 24);
    Add(names, {"REC SAFE", "TRACK SOLO", "AUTO INPUT", "FOOT STOP PLAY", "FOOT GOTO LAST",
                "FOOT PUNCH IN", "UNDO", "VARISPEED", "PROJECT", "EXT SYNC", "SHIFT", "CANCEL",
                "MARK LOC", "EDIT LOC", "CHASE", "DIGITAL I/O"});
    AddKeypad(names);
    Add(names, {"SHUTTLE", "MARK IN", "MARK OUT"});
  }
  return Codes(names);
}

LED* Led() { return theDisplay != nullptr ? theDisplay->Led() : nullptr; }

}  // namespace

unsigned DIAG_ButtonCode(char const* name) {
  for (unsigned c = 1; c < Buttons::kCodes; c++)
    if (Buttons::name[c] != nullptr && std::strcmp(Buttons::name[c], name) == 0) return c;
  return 0;
}

// ---- SWEEP --------------------------------------------------------------------------

PanelSweepDialog::PanelSweepDialog(int popLevels, int firstMode)
    : TwoLineDialog(popLevels, Buttons::MENUESC_FP, Buttons::CANCEL),
      firstMode(firstMode),
      mode(firstMode) {}

bool PanelSweepDialog::Bounce(int& pos, int last) {
  if (up) {
    if (pos < last)
      pos++;
    else
      up = false;
    return false;
  }
  if (pos > 0) {
    pos--;
    return false;
  }
  up = true;
  return true;
}

int PanelSweepDialog::Tick() {
  Draw();
  if (automatic && ++counter >= kSweepTicks) {
    counter = 0;
    Sweep();
  }
  return Dialog::Tick();
}

int PanelSweepDialog::ButtonPress(unsigned code) {
  switch (code) {
    case Buttons::PLAY:
    case Buttons::PLAY_FP:
      automatic = true;
      counter = 0;
      up = true;
      row = 0;
      column = 0;
      SetMode(static_cast<unsigned>(firstMode));
      break;
    case Buttons::STOP:
    case Buttons::STOP_FP:
      if (automatic)
        automatic = false;
      else
        SetMode(static_cast<unsigned>(mode + 1));
      break;
    case Buttons::REWIND_FP:
    case Buttons::LEFT: column = column > 0 ? column - 1 : LastColumn(); break;
    case Buttons::FASTFWD_FP:
    case Buttons::RIGHT: column = column < LastColumn() ? column + 1 : 0; break;
    default: break;
  }
  return Dialog::ButtonPress(code);
}

// ---- METER TEST ------------------------------------------------------------------

MeterTestDialog::MeterTestDialog(int popLevels)
    : PanelSweepDialog(popLevels, 1),
      columns(MORVU_48Flag != 0 ? BaseChannelMask::kTracks : 24),
      savedBitmask(theDisplay != nullptr ? theDisplay->BitmaskFlag() : 1) {}

void MeterTestDialog::Initialize() {
  TwoLineDialog::Initialize();
  if (TrackMeters* m = Meters()) m->BallisticsFlag(0);
  UpdateMask(4, 0);
  UpdateMask(64, 0);
  CursorOff();
  SetMode(static_cast<unsigned>(mode));
  Draw();
}

void MeterTestDialog::Finish() {
  if (TrackMeters* m = Meters()) m->BallisticsFlag(1);
  if (theDisplay != nullptr) theDisplay->BitmaskFlag(savedBitmask);
  TwoLineDialog::Finish();
}

// Row 0 EDIT, 1 SOLO, 2 INPUT, 3 TRACK and ARM of the column's track.
void MeterTestDialog::Lamps(int c, int r, int on) const {
  LED* led = Led();
  if (led == nullptr) return;
  unsigned const n = static_cast<unsigned>(c) + 1;
  switch (r) {
    case 0: led->ButtonLight(331 + n, on); break;
    case 1: led->ButtonLight(235 + n, on); break;
    case 2: led->ButtonLight(187 + n, on); break;
    case 3:
      led->ButtonLight(n, on);
      led->ButtonLight(283 + n, on);
      break;
    default: break;
  }
}

void MeterTestDialog::SetMode(unsigned m) {
  mode = static_cast<int>(m % 4);
  TrackMeters* meters = Meters();
  if (theDisplay != nullptr) theDisplay->BitmaskFlag(mode == 0 ? 1 : 0);
  for (int c = 0; c < columns; c++) {
    if (meters != nullptr) {
      if (mode == 0) {
        meters->Bitmask(c, kAllDark);
      } else {
        meters->Power(c, 0);
        meters->Peak(c, 0);
      }
    }
    for (int r = 0; r < 4; r++) Lamps(c, r, 0);
  }
}

// A bar up to the row with its top segment as the peak (the clip lamp for
// the two top rows), and every lamp row; below the meter, lamp rows 0 up to
// the row.
void MeterTestDialog::DrawColumn(int c, int shownRow, bool lit) const {
  TrackMeters* meters = Meters();
  int const level = lit && shownRow >= 4 ? shownRow - 3 : 0;
  if (meters != nullptr) {
    meters->Power(c, static_cast<unsigned char>(level));
    meters->Peak(c, static_cast<unsigned char>(level));
  }
  for (int r = 0; r < 4; r++) Lamps(c, r, lit && (shownRow >= 4 || r <= shownRow) ? 1 : 0);
}

void MeterTestDialog::Draw() {
  TrackMeters* meters = Meters();
  for (int c = 0; c < columns; c++) {
    switch (mode) {
      case 0: {
        // One element: segment s (rows 4 up) is bit s - 1, the clip row the top bit.
        unsigned long mask = kAllDark;
        bool const here = c == column;
        if (here && row >= 4) mask &= ~(1ul << std::min(row - 4, kTopSegmentBit));
        if (meters != nullptr) meters->Bitmask(c, mask);
        for (int r = 0; r < 4; r++) Lamps(c, r, here && r == row ? 1 : 0);
        break;
      }
      case 1:
        if (meters != nullptr) {
          meters->Power(c, 0);
          meters->Peak(c, static_cast<unsigned char>(row >= 4 ? row - 3 : 0));
        }
        for (int r = 0; r < 4; r++) Lamps(c, r, r == row ? 1 : 0);
        break;
      case 2: DrawColumn(c, row, c == column); break;
      default: DrawColumn(c, row, true); break;
    }
  }
  Centre(0, "METER TEST");
  char line[40];
  std::snprintf(line, sizeof line, "%s R:%02d TK%02d", M_meterModes[mode], row + 1, column + 1);
  WriteRow(1, line);
}

void MeterTestDialog::Sweep() {
  switch (mode) {
    case 1:
    case 3:
      if (Bounce(row, kRows - 1)) {
        column = 0;
        int const from = mode;
        SetMode(from == 1 ? 2 : 1);
        row = from == 1 ? kRows - 1 : 0;
      }
      break;
    case 2:
      if (Bounce(column, columns - 1)) {
        column = 0;
        row = 0;
        SetMode(3);
      }
      break;
    default: break;
  }
}

int MeterTestDialog::ButtonPress(unsigned code) {
  switch (code) {
    case Buttons::UP: row = row < kRows - 1 ? row + 1 : 0; break;
    case Buttons::DOWN: row = row > 0 ? row - 1 : kRows - 1; break;
    default: break;
  }
  return PanelSweepDialog::ButtonPress(code);
}

// ---- LED TEST -------------------------------------------------------------------------

LedTestDialog::LedTestDialog(int popLevels)
    : PanelSweepDialog(popLevels, 0), table(LedTable(MORVU_kp4ManlyFlag != 0)) {}

void LedTestDialog::Initialize() {
  TwoLineDialog::Initialize();
  UpdateMask(127, 0);
  CursorOff();
  SetRow(static_cast<unsigned>(row));
  SetMode(static_cast<unsigned>(mode));
  Draw();
}

void LedTestDialog::SetRow(unsigned r) {
  row = static_cast<int>(r % table.size());
  if (column > Last()) column = Last();
}

void LedTestDialog::SetMode(unsigned m) { mode = static_cast<int>(m % 5); }

void LedTestDialog::Draw() {
  if (LED* led = Led()) {
    for (int r = 0; r < Rows(); r++) {
      std::vector<unsigned> const& lamps = table[static_cast<size_t>(r)];
      for (int c = 0; c < static_cast<int>(lamps.size()); c++) {
        bool on = false;
        switch (mode) {
          case 0: on = true; break;
          case 1: on = false; break;
          case 2: on = up ? r <= row : r >= row; break;
          case 3: on = r == row && (up ? c <= column : c >= column); break;
          default: on = r == row && c == column; break;
        }
        led->ButtonLight(lamps[static_cast<size_t>(c)], on ? 1 : 0);
      }
    }
  }
  char line[40];
  std::snprintf(line, sizeof line, "LEDS: %-10s", M_ledModes[mode]);
  WriteRow(0, line);
  char const* name = "";
  if (mode == 4) {
    unsigned const code = table[static_cast<size_t>(row)][static_cast<size_t>(column)];
    if (code < Buttons::kCodes && Buttons::name[code] != nullptr) name = Buttons::name[code];
  }
  std::snprintf(line, sizeof line, "R%02d C%02d %-8.8s", row + 1, column + 1, name);
  WriteRow(1, line);
}

void LedTestDialog::Sweep() {
  if (mode >= 3) {
    if (Bounce(column, Last())) {
      column = 0;
      if (row < Rows() - 1) {
        SetRow(static_cast<unsigned>(row + 1));
      } else {
        SetRow(0);
        SetMode(static_cast<unsigned>(mode + 1));
      }
    }
    return;
  }
  int next = row;
  if (Bounce(next, Rows() - 1)) {
    column = 0;
    SetRow(0);
    SetMode(static_cast<unsigned>(mode + 1));
  } else if (next != row) {
    SetRow(static_cast<unsigned>(next));
  }
}

int LedTestDialog::ButtonPress(unsigned code) {
  switch (code) {
    case Buttons::UP: SetRow(static_cast<unsigned>(row > 0 ? row - 1 : Rows() - 1)); break;
    case Buttons::DOWN: SetRow(static_cast<unsigned>(row < Rows() - 1 ? row + 1 : 0)); break;
    default: break;
  }
  return PanelSweepDialog::ButtonPress(code);
}

// ---- KEY TEST ------------------------------------------------------------------------

void KeyTestDialog::Initialize() {
  keys = KeyTable(MORVU_kp4ManlyFlag != 0);
  remaining = 0;
  std::memset(toPress, 0, sizeof toPress);
  for (unsigned code : keys) {
    if (code == 0 || code >= Buttons::kCodes || toPress[code]) continue;
    toPress[code] = true;
    remaining++;
  }
  FieldDialog::Initialize();
  SetButtonIndex(number != nullptr ? static_cast<int>(number->Value()) : 1);
}

void KeyTestDialog::AddFields() {
  AddField(new StaticField(0, 0, 1, "xxx:"));
  number = new NumericField(1, 0, 1, 3, 1, 1, remaining > 0 ? remaining : 1, 2, 0);
  number->FuncPtr(static_cast<FieldCallback>(&KeyTestDialog::SetButtonIndex));
  AddField(number);
}

void KeyTestDialog::SetButtonIndex(int n) {
  int position = 0;
  char const* name = "?UNKNOWN?";
  int seen = 0;
  for (size_t i = 0; i < keys.size(); i++) {
    if (keys[i] == 0 || !toPress[keys[i]]) continue;
    if (++seen == n) {
      position = static_cast<int>(i) + 1;
      name = Buttons::name[keys[i]];
      break;
    }
  }
  char line[40];
  std::snprintf(line, sizeof line, "%3d/%3d REMAIN", remaining, TableLength());
  WriteRow(0, line);
  std::snprintf(line, sizeof line, "%03d:%-12.12s", position, name);
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(0, 1, line, 1);
  ShowCursor();
}

int KeyTestDialog::ButtonPress(unsigned code) {
  if (code == Buttons::MENUESC_FP) return Accept();
  if (code == Buttons::CANCEL && theDialogManager != nullptr &&
      theDialogManager->IsButtonPressed(Buttons::SHIFT) != 0)
    return Accept();
  if (code == Buttons::UP || code == Buttons::DOWN) FieldDialog::ButtonPress(code);
  if (code < Buttons::kCodes && toPress[code]) {
    toPress[code] = false;
    remaining--;
    if (remaining == 0) return Message("ALL KEYS TEST OK", nullptr, 1);
    if (number != nullptr) {
      number->Maximum(remaining);
      number->SetValue(number->Value());
    }
  }
  return Continue();
}
