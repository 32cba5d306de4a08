// One channel of the sync card's quad 16550 UART, with the data rings its kernel driver keeps.
#include "sim/spc/Uart.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "platform/kernel/Clock.h"
#include "platform/kernel/HostSchedule.h"
#include "platform/serial/SerialDevices.h"

namespace sim::spc {

namespace {

constexpr size_t kFifo = 16;
// The driver keeps at most this many characters of line time in hand, so an
// idle line does not turn into a burst later.
constexpr double kMaxCredit = 64;
// A quiet line's receiver keeps at most a FIFO's worth of line time: what
// came in whole while the driver did not look is in the FIFO at its next
// look, and more than that arrives at the line's rate.
constexpr double kQuietCredit = static_cast<double>(kFifo);
// A full line is tried again after this long even without word from the
// watcher: a far end that reopens its side may drain it without one.
constexpr bigtime_t kFullRetryMicros = 100000;
// The driver's receive ring pauses the sender at three quarters, resumes at a quarter.
constexpr int kPauseLevel = 768;
constexpr int kResumeLevel = 256;

}  // namespace

Uart::Uart() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
    char const* name = ptsname(master_);
    if (name != nullptr) slave_ = platform::serial::OwnPseudoTerminalPath(name);
    // Opened and closed once, so that the line reads as hung up until a far
    // end opens it (a pseudo-terminal nobody ever opened cannot be told
    // from one whose far end is there but quiet).
    if (name != nullptr) {
      int const far = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (far >= 0) close(far);
    }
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
  if (master_ < 0) return;
  // Edge-triggered: every arrival wakes the watcher once, whatever is unread.
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  kick_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event line{};
  line.events = EPOLLIN | EPOLLET;
  line.data.fd = master_;
  epoll_event stop{};
  stop.events = EPOLLIN;
  stop.data.fd = stop_;
  epoll_event kick{};
  kick.events = EPOLLIN;
  kick.data.fd = kick_;
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  // A far end that opens the line wakes the watcher, so a send while
  // nobody is there need not ask the pseudo-terminal each time.
  if (char const* name = ptsname(master_)) {
    opens_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (opens_ >= 0 && inotify_add_watch(opens_, name, IN_OPEN) < 0) {
      close(opens_);
      opens_ = -1;
    }
  }
  epoll_event timer{};
  timer.events = EPOLLIN;
  timer.data.fd = timer_;
  if (epoll_ >= 0 && stop_ >= 0 && kick_ >= 0 && timer_ >= 0 &&
      epoll_ctl(epoll_, EPOLL_CTL_ADD, master_, &line) == 0 &&
      epoll_ctl(epoll_, EPOLL_CTL_ADD, stop_, &stop) == 0 &&
      epoll_ctl(epoll_, EPOLL_CTL_ADD, kick_, &kick) == 0 &&
      epoll_ctl(epoll_, EPOLL_CTL_ADD, timer_, &timer) == 0) {
    epoll_event opens{};
    opens.events = EPOLLIN;
    opens.data.fd = opens_;
    if (opens_ >= 0 && epoll_ctl(epoll_, EPOLL_CTL_ADD, opens_, &opens) != 0) {
      close(opens_);
      opens_ = -1;
    }
    watching_ = true;
    lineWatch_ = std::thread([this] { Watch(); });
    // The line's interrupt outranks every task (as the platform maps the
    // real-time priorities), so the driver's next look finds what came in
    // however loaded the machine; refused, it stays normal scheduling.
    auto const rt = platform::kernel::HostScheduleOf(B_REAL_TIME_PRIORITY);
    sched_param sp{};
    sp.sched_priority = rt.priority;
    pthread_setschedparam(lineWatch_.native_handle(), rt.policy, &sp);
  }
}

