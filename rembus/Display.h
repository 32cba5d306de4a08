// The display model: what the front panel, the remote and the meter bridge
// show. Tasks write into it; the remote-bus transmitter sends it to the
// connected surfaces on its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class RTXSimpleCommPort;
class RemoteBusTransmitter;

// The 2 x 16 character LCD, exactly as the KP-4 shows it: the cursor is the
// block 0x7F swapped into the text, the covered character kept aside.
// Dialogs, the controller and its animation task write it at once, so each
// operation holds the image's lock; readers get a copy.
class LCD {
 public:
  static constexpr int kColumns = 16;
  static constexpr int kRows = 2;
  static constexpr char kCursorBlock = 0x7F;
  LCD();

  // The character-LCD module of station builds; none in this system.
  void SetPort(RTXSimpleCommPort* port);
  void Paint() { Update(); }
  // Pushes a change out at once; the bus sends the text every cycle anyway,
  // so here it only counts.
  void Update() { changes.fetch_add(1, std::memory_order_relaxed); }
  void Extract() {}
  void ShowCursor() {}
  void ShowCursor(int) {}

  // Both rows blank, then Update.
  void Clear();
  void Clear(int row, int update);
  void Clear(int column, int row, int length, int update);
  void WriteChar(int column, int row, char c, int update);
  // Cut so that the text ends at column 15; no terminator is written.
  void WriteString(int column, int row, char const* text, int update);
  // At column (16 - length) / 2, the text cut to 16.
  void CenterString(int row, char const* text, int clear, int update);

  // Switching on restarts the blink with the given phase (1: block shown).
  void CursorFlag(int on, int phase);
  int CursorFlag() const;
  void UpdateCursor();
  // One animation tick: the block toggles every fifth call.
  void PulseCursor();
  int CursorX() const;
  int CursorY() const;
  void CursorX(int column);
  void CursorY(int row);

  // The 16 characters of row 0 or 1, terminated; blanks for another row.
  // The copy is the calling thread's and lasts until its next call.
  char const* Line(int row) const;
  char GetChar(int column, int row) const;
  // Both rows, 32 characters, terminated.
  char const* Text() const;
  char const* Text1() const { return Line(0); }
  char const* Text2() const { return Line(1); }
  // Update calls so far.
  int Changes() const { return changes.load(std::memory_order_relaxed); }

 private:
  static bool Inside(int column, int row) {
    return column >= 0 && column < kColumns && row >= 0 && row < kRows;
  }
  // A write over the columns first..last of the row re-places a shown cursor.
  void AfterWrite(int first, int last, int row, int update);
  void PlaceCursor();

  mutable std::recursive_mutex lock;
  char lines[kRows][kColumns + 1];
  int cursorFlag = 0;
  int blinkPhase = 0;
  int cursorX = 0;
  int cursorY = 0;
  char savedChar = ' ';
  int blinkCountdown = 0;
  std::atomic<int> changes{0};
};

// The lamp image, one lamp per button code.
class LED {
 public:
  static constexpr unsigned kCodes = 512;
  void ButtonLight(unsigned code, int on);
  bool IsLit(unsigned code) const;
  void Clear();
  void Paint() {}
  // The front panel's second-function layer, shown while MENU/ESC is held.
  void ShiftFlag(int flag) { shiftFlag.store(flag, std::memory_order_relaxed); }
  int ShiftFlag() const { return shiftFlag.load(std::memory_order_relaxed); }

 private:
  std::atomic<int> shiftFlag{0};
  mutable std::mutex lock;
  uint8_t lamps[kCodes] = {};
};

// The level meters of 48 tracks as the meter bridge shows them: 21 lamps a
// track, a bar that falls with ballistics, a held peak and a clip mark.
class TrackMeters {
 public:
  static constexpr int kTracks = 48;
  static constexpr int kTracksPerHalf = 24;
  static constexpr int kSegments = 20;
  static constexpr unsigned char kClip = 22;

