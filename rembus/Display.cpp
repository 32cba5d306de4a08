// The display model: what the front panel, the remote and the meter bridge show.
#include "rembus/Display.h"

#include <cstring>
#include <string>

#include "MorvuSwitches.h"
#include "rembus/CharacterLCD.h"

Display* theDisplay = nullptr;

namespace {
// Stays null until Tracks49_96Source installs a query; until then LedLocal gives the main image.
Display::Tracks49_96Query tracks49_96Query = nullptr;
}

LCD::LCD() {
  // The module must exist before Clear, which ends in an Update that is passed on to it. It has no
  // port yet, so that first Update sends nothing.
  if (MORVU_stationFlag != 0) module = new MOLCD(this);
  Clear();
  changes.store(0);  // a new image has sent nothing yet
}

LCD::~LCD() { delete module; }

void LCD::SetPort(RTXSimpleCommPort* port) {
  if (module != nullptr) module->Initialize(port);
}

void LCD::Update() {
  changes.fetch_add(1, std::memory_order_relaxed);
  if (module != nullptr) module->Update();
}

void LCD::ShowCursor(int on) {
  if (module != nullptr) module->ShowCursor(on);
}

void LCD::Clear() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  for (auto& line : lines) {
    std::memset(line, ' ', kColumns);
    line[kColumns] = '\0';
  }
  Update();
}

void LCD::Clear(int row, int update) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (row < 0 || row >= kRows) return;
  std::memset(lines[row], ' ', kColumns);
  AfterWrite(0, kColumns, row, update);
}

void LCD::Clear(int column, int row, int length, int update) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (row < 0 || row >= kRows || length <= 0) return;
  // Each column is tested by itself, so a range partly outside the row clears only the part
  // inside: column 14 with length 5 blanks 14 and 15.
  for (int c = column; c < column + length; c++)
    if (Inside(c, row)) lines[row][c] = ' ';
  AfterWrite(column, column + length, row, update);
}

void LCD::WriteChar(int column, int row, char c, int update) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (!Inside(column, row)) return;
  lines[row][column] = c;
  // The new character may have overwritten the block. Placing the cursor again saves it as the
  // covered one; otherwise the next blink would bring the old character back.
  if (cursorFlag != 0 && cursorX == column && cursorY == row) PlaceCursor();
  if (update != 0) Update();
}

void LCD::WriteString(int column, int row, char const* s, int update) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (s == nullptr || row < 0 || row >= kRows || column < 0) return;
  int c = column;
  // Stops before the row's terminator at index 16: "HELLO!" at column 12 leaves "HELL" in columns
  // 12 to 15.
  for (; c < kColumns && *s != '\0'; c++) lines[row][c] = *s++;
  AfterWrite(column, c, row, update);
}

void LCD::CenterString(int row, char const* s, int clear, int update) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (s == nullptr || row < 0 || row >= kRows) return;
  if (clear != 0) std::memset(lines[row], ' ', kColumns);
  // Capping the length at 16 keeps the start column from going negative, which WriteString would
  // refuse. "HELLO" gives (16 - 5) / 2 = 5 and fills columns 5 to 9. WriteString takes the lock
  // again, which the recursive mutex allows.
  int const length = static_cast<int>(strnlen(s, kColumns));
  WriteString((kColumns - length) / 2, row, s, update);
}

void LCD::AfterWrite(int first, int last, int row, int update) {
  if (cursorFlag != 0 && cursorY == row && cursorX >= first && cursorX <= last) PlaceCursor();
  if (update != 0) Update();
}

void LCD::CursorFlag(int on, int phase) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  // Puts the covered character back first. Without this, switching on again at the same place
  // would save the block itself as the covered character.
  if (cursorFlag != 0 && Inside(cursorX, cursorY)) lines[cursorY][cursorX] = savedChar;
  cursorFlag = on;
  if (on != 0) {
    blinkCountdown = 4;
    blinkPhase = phase;
    PlaceCursor();
  }
  Update();
}

void LCD::UpdateCursor() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  PlaceCursor();
}

void LCD::PlaceCursor() {
  if (!Inside(cursorX, cursorY)) return;
  // Saved in either phase: with phase 0 the text stays as it is, but PulseCursor needs the
  // character once it has shown the block.
  savedChar = lines[cursorY][cursorX];
  if (blinkPhase == 1) lines[cursorY][cursorX] = kCursorBlock;
}

