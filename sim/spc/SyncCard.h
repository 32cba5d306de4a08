// The sync processor card and the MADI card, simulated behind their driver
// paths. Both answer the register controls with read-back of what was
// written; the sync card models the RUVIP chip's serial configuration and
// the card's interrupts, the MADI card its firmware load.
//
// Control arguments are arrays of 32-bit words:
//   16 read:  [address] -> [value]          17 write: [address, value]
//   18 wait:  -> [flags, time low, time high, frame bytes 0-3, 4-7,
//                 bytes 8-9 | status << 16]; B_TIMED_OUT after 100 ms
//                 without an interrupt, B_FILE_ERROR once the file closes; frames
//                 of running timecode carry the instant they were read whole
//   19 read MADI data: [count, words...]    20 load MADI code: [count, words...]
//   UART channels, port 4 to 7 (Uart.h):
//   32 reset rings: [port]   33 read register: [port, reg] -> [value]
//   34 write register: [port, reg, value]   35 / 36 flow word: [port, value] / [port] -> [value]
//   37 debug word: [port, value]   38 FIFO depth: [port, depth]
//   48 ring add: [port, ring, value]   49 ring get: [port, ring] -> [value]
//   50 ring state: [port, ring] -> [count, pause level, resume level]
//   51 / 52 buffered send / receive: [port - 4, time-out us low, high, count,
//        one word a byte]; receive answers the entry (0 none) in the first byte slot
//   39 arrival notice: a ReceiveNotice; its function is called with the port
//        whenever bytes arrive on that channel's line (null: no more calls;
//        a call in progress is waited for)
//
// RUVIP configuration: writing the PROG port (319) clears the chip; the next
// read of 319 releases PROG and INIT (bit 0) reads high. Bytes written to the
// write port (288) until DONE (bit 1) are the stream, each mirrored on the
// wire (bit 0 first). The stream: FF, the preamble 20, a 24-bit length field
// counting the bits of the whole image file (its count word included), FF,
// then the rest; leading FF bytes are ignored. DONE rises when the stream
// has brought length - 16 bits; a bad preamble or header drops INIT.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "platform/devfs/DeviceRegistry.h"
#include "sim/spc/Uart.h"

namespace sim::spc {

struct SyncCardConfig {
  int kind = 1;       // 1 first generation ("spc"), 2 HN5; 0 no card
  int ruvipType = 2;  // register 311 bits 0-1 of a first-generation card
  bool madi = false;
  uint32_t madiVersion = 0x05010203;  // type 5, version 1.02.03
};

// Control 39's argument. The function runs on the line's own thread
// without the card's lock, so it may call the card's controls.
struct ReceiveNotice {
  uint32_t port;
  void (*arrived)(int port);
};

class SyncCard : public platform::DeviceHandler {
 public:
  static constexpr char const* kSpcPath = "/dev/misc/morvu/spc/1";
  static constexpr char const* kHn5Path = "/dev/misc/morvu/hn5/1";
  static constexpr bigtime_t kWaitMicros = 100000;

  explicit SyncCard(SyncCardConfig const& config);

  status_t Control(platform::DeviceFile& file, uint32 op, void* data, size_t length) override;
  // A register write takes effect at once (PROG, the configuration bytes):
  // no settling time is needed, unless a test asks for the timing a real
  // card is given.
  bool SettlesAtOnce() const override { return settlesAtOnce_.load(); }
  void SettlesAtOnce(bool on) { settlesAtOnce_ = on; }

  // The last value written to a register (the card's own address).
  uint8_t Register(uint32_t address);
  // Every write, in order, as (address, value).
  std::vector<std::pair<uint32_t, uint8_t>> Writes();
  void ClearWrites();

  bool Configured();  // DONE of the RUVIP chip
  int Kind() const { return kind_; }

