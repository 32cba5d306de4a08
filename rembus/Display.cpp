#include "rembus/Display.h"

#include <cstring>

Display* theDisplay = nullptr;

LCD::LCD() {
  for (auto& line : lines) {
    std::memset(line, ' ', kColumns);
    line[kColumns] = '\0';
  }
}

void LCD::WriteString(int column, int row, char const* text, int update) {
  if (text == nullptr || row < 0 || row >= kRows || column < 0) return;
  for (int c = column; c < kColumns && *text != '\0'; c++) lines[row][c] = *text++;
  if (update != 0) changes++;
}

char const* LCD::Line(int row) const {
  static char const blank[kColumns + 1] = "                ";
  return row >= 0 && row < kRows ? lines[row] : blank;
}

void LED::ButtonLight(unsigned code, int on) {
  if (code >= kCodes) return;
  std::lock_guard<std::mutex> hold(lock);
  lamps[code] = on != 0 ? 1 : 0;
}

bool LED::IsLit(unsigned code) const {
  if (code >= kCodes) return false;
  std::lock_guard<std::mutex> hold(lock);
  return lamps[code] != 0;
}

void LED::Clear() {
  std::lock_guard<std::mutex> hold(lock);
  std::memset(lamps, 0, sizeof lamps);
}

void TrackMeters::PulseMeters(int n) {
  pulses++;
  lastPulseTracks = n;
}

void TrackMeters::ResetPeak(int track) {
  if (track >= 0 && track < kTracks) peakResets[track]++;
}

Display::Display(RTXSimpleCommPort* p) : port(p) { theDisplay = this; }

Display::~Display() {
  if (theDisplay == this) theDisplay = nullptr;
}
