// The display model: what the front panel, the remote and the meter bridge
// show. Tasks write into it; the remote-bus transmitter sends it to the
// connected surfaces on its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "ChannelMask.h"

class MOLCD;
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
  // A station build (MORVU_stationFlag set) mirrors the image to its
  // character-LCD module.
  LCD();
  ~LCD();
  LCD(LCD const&) = delete;
  LCD& operator=(LCD const&) = delete;

  // The station module's serial port (owned by the module from then on);
  // without a module nothing happens.
  void SetPort(RTXSimpleCommPort* port);
  void Paint() { Update(); }
  // Pushes a change out at once: the bus sends the text every cycle anyway,
  // so for it this only counts; a station module gets both lines.
  void Update();
  void Extract() {}
  void ShowCursor() {}
  void ShowCursor(int on);
  MOLCD* Module() const { return module; }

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
  // The row as it reads under a blinking cursor: the covered character in
  // place of the block.
  std::string PlainLine(int row) const;
  char GetChar(int column, int row) const;
  // Both rows, 32 characters, terminated.
  char const* Text() const;
  char const* Text1() const { return Line(0); }
  char const* Text2() const { return Line(1); }
  // Update calls so far.
  int Changes() const { return changes.load(std::memory_order_relaxed); }
  // The LCD packet: header address | 2, then both rows as one run.
  int Send(RemoteBusTransmitter* tx, unsigned char address) const;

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
  MOLCD* module = nullptr;
};

// The lamp image of every surface on the bus, addressed by button code: one
// bit buffer per surface in the byte layout the bus sends (a lamp is lit when
// its bit is 0), the front panel's shift layer and the KP-4's two digits.
// Every access holds the image's lock, so tasks may light lamps while the
// transmitter sends them.
class LED {
 public:
  static constexpr unsigned kCodes = 524;
  static constexpr int kFPSize = 8;
  static constexpr int kKP4Size = 9;
  static constexpr int kKP4IISize = 17;
  static constexpr int kMBSize = 16;
  // Lamp codes of the serialised form that linked machines exchange.
  static constexpr int kCommonCodes = 317;
  // Segment codes of the KP-4's digits: A (tens) and B (units).
  static constexpr unsigned kDigitA = 154;
  static constexpr unsigned kDigitB = 162;

  // Chooses the KP-4 layout for the next Reset of any image: the KP-4II's
  // while MORVU_kp4ManlyFlag is set.
  static void Init();
  static void Quit() {}

  LED();
  // A copy holds the same lamps and layout, with a lock of its own.
  LED(LED const& other);
  LED& operator=(LED const& other);

  // Rebuilds the buffers for the current remote model; every lamp that was
  // on is lit again wherever the new layout has it.
  void Reset();
  void ButtonLight(unsigned code, int on);
  // 1 when a surface shows the code's lamp lit.
  int ButtonLight(unsigned code) const;
  // The state last asked for the code, whether or not a surface has a lamp
  // for it (the graphics display shows some of those).
  bool IsLit(unsigned code) const;
  // Every lamp dark.
  void Clear();

  // Per-surface lamps by light number (bit n % 7 of byte n / 7).
  void FPLight(int light, int on);
  void KP4Light(int light, int on);
  void MBLight(int light, int on);
  void FP48Light(int light, int on);
  void MB48Light(int light, int on);
  int FPLight(int light) const;
  int KP4Light(int light) const;
  int MBLight(int light) const;
  int FP48Light(int light) const;
  int MB48Light(int light) const;

  // Digits 0-9 on the seven segments from firstCode; others dark.
  void DigitLight(unsigned char digit, unsigned firstCode);
  void DigitLightOff(unsigned firstCode);
  // The project number: tens on digit A, units on digit B; below 0 both dark.
  void DigitLight(int project);
  // 0 both dark; 1 units on B; 2 tens on A, units on B; 3 units on A.
  void ScrollDigitLight(int value, int mode);

  // The lamp packets of one cycle; the first failed write's result ends it.
  int Send(RemoteBusTransmitter* tx);
  int SendFP(RemoteBusTransmitter* tx, unsigned char address);
  int SendFP48(RemoteBusTransmitter* tx, unsigned char address);
  int SendKP4(RemoteBusTransmitter* tx, unsigned char address);
  int SendMB(RemoteBusTransmitter* tx, unsigned char address);
  int SendMB48(RemoteBusTransmitter* tx, unsigned char address);

  // The serialised form: byte j bit k is common code 8 j + k, 1 = lit.
  int DataSize() const { return (kCommonCodes + 1 + 7) / 8; }
  void CopyTo(void* data) const;
  void CopyFrom(void const* data);
  // The code numbered n (1-317) in the serialised form, 0 outside.
  static unsigned CommonCode(int n);

  // A copy of the KP-4 buffer (KP4Size bytes), as the remote gets it.
  unsigned char const* KP4Data() const;
  int KP4Size() const;

