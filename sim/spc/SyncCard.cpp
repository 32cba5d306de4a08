// The sync processor card and the MADI card, simulated behind their driver paths.
#include "sim/spc/SyncCard.h"

#include "platform/kernel/Clock.h"
#include "sim/spc/ClockChip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace sim::spc {

namespace {

constexpr uint32_t kRegisters = 32768;
constexpr uint32_t kChipType = 311;
constexpr uint32_t kProgPort = 319;
constexpr uint32_t kWritePort = 288;
constexpr uint8_t kPreamble = 0x20;

// Reverses the bit order of a byte: bit 5 lands on bit 2, so the preamble 0x20 travels on the wire
// as 0x04.
uint8_t Mirror(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1u << i)) r |= static_cast<uint8_t>(0x80u >> i);
  return r;
}

}  // namespace

SyncCard::SyncCard(SyncCardConfig const& config)
    : kind_(config.kind), ruvipType_(config.ruvipType & 3), regs_(kRegisters, 0) {
  for (auto& u : uarts_) u = std::make_unique<Uart>();
  // The UART calls it under the card's lock, as every UART access runs.
  uarts_[kMidiPort - kFirstUartPort]->OnReceive(
      [this](uint8_t byte, bigtime_t at) { MidiByteLocked(byte, at); });
}

void SyncCard::LineReady(int port) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  // The sign is tested before the cast, as a negative port would otherwise turn into a huge
  // unsigned one.
  if (Uart* u = port >= 0 ? UartOf(static_cast<uint32_t>(port)) : nullptr) u->TakeFromLine();
}

double SyncCard::MtcQuarterFrameRate() {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  return mtcIn_.hz;
}

// Runs with the card's lock held. Only the 0xF1 status byte, which opens an MTC quarter frame, is
// timed; its data byte is dropped.
void SyncCard::MidiByteLocked(uint8_t byte, bigtime_t at) {
  if (byte != 0xF1) return;  // data, real-time bytes and other messages
  // One arming yields one pulse: the first quarter frame after the arming write is recorded, and
  // the host must write the register again for another.
  if (midiFrameArmed_) {
    midiFrameArmed_ = false;
    midiFramePulses_.push_back(at);
    if (midiFramePulses_.size() > 16) midiFramePulses_.pop_front();
  }
  // A pause of a quarter of a second is a stop: the measure starts again.
  auto& arrivals = mtcIn_.arrivals;
  // Without the restart the gap would count as one very long period and pull the measured rate
  // down. The last rate in mtcIn_.hz stays until two new arrivals replace it.
  if (!arrivals.empty() && at - arrivals.back() > 250000) arrivals.clear();
  arrivals.push_back(at);
  while (arrivals.size() > 2 && arrivals.back() - arrivals.front() > 1000000) arrivals.pop_front();
  // The period is the slope of a straight line through the arrivals, so a
  // late look at the line (the driver's poll) moves it little.
  size_t const n = arrivals.size();
  // Two arrivals at different times are the least that define a slope; fewer leave the rate alone.
  if (n >= 2 && arrivals.back() > arrivals.front()) {
    double const meanIndex = (static_cast<double>(n) - 1) / 2;
    double meanTime = 0;
    for (bigtime_t const t : arrivals) meanTime += static_cast<double>(t - arrivals.front());
    meanTime /= static_cast<double>(n);
    double num = 0, den = 0;
    for (size_t i = 0; i < n; ++i) {
      double const di = static_cast<double>(i) - meanIndex;
      num += di * (static_cast<double>(arrivals[i] - arrivals.front()) - meanTime);
      den += di * di;
    }
    // num / den is the period in microseconds, so the rate is its inverse. Arrivals at 0, 10000
    // and 20000 have mean index 1 and mean time 10000, giving num 20000, den 2 and 100 Hz, the
    // quarter-frame rate of 25 fps.
    if (num > 0) mtcIn_.hz = 1e6 * den / num;
  }
  MtcReferenceLocked();
}

// Passes the measured rate to the clock chip as source 2, but only while the low two bits of the
// freewheel register are 0 and a rate is known. It takes the chip's locks under the card's lock,
// so the chip must not call back into the card while holding its own.
void SyncCard::MtcReferenceLocked() {
  if ((regs_[FreewheelControl()] & 3) != 0 || mtcIn_.hz <= 0) return;
  if (std::shared_ptr<ClockChip> chip = InstalledClockChip()) chip->SetReference(2, mtcIn_.hz);
}

