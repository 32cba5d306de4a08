// A UART channel's line as an outside program drives it through the
// pseudo-terminal: bytes it writes reach the receive ring at the driver's
// next looks without anyone announcing them, also after it hung up and came
// back, and the bytes the driver sends reach it in order.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/Clock.h"
#include "sim/spc/Uart.h"

namespace {

class UartLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::Get().SetVirtual(1000000);
    uart = std::make_unique<sim::spc::Uart>();
    ASSERT_FALSE(uart->FarEnd().empty());
    uart->Write(3, 0x03);  // 8N1 at the reset divisor
    uart->Write(1, 0x01);  // the receive interrupt: the ring takes what comes in
    Open();
  }
  void TearDown() override {
    if (peer >= 0) ::close(peer);
    uart.reset();
    platform::Clock::Get().SetReal();
  }
  void Open() {
    peer = ::open(uart->FarEnd().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(peer, 0);
    termios t{};
    tcgetattr(peer, &t);
    cfmakeraw(&t);
    tcsetattr(peer, TCSANOW, &t);
  }
  // The driver looks once a tick of line time until the ring holds `count`
  // entries (the line is a real pseudo-terminal: its bytes come when they come).
  int LookUntil(int count) {
    auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int held = uart->State(0).count;
    while (held < count && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
      platform::Clock::Get().Step(3437);
      held = uart->State(0).count;
    }
    return held;
  }
  std::vector<uint16_t> Ring() {
    std::vector<uint16_t> got;
    while (uart->State(0).count > 0) got.push_back(uart->Get(0));
    return got;
  }

  std::unique_ptr<sim::spc::Uart> uart;
  int peer = -1;
};

TEST_F(UartLineTest, FarEndBytesArriveUnannouncedAlsoAfterAHangUp) {
  EXPECT_EQ(uart->State(0).count, 0);  // an idle line: nothing to take
  ASSERT_EQ(::write(peer, "AB", 2), 2);
  ASSERT_EQ(LookUntil(2), 2);
  EXPECT_EQ(Ring(), (std::vector<uint16_t>{0x0141, 0x0142}));

  // The far end goes away, the driver looks at the hung-up line, it comes back.
  ::close(peer);
  peer = -1;
  platform::Clock::Get().Step(3437);
  EXPECT_EQ(uart->State(0).count, 0);
  Open();
  platform::Clock::Get().Step(3437);
  EXPECT_EQ(uart->State(0).count, 0);
  ASSERT_EQ(::write(peer, "C", 1), 1);
  ASSERT_EQ(LookUntil(1), 1);
  EXPECT_EQ(Ring(), (std::vector<uint16_t>{0x0143}));
}

// A line wired to another descriptor in place of the pseudo-terminal is read
// as it fills, also after the wire moves to a new end; a wire taken back
// leaves the pseudo-terminal read again.
TEST_F(UartLineTest, AWiredLineIsReadAsItFills) {
  int first[2], second[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, first), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, second), 0);
  uart->WireTo(first[0]);
  ASSERT_EQ(::write(first[1], "D", 1), 1);
  ASSERT_EQ(LookUntil(1), 1);
  EXPECT_EQ(Ring(), (std::vector<uint16_t>{0x0144}));
  ASSERT_EQ(::write(first[1], "E", 1), 1);
  ASSERT_EQ(LookUntil(1), 1);
  EXPECT_EQ(Ring(), (std::vector<uint16_t>{0x0145}));

  // The new end is read; the old one, and the pseudo-terminal, are not.
  uart->WireTo(second[0]);
  ASSERT_EQ(::write(first[1], "X", 1), 1);
  ASSERT_EQ(::write(peer, "Y", 1), 1);
  ASSERT_EQ(::write(second[1], "F", 1), 1);
  ASSERT_EQ(LookUntil(1), 1);
  platform::Clock::Get().Step(3437);
  EXPECT_EQ(Ring(), (std::vector<uint16_t>{0x0146}));

  uart->WireTo(-1);
  ASSERT_EQ(LookUntil(1), 1);
  EXPECT_EQ(Ring(), (std::vector<uint16_t>{0x0159}));
  for (int fd : {first[0], first[1], second[0], second[1]}) ::close(fd);
}

