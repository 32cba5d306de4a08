// One channel of the sync card's quad 16550 UART, with the data rings its
// kernel driver keeps, and the far end of the line: a pseudo-terminal whose
// slave side an outside program (or a test) opens.
//
// Register access (the card's UART controls) is a plain 16550: divisor latch
// under LCR bit 7, 16-byte receive FIFO, IIR with the FIFO bits, loop-back
// under MCR bit 4, scratch register. The driver's interrupt service runs when
// the ring services are called, and when the transmit interrupt is enabled:
// it moves bytes of the transmit ring into the 16-byte transmit FIFO while
// the interrupt is enabled (the line empties the FIFO at its rate: the
// card's 8 MHz UART clock over 16 x divisor, start, data, parity and stop
// bits), and bytes from the line, at the same rate, into the receive ring
// while the receive interrupt is enabled. A receive entry is the byte with the line status it
// was read with in the high byte.
//
// The line is read only once it has something to read: a watcher thread
// sleeps on the pseudo-terminal and marks it readable when bytes (or a
// hang-up) arrive, so an idle line costs the driver's looks no system call.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/OS.h"

namespace sim::spc {

class Uart {
 public:
  static constexpr int kRing = 1024;
  static constexpr double kClockHz = 8000000.0;

  Uart();
  ~Uart();
  Uart(Uart const&) = delete;
  Uart& operator=(Uart const&) = delete;

  // The pseudo-terminal's slave path ("" when none could be made).
  std::string const& FarEnd() const { return slave_; }
  // The line wired straight to another end (a descriptor the caller keeps
  // and closes: a terminal or a stream socket), in place of the
  // pseudo-terminal; -1 goes back to it.
  void WireTo(int fd);

  // Registers 0 to 7.
  uint8_t Read(unsigned reg);
  void Write(unsigned reg, uint8_t value);

  // The driver's ring services; each first runs the interrupt service.
  struct RingState {
    int count, pause, resume;
  };
  void Reset();
  RingState State(int ring);
  int Add(int ring, uint16_t value);  // 0, or -1 when full
  uint16_t Get(int ring);             // 0 when empty
  uint16_t flow = 0, debug = 0, fifoDepth = 1;

  // The far end has just put bytes on the line: they arrive now (as many as
  // the FIFO holds), whatever line time is in hand, and go on into the
  // receive ring while the receive interrupt is enabled.
  void TakeFromLine();

  // Buffered calls of the HN5 card: bytes out at once, one byte in (-1: none).
  int SendNow(uint8_t const* bytes, int count);
  int ReceiveNow();

  // While on, every byte put on the line is kept with the instant it left
  // (tests and benchmarks time the line by it); Tapped hands them over.
  void Tap(bool on) {
    tap_ = on;
    tapped_.clear();
  }
  std::vector<std::pair<bigtime_t, uint8_t>> Tapped() { return std::move(tapped_); }

  // Called with every byte that comes in off the line (not the loop-back's),
  // at the instant the UART takes it: the card's logic beside the UART
  // watches the line there.
  void OnReceive(std::function<void(uint8_t, bigtime_t)> watcher) { watcher_ = std::move(watcher); }

  // Called on the watcher's thread, outside the card's lock, each time bytes
  // (or a hang-up) arrive on the line, and again while they come in: the
  // driver takes them as they arrive instead of at its next look. It answers
  // how long until it wants to look again (ArrivalLook), 0 for not until the
  // next arrival. Setting it waits for a call in progress.
  void OnArrival(std::function<bigtime_t()> notice) {
    std::lock_guard<std::mutex> lk(noticeLock_);
    noticed_.store(static_cast<bool>(notice));
    notice_ = std::move(notice);
  }
  // The interrupts' look on the watcher's thread (the card's lock held): the
  // line's bytes into the ring and the transmit ring onto the line, each at
  // the line's own pace; how long until the next look is due while more may
  // wait on the line or in the transmit ring, else 0.
  bigtime_t ArrivalLook();