  // Queues an interrupt for the next wait.
  void RaiseInterrupt(uint8_t flags, uint16_t status, uint8_t const frame[10]);
  // One frame of the timecode reader, as the decoder hands it over; raised
  // only while the timecode-in interrupt (288 bit 6) is enabled. False when not.
  bool FeedTimecodeFrame(int hours, int minutes, int seconds, int frames, bool forward,
                         bool dropFrame);
  // Interrupts still queued.
  size_t PendingInterrupts();
  // While the MTC quarter-frame interrupt (SMPTE-out control bit 6) is
  // enabled, the timecode generator raises it (flag 0x40) four times a frame
  // at the rate of the control's bits 4-5 (24, 25, 29.97, 30), on a grid
  // that starts when the interrupt is enabled or the rate changes. The
  // instant of quarter frame n of the last grid (the first is 1, one period
  // after the start), or -1 before there was one.
  bigtime_t QuarterFrameInstant(long n);

  // Timecode running into the reader from `startFrame` (frames since
  // midnight, non-drop) at `fps` nominal frames a second (24, 25 or 30),
  // `speed` times its nominal rate: a tape running fast or slow. Each frame
  // is handed over as the next begins, stamped with that instant, while the
  // card waits for interrupts; 80 times its frame rate is the clock chip's
  // timecode reference (and its freewheel's while that follows timecode).
  void StartTimecode(long startFrame, int fps, double speed);
  // The tape stops: no more frames.
  void StopTimecode();
  // A dropout: the tape runs on, but no frames reach the reader while muted.
  void MuteTimecode(bool muted);
  // The running timecode jumps by `frames` (an edit on the tape).
  void JumpTimecode(long frames);

  // The frame line to the DSP board that carries the card: while the
  // reader's frame output (bit 5 of the frame control register) is enabled,
  // each frame edge of the running timecode pulses it, and the board latches
  // its counter and position there. The last pulse in (after, upTo], this
  // line's or the MIDI frame line's (below), or -1.
  bigtime_t LastFramePulse(bigtime_t after, bigtime_t upTo);

  // MIDI time code on the MIDI line (UART port 6), as the card's MTC logic
  // reads it off the wire: a quarter frame counts at the arrival of its
  // status byte (F1). While the freewheel follows MTC (288 bits 0-1 clear)
  // the quarter-frame rate fitted over the last second is the clock
  // chip's reference of source 2, four times the frame rate, so the clock
  // follows the sender's speed. The MIDI frame line: set byte-triggered from
  // MTC (300 bits 0-2 = 100b), it pulses once, at the next quarter frame,
  // and the board latches there as at a timecode frame edge; another write
  // of the mode arms it again.
  static constexpr int kMidiPort = 6;
  // Quarter frames a second as measured, 0 before two have arrived.
  double MtcQuarterFrameRate();
  // The far end has just put bytes on a UART's line: the UART takes them
  // now, as its receive interrupt would, not at the driver's next look.
  void LineReady(int port);

  static constexpr int kFirstUartPort = 4;
  static constexpr int kUarts = 4;
  // The slave path of a UART channel's pseudo-terminal ("" for no such port).
  std::string UartFarEnd(int port);
  // A UART channel's line wired straight to a descriptor (Uart::WireTo).
  void WireUart(int port, int fd);
  // The line tap of a UART channel (Uart::Tap): bytes with the instant they left.
  void TapUart(int port, bool on);
  std::vector<std::pair<bigtime_t, uint8_t>> UartTapped(int port);

 private:
  struct Interrupt {
    uint8_t flags;
    uint16_t status;
    uint8_t frame[10];
    bigtime_t time;  // 0: the instant it is taken
  };
  struct Timecode {
    bool running = false;
    long startFrame = 0;
    int fps = 30;
    double speed = 1;
    bigtime_t start = 0;
    long sent = 0;  // frames handed over (or lost to a dropout)
    bool muted = false;
  };