TEST_F(UartLineTest, SentBytesReachTheFarEndInOrder) {
  for (uint8_t b : {0xF1, 0x23, 0xF1, 0x30}) ASSERT_EQ(uart->Add(1, b), 0);
  uart->Write(1, 0x03);  // the transmit interrupt too
  platform::Clock::Get().Step(3437);
  uart->Service();
  // The first byte leaves as the interrupt is enabled, the rest at the
  // look: read until all four are in (the pseudo-terminal's own pace).
  std::vector<uint8_t> got;
  auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (got.size() < 4 && std::chrono::steady_clock::now() < give_up) {
    pollfd p{peer, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    uint8_t buffer[8];
    ssize_t const n = ::read(peer, buffer, sizeof buffer);
    if (n > 0) got.insert(got.end(), buffer, buffer + n);
  }
  EXPECT_EQ(got, (std::vector<uint8_t>{0xF1, 0x23, 0xF1, 0x30}));
  EXPECT_EQ(uart->State(1).count, 0);
}

// With nobody on the far end the bytes sent are lost, as on a wire: a far
// end that opens later gets only what is sent from then on, not a backlog
// the pseudo-terminal kept. Both before the first open and after a hang-up.
TEST_F(UartLineTest, BytesSentWhileNobodyIsOnTheFarEndAreLost) {
  auto send = [&](uint8_t b) {
    ASSERT_EQ(uart->Add(1, b), 0);
    uart->Write(1, 0x03);
    platform::Clock::Get().Step(3437);
    uart->Service();
  };
  // Everything the far end can read within `ms`.
  auto drain = [&](int ms) {
    std::vector<uint8_t> got;
    pollfd p{peer, POLLIN, 0};
    while (::poll(&p, 1, ms) > 0) {
      uint8_t buffer[64];
      ssize_t const n = ::read(peer, buffer, sizeof buffer);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  };
  // The line's watcher hears the far end open; a send goes on at once when
  // the line is not watched.
  auto openSeen = [&] {
    auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!uart->FarEndOpenSeen() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::yield();
  };
  ::close(peer);
  peer = -1;
  uart = std::make_unique<sim::spc::Uart>();  // its far end never opened
  uart->Write(3, 0x03);
  send(0xF1);
  // While nobody opens the far end, sends do not ask the line again.
  unsigned const looks = uart->FarEndLooks();
  for (uint8_t b : {0x10, 0xF1, 0x11}) send(b);
  EXPECT_EQ(uart->FarEndLooks(), looks);
  EXPECT_TRUE(uart->FarEndAway());
  Open();
  openSeen();
  send(0xF1);
  EXPECT_FALSE(uart->FarEndAway());
  send(0x20);
  EXPECT_EQ(drain(200), (std::vector<uint8_t>{0xF1, 0x20}));

  ::close(peer);
  peer = -1;
  auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!uart->FarEndAway() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
    uart->State(0);  // a look reads the line as well
  }
  ASSERT_TRUE(uart->FarEndAway());
  for (uint8_t b : {0xF1, 0x30}) send(b);
  Open();
  openSeen();
  send(0xF1);
  send(0x40);
  EXPECT_EQ(drain(200), (std::vector<uint8_t>{0xF1, 0x40}));
}

// A far end that opens while the line has it for away is heard: what it
// writes reaches the ring at the next looks.
TEST_F(UartLineTest, AFarEndThatComesBackIsHeard) {
  ::close(peer);
  peer = -1;
  uart = std::make_unique<sim::spc::Uart>();
  uart->Write(3, 0x03);
  uart->Write(1, 0x01);
  auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!uart->FarEndAway() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
    platform::Clock::Get().Step(3437);
    uart->State(0);
  }
  ASSERT_TRUE(uart->FarEndAway());
  Open();
  ASSERT_EQ(::write(peer, "Q", 1), 1);
  ASSERT_EQ(LookUntil(1), 1);
  EXPECT_EQ(Ring(), (std::vector<uint16_t>{0x0151}));
}

