// MIDI time code from python3-mido in time with the machine: the peer sits
// on the far end of the sync card's MIDI line and writes each message mido
// builds at the test's word, and a roll sends quarter frames through it, each
// at its own instant of the platform clock. Time stands still while mido
// writes (the roll's thread is busy, not waiting), and the card takes the
// bytes off the line at that instant, so the quarter frames arrive on the
// grid of the rate the roll plays, whatever the host's speed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"
#include "sim/spc/SyncCard.h"

extern char** environ;

namespace miditest {

// python3 with mido: each line in is a message in mido's text form, written
// whole to the line; "ok" answers it ("ready" first, once the line is open).
class MtcPeer {
 public:
  ~MtcPeer() { Stop(); }

  bool Start(std::string const& farEnd) {
    static char const kScript[] = R"PY(
import os, sys, tty, mido
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
print('ready', flush=True)
for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    data = bytes(mido.parse_string(line).bytes())
    while data:
        data = data[os.write(fd, data):]
    print('ok', flush=True)
)PY";
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char const* argv[] = {"/usr/bin/python3", "-c", kScript, farEnd.c_str(), nullptr};
    int const st =
        posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toPeer_ = in[1];
    fromPeer_ = out[0];
    if (st != 0) {
      pid_ = -1;
      return false;
    }
    return Answer() == "ready";
  }

  // Blocks (in real time) until mido has written the message to the line.
  bool Send(std::string const& message) {
    std::string const line = message + "\n";
    if (write(toPeer_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    return Answer() == "ok";
  }

  void Stop() {
    if (toPeer_ >= 0) close(toPeer_);
    toPeer_ = -1;
    if (pid_ > 0) {
      // Its input is closed: it ends by itself, unless it hangs. Killed only
      // while unreaped, when its pid cannot be another program's.
      int status = 0;
      pid_t got = 0;
      for (int i = 0; i < 500 && (got = waitpid(pid_, &status, WNOHANG)) == 0; ++i) usleep(2000);
      if (got == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    pid_ = -1;
    if (fromPeer_ >= 0) close(fromPeer_);
    fromPeer_ = -1;
  }

 private:
  // One line from the peer; "" when it ends or stays silent for 10 s.
  std::string Answer() {
    std::string line;
    for (;;) {
      pollfd p{fromPeer_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return "";
      char c;
      if (read(fromPeer_, &c, 1) != 1) return "";
      if (c == '\n') return line;
      line += c;
    }
  }

  pid_t pid_ = -1;
  int toPeer_ = -1, fromPeer_ = -1;
};

// The quarter frame `piece` of the time `frame` (frames since midnight,
// counted without drop) at `fps`, mido's frame type `type`, in mido's text form.
inline std::string QuarterFrame(int type, int fps, long frame, int piece) {
  long const s = frame / fps, f = frame % fps;
  int const values[8] = {static_cast<int>(f & 15),
                         static_cast<int>(f >> 4),
                         static_cast<int>(s % 60 & 15),
                         static_cast<int>(s % 60 >> 4),
                         static_cast<int>(s / 60 % 60 & 15),
                         static_cast<int>(s / 60 % 60 >> 4),
                         static_cast<int>(s / 3600 % 24 & 15),
                         static_cast<int>(type << 1 | (s / 3600 % 24 >> 4))};
  return "quarter_frame frame_type=" + std::to_string(piece) +
         " frame_value=" + std::to_string(values[piece]);
}

// Forward MIDI time code from `startFrame` at `fps` frames (mido's type
// `type`), `speed` times its nominal rate; quarter frame k goes out at
// start + k / (4 fps speed) on the platform clock, each cycle of eight
// carrying the time of its piece 0's instant. Call from a thread counted by
// the platform clock (a test's CountedScope): Stop waits for the roll's
// thread as a platform wait.
class MtcRoll {
 public:
  MtcRoll(MtcPeer& peer, std::shared_ptr<sim::spc::SyncCard> card, int type, int fps,
          long startFrame, double speed)
      : peer_(peer),
        card_(std::move(card)),
        type_(type),
        fps_(fps),
        startFrame_(startFrame),
        speed_(speed),
        start_(platform::Clock::Get().Now()) {
    thread_ = std::thread([this] { Run(); });
    // Counted before time may run on: no quarter frame falls behind its instant.
    while (!counted_) std::this_thread::yield();
  }
  ~MtcRoll() { Stop(); }

  void Stop() {
    stop_ = true;
    if (!thread_.joinable()) return;
    platform::BlockedScope blocked;  // the roll still waits for time to come
    thread_.join();
  }
  // The time the roll carries now, in samples at `rate` (the frames counted
  // at the nominal rate, as the chase counts them).
  double Position(double rate) const {
    double const frames =
        startFrame_ + (platform::Clock::Get().Now() - start_) * fps_ * speed_ / 1e6;
    return frames * rate / fps_;
  }
  bool Failed() const { return failed_; }
  long Sent() const { return sent_; }

 private:
  void Run() {
    platform::CountedScope counted;
    counted_ = true;
    for (long k = 1; !stop_; ++k) {
      bigtime_t const at =
          start_ + static_cast<bigtime_t>(std::llround(k * 1e6 / (4 * fps_ * speed_)));
      snooze_until(at, B_SYSTEM_TIMEBASE);
      if (stop_) break;
      // Quarter frame k: piece k mod 8 of the cycle that began at k - k mod 8.
      long const cycle = k / 8;
      if (!peer_.Send(
              QuarterFrame(type_, fps_, startFrame_ + 2 * cycle, static_cast<int>(k % 8)))) {
        failed_ = true;
        break;
      }
      card_->LineReady(sim::spc::SyncCard::kMidiPort);
      sent_ = k;
    }
  }

  MtcPeer& peer_;
  std::shared_ptr<sim::spc::SyncCard> card_;
  int type_, fps_;
  long startFrame_;
  double speed_;
  bigtime_t start_;
  std::atomic<bool> stop_{false}, failed_{false}, counted_{false};
  std::atomic<long> sent_{0};
  std::thread thread_;
};

}  // namespace miditest