Uart* SyncCard::UartOf(uint32_t port) {
  if (port < kFirstUartPort || port >= kFirstUartPort + kUarts) return nullptr;
  return uarts_[port - kFirstUartPort].get();
}

std::string SyncCard::UartFarEnd(int port) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  Uart* u = port >= 0 ? UartOf(static_cast<uint32_t>(port)) : nullptr;
  return u != nullptr ? u->FarEnd() : std::string();
}

void SyncCard::WireUart(int port, int fd) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  if (Uart* u = port >= 0 ? UartOf(static_cast<uint32_t>(port)) : nullptr) u->WireTo(fd);
}

void SyncCard::TapUart(int port, bool on) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  if (Uart* u = port >= 0 ? UartOf(static_cast<uint32_t>(port)) : nullptr) u->Tap(on);
}

std::vector<std::pair<bigtime_t, uint8_t>> SyncCard::UartTapped(int port) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  Uart* u = port >= 0 ? UartOf(static_cast<uint32_t>(port)) : nullptr;
  return u != nullptr ? u->Tapped() : std::vector<std::pair<bigtime_t, uint8_t>>();
}

// Handles the UART operations with the card's lock held by the caller. Operations 51 and 52 count
// ports from 0 and lay out w as port, timeout low, timeout high, count, then data; the others take
// the card's own port number in w[0].
status_t SyncCard::UartControl(std::unique_lock<platform::DeviceMutex>& lk,
                               platform::DeviceFile& file, uint32 op, uint32_t* w, size_t length) {
  size_t const words = length / 4;
  if (op == 51 || op == 52) {
    if (words < 5) return B_BAD_VALUE;
    Uart* u = UartOf(w[0] + kFirstUartPort);
    uint32_t const count = w[3];
    // The count is checked against the buffer before use, since the send loop below reads w[4] up
    // to w[3 + count].
    if (u == nullptr || count == 0 || words < 4 + static_cast<size_t>(count)) return B_BAD_VALUE;
    if (op == 51) {
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t const b = static_cast<uint8_t>(w[4 + i]);
        u->SendNow(&b, 1);
      }
      return B_OK;
    }
    uint64_t const timeout = w[1] | static_cast<uint64_t>(w[2]) << 32;
    // An infinite timeout is kept as it is, because adding the present time to it would overflow.
    bigtime_t const until = timeout >= static_cast<uint64_t>(B_INFINITE_TIMEOUT)
                                ? B_INFINITE_TIMEOUT
                                : platform::Clock::Get().Now() + static_cast<bigtime_t>(timeout);
    for (;;) {
      int const b = u->ReceiveNow();
      if (b >= 0) {
        // Bit 8 marks that a byte came, so a received 0x00 answers 0x0100 and differs from the
        // plain 0 of a timeout. One byte is returned per call, whatever the count.
        w[4] = 0x0100u | static_cast<uint32_t>(b);
        return B_OK;
      }
      bigtime_t const now = platform::Clock::Get().Now();
      if (now >= until) {
        w[4] = 0;
        return B_OK;
      }
      // The pseudo-terminal cannot wake us: look again every tick of line time.
      bigtime_t const next = std::min(until, now + platform::kSystemTickMicros);
      status_t const st = WaitFor(lk, file, next, [] { return false; });
      // A timeout here only ends one tick, so the loop looks again; other failures go back to the
      // caller with w[4] untouched.
      if (st != B_OK && st != B_TIMED_OUT) return st;
    }
  }
  // Words each operation needs: 3 for 34 and 48, 1 for 32 and 36, 2 for the rest. Operation 50
  // takes two but answers three, so it checks again for itself.
  size_t const need = op == 34 || op == 48 ? 3 : op == 32 || op == 36 ? 1 : 2;
  if (words < need) return B_BAD_VALUE;
  Uart* u = UartOf(w[0]);
  if (u == nullptr) return B_BAD_VALUE;
  switch (op) {
    case 32: u->Reset(); return B_OK;
    case 33: w[0] = u->Read(w[1]); return B_OK;
    case 34: u->Write(w[1], static_cast<uint8_t>(w[2])); return B_OK;
    case 35: u->flow = static_cast<uint16_t>(w[1]); return B_OK;
    case 36: w[0] = u->flow; return B_OK;
    case 37: u->debug = static_cast<uint16_t>(w[1]); return B_OK;
    case 38: u->fifoDepth = static_cast<uint16_t>(w[1]); return B_OK;
    case 48:
      return u->Add(static_cast<int>(w[1]), static_cast<uint16_t>(w[2])) == 0 ? B_OK
                                                                              : B_WOULD_BLOCK;
    case 49: w[0] = u->Get(static_cast<int>(w[1])); return B_OK;
    case 50: {
      if (words < 3) return B_BAD_VALUE;
      // The state is fetched before w[1] is overwritten, since w[1] carries the argument in and a
      // result out.
      Uart::RingState const st = u->State(static_cast<int>(w[1]));
      w[0] = static_cast<uint32_t>(st.count);
      w[1] = static_cast<uint32_t>(st.pause);
      w[2] = static_cast<uint32_t>(st.resume);
      return B_OK;
    }
    default: return B_BAD_VALUE;
  }
}