// An idle line takes what the transmit FIFO holds at once, as a 16550 raises
// its transmit interrupt when enabled with the FIFO empty; the rest follows
// at the line's rate (the reset divisor: 41,667 bit/s, 8N1, 240 us a byte).
TEST_F(UartLineTest, AnIdleLineSendsAReplyAtOnceAndPacesTheRestAtItsRate) {
  uart->fifoDepth = 16;                 // what the driver is told after its FIFO test
  platform::Clock::Get().Step(100000);  // the line idle for long
  uart->Service();
  uart->Tap(true);  // the bytes as they leave, with their instants
  for (int i = 0; i < 40; ++i) ASSERT_EQ(uart->Add(1, static_cast<uint16_t>(i)), 0);
  bigtime_t const start = platform::Clock::Get().Now();
  uart->Write(1, 0x03);  // no time passes: only the FIFO goes
  auto const first = uart->Tapped();
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(first.front(), std::make_pair(start, uint8_t{0}));
  platform::Clock::Get().Step(8 * 240);  // eight bytes of line time
  uart->Service();
  EXPECT_EQ(uart->Tapped().size(), 8u);
  platform::Clock::Get().Step(100000);
  uart->Service();
  auto const rest = uart->Tapped();
  ASSERT_EQ(rest.size(), 16u);
  EXPECT_EQ(rest.back().second, 39);
  EXPECT_EQ(uart->State(1).count, 0);
}

// Looks at a quiet line leave it the line time it had, up to a FIFO's
// worth: a frame the far end wrote whole is taken whole at the next look, not
// a byte a character time after it came; bytes beyond that line time still
// wait for it.
TEST_F(UartLineTest, AQuietLineTakesAWholeFrameAtOnceAndKeepsItsRate) {
  for (int i = 0; i < 20; ++i) {  // twenty characters of quiet, a look at each
    platform::Clock::Get().Step(240);
    ASSERT_EQ(uart->State(0).count, 0);
  }
  ASSERT_EQ(::write(peer, "\x01\x09\x04\x00\x00\xF2", 6), 6);
  auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int held = 0;
  while (held == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
    held = uart->State(0).count;  // no line time passes between these looks
  }
  EXPECT_EQ(held, 6);
  EXPECT_EQ(Ring(), (std::vector<uint16_t>{0x0101, 0x0109, 0x0104, 0x0100, 0x0100, 0x01F2}));

  // Ten characters of the sixteen kept are left: thirty more bytes at once
  // reach the ring only as far as that goes until time passes.
  std::vector<uint8_t> more(30, 0x55);
  ASSERT_EQ(::write(peer, more.data(), more.size()), 30);
  held = 0;
  while (held < 10 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
    held = uart->State(0).count;
  }
  EXPECT_EQ(held, 10);
  EXPECT_EQ(LookUntil(30), 30);
}

// A far end that stops reading loses what is sent meanwhile, as on a wire;
// once it has read its input, the next bytes reach it at the next look.
TEST_F(UartLineTest, AFullLineTakesBytesAgainOnceItsFarEndReads) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
  uart->WireTo(ends[0]);
  size_t filler = 0;
  while (::write(ends[0], "f", 1) == 1) ++filler;
  ASSERT_GT(filler, 0u);
  uart->Write(1, 0x03);
  auto send = [&](uint8_t b) {
    ASSERT_EQ(uart->Add(1, b), 0);
    uart->Write(1, 0x03);  // the transmit interrupt masks itself once the ring is empty
    platform::Clock::Get().Step(3437);
    uart->Service();
  };
  send('x');
  send('y');  // full already: not even tried

  std::vector<char> got(filler + 16);
  size_t drained = 0;
  for (ssize_t n; (n = ::read(ends[1], got.data(), got.size())) > 0;)
    drained += static_cast<size_t>(n);
  EXPECT_EQ(drained, filler);
  auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (uart->Drained() == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::yield();
  ASSERT_GE(uart->Drained(), 1u);
  send('z');
  ASSERT_EQ(::read(ends[1], got.data(), got.size()), 1);
  EXPECT_EQ(got[0], 'z');
  uart->WireTo(-1);
  for (int fd : ends) ::close(fd);
}