Uart::~Uart() {
  if (lineWatch_.joinable()) {
    uint64_t const one = 1;
    [[maybe_unused]] ssize_t n = write(stop_, &one, sizeof one);
    lineWatch_.join();
  }
  if (epoll_ >= 0) close(epoll_);
  if (stop_ >= 0) close(stop_);
  if (kick_ >= 0) close(kick_);
  if (timer_ >= 0) close(timer_);
  if (opens_ >= 0) close(opens_);
  if (master_ >= 0) close(master_);
}

void Uart::WireTo(int fd) {
  if (fd == wired_) return;
  // The watcher follows the line; a descriptor it cannot watch is read at every look.
  if (watching_.load()) {
    if (wired_ >= 0 && wiredWatched_) epoll_ctl(epoll_, EPOLL_CTL_DEL, wired_, nullptr);
    wiredWatched_ = false;
    if (fd >= 0) {
      epoll_event line{};
      line.events = EPOLLIN | EPOLLET;
      line.data.fd = fd;
      wiredWatched_ = epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &line) == 0;
    }
  }
  struct stat st {};
  wiredSocket_ = fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  wired_ = fd;
  full_ = false;
  // The new line may hold bytes from before it was watched.
  readable_.store(true);
}

void Uart::Watch() {
  epoll_event events[8];
  bigtime_t timeout = -1;  // while bytes come in, until the next is due
  for (;;) {
    // Disarmed for none; a look due at once is due in a nanosecond (a zero
    // time would disarm the timer).
    itimerspec due{};
    if (timeout >= 0)
      due.it_value = {static_cast<time_t>(timeout / 1000000),
                      timeout == 0 ? 1L : static_cast<long>(timeout % 1000000) * 1000};
    timerfd_settime(timer_, 0, &due, nullptr);
    int const n = epoll_wait(epoll_, events, 8, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bool arrived = false;
    // A far end's open before what it writes, so that a reply to that finds
    // the line asked about again. (A hang-up in the same round is what the
    // line showed when the round was taken, so it stands as well.)
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd != opens_) continue;
      char drained[256];
      while (read(opens_, drained, sizeof drained) > 0) {
      }
      opened_.store(true);
    }
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd == stop_) return;
      if (events[i].data.fd == opens_) continue;
      if (events[i].data.fd == timer_) {
        uint64_t expired = 0;
        [[maybe_unused]] ssize_t got = read(timer_, &expired, sizeof expired);
        arrived = true;  // a look due while bytes come in
        continue;
      }
      if (events[i].data.fd == kick_) {
        uint64_t kicks = 0;
        [[maybe_unused]] ssize_t got = read(kick_, &kicks, sizeof kicks);
        arrived = true;
        continue;
      }
      if ((events[i].events & EPOLLOUT) != 0) {
        // Back to input only before the count moves, so that a driver that
        // finds the line full again asks for output after this.
        WatchLine(events[i].data.fd, false);
        drained_.fetch_add(1);
      }
      readable_.store(true);
      if ((events[i].events & EPOLLHUP) != 0 && events[i].data.fd == master_)
        farEndAway_.store(true);
      if ((events[i].events & (EPOLLIN | EPOLLHUP)) != 0) arrived = true;
    }
    if (!arrived) continue;
    // Cleared before the look: bytes put in the ring after it kick again.
    sendWatched_.store(false);
    std::lock_guard<std::mutex> lk(noticeLock_);
    bigtime_t const again = notice_ ? notice_() : 0;
    timeout = again > 0 ? again : -1;
  }
  // Nothing watches the line any more: every look reads it, as without a watcher.
  watching_ = false;
  readable_.store(true);
}

void Uart::WatchLine(int fd, bool output) {
  epoll_event line{};
  line.events = EPOLLIN | EPOLLET | (output ? uint32_t{EPOLLOUT} : 0u);
  line.data.fd = fd;
  epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &line);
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

void Uart::ToLine(uint8_t byte) { ToLine(&byte, 1); }