uint32_t SyncCard::Index(uint32_t address) const { return address % kRegisters; }

// Runs under the card's lock and can change state: on kind 1 a read of the PROG port moves the
// configuration on. Register() returns the stored byte without that effect.
uint8_t SyncCard::ReadLocked(uint32_t address) {
  if (kind_ == 1 && address == kChipType) return static_cast<uint8_t>(ruvipType_);
  if (kind_ == 1 && address == kProgPort) {
    if (progLow_) {  // reading the port releases PROG: the chip clears itself
      progLow_ = false;
      init_ = true;
      done_ = false;
      inStream_ = false;
      stream_.clear();
    }
    // Bit 0 is INIT and bit 1 DONE. The first read after a PROG write gives 1, a finished stream
    // gives 3, and a stream that failed gives 0.
    return static_cast<uint8_t>((init_ ? 1 : 0) | (done_ ? 2 : 0));
  }
  return regs_[Index(address)];
}

void SyncCard::WriteLocked(uint32_t address, uint8_t value) {
  // Logged ahead of the early returns, so Writes() also shows PROG writes and configuration bytes.
  // The log grows until ClearWrites.
  writes_.emplace_back(address, value);
  if (kind_ == 1 && address == kProgPort) {
    // Any value written here starts a new configuration; stream bytes are not taken until a read
    // of the same port releases PROG.
    progLow_ = true;
    init_ = false;
    done_ = false;
    return;
  }
  // Address 288 has two uses on kind 1. On type 2 it takes stream bytes from the PROG release
  // until the chip is done; otherwise the write falls through to the ordinary register, whose bits
  // 0x40 and 3 the timecode code tests.
  if (kind_ == 1 && address == kWritePort && !progLow_ && !done_ && ruvipType_ == 2) {
    ConfigByte(value);
    return;
  }
  uint32_t const fwc = FreewheelControl();
  // The low three bits must be exactly 4 to arm; any other value written here disarms.
  if (Index(address) == MidiControl()) midiFrameArmed_ = (value & 7) == 4;
  if (Index(address) == fwc) {
    // Bit 0x20 opens and closes the frame line. Each open span is kept with its start and end so
    // that LastFramePulse can later tell which timecode edges passed through.
    bool const was = (regs_[fwc] & 0x20) != 0, is = (value & 0x20) != 0;
    bigtime_t const now = platform::Clock::Get().Now();
    if (!was && is) {
      // The infinite end marks a span still open; clearing the bit replaces it with the present
      // time.
      frameLine_.push_back({now, B_INFINITE_TIMEOUT});
      if (frameLine_.size() > 16) frameLine_.pop_front();
    } else if (was && !is && !frameLine_.empty()) {
      frameLine_.back().second = now;
    }
  }
  uint32_t const smpteOut = kind_ == 2 ? 1 : 289;
  // The old register value is needed for this comparison, so the store comes after it. Writing the
  // same enable and rate bits again leaves the running grid undisturbed.
  if (Index(address) == smpteOut && (value & 0x70) != (regs_[smpteOut] & 0x70)) {
    // Enabled, or the rate changed while on: a fresh grid from now. Off
    // keeps the last grid's instants for QuarterFrameInstant.
    static constexpr double kFps[4] = {24, 25, 30 / 1.001, 30};
    if ((value & 0x40) != 0)
      quarterFrames_ = {true, platform::Clock::Get().Now(), 1e6 / (4 * kFps[(value >> 4) & 3]), 0};
    else
      quarterFrames_.on = false;
    // The count lets a waiter in operation 18 notice the new grid, as a grid change by itself
    // queues no interrupt.
    ++quarterFramesGrid_;
    NotifyAll();
  }
  regs_[Index(address)] = value;
  if (Index(address) == fwc) MtcReferenceLocked();  // the freewheel may follow MTC now
}