  TrackMeters();
  void Reset();
  // From the engine: the meter follows the second (peak) level, 0-32767.
  void Level(int track, short first, short second);
  // One ballistics step for the first n meters (the animation tick).
  void PulseMeters(int n);
  void ResetPeak(int track);
  void Power(int track, unsigned char segments);
  void Peak(int track, unsigned char peak);
  int Power(int track) const { return Inside(track) ? shown[track] : 0; }
  int Peak(int track) const { return Inside(track) ? peaks[track] : 0; }
  // Raw lamps for test screens: logical bit k - 1 clear lights lamp k.
  void Bitmask(int track, unsigned long logical);
  unsigned long Bitmask(int track) const;
  // Bus layout: lamp 8 moves to bit 21 and lamp 16 to bit 22, so every
  // sent byte keeps bit 7 clear.
  static unsigned long RawBitmask(unsigned long logical);
  static unsigned long LogicalBitmask(unsigned long raw);
  static int Segments(int level);
  void BallisticsFlag(int flag) { ballistics = flag; }
  int BallisticsFlag() const { return ballistics; }
  unsigned char const* PowerArray(int track) const { return &shown[Inside(track) ? track : 0]; }
  unsigned char const* PeakArray(int track) const { return &peaks[Inside(track) ? track : 0]; }
  unsigned char RawByte(int track, int position) const {
    return Inside(track) ? static_cast<unsigned char>(raw[track] >> (8 * position)) : 0x7F;
  }

  // Hold times in seconds from the preferences (-1 holds for ever); the
  // controller stands above this library, so it installs the question.
  using HoldTimeQuery = int (*)();
  static void HoldTimeSource(HoldTimeQuery peakHold, HoldTimeQuery clipHold);

  void Paint() {}
  int PulseCount() const { return pulses; }
  int LastPulseTracks() const { return lastPulseTracks; }
  int PeakResets(int track) const { return Inside(track) ? peakResets[track] : 0; }

 private:
  static bool Inside(int track) { return track >= 0 && track < kTracks; }
  void SetBitmask(int track);

  int ballistics = 1;
  unsigned char levels[kTracks] = {};
  unsigned char shown[kTracks] = {};
  unsigned char peaks[kTracks] = {};
  int hold[kTracks] = {};
  unsigned long raw[kTracks] = {};
  int pulses = 0;
  int lastPulseTracks = 0;
  int peakResets[kTracks] = {};
};

class Display {
 public:
  static constexpr int kTimecodeBytes = 5;
  static constexpr unsigned char kNoTimecode = 0xFF;

  // Sets theDisplay; the port (the station builds' LCD module) may be null.
  explicit Display(RTXSimpleCommPort* modulePort);
  ~Display();
  Display(Display const&) = delete;
  Display& operator=(Display const&) = delete;

  void Paint();
  // One cycle of the bus: every packet of the model in order; the first
  // failed write's result ends it.
  int Send(RemoteBusTransmitter* tx);
  LCD* Lcd() { return &lcd; }
  LED* Led() { return &led; }
  // The second lamp image while the panel shows a linked system's tracks
  // 49-96, else the main one.
  LED* LedLocal();
  TrackMeters* Meters() { return &meters; }
  // 1: meters go out as raw segment bitmasks; 0: as levels and peaks.
  int BitmaskFlag() const { return bitmaskFlag; }
  void BitmaskFlag(int flag) { bitmaskFlag = flag; }
  unsigned char Kp4Address() const { return kp4Address; }
  // The last sync-mark trigger time; byte 0 0xFF means nothing to send.
  void ClapperTimeCode(int index, unsigned char value);
  unsigned char const* ClapperTimeCode() const { return timecode; }

  // The controller tells the model whether tracks 49-96 are shown; the
  // controller stands above this library, so it installs the question.
  using Tracks49_96Query = int (*)();
  static void Tracks49_96Source(Tracks49_96Query query);

 private:
  RTXSimpleCommPort* port;
  int bitmaskFlag = 1;
  LED led;
  LED ledLocal;
  LCD lcd;
  TrackMeters meters;
  unsigned char kp4Address = 0x90;
  unsigned char timecode[kTimecodeBytes];
};

// Null until the application has built the display model.
extern Display* theDisplay;