// The bytes one look of the driver sends go onto the line in one write.
void Uart::ToLine(uint8_t const* bytes, size_t count) {
  if (count == 0) return;
  if (mcr_ & 0x10) {
    for (size_t i = 0; i < count && rxFifo_.size() < kFifo; ++i) rxFifo_.push_back(bytes[i]);
    return;
  }
  if (tap_) {
    bigtime_t const now = platform::Clock::Get().Now();
    for (size_t i = 0; i < count; ++i) tapped_.emplace_back(now, bytes[i]);
  }
  if (Line() < 0) return;
  // Nobody on the pseudo-terminal's far end: the bytes are lost, as on a
  // wire. Not written: the pseudo-terminal would keep them for whoever
  // opens it next, who would get all of them at once, long after their time.
  if (wired_ < 0 && farEndAway_.load() && StillAway()) return;
  // Its input full: the bytes are lost too. Once a write finds it full, the
  // next ones wait for the watcher to see it drain (or a while), not a
  // failed write every look.
  bool const watched = watching_.load() && (wired_ < 0 || wiredWatched_);
  bigtime_t const now = full_ ? platform::Clock::Get().Now() : 0;
  if (full_ && watched && drained_.load() == fullAt_ && now - fullSince_ < kFullRetryMicros) return;
  unsigned const seen = drained_.load();
  // A socket whose far end has gone fails the write, without a SIGPIPE.
  ssize_t const n = Line() == wired_ && wiredSocket_ ? send(Line(), bytes, count, MSG_NOSIGNAL)
                                                     : write(Line(), bytes, count);
  full_ = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && watched;
  if (!full_) return;
  fullAt_ = seen;
  fullSince_ = platform::Clock::Get().Now();
  WatchLine(Line(), true);
}

bool Uart::StillAway() {
  if (opens_ >= 0 && watching_.load() && !opened_.exchange(false)) return true;
  farEndLooks_.fetch_add(1);
  pollfd line{master_, 0, 0};
  bool const away = poll(&line, 1, 0) == 1 && (line.revents & POLLHUP) != 0;
  if (!away) farEndAway_.store(false);
  return away;
}