// Gives the latest pulse later than after and no later than upTo, from either the timecode edges
// or the recorded MIDI frames, or -1 if there is none.
bigtime_t SyncCard::LastFramePulse(bigtime_t after, bigtime_t upTo) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  bigtime_t last = TimecodePulseLocked(after, upTo);
  for (bigtime_t const pulse : midiFramePulses_)
    if (pulse > after && pulse <= upTo) last = std::max(last, pulse);
  return last;
}

// With frames of 40000 us from time 0 and upTo at 100000, the guess is n = 3; its edge at 120000
// is too late, so n drops to 2 and the edge is 80000. Guessing one high and stepping back absorbs
// the rounding of the edges.
bigtime_t SyncCard::TimecodePulseLocked(bigtime_t after, bigtime_t upTo) const {
  if (!timecode_.running || timecode_.muted || upTo <= timecode_.start) return -1;
  double const perFrame = 1e6 / (timecode_.fps * timecode_.speed);
  // The last edge at or before upTo, then back while it lies outside the
  // frame line's enabled spans.
  long n = static_cast<long>((upTo - timecode_.start) / perFrame) + 1;
  while (n > 0 && FrameEdgeLocked(n) > upTo) --n;
  for (; n > 0; --n) {
    bigtime_t const edge = FrameEdgeLocked(n);
    // Edges only get earlier from here, so the search can stop.
    if (edge <= after) return -1;
    for (auto const& span : frameLine_)
      if (edge > span.first && edge <= span.second) return edge;
  }
  return -1;
}

// Takes one byte of the configuration stream. A wrong first byte or header clears init_, which the
// host sees as INIT low on the PROG port, and later bytes are ignored until PROG is pulsed again.
void SyncCard::ConfigByte(uint8_t wire) {
  if (!init_) return;  // an error stops the chip until the next PROG
  uint8_t const b = Mirror(wire);
  if (!inStream_) {
    if (b == 0xFF) return;  // fill and the dummy byte
    if (b != kPreamble) {
      init_ = false;
      return;
    }
    inStream_ = true;
    // A leading 0xFF is put back so that the header has fixed places: preamble at 1, the 24-bit
    // length at 2 to 4, and 0xFF at 5.
    stream_.assign({0xFF, kPreamble});
    return;
  }
  stream_.push_back(b);
  if (stream_.size() < 6) return;
  uint32_t const length = (uint32_t(stream_[2]) << 16) | (uint32_t(stream_[3]) << 8) | stream_[4];
  // The length counts bits, from 64 up to 524288. The lower bound also keeps length - 16 below
  // from wrapping.
  if (stream_[5] != 0xFF || length < 6 * 8 + 16 || length > 0x10000 * 8) {
    init_ = false;
    return;
  }
  // The length exceeds the stream by 16 bits: MakeRuvipImage(2048) states 32784, and the chip is
  // done after 32768 bits, which is 4096 bytes.
  if (stream_.size() * 8 >= length - 16) done_ = true;
}