  // Times the watcher saw a line that had filled up drain again.
  unsigned Drained() const { return drained_.load(); }
  // Nobody was on the pseudo-terminal's far end at the latest send, or it
  // has hung up since.
  bool FarEndAway() const { return farEndAway_.load(); }
  // Times a send asked the pseudo-terminal whether its far end is back.
  unsigned FarEndLooks() const { return farEndLooks_.load(); }
  // The watcher saw the far end opened since the latest such look.
  bool FarEndOpenSeen() const { return opened_.load(); }

  // Line rate and character length from the divisor and LCR.
  double BitsPerSecond() const;
  int BitsPerChar() const;
  void Service();

 private:
  void ToLine(uint8_t byte);
  void ToLine(uint8_t const* bytes, size_t count);
  // `force`: the far end says it has just written, so look whatever the watcher saw.
  // The line time used, in characters: the bytes taken, or all of the
  // budget when the line has hung up.
  size_t FromLine(size_t budget, bool force = false);
  void Watch();
  // The watcher's interest in the line: its input, and its output too while it is full.
  void WatchLine(int fd, bool output);
  void ToRing();   // the receive interrupt's service: FIFO into the ring
  void Advance();  // the line time since the last look: receive credit, transmit FIFO drained
  void ServiceTransmit();
  bool SendPending() const;
  double CharMicros() const;
  uint8_t Lsr() const;

  int Line() const { return wired_ >= 0 ? wired_ : master_; }

  int master_ = -1;
  int wired_ = -1;
  bool wiredSocket_ = false;  // the wired line is a socket: sent to without a SIGPIPE
  std::string slave_;
  // Set by the watcher when the line turns readable, cleared by the reader
  // just before it reads the line dry; starts set, so the first look reads.
  std::atomic<bool> readable_{true};
  std::atomic<bool> watching_{false};  // false: read at every look
  // A far end that stopped reading: the watcher counts each time the line
  // turns writable again while it is asked to look (full_), so the driver
  // drops bytes without a write apiece until then.
  std::atomic<unsigned> drained_{0};
  bool full_ = false;
  // Nobody on the pseudo-terminal's far end, as the latest send, the
  // watcher or a read saw. A send asks whether one is back only once the
  // watcher has seen the far end opened since (opened_), or at every send
  // when opens cannot be watched.
  std::atomic<bool> farEndAway_{true};
  std::atomic<bool> opened_{true};  // the first send asks
  std::atomic<unsigned> farEndLooks_{0};
  int opens_ = -1;  // the far end's opens, watched (inotify)
  bool StillAway();
  unsigned fullAt_ = 0;
  bigtime_t fullSince_ = 0;
  bool wiredWatched_ = false;  // the wired line wakes the watcher too
  int epoll_ = -1, stop_ = -1;
  // Wakes the watcher for bytes left in the transmit ring; sendWatched_: it
  // looks again for them already (kicked, or a timed look is due).
  int kick_ = -1;
  // The watcher's timed look: a timer on the same wait, so that the wait
  // is one the thread sanitizer knows (epoll_pwait2 it does not, and then
  // misses the order of the line changes the wait hands over).
  int timer_ = -1;
  std::atomic<bool> sendWatched_{false};
  std::atomic<bool> noticed_{false};  // a notice is set: the watcher looks
  bool inArrivalLook_ = false;
  std::thread lineWatch_;
  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0, fcr_ = 0, dll_ = 12, dlm_ = 0;
  bool thrEmptyPending_ = false;
  std::deque<uint8_t> rxFifo_;
  std::deque<uint16_t> rings_[2];
  bigtime_t last_ = 0;
  double credit_ = 0;   // characters the line could have moved since last_
  double txAhead_ = 0;  // characters sent ahead of the line's time (the FIFO's fill)
  bool tap_ = false;
  std::vector<std::pair<bigtime_t, uint8_t>> tapped_;
  std::function<void(uint8_t, bigtime_t)> watcher_;
  std::mutex noticeLock_;
  std::function<bigtime_t()> notice_;
};

}  // namespace sim::spc
