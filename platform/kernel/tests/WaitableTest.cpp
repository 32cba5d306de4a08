#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "TestUtil.h"
#include "platform/kernel/Waitable.h"

namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// The body once on the virtual clock and once on the real one, each time
// with a connected pair of sockets of its own; the clock virtual after.
template <class Body>
void InEitherClockMode(Body body) {
  for (bool real : {false, true}) {
    SCOPED_TRACE(real ? "Real" : "Virtual");
    auto& clock = VirtualClock();
    if (real) clock.SetReal();
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    body(clock, sv);
    close(sv[0]);
    close(sv[1]);
  }
  platform::Clock::Get().SetVirtual(0);
}

}  // namespace

TEST(Waitable, SemaphoreFdFollowsTheCount) {
  sem_id s = create_sem(1, "ready");
  int fd = platform::SemaphoreReadyFd(s);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(Readable(fd));  // created with a count
  ASSERT_EQ(acquire_sem(s), B_OK);
  EXPECT_FALSE(Readable(fd));
  ASSERT_EQ(release_sem_etc(s, 2, 0), B_OK);
  EXPECT_TRUE(Readable(fd));
  ASSERT_EQ(acquire_sem(s), B_OK);
  EXPECT_TRUE(Readable(fd));  // one left
  ASSERT_EQ(acquire_sem(s), B_OK);
  EXPECT_FALSE(Readable(fd));
  // A second descriptor sees the same state; a deleted semaphore stays readable.
  int fd2 = platform::SemaphoreReadyFd(s);
  EXPECT_FALSE(Readable(fd2));
  ASSERT_EQ(delete_sem(s), B_OK);
  EXPECT_TRUE(Readable(fd));
  EXPECT_TRUE(Readable(fd2));
  close(fd);
  close(fd2);
  EXPECT_EQ(platform::SemaphoreReadyFd(s), B_BAD_SEM_ID);
}

TEST(Waitable, ReleaseToAWaiterLeavesTheFdQuiet) {
  auto& clock = VirtualClock();
  sem_id s = create_sem(0, "handed on");
  int fd = platform::SemaphoreReadyFd(s);
  thread_id t = Start([&] { return acquire_sem(s); });
  Idle();
  ASSERT_EQ(release_sem(s), B_OK);  // goes straight to the waiter
  EXPECT_EQ(Join(t), B_OK);
  EXPECT_FALSE(Readable(fd));
  (void)clock;
  close(fd);
  delete_sem(s);
}

// In Virtual time the deadline is the Clock's: only Step ends the wait.
TEST(Waitable, PollTimesOutByClockStep) {
  auto& clock = VirtualClock();
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::atomic<int> result{-100};
  thread_id t = Start([&] {
    pollfd p{sv[0], POLLIN, 0};
    result = platform::PollFds(&p, 1, platform::Clock::Get().DeadlineIn(500'000));
    return B_OK;
  });
  Idle();
  clock.Step(499'999);
  Idle();
  EXPECT_EQ(result.load(), -100);
  clock.Step(1);
  Join(t);
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(clock.Now(), 500'000);
  close(sv[0]);
  close(sv[1]);
}

TEST(Waitable, PollWakesOnTheReadyDescriptorInEitherMode) {
  InEitherClockMode([](platform::Clock&, int sv[2]) {
    sem_id s = create_sem(0, "wake");
    int sfd = platform::SemaphoreReadyFd(s);
    std::atomic<int> result{-100};
    pollfd p[2] = {{sv[0], POLLIN, 0}, {sfd, POLLIN, 0}};
    thread_id t = Start([&] {
      result = platform::PollFds(p, 2, B_INFINITE_TIMEOUT);
      return B_OK;
    });
    Idle();
    ASSERT_EQ(release_sem(s), B_OK);  // from another thread, no Clock step
    Join(t);
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(p[0].revents, 0);
    EXPECT_TRUE(p[1].revents & POLLIN);
    // A descriptor that is ready already returns at once, whatever the deadline.
    ASSERT_EQ(write(sv[1], "x", 1), 1);
    pollfd q{sv[0], POLLIN, 0};
    EXPECT_EQ(platform::PollFds(&q, 1, 0), 1);
    close(sfd);
    delete_sem(s);
  });
}

// The wait under the serial lines, in either mode: served when its
// descriptor gets ready while it sleeps, ended by a cancel, and timed out
// at its deadline.
TEST(Waitable, DescriptorWaitEndsByReadinessCancelOrDeadline) {
  InEitherClockMode([](platform::Clock& clock, int sv[2]) {
    std::atomic<bool> cancel{false};
    std::atomic<int> result{-100};
    auto wait = [&] {
      pollfd p{sv[0], POLLIN, 0};
      result = platform::WaitFdsOnClock(&p, 1, B_INFINITE_TIMEOUT, &cancel);
      return B_OK;
    };
    thread_id t = Start(wait);
    Idle();
    EXPECT_EQ(result.load(), -100);
    ASSERT_EQ(write(sv[1], "x", 1), 1);  // from another thread, no Clock step
    Join(t);
    EXPECT_EQ(result.load(), B_OK);
    char c;
    ASSERT_EQ(read(sv[0], &c, 1), 1);

    // A wake-up without the cancel flag leaves the wait on.
    result = -100;
    t = Start(wait);
    Idle();
    platform::WakeFdWaiters();
    Idle();
    EXPECT_EQ(result.load(), -100) << "not yet ended";
    cancel = true;
    platform::WakeFdWaiters();
    Join(t);
    EXPECT_EQ(result.load(), B_CANCELED);

    cancel = false;
    pollfd p{sv[0], POLLIN, 0};
    EXPECT_EQ(platform::WaitFdsOnClock(&p, 1, clock.Now(), &cancel), B_TIMED_OUT);
  });
}