status_t SyncCard::Control(platform::DeviceFile& file, uint32 op, void* data, size_t length) {
  if (op == 39) {
    // Outside the card's lock: the notice calls the card's controls itself.
    auto const* notice = static_cast<ReceiveNotice const*>(data);
    if (notice == nullptr || length < sizeof *notice) return B_BAD_VALUE;
    Uart* u = UartOf(notice->port);
    if (u == nullptr) return B_BAD_VALUE;
    // The fields are copied out because the callback runs after this call, when the caller's
    // notice may be gone.
    void (*arrived)(int) = notice->arrived;
    int const port = static_cast<int>(notice->port);
    // The lock is released before arrived runs, or a control called from it would wait for the
    // card's lock. A null arrived installs an empty function, which takes the notice away. The
    // callback holds plain pointers, so it must not outlive the card.
    u->OnArrival(arrived != nullptr ? std::function<bigtime_t()>([this, u, arrived, port] {
      bigtime_t again = 0;
      {
        std::lock_guard<platform::DeviceMutex> lk(Mutex());
        again = u->ArrivalLook();
      }
      arrived(port);
      return again;
    })
                                    : std::function<bigtime_t()>());
    return B_OK;
  }
  auto* w = static_cast<uint32_t*>(data);
  // These sizes are in bytes. UART operations pass with 0 here and are measured in UartControl.
  size_t const need = op == 16 ? 4 : op == 17 ? 8 : op == 18 ? 24 : 0;
  if (w == nullptr || length < need) return B_BAD_VALUE;
  std::unique_lock<platform::DeviceMutex> lk(Mutex());
  if ((op >= 32 && op <= 38) || (op >= 48 && op <= 52)) return UartControl(lk, file, op, w, length);
  switch (op) {
    // An address past the card's registers is refused, not folded onto one.
    case 16:
      if (w[0] >= kRegisters) return B_BAD_VALUE;
      w[0] = ReadLocked(w[0]);
      return B_OK;
    case 17:
      if (w[0] >= kRegisters) return B_BAD_VALUE;
      WriteLocked(w[0], static_cast<uint8_t>(w[1]));
      return B_OK;
    // Waits for one interrupt and returns it in six words. Timecode and quarter frames have no
    // thread of their own: they are queued by the two calls at the top of this loop, so they
    // appear only while a host asks.
    case 18: {
      platform::Clock& clock = platform::Clock::Get();
      bigtime_t const deadline = clock.DeadlineIn(kWaitMicros);
      status_t st = B_OK;
      for (;;) {
        // Both calls queue what is already due before the queue is tested, and return the instant
        // of their next event, which bounds the wait.
        bigtime_t const next =
            std::min(TimecodeDueLocked(clock.Now()), QuarterFramesDueLocked(clock.Now()));
        if (!interrupts_.empty()) break;
        // A new quarter-frame grid brings its first instant forward: look again.
        unsigned const grid = quarterFramesGrid_;
        st = WaitFor(lk, file, std::min(deadline, next),
                     [&] { return !interrupts_.empty() || quarterFramesGrid_ != grid; });
        // Woken by a new grid with nothing queued: go round to work out the next instant afresh.
        if (st == B_OK && interrupts_.empty()) continue;
        if (st == B_TIMED_OUT && clock.Now() < deadline) continue;  // a frame is due
        if (st != B_OK) break;
      }
      std::memset(w, 0, 6 * sizeof(uint32_t));
      // On failure or timeout the host gets the status with all six words zeroed.
      if (st != B_OK && interrupts_.empty()) return st;
      Interrupt const irq = interrupts_.front();
      interrupts_.pop_front();
      // Generated frames carry the instant of their edge, so a late reader still sees exact times;
      // a time of 0 means stamp it on delivery.
      bigtime_t const now = irq.time != 0 ? irq.time : clock.Now();
      w[0] = irq.flags;
      w[1] = static_cast<uint32_t>(now);
      w[2] = static_cast<uint32_t>(static_cast<uint64_t>(now) >> 32);
      // The ten frame bytes fill w[3], w[4] and the first half of w[5]; the status then goes into
      // the upper 16 bits of w[5], which keeps the last two frame bytes on a little-endian host.
      std::memcpy(&w[3], irq.frame, 10);
      w[5] = (w[5] & 0xFFFFu) | (uint32_t(irq.status) << 16);
      return B_OK;
    }
    default: return B_BAD_VALUE;
  }
}

uint8_t SyncCard::Register(uint32_t address) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  return regs_[Index(address)];
}

std::vector<std::pair<uint32_t, uint8_t>> SyncCard::Writes() {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  return writes_;
}

void SyncCard::ClearWrites() {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  writes_.clear();
}

bool SyncCard::Configured() {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  return done_;
}

// A null frame leaves the ten bytes zero. The time of 0 has the interrupt stamped when it is read.
void SyncCard::RaiseInterrupt(uint8_t flags, uint16_t status, uint8_t const frame[10]) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  Interrupt irq{flags, status, {}, 0};
  if (frame != nullptr) std::memcpy(irq.frame, frame, 10);
  interrupts_.push_back(irq);
  NotifyAll();
}

// Returns false, with nothing queued, while bit 0x40 of the freewheel register is clear.
bool SyncCard::FeedTimecodeFrame(int h, int m, int s, int f, bool forward, bool dropFrame) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  return QueueFrameLocked(h, m, s, f, forward, dropFrame, 0);
}

