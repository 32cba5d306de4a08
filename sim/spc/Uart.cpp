#include "sim/spc/Uart.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "platform/kernel/Clock.h"

namespace sim::spc {

namespace {

constexpr size_t kFifo = 16;
// The driver keeps at most this many characters of line time in hand, so an
// idle line does not turn into a burst later.
constexpr double kMaxCredit = 64;
// The driver's receive ring pauses the sender at three quarters, resumes at a quarter.
constexpr int kPauseLevel = 768;
constexpr int kResumeLevel = 256;

}  // namespace

Uart::Uart() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
    char const* name = ptsname(master_);
    if (name != nullptr) slave_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Raw bytes both ways: the line is a wire, not a terminal.
    termios t{};
    if (tcgetattr(master_, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(master_, TCSANOW, &t);
    }
  }
  if (slave_.empty() && master_ >= 0) {
    close(master_);
    master_ = -1;
  }
  last_ = platform::Clock::Get().Now();
}

Uart::~Uart() {
  if (master_ >= 0) close(master_);
}

double Uart::BitsPerSecond() const {
  unsigned const divisor = dll_ | dlm_ << 8;
  return divisor != 0 ? kClockHz / (16.0 * divisor) : 0;
}

int Uart::BitsPerChar() const {
  return 1 + 5 + (lcr_ & 3) + ((lcr_ & 0x08) ? 1 : 0) + ((lcr_ & 0x04) ? 2 : 1);
}

uint8_t Uart::Lsr() const {
  return static_cast<uint8_t>((rxFifo_.empty() ? 0 : 0x01) | 0x60);  // sends at once
}

void Uart::ToLine(uint8_t byte) {
  if (mcr_ & 0x10) {
    if (rxFifo_.size() < kFifo) rxFifo_.push_back(byte);
    return;
  }
  if (tap_) tapped_.emplace_back(platform::Clock::Get().Now(), byte);
  if (Line() >= 0) {
    // Nobody on the far end, or its input full: the byte is lost, as on a wire.
    [[maybe_unused]] ssize_t n = write(Line(), &byte, 1);
  }
}

void Uart::FromLine(size_t budget) {
  if (Line() < 0 || (mcr_ & 0x10)) return;
  bigtime_t const now = watcher_ ? platform::Clock::Get().Now() : 0;
  while (budget > 0 && rxFifo_.size() < kFifo) {
    uint8_t byte;
    if (read(Line(), &byte, 1) != 1) break;
    rxFifo_.push_back(byte);
    --budget;
    if (watcher_) watcher_(byte, now);
  }
}

uint8_t Uart::Read(unsigned reg) {
  bool const dlab = (lcr_ & 0x80) != 0;
  switch (reg & 7) {
    case 0: {
      if (dlab) return dll_;
      if (rxFifo_.empty()) FromLine(1);
      if (rxFifo_.empty()) return 0;
      uint8_t const b = rxFifo_.front();
      rxFifo_.pop_front();
      return b;
    }
    case 1: return dlab ? dlm_ : ier_;
    case 2: {
      uint8_t const fifo = (fcr_ & 1) ? 0xC0 : 0;
      if (rxFifo_.empty()) FromLine(1);
      if ((ier_ & 1) && !rxFifo_.empty()) return fifo | 0x04;
      if ((ier_ & 2) && thrEmptyPending_) {
        thrEmptyPending_ = false;  // reading IIR acknowledges it
        return fifo | 0x02;
      }
      return fifo | 0x01;
    }
    case 3: return lcr_;
    case 4: return mcr_;
    case 5:
      if (rxFifo_.empty()) FromLine(1);
      return Lsr();
    case 6:
      if (mcr_ & 0x10)  // CTS, DSR, RI, DCD follow RTS, DTR, OUT1, OUT2
        return static_cast<uint8_t>((mcr_ & 2) << 3 | (mcr_ & 1) << 5 | (mcr_ & 4) << 4 |
                                    (mcr_ & 8) << 4);
      return 0xB0;
    default: return scr_;
  }
}

void Uart::Write(unsigned reg, uint8_t value) {
  bool const dlab = (lcr_ & 0x80) != 0;
  switch (reg & 7) {
    case 0:
      if (dlab) {
        dll_ = value;
      } else {
        ToLine(value);
        thrEmptyPending_ = true;
      }
      break;
    case 1:
      if (dlab) {
        dlm_ = value;
      } else {
        if ((value & 2) && !(ier_ & 2)) thrEmptyPending_ = true;  // the holding register is empty
        ier_ = value & 0x0F;
      }
      break;
    case 2:
      fcr_ = value;
      if (value & 2) rxFifo_.clear();
      break;
    case 3: lcr_ = value; break;
    case 4: mcr_ = value & 0x1F; break;
    case 7: scr_ = value; break;
    default: break;
  }
}

void Uart::Service() {
  bigtime_t const now = platform::Clock::Get().Now();
  double const bps = BitsPerSecond();
  if (now > last_ && bps > 0)
    credit_ = std::min(kMaxCredit, credit_ + (now - last_) * 1e-6 * bps / BitsPerChar());
  last_ = now;
  // Line characters move in both directions at once; one budget each way.
  size_t const budget = static_cast<size_t>(credit_);
  size_t sent = 0;
  while ((ier_ & 2) && sent < budget && !rings_[1].empty()) {
    ToLine(static_cast<uint8_t>(rings_[1].front()));
    rings_[1].pop_front();
    ++sent;
  }
  if (rings_[1].empty()) ier_ &= ~2;  // nothing left to send: the driver masks the interrupt
  FromLine(budget);
  ToRing();
  credit_ -= static_cast<double>(budget);
}

void Uart::ToRing() {
  if ((ier_ & 1) == 0) return;
  while (!rxFifo_.empty() && static_cast<int>(rings_[0].size()) < kRing) {
    rings_[0].push_back(static_cast<uint16_t>(0x0100 | rxFifo_.front()));
    rxFifo_.pop_front();
  }
}

void Uart::TakeFromLine() {
  FromLine(kFifo);
  ToRing();
}

void Uart::Reset() {
  Service();
  rings_[0].clear();
  rings_[1].clear();
}

Uart::RingState Uart::State(int ring) {
  Service();
  return {static_cast<int>(rings_[ring & 1].size()), kPauseLevel, kResumeLevel};
}

int Uart::Add(int ring, uint16_t value) {
  Service();
  auto& r = rings_[ring & 1];
  if (static_cast<int>(r.size()) >= kRing) return -1;
  r.push_back(value);
  return 0;
}

uint16_t Uart::Get(int ring) {
  Service();
  auto& r = rings_[ring & 1];
  if (r.empty()) return 0;
  uint16_t const v = r.front();
  r.pop_front();
  return v;
}

int Uart::SendNow(uint8_t const* bytes, int count) {
  for (int i = 0; i < count; ++i) ToLine(bytes[i]);
  return count;
}

int Uart::ReceiveNow() {
  if (rxFifo_.empty()) FromLine(1);
  if (rxFifo_.empty()) return -1;
  uint8_t const b = rxFifo_.front();
  rxFifo_.pop_front();
  return b;
}

}  // namespace sim::spc
