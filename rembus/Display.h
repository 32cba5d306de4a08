// The display model: what the front panel, the remote and the meter bridge
// show. Tasks write into it; the remote-bus transmitter sends it to the
// connected surfaces on its own.
#pragma once

#include <cstdint>
#include <mutex>

class RTXSimpleCommPort;

// The 2 x 16 character LCD.
class LCD {
 public:
  static constexpr int kColumns = 16;
  static constexpr int kRows = 2;
  LCD();
  // Writes the text at (column, row), cut at column 16; changes are counted
  // for the transmitter when update is set.
  void WriteString(int column, int row, char const* text, int update);
  // The 16 characters of line 0 or 1, terminated; blanks for another row.
  char const* Line(int row) const;
  int Changes() const { return changes; }

 private:
  char lines[kRows][kColumns + 1];
  int changes = 0;
};

// The lamp image, one lamp per button code.
class LED {
 public:
  static constexpr unsigned kCodes = 512;
  void ButtonLight(unsigned code, int on);
  bool IsLit(unsigned code) const;
  void Clear();

 private:
  mutable std::mutex lock;
  uint8_t lamps[kCodes] = {};
};

class TrackMeters {
 public:
  static constexpr int kTracks = 48;
  // Refreshes the first n meters from the engine's levels.
  void PulseMeters(int n);
  void ResetPeak(int track);
  int PulseCount() const { return pulses; }
  int LastPulseTracks() const { return lastPulseTracks; }
  int PeakResets(int track) const { return track >= 0 && track < kTracks ? peakResets[track] : 0; }

 private:
  int pulses = 0;
  int lastPulseTracks = 0;
  int peakResets[kTracks] = {};
};

class Display {
 public:
  // Sets theDisplay; the port may be null.
  explicit Display(RTXSimpleCommPort* port);
  ~Display();
  Display(Display const&) = delete;
  Display& operator=(Display const&) = delete;
  LCD* Lcd() { return &lcd; }
  LED* Led() { return &led; }
  // This unit's own tracks while the link's tracks 49-96 are shown.
  LED* LedLocal() { return &ledLocal; }
  TrackMeters* Meters() { return &meters; }

 private:
  RTXSimpleCommPort* port;
  LCD lcd;
  LED led;
  LED ledLocal;
  TrackMeters meters;
};

// Null until the application has built the display model.
extern Display* theDisplay;