// Packs one decimal digit per byte, units before tens. 01:02:03:14 with drop frame becomes 4, 5,
// 3, 0, 2, 0, 1, 0, where 5 is the tens digit 1 plus the drop flag 4.
bool SyncCard::QueueFrameLocked(int h, int m, int s, int f, bool forward, bool dropFrame,
                                bigtime_t time) {
  uint8_t fw[10] = {
      static_cast<uint8_t>(f % 10),
      static_cast<uint8_t>(((f / 10) & 3) | (dropFrame ? 4 : 0)),
      static_cast<uint8_t>(s % 10),
      static_cast<uint8_t>((s / 10) & 7),
      static_cast<uint8_t>(m % 10),
      static_cast<uint8_t>((m / 10) & 7),
      static_cast<uint8_t>(h % 10),
      static_cast<uint8_t>((h / 10) & 3),
      0xFC,
      0xBF,
  };
  Interrupt irq{0x20, 0, {}, time};
  if (forward) {
    std::memcpy(irq.frame, fw, 10);
  } else {  // read backwards, the bits arrive in reverse order
    for (int i = 0; i < 8; ++i) irq.frame[i] = fw[7 - i];
    irq.frame[8] = fw[9];
    irq.frame[9] = fw[8];
  }
  uint32_t const fwc = kind_ == 2 ? 0 : 288;
  if ((regs_[fwc] & 0x40) == 0) return false;
  // The bank flips once per queued frame and shows in status bits 3 and 11: a forward frame gives
  // 0x0003 in one bank and 0x080B in the other. Refused frames return above and do not flip it.
  bank_ = !bank_;
  uint8_t const bank = bank_ ? 8 : 0;
  irq.status = static_cast<uint16_t>((1 | (forward ? 2 : 0) | bank) | (bank << 8));
  interrupts_.push_back(irq);
  NotifyAll();
  return true;
}

// Starts at startFrame from this moment; an fps or speed that is not positive becomes 30 or 1.
void SyncCard::StartTimecode(long startFrame, int fps, double speed) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  timecode_ = Timecode{
      true, startFrame, fps > 0 ? fps : 30, speed > 0 ? speed : 1, platform::Clock::Get().Now(), 0};
  if (std::shared_ptr<ClockChip> chip = InstalledClockChip()) {
    // A frame of linear timecode has 80 bits, so the reference is the bit rate: 25 fps at normal
    // speed gives 2000 Hz. Source 2 gets it too when the freewheel bits are 3.
    double const reference = 80.0 * timecode_.fps * timecode_.speed;
    chip->SetReference(1, reference);
    if ((regs_[kind_ == 2 ? 0 : 288] & 3) == 3) chip->SetReference(2, reference);
  }
  NotifyAll();
}

void SyncCard::StopTimecode() {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  timecode_.running = false;
}

// Muted timecode keeps running: frames are counted but not queued, so the position is right when
// the sound returns.
void SyncCard::MuteTimecode(bool muted) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  timecode_.muted = muted;
}

// Shifts the frame numbers only; the edges keep their timing.
void SyncCard::JumpTimecode(long frames) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  timecode_.startFrame += frames;
}

// Each edge is worked out from the start, not from the edge before, so rounding does not add up:
// at 30 fps edge 1 is at 33333 us and edge 3 at exactly 100000.
bigtime_t SyncCard::FrameEdgeLocked(long n) const {
  return timecode_.start +
         static_cast<bigtime_t>(std::llround(n * 1e6 / (timecode_.fps * timecode_.speed)));
}

// Queues every frame that has ended by now, catching up if the host was late, and returns when the
// next one ends.
bigtime_t SyncCard::TimecodeDueLocked(bigtime_t now) {
  if (!timecode_.running) return B_INFINITE_TIMEOUT;
  // Frame n is read whole, and handed over, as frame n + 1 begins.
  for (bigtime_t edge = FrameEdgeLocked(timecode_.sent + 1); edge <= now;
       edge = FrameEdgeLocked(timecode_.sent + 1)) {
    // Wraps at midnight: at 25 fps a day has 2160000 frames, so 23:59:59:24 is followed by frame
    // 0.
    long const frame = (timecode_.startFrame + timecode_.sent) % (24L * 3600 * timecode_.fps);
    long const secs = frame / timecode_.fps;
    if (!timecode_.muted)
      QueueFrameLocked(static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                       static_cast<int>(secs % 60), static_cast<int>(frame % timecode_.fps), true,
                       false, edge);
    ++timecode_.sent;
  }
  return FrameEdgeLocked(timecode_.sent + 1);
}

// Rounds from the grid's start each time. At 30 / 1.001 fps the period is about 8341.67 us, and
// the first three instants are 8342, 16683 and 25025.
bigtime_t SyncCard::QuarterFrameLocked(long n) const {
  return quarterFrames_.start + static_cast<bigtime_t>(std::llround(n * quarterFrames_.periodUs));
}