  // The front panel's second-function layer, shown while MENU/ESC is held.
  void ShiftFlag(int flag) { shiftFlag.store(flag, std::memory_order_relaxed); }
  int ShiftFlag() const { return shiftFlag.load(std::memory_order_relaxed); }
  // Refresh hooks of the surfaces: the buffers are sent as they stand.
  void UpdateFP() {}
  void UpdateKP4() {}
  void UpdateMB() {}
  void PaintFP() {}
  void PaintKP4() {}
  void PaintMB() {}
  void Paint() {}

 private:
  struct Surface;
  void SetLight(unsigned char* buffer, int size, int light, int on);
  static int GetLight(unsigned char const* buffer, int size, int light);
  void Light(unsigned code, int on);

  std::atomic<int> shiftFlag{0};
  mutable std::recursive_mutex lock;
  uint8_t requested[kCodes] = {};
  unsigned char fp[kFPSize];
  unsigned char kp4[kKP4IISize];
  unsigned char mb[kMBSize];
  unsigned char fp48[kFPSize];
  unsigned char mb48[kMBSize];
  int kp4Size = kKP4IISize;
  // The KP-4 map this image was sized for.
  short const* kp4Map = nullptr;
  mutable unsigned char kp4Copy[kKP4IISize];
};

// The lamp side of the KP-4II key maps: maps 1 and 3 swap the PLAY and STOP
// lamps. Takes effect at once in the display's images.
void DISPLAY_CustomLEDmap(int map);

// The level meters of 48 tracks as the meter bridge shows them: 21 lamps a
// track, a bar that falls with ballistics, a held peak and a clip mark.
class TrackMeters {
 public:
  static constexpr int kTracks = BaseChannelMask::kTracks;
  static constexpr int kTracksPerHalf = 24;
  static constexpr int kSegments = 20;
  static constexpr unsigned char kClip = 22;

  // Builds the level and mask tables at start-up, off the paths that use
  // them; they stay until the program ends.
  static void Init();
  static void Quit() {}
  TrackMeters();
  void Reset();
  // From the engine: the meter follows the second (peak) level, 0-32767.
  void Level(int track, short first, short second);
  // One ballistics step for the first n meters (the animation tick).
  void PulseMeters(int n);
  void ResetPeak(int track);
  void Power(int track, unsigned char segments);
  void Peak(int track, unsigned char peak);
  int Power(int track) const { return Inside(track) ? shown[track].load() : 0; }
  int Peak(int track) const { return Inside(track) ? peaks[track].load() : 0; }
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
  unsigned char RawByte(int track, int position) const {
    return Inside(track) ? static_cast<unsigned char>(raw[track].load() >> (8 * position)) : 0x7F;
  }

  // Hold times in seconds from the preferences (-1 holds for ever); the
  // controller stands above this library, so it installs the question.
  using HoldTimeQuery = int (*)();
  static void HoldTimeSource(HoldTimeQuery peakHold, HoldTimeQuery clipHold);

  // Levels then peaks of each half (packets 0xC3, 0xA3), or the raw lamps
  // byte plane by byte plane (0xC4, 0xA4); the first failure ends it.
  int Send(RemoteBusTransmitter* tx) const;
  int SendBitmasks(RemoteBusTransmitter* tx) const;

  void Paint() {}
  int PulseCount() const { return pulses; }
  int LastPulseTracks() const { return lastPulseTracks; }
  int PeakResets(int track) const { return Inside(track) ? peakResets[track].load() : 0; }

 private:
  static bool Inside(int track) { return track >= 0 && track < kTracks; }
  void SetBitmask(int track);

  // The engine's poll and the animation task write the meters while the
  // transmitter sends them, with no lock: each value is atomic on its own,
  // so a packet may mix old and new levels, which the next cycle repairs.
  std::atomic<int> ballistics{1};
  std::atomic<unsigned char> levels[kTracks] = {};
  std::atomic<unsigned char> shown[kTracks] = {};
  std::atomic<unsigned char> peaks[kTracks] = {};
  std::atomic<int> hold[kTracks] = {};
  std::atomic<unsigned long> raw[kTracks] = {};
  std::atomic<int> pulses{0};
  std::atomic<int> lastPulseTracks{0};
  std::atomic<int> peakResets[kTracks] = {};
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
  // Rebuilds the lamp buffers for the remote model now connected.
  void Reset();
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
  unsigned char ClapperTimeCode(int index) const;
  // The five bytes to send, once: false when nothing is waiting.
  bool TakeClapperTimeCode(unsigned char* five);

  // The controller tells the model whether tracks 49-96 are shown; the
  // controller stands above this library, so it installs the question.
  using Tracks49_96Query = int (*)();
  static void Tracks49_96Source(Tracks49_96Query query);

 private:
  RTXSimpleCommPort* port;
  // Set by the dialogs, read by the transmitter.
  std::atomic<int> bitmaskFlag{1};
  LED led;
  LED ledLocal;
  LCD lcd;
  TrackMeters meters;
  unsigned char kp4Address = 0x90;
  // Written by the controller, taken by the transmitter, without a lock.
  std::atomic<unsigned char> timecode[kTimecodeBytes];
};

// Null until the application has built the display model.
extern Display* theDisplay;
// theDisplay as a thread beside the runtime's tasks reads it (the desktop
// window's or the console's, started first): set only once the model is
// fully built.
Display* DISPLAY_Shown();