void LCD::PulseCursor() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  // From 4, four calls only count down and the fifth flips the phase and reloads the count.
  if (blinkCountdown > 0) {
    blinkCountdown--;
    return;
  }
  blinkCountdown = 4;
  int const was = blinkPhase;
  // The phase keeps flipping while the cursor is off; CursorFlag sets it afresh when switching on.
  blinkPhase = was != 0 ? 0 : 1;
  if (cursorFlag != 0 && Inside(cursorX, cursorY)) {
    lines[cursorY][cursorX] = was != 0 ? savedChar : kCursorBlock;
    Update();
  }
}

int LCD::CursorFlag() const {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return cursorFlag;
}

int LCD::CursorX() const {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return cursorX;
}

int LCD::CursorY() const {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return cursorY;
}

void LCD::CursorX(int column) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  cursorX = column;
}

void LCD::CursorY(int row) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  cursorY = row;
}

char const* LCD::Line(int row) const {
  // One buffer per row and one for blanks, so a thread can hold the results of Text1 and Text2
  // together; a call for the same row overwrites that row's copy.
  thread_local char copy[kRows + 1][kColumns + 1];
  int const slot = row >= 0 && row < kRows ? row : kRows;
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (slot == kRows)
    std::memset(copy[slot], ' ', kColumns);
  else
    std::memcpy(copy[slot], lines[row], kColumns);
  copy[slot][kColumns] = '\0';
  return copy[slot];
}

std::string LCD::PlainLine(int row) const {
  // Held over the whole method so that the row, the cursor position and the covered character
  // belong to the same moment; Line locks again inside.
  std::lock_guard<std::recursive_mutex> hold(lock);
  std::string line = Line(row);
  if (cursorFlag != 0 && row == cursorY && Inside(cursorX, cursorY) &&
      line[static_cast<size_t>(cursorX)] == kCursorBlock)
    line[static_cast<size_t>(cursorX)] = savedChar;
  return line;
}

char LCD::GetChar(int column, int row) const {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return Inside(column, row) ? lines[row][column] : ' ';
}

char const* LCD::Text() const {
  thread_local char copy[kRows * kColumns + 1];
  std::lock_guard<std::recursive_mutex> hold(lock);
  // Rows lie 17 bytes apart in the image because of their terminators, so each is copied alone to
  // give 32 characters without a gap.
  std::memcpy(copy, lines[0], kColumns);
  std::memcpy(copy + kColumns, lines[1], kColumns);
  copy[kRows * kColumns] = '\0';
  return copy;
}

Display::Display(RTXSimpleCommPort* p) : port(p) {
  for (auto& byte : timecode) byte = kNoTimecode;
  // Comes before Paint, so that a station module already has its port when the first image is
  // sent.
  lcd.SetPort(port);
  Paint();
  // Published last and with release order: a thread that gets the pointer through the acquire load
  // in DISPLAY_Shown also sees the finished model.
  std::atomic_ref<Display*>(theDisplay).store(this, std::memory_order_release);
}

Display::~Display() {
  Display* self = this;
  // Clears the pointer only if it still names this object, so a Display built later stays
  // published.
  std::atomic_ref<Display*>(theDisplay).compare_exchange_strong(self, nullptr);
}

Display* DISPLAY_Shown() {
  return std::atomic_ref<Display*>(theDisplay).load(std::memory_order_acquire);
}

void Display::Reset() {
  led.Reset();
  ledLocal.Reset();
}

bool Display::TakeClapperTimeCode(unsigned char* five) {
  // Byte 0 doubles as the marker: 0xFF there means nothing is waiting, whatever the other four
  // hold.
  if (timecode[0] == kNoTimecode) return false;
  // Bit 7 is dropped from each byte, so 0x85 is handed over as 0x05.
  for (int i = 0; i < kTimecodeBytes; ++i) five[i] = timecode[i] & 0x7F;
  // Marks the time as taken, so the next call returns false until byte 0 is written again.
  timecode[0] = kNoTimecode;
  return true;
}

void Display::Paint() {
  led.Paint();
  lcd.Paint();
  meters.Paint();
}

LED* Display::LedLocal() {
  // The query is asked on each call, so the answer can change from one call to the next and the
  // returned image with it.
  return tracks49_96Query != nullptr && tracks49_96Query() != 0 ? &ledLocal : &led;
}

void Display::ClapperTimeCode(int index, unsigned char value) {
  // Writing byte 0 makes the time available to TakeClapperTimeCode, which then copies all five
  // bytes as they stand.
  if (index >= 0 && index < kTimecodeBytes) timecode[index] = value;
}

unsigned char Display::ClapperTimeCode(int index) const {
  return index >= 0 && index < kTimecodeBytes ? timecode[index].load() : kNoTimecode;
}

void Display::Tracks49_96Source(Tracks49_96Query query) { tracks49_96Query = query; }