// With an arrival notice, what the far end writes goes into the ring on the
// line's own thread, a FIFO at a time at the line's pace, without a look of
// the driver; once the line is read dry the notice asks for no more looks.
TEST_F(UartLineTest, AnArrivalNoticeTakesTheBytesWithoutALook) {
  platform::Clock::Get().SetReal();  // the watcher's waits are real
  std::mutex m;
  std::condition_variable changed;
  std::vector<uint16_t> got;
  int calls = 0;
  bigtime_t lastAgain = -1;
  uart->OnArrival([&] {
    std::lock_guard<std::mutex> lk(m);
    lastAgain = uart->ArrivalLook();
    while (uart->State(0).count > 0) got.push_back(uart->Get(0));
    ++calls;
    changed.notify_all();
    return lastAgain;
  });
  std::vector<uint8_t> sent(40);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>('a' + i % 26);
  ASSERT_EQ(::write(peer, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  std::unique_lock<std::mutex> lk(m);
  bool const done = changed.wait_for(lk, std::chrono::seconds(5),
                                     [&] { return got.size() == sent.size() && lastAgain == 0; });
  ASSERT_TRUE(done) << got.size() << " entries after " << calls << " looks";
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(got[i], 0x0100 | sent[i]) << i;
  EXPECT_GE(calls, 3) << "16 bytes a look, as the FIFO holds";
  lk.unlock();
  uart->OnArrival(nullptr);
}

// A far end that hangs up leaves the line's thread looking at it no more
// often than once a character time until it is back, however much line
// time the quiet line kept.
TEST_F(UartLineTest, AHungUpLineIsNotLookedAtWithoutPause) {
  platform::Clock::Get().SetReal();  // the watcher's waits are real
  std::atomic<int> looks{0};
  std::mutex m;
  uart->OnArrival([&] {
    std::lock_guard<std::mutex> lk(m);
    ++looks;
    return uart->ArrivalLook();
  });
  ::close(peer);
  peer = -1;
  auto const start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  uart->OnArrival(nullptr);
  double const ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // At the reset divisor a character is 240 us: about 420 looks in 100 ms.
  EXPECT_LE(looks.load(), static_cast<int>(ms * 1000 / 240) + 20);
}

// With an arrival notice the line's thread also sends what waits in the
// transmit ring, at the line's pace, when the driver looks no more after
// putting a frame there (a driver held up mid-frame on a loaded machine).
TEST_F(UartLineTest, TheLineSendsARingfulWithoutTheDriversLooks) {
  platform::Clock::Get().SetReal();  // the watcher's waits are real
  std::mutex m;
  uart->OnArrival([&] {
    std::lock_guard<std::mutex> lk(m);
    return uart->ArrivalLook();
  });
  uart->fifoDepth = 16;
  std::vector<uint8_t> sent(100);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i);
  {
    std::lock_guard<std::mutex> lk(m);
    for (uint8_t b : sent) ASSERT_EQ(uart->Add(1, b), 0);
    uart->Write(1, 0x03);  // the transmit interrupt: the FIFO's worth goes at once
  }
  std::vector<uint8_t> got;
  auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.size() < sent.size() && std::chrono::steady_clock::now() < give_up) {
    pollfd p = {peer, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    uint8_t buffer[128];
    ssize_t const n = ::read(peer, buffer, sizeof buffer);
    if (n > 0) got.insert(got.end(), buffer, buffer + n);
  }
  EXPECT_EQ(got, sent);
  uart->OnArrival(nullptr);
}

}  // namespace