size_t Uart::FromLine(size_t budget, bool force) {
  if (Line() < 0 || (mcr_ & 0x10)) return 0;
  if (budget == 0 || rxFifo_.size() >= kFifo) return 0;
  // Cleared before the reads: an arrival after them sets it again.
  bool const watched = watching_.load() && (wired_ < 0 || wiredWatched_);
  if (!readable_.exchange(false) && watched && !force) return 0;
  bigtime_t const now = watcher_ ? platform::Clock::Get().Now() : 0;
  bool dry = false, away = false;
  size_t taken = 0;
  while (budget > 0 && rxFifo_.size() < kFifo) {
    uint8_t byte;
    ssize_t const n = read(Line(), &byte, 1);
    if (n != 1) {
      dry = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      away = n < 0 && errno == EIO && Line() == master_;
      if (away) farEndAway_.store(true);
      // A hung-up line uses up the time it was given, so that it is looked
      // at again a character time later, not at once.
      if (!dry) taken += budget;
      break;
    }
    rxFifo_.push_back(byte);
    --budget;
    ++taken;
    if (watcher_) watcher_(byte, now);
  }
  // Bytes left, or a hung-up line: read again at the next look until the far
  // end is back, unless the watcher hears it come back (its first write).
  if (!dry && !(away && watched)) readable_.store(true);
  return taken;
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
        bool const raised = (value & 2) && !(ier_ & 2);
        if (raised) thrEmptyPending_ = true;  // the holding register is empty
        ier_ = value & 0x0F;
        // Enabling the interrupt with the FIFO room to spare raises it at
        // once: the driver's service fills the FIFO from its ring.
        if (raised && !rings_[1].empty()) {
          Advance();
          ServiceTransmit();
        }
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

void Uart::Advance() {
  bigtime_t const now = platform::Clock::Get().Now();
  double const bps = BitsPerSecond();
  if (now > last_ && bps > 0) {
    double const moved = (now - last_) * 1e-6 * bps / BitsPerChar();
    credit_ = std::min(kQuietCredit, credit_ + moved);
    // While bytes waited in the ring the line kept sending between looks: the
    // time it had is owed to them (up to kMaxCredit); an idle line owes none.
    bool const waiting = (ier_ & 2) && !rings_[1].empty();
    txAhead_ = std::max(waiting ? -kMaxCredit : 0.0, txAhead_ - moved);
  }
  last_ = now;
}

void Uart::Service() {
  Advance();
  ServiceTransmit();
  // Only the bytes taken (or a look at a hung-up line) use up line time: a
  // look at a quiet line leaves it what it had (up to kQuietCredit), so how
  // often the driver looks does not change what a frame that comes in later
  // finds.
  credit_ -= static_cast<double>(FromLine(static_cast<size_t>(credit_)));
  ToRing();
}

// The transmit interrupt's service: the ring into the transmit FIFO, as much
// as the FIFO has room for; the line empties the FIFO at its own rate
// (txAhead_), so an idle line takes a reply's first bytes at once.
void Uart::ServiceTransmit() {
  // The driver fills as much of the FIFO as it was told the UART has.
  double const depth = std::clamp<double>(fifoDepth, 1.0, static_cast<double>(kFifo));
  uint8_t out[kFifo + static_cast<size_t>(kMaxCredit)];
  size_t sent = 0;
  while ((ier_ & 2) && sent < sizeof out && txAhead_ + 1.0 <= depth + 1e-6 && !rings_[1].empty()) {
    out[sent++] = static_cast<uint8_t>(rings_[1].front());
    rings_[1].pop_front();
    txAhead_ += 1.0;
  }
  ToLine(out, sent);
  if (rings_[1].empty()) ier_ &= ~2;  // nothing left to send: the driver masks the interrupt
  // The rest goes at the line's pace from the watcher's thread, not at the
  // driver's next look: a look held up mid-frame on a loaded machine left a
  // gap on the line that the far end took for a broken frame.
  if (!inArrivalLook_ && SendPending() && !sendWatched_.exchange(true)) {
    uint64_t const one = 1;
    [[maybe_unused]] ssize_t n = write(kick_, &one, sizeof one);
  }
}

// Bytes wait in the transmit ring for the watcher's looks (in real time only:
// its waits are real).
bool Uart::SendPending() const {
  return (ier_ & 2) && !rings_[1].empty() && watching_.load() && noticed_.load() &&
         platform::Clock::Get().Mode() == platform::ClockMode::Real;
}

double Uart::CharMicros() const {
  double const bps = BitsPerSecond();
  return bps > 0 ? 1e6 * BitsPerChar() / bps : 0;
}

void Uart::ToRing() {
  if ((ier_ & 1) == 0) return;
  while (!rxFifo_.empty() && static_cast<int>(rings_[0].size()) < kRing) {
    rings_[0].push_back(static_cast<uint16_t>(0x0100 | rxFifo_.front()));
    rxFifo_.pop_front();
  }
}

bigtime_t Uart::ArrivalLook() {
  inArrivalLook_ = true;
  Service();
  inArrivalLook_ = false;
  double const charMicros = CharMicros();
  if (charMicros <= 0 || platform::Clock::Get().Mode() != platform::ClockMode::Real) return 0;
  bigtime_t again = 0;
  // Receiving: more only while the interrupt moves the FIFO on and the line
  // was not read dry.
  if ((ier_ & 1) != 0 && rxFifo_.size() < kFifo && readable_.load())
    again = std::max<bigtime_t>(1, static_cast<bigtime_t>((1.0 - credit_) * charMicros));
  // Sending: again once the line has taken half of the FIFO.
  if (SendPending()) {
    sendWatched_.store(true);
    double const depth = std::clamp<double>(fifoDepth, 1.0, static_cast<double>(kFifo));
    bigtime_t const room =
        std::max<bigtime_t>(1, static_cast<bigtime_t>((txAhead_ - depth / 2) * charMicros));
    again = again > 0 ? std::min(again, room) : room;
  }
  return again;
}

void Uart::TakeFromLine() {
  FromLine(kFifo, true);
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