  uint8_t ReadLocked(uint32_t address);
  void WriteLocked(uint32_t address, uint8_t value);
  void ConfigByte(uint8_t wire);
  uint32_t Index(uint32_t address) const;
  // A timecode frame for the reader; false while its interrupt is disabled.
  bool QueueFrameLocked(int hours, int minutes, int seconds, int frames, bool forward,
                        bool dropFrame, bigtime_t time);
  // Queues the frames of the running timecode due by now; the next hand-over instant.
  bigtime_t TimecodeDueLocked(bigtime_t now);
  bigtime_t FrameEdgeLocked(long n) const;
  bigtime_t TimecodePulseLocked(bigtime_t after, bigtime_t upTo) const;
  // A byte the MIDI UART took off the line at `at`.
  void MidiByteLocked(uint8_t byte, bigtime_t at);
  // The freewheel's reference to the clock chip while it follows MTC.
  void MtcReferenceLocked();
  uint32_t FreewheelControl() const { return kind_ == 2 ? 0 : 288; }
  uint32_t MidiControl() const { return kind_ == 2 ? 12 : 300; }
  // Queues the quarter frames due by now; the next one's instant.
  bigtime_t QuarterFramesDueLocked(bigtime_t now);
  bigtime_t QuarterFrameLocked(long n) const;
  status_t UartControl(std::unique_lock<platform::DeviceMutex>& lk, platform::DeviceFile& file,
                       uint32 op, uint32_t* w, size_t length);
  Uart* UartOf(uint32_t port);

  int kind_;
  int ruvipType_;
  std::vector<uint8_t> regs_;
  std::vector<std::pair<uint32_t, uint8_t>> writes_;
  std::deque<Interrupt> interrupts_;
  Timecode timecode_;
  struct QuarterFrames {
    bool on = false;
    bigtime_t start = 0;
    double periodUs = 0;
    long sent = 0;
  } quarterFrames_;
  unsigned quarterFramesGrid_ = 0;  // counts the grids, so that a waiter sees a new one
  // The frame line's recent enabled spans (from, until), the open one last.
  std::deque<std::pair<bigtime_t, bigtime_t>> frameLine_;
  struct MtcIn {
    std::deque<bigtime_t> arrivals;  // of the quarter frames of the last second
    double hz = 0;
  } mtcIn_;
  bool midiFrameArmed_ = false;
  std::deque<bigtime_t> midiFramePulses_;  // the latest few
  bool bank_ = false;
  std::unique_ptr<Uart> uarts_[kUarts];

  // RUVIP chip
  bool progLow_ = false;
  bool init_ = true;
  bool done_ = false;
  std::vector<uint8_t> stream_;
  bool inStream_ = false;
  std::atomic<bool> settlesAtOnce_{true};
};

class MadiCard : public platform::DeviceHandler {
 public:
  static constexpr char const* kPath = "/dev/misc/morvu/madi/1";
  static constexpr uint32_t kMagic = 0x4944414D;  // "MADI"
  static constexpr uint32_t kMaxWords = 0x200000;
  // Firmware status (register 1911), as the card's driver reports a load:
  // 0 to 100 its progress (a load here is whole at once), -1 nothing loaded
  // yet, below -1 a refused image.
  enum : uint32_t {
    kLoaded = 100,
    kNoCode = 0xFFFFFFFF,
    kBadMagic = 0xFFFFFFFE,
    kBadChecksum = 0xFFFFFFFD,
    kTooShort = 0xFFFFFFFC
  };

  explicit MadiCard(uint32_t version);

  status_t Control(platform::DeviceFile& file, uint32 op, void* data, size_t length) override;

  uint32_t Register(uint32_t r);
  std::vector<uint32_t> Code();

 private:
  uint32_t version_;
  uint32_t regs_[16] = {};
  uint32_t firmware_ = kNoCode;
  std::vector<uint32_t> code_;
};

// A firmware container the MADI card accepts: the magic, the payload words,
// then the sum of every word before it.
std::vector<uint8_t> MakeMadiImage(size_t payloadWords);
// A RUVIP configuration file (word count, then the stream) of `words` stream words.
std::vector<uint8_t> MakeRuvipImage(size_t words);
// Whole or not at all: written beside the file and renamed over it (the
// simulated boards' firmware files too).
bool WriteFile(std::string const& hostPath, std::vector<uint8_t> const& bytes);
// Writes "ruvip.bin" and "madi.bin.1.0.0" into the host folder of the
// program's drivers where they are missing; false when one cannot be written.
bool WriteFirmwareImages(std::string const& driversFolder);

// Registers the card (and the MADI card when configured) at its paths.
// B_FILE_EXISTS when a card is installed already; kind 0 installs nothing.
status_t InstallSyncCard(SyncCardConfig const& config);
void RemoveSyncCard();
std::shared_ptr<SyncCard> InstalledSyncCard();
std::shared_ptr<MadiCard> InstalledMadiCard();

}  // namespace sim::spc