// Answers for the last grid even after it is switched off, and -1 before the first one was
// started.
bigtime_t SyncCard::QuarterFrameInstant(long n) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  return quarterFrames_.periodUs > 0 ? QuarterFrameLocked(n) : -1;
}

bigtime_t SyncCard::QuarterFramesDueLocked(bigtime_t now) {
  if (!quarterFrames_.on) return B_INFINITE_TIMEOUT;
  // The first quarter frame falls one period after the start.
  for (bigtime_t at = QuarterFrameLocked(quarterFrames_.sent + 1); at <= now;
       at = QuarterFrameLocked(quarterFrames_.sent + 1)) {
    interrupts_.push_back(Interrupt{0x40, 0, {}, at});
    ++quarterFrames_.sent;
  }
  return QuarterFrameLocked(quarterFrames_.sent + 1);
}

// Counts what is already queued. Frames that have come due but that no operation 18 has collected
// yet are not included.
size_t SyncCard::PendingInterrupts() {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  return interrupts_.size();
}

// ---- MADI card ------------------------------------------------------------------

MadiCard::MadiCard(uint32_t version) : version_(version) {}

// The word count in w[0] does not include w[0] itself, so the buffer of operations 19 and 20 must
// hold one word more than length says.
status_t MadiCard::Control(platform::DeviceFile&, uint32 op, void* data, size_t length) {
  auto* w = static_cast<uint32_t*>(data);
  // 19 and 20 carry a word count as their length; the first word repeats it.
  if (w == nullptr || ((op == 16 || op == 17) && length < 8)) return B_BAD_VALUE;
  if ((op == 19 || op == 20) && length != w[0]) return B_BAD_VALUE;
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  switch (op) {
    case 16:
      // 15 and 1911 answer the version and the result of the last load. Other numbers below 16
      // read the stored registers, while writes reach only 0 to 13.
      if (w[0] == 15) {
        w[0] = version_;
      } else if (w[0] == 1911) {
        w[0] = firmware_;
      } else if (w[0] < 16) {
        w[0] = regs_[w[0]];
      } else {
        return B_BAD_VALUE;
      }
      return B_OK;
    case 17:
      if (w[0] >= 14) return B_BAD_VALUE;
      regs_[w[0]] = w[1];
      return B_OK;
    case 19: {
      uint32_t const n = w[0];
      if (n > kMaxWords) return B_BAD_VALUE;
      // Words past the end of the loaded code read as 0.
      for (uint32_t i = 0; i < n; ++i) w[1 + i] = i < code_.size() ? code_[i] : 0;
      return B_OK;
    }
    case 20: {
      uint32_t const n = w[0];
      if (n > kMaxWords) return B_BAD_VALUE;
      // The image is checked in a copy, and code_ is replaced only once all tests pass. The length
      // test comes first because the others need a first and a last word.
      std::vector<uint32_t> code(w + 1, w + 1 + n);
      uint32_t status = kLoaded;
      if (n < 3) {
        status = kTooShort;
      } else if (code[0] != kMagic) {
        status = kBadMagic;
      } else {
        uint32_t sum = 0;
        // The last word must equal the sum of all words before it, the magic included, modulo
        // 2^32.
        for (uint32_t i = 0; i + 1 < n; ++i) sum += code[i];
        if (sum != code[n - 1]) status = kBadChecksum;
      }
      if (status != kLoaded) {
        firmware_ = status;  // the running code is kept
        return B_BAD_VALUE;
      }
      code_ = std::move(code);
      firmware_ = kLoaded;
      return B_OK;
    }
    default: return B_BAD_VALUE;
  }
}

uint32_t MadiCard::Register(uint32_t r) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  return r < 16 ? regs_[r] : 0;
}

std::vector<uint32_t> MadiCard::Code() {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  return code_;
}

// ---- images ---------------------------------------------------------------------

std::vector<uint8_t> MakeMadiImage(size_t payloadWords) {
  // Builds an image that MadiCard accepts: magic, payload, then their sum. A payload of 1024 words
  // gives 1026 words, or 4104 bytes.
  std::vector<uint32_t> words;
  words.push_back(MadiCard::kMagic);
  for (size_t i = 0; i < payloadWords; ++i) words.push_back(static_cast<uint32_t>(i * 2654435761u));
  uint32_t sum = 0;
  for (uint32_t v : words) sum += v;
  words.push_back(sum);
  std::vector<uint8_t> bytes(words.size() * 4);
  // Words are stored low byte first, whatever the host's own order.
  for (size_t i = 0; i < words.size(); ++i)
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
  return bytes;
}

std::vector<uint8_t> MakeRuvipImage(size_t words) {
  // The header alone takes three words. At that least size the stated length is 64 bits, the
  // smallest ConfigByte accepts.
  if (words < 3) words = 3;
  uint32_t const bits = static_cast<uint32_t>((words + 1) * 16);
  std::vector<uint16_t> image;
  // The first word is the count of the words that follow and is not part of the stream.
  image.push_back(static_cast<uint16_t>(words));
  image.push_back(0xFF00 | kPreamble);
  // The 24-bit length straddles two words: 32784 is 0x008010, stored as 0x0080 and 0x10FF, whose
  // low byte is the 0xFF that closes the header.
  image.push_back(static_cast<uint16_t>(bits >> 8));
  image.push_back(static_cast<uint16_t>((bits << 8) | 0xFF));
  for (size_t i = 3; i < words; ++i) image.push_back(static_cast<uint16_t>(0x5A00 + i));
  std::vector<uint8_t> bytes;
  for (uint16_t v : image) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  return bytes;
}

// Written beside the file and renamed over it: a program killed meanwhile
// leaves no short image that a later start would keep.
bool WriteFile(std::string const& hostPath, std::vector<uint8_t> const& bytes) {
  std::string const temp = hostPath + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, so that an error in the final flush is seen too.
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  return std::rename(temp.c_str(), hostPath.c_str()) == 0;
}

bool WriteFirmwareImages(std::string const& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The write stands before && ok so that the second image is still tried when the first fails. A
  // folder that cannot be made shows up as a failed write.
  bool ok = true;
  if (!std::filesystem::exists(folder + "/ruvip.bin"))
    ok = WriteFile(folder + "/ruvip.bin", MakeRuvipImage(2048)) && ok;
  if (!std::filesystem::exists(folder + "/madi.bin.1.0.0"))
    ok = WriteFile(folder + "/madi.bin.1.0.0", MakeMadiImage(1024)) && ok;
  return ok;
}

// ---- installation ---------------------------------------------------------------

namespace {

std::mutex gLock;
std::shared_ptr<SyncCard> gCard;
std::shared_ptr<MadiCard> gMadi;
std::string gCardPath;

}  // namespace

status_t InstallSyncCard(SyncCardConfig const& config) {
  std::lock_guard<std::mutex> lk(gLock);
  // One installation at a time: RemoveSyncCard must run before another configuration can be
  // installed.
  if (gCard || gMadi) return B_FILE_EXISTS;
  auto& registry = platform::DeviceRegistry::Get();
  // Any other kind installs no sync card, which allows a MADI card alone.
  if (config.kind == 1 || config.kind == 2) {
    auto card = std::make_shared<SyncCard>(config);
    std::string const path = config.kind == 2 ? SyncCard::kHn5Path : SyncCard::kSpcPath;
    status_t st = registry.Register(path, card);
    if (st != B_OK) return st;
    gCard = card;
    gCardPath = path;
  }
  if (config.madi) {
    auto madi = std::make_shared<MadiCard>(config.madiVersion);
    status_t st = registry.Register(MadiCard::kPath, madi);
    if (st != B_OK) {
      // Undoes the sync card's registration, so a failed call leaves nothing installed and can be
      // tried again.
      if (gCard) registry.Unregister(gCardPath);
      gCard.reset();
      return st;
    }
    gMadi = madi;
  }
  return B_OK;
}

void RemoveSyncCard() {
  std::lock_guard<std::mutex> lk(gLock);
  auto& registry = platform::DeviceRegistry::Get();
  if (gCard) registry.Unregister(gCardPath);
  if (gMadi) registry.Unregister(MadiCard::kPath);
  gCard.reset();
  gMadi.reset();
}

// The caller shares ownership: the card object lives on after RemoveSyncCard for as long as this
// pointer is held.
std::shared_ptr<SyncCard> InstalledSyncCard() {
  std::lock_guard<std::mutex> lk(gLock);
  return gCard;
}

std::shared_ptr<MadiCard> InstalledMadiCard() {
  std::lock_guard<std::mutex> lk(gLock);
  return gMadi;
}

}  // namespace sim::spc
