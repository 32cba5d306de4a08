/*
 * Tests for the device calls, both for handlers registered in-process and for paths that go on to
 * Linux. Small handlers stand behind registered paths, and the tests drive them through dev_open,
 * dev_read, read_pos and the rest, so a call passes through the registry before it reaches a
 * handler. The blocking-read test runs a second thread against a virtual clock and counts
 * completed reads after each step. The priority test uses a handler's mutex directly, without a
 * path. Paths are registered in the shared DeviceRegistry::Get().
 */
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"
#include "tests/support/DeviceState.h"
#include "tests/support/ProcFile.h"

namespace device_registry_test {

using platform::Clock;
using platform::DeviceFile;
using platform::DeviceHandler;
using platform::DeviceRegistry;

namespace {

constexpr bigtime_t kTick = 3437;

// A zero-length read completes once per tick, like the recorder's clock.
class TickDevice : public DeviceHandler {
 public:
  // Counted apart, so a test can require exactly one open, one close and one free for a
  // descriptor.
  std::atomic<int> opens{0}, closes{0}, frees{0};

  // Each open file gets its own deadline on the heap, kept in the cookie. The first one lies a
  // full tick after the open, so a read made at once has to wait.
  status_t Open(DeviceFile& f) override {
    ++opens;
    f.cookie = new bigtime_t(Clock::Get().Now() + kTick);
    return B_OK;
  }
  void Close(DeviceFile&) override { ++closes; }
  // The cookie is deleted here and not in Close, because a read that is still blocked holds a
  // pointer to it while the file is being closed.
  void Free(DeviceFile& f) override {
    delete static_cast<bigtime_t*>(f.cookie);
    ++frees;
  }
  ssize_t Read(DeviceFile& f, off_t, void*, size_t) override {
    std::unique_lock<platform::DeviceMutex> lk(Mutex());
    auto* next = static_cast<bigtime_t*>(f.cookie);
    // The condition is never true, so the wait ends either at the deadline, which counts as a
    // completed read, or with another status, which goes back to the reader as its error. The next
    // deadline is counted from the old one and not from the current time, so late wake-ups do not
    // add up: 3437, 6874, 10311.
    status_t st = WaitFor(lk, f, *next, [] { return false; });
    if (st != B_TIMED_OUT) return st;
    *next += kTick;
    return 0;
  }
};

// A little memory device: positioned reads and writes, one control code.
class MemoryDevice : public DeviceHandler {
 public:
  char bytes[64] = {};
  ssize_t Read(DeviceFile&, off_t pos, void* buf, size_t len) override {
    std::lock_guard<platform::DeviceMutex> lk(Mutex());
    if (pos >= off_t(sizeof bytes)) return 0;
    // Cut to what is left of the 64 bytes: 8 bytes asked at position 62 give 2. The test above
    // must come first, or the subtraction would wrap for a position past the end.
    size_t n = std::min(len, sizeof bytes - size_t(pos));
    memcpy(buf, bytes + pos, n);
    return ssize_t(n);
  }
  ssize_t Write(DeviceFile&, off_t pos, const void* buf, size_t len) override {
    std::lock_guard<platform::DeviceMutex> lk(Mutex());
    // A write that starts at the end is an error, while a read there returns 0 as end of file.
    if (pos >= off_t(sizeof bytes)) return B_DEVICE_FULL;
    size_t n = std::min(len, sizeof bytes - size_t(pos));
    memcpy(bytes + pos, buf, n);
    return ssize_t(n);
  }
  status_t Control(DeviceFile&, uint32 op, void* data, size_t len) override {
    // The length is checked along with the code, since the result is stored through data as an
    // int32.
    if (op != 0x1234 || len != sizeof(int32)) return B_DEV_INVALID_IOCTL;
    *static_cast<int32*>(data) = int32(sizeof bytes);
    return B_OK;
  }
};

// Its Open fails, so a test can see that the handler's own status reaches the caller of dev_open.
class Refusing : public DeviceHandler {
 public:
  status_t Open(DeviceFile&) override { return B_BUSY; }
};

struct Reader {
  int fd;
  std::atomic<int> reads{0};
  // Starts at 1, which ReadTicks never stores: it stores only the negative result that ended its
  // loop.
  std::atomic<ssize_t> last{1};
};

// Thread body: each zero-length read blocks for one tick and returns 0, so reads counts ticks
// until a negative status ends the loop.
status_t ReadTicks(void* p) {
  auto* r = static_cast<Reader*>(p);
  ssize_t n;
  while ((n = dev_read(r->fd, nullptr, 0)) >= 0) ++r->reads;
  r->last = n;
  return B_OK;
}

// A device whose lock the test holds itself.
class HeldDevice : public DeviceHandler {
 public:
  platform::DeviceMutex& Lock() { return Mutex(); }
};

// The priority the kernel runs a thread at now (the "priority" field of its
// stat, lent priority included): 20 for normal scheduling at nice 0, below
// zero for a real-time priority.
int KernelPriority(pid_t tid) {
  std::string const stat =
      testsupport::ReadProcFile("/proc/self/task/" + std::to_string(tid) + "/stat");
  // The thread's name stands in parentheses and may itself hold spaces or a ')', so the fields are
  // counted from the last ')'. Adding 2 skips that sign and the space after it.
  size_t const close = stat.rfind(')');
  // 1000 stands for an unreadable priority. It is not negative, so the waiting loop below does not
  // take it for a lent real-time priority.
  if (close == std::string::npos) return 1000;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Fields from the state (the third) on; the priority is the eighteenth.
  for (int i = 3; i <= 18 && fields >> field; ++i) {
  }
  return fields ? std::stoi(field) : 1000;
}

// Body of the real-time waiter: it blocks in lock() until the test lets go, and gives the mutex up
// at once.
void* LockAndLeave(void* device) {
  auto* d = static_cast<HeldDevice*>(device);
  d->Lock().lock();
  d->Lock().unlock();
  return nullptr;
}

}  // namespace

// A device's state moves on the thread that calls it: a real-time caller
// (an interrupt, the system tick) that waits for a device a normal thread
// holds lends that thread its priority, so a busy host cannot keep the
// holder, and with it the real-time caller, waiting.
TEST(DeviceRegistry, AHolderOfADeviceRunsAtThePriorityOfARealTimeWaiter) {
  pid_t const self = gettid();
  ASSERT_GE(KernelPriority(self), 0) << "the test runs on normal scheduling";
  HeldDevice device;
  // Taken before the waiter exists, so the waiter is sure to find the mutex held.
  device.Lock().lock();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Without this the new thread inherits the normal scheduling of its creator, and the policy and
  // priority set below are ignored.
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
  sched_param sp{};
  sp.sched_priority = 10;
  pthread_attr_setschedparam(&attr, &sp);
  pthread_t waiter;
  int const made = pthread_create(&waiter, &attr, LockAndLeave, &device);
  pthread_attr_destroy(&attr);
  // Creating a SCHED_FIFO thread needs a privilege the host may not give. The mutex is released
  // first, because the device is destroyed on return.
  if (made != 0) {
    device.Lock().unlock();
    GTEST_SKIP() << "this host allows no real-time threads";
  }
  // The waiter needs some time to reach lock(), so the priority is polled until it turns negative,
  // for at most ten seconds.
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int lent = KernelPriority(self);
  while (lent >= 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    lent = KernelPriority(self);
  }
  // The kernel shows real-time priority p as -1 - p, so 10 appears as -11.
  EXPECT_EQ(lent, -1 - sp.sched_priority) << "the waiter's priority is not lent";
  device.Lock().unlock();
  pthread_join(waiter, nullptr);
  EXPECT_GE(KernelPriority(self), 0) << "the lent priority stays after the unlock";
}

TEST(DeviceRegistry, BlockedReadIsReleasedOncePerStepAndFailsOnClose) {
  auto& clock = Clock::Get();
  // Virtual time starts at 0 before the open, so the first deadline is exactly 3437.
  clock.SetVirtual(0);
  auto dev = std::make_shared<TickDevice>();
  ASSERT_EQ(DeviceRegistry::Get().Register("/dev/misc/morvu/MorvuRTC", dev), B_OK);
  Reader r;
  r.fd = dev_open("/dev/misc/morvu/MorvuRTC", O_RDONLY);
  ASSERT_GE(r.fd, 0);
  EXPECT_GE(fcntl(r.fd, F_GETFD), 0);  // a real descriptor
  EXPECT_TRUE(DeviceRegistry::Get().IsDeviceFd(r.fd));
  thread_id t = spawn_thread(ReadTicks, "TMR:RTXTimer", 119, &r);
  resume_thread(t);
  // The clock is stepped only after WaitIdle has succeeded, here and in the loop, so the counts do
  // not depend on how the host schedules the reader.
  ASSERT_TRUE(clock.WaitIdle());
  EXPECT_EQ(r.reads.load(), 0);
  for (int i = 1; i <= 20; ++i) {
    clock.Step(kTick);
    ASSERT_TRUE(clock.WaitIdle());
    ASSERT_EQ(r.reads.load(), i);
  }
  // One unit short of the next deadline: 20 steps give 68740, this one leads to 72176, and the
  // read is due at 72177. The count has to stay at 20.
  clock.Step(kTick - 1);
  ASSERT_TRUE(clock.WaitIdle());
  EXPECT_EQ(r.reads.load(), 20);

  // The reader is still blocked in its read here. The close has to wake it with B_FILE_ERROR, or
  // the wait for the thread would never end.
  EXPECT_EQ(dev_close(r.fd), B_OK);
  status_t exitValue;
  EXPECT_EQ(wait_for_thread(t, &exitValue), B_OK);
  EXPECT_EQ(r.last.load(), B_FILE_ERROR);
  EXPECT_EQ(r.reads.load(), 20);
  EXPECT_EQ(dev->opens.load(), 1);
  EXPECT_EQ(dev->closes.load(), 1);
  EXPECT_EQ(dev->frees.load(), 1);
  EXPECT_FALSE(DeviceRegistry::Get().IsDeviceFd(r.fd));
}

TEST(DeviceRegistry, RegisteredDeviceServesPositionedCallsAndControl) {
  auto dev = std::make_shared<MemoryDevice>();
  ASSERT_EQ(DeviceRegistry::Get().Register("/dev/misc/morvu/mem", dev), B_OK);
  // The doubled and the trailing slash must still lead to the path as it was registered.
  int fd = dev_open("/dev//misc/morvu/mem/", O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dev_write(fd, "abc", 3), 3);
  EXPECT_EQ(dev_write(fd, "def", 3), 3);  // the position moved
  EXPECT_EQ(write_pos(fd, 10, "XY", 2), 2);
  char buf[8] = {};
  // The device now holds "abcdef" from 0 and "XY" from 10. Four bytes from 2 are "cdef", and the
  // zeros left in buf end the string.
  EXPECT_EQ(read_pos(fd, 2, buf, 4), 4);
  EXPECT_STREQ(buf, "cdef");
  EXPECT_EQ(read_pos(fd, 10, buf, 2), 2);
  EXPECT_EQ(memcmp(buf, "XY", 2), 0);
  EXPECT_EQ(dev_read(fd, buf, 2), 2);  // from position 6, unmoved by the _pos calls
  EXPECT_EQ(memcmp(buf, "\0\0", 2), 0);
  // Position 64 is the first one past the 64 bytes.
  EXPECT_EQ(write_pos(fd, 64, "Z", 1), B_DEVICE_FULL);
  // MemoryDevice does not look for negative positions, so this status has to come from the layer
  // before its Read.
  EXPECT_EQ(read_pos(fd, -1, buf, 1), B_BAD_VALUE);
  int32 size = 0;
  EXPECT_EQ(dev_ioctl(fd, 0x1234, &size, sizeof size), B_OK);
  EXPECT_EQ(size, 64);
  EXPECT_EQ(dev_ioctl(fd, 0x9999, &size, sizeof size), B_DEV_INVALID_IOCTL);
  EXPECT_EQ(dev_close(fd), B_OK);

  int ro = dev_open("/dev/misc/morvu/mem", O_RDONLY);
  ASSERT_GE(ro, 0);
  EXPECT_EQ(dev_write(ro, "x", 1), B_FILE_ERROR);
  // A new open starts at position 0, whatever the earlier descriptor had reached.
  EXPECT_EQ(dev_read(ro, buf, 3), 3);
  EXPECT_EQ(memcmp(buf, "abc", 3), 0);
  // Unregistering leaves the open file served; new opens fall through to Linux.
  EXPECT_EQ(DeviceRegistry::Get().Unregister("/dev/misc/morvu/mem"), B_OK);
  EXPECT_EQ(read_pos(ro, 0, buf, 1), 1);
  EXPECT_EQ(dev_close(ro), B_OK);
  EXPECT_EQ(dev_open("/dev/misc/morvu/mem", O_RDONLY), B_ENTRY_NOT_FOUND);

  ASSERT_EQ(DeviceRegistry::Get().Register("/dev/misc/busy", std::make_shared<Refusing>()), B_OK);
  EXPECT_EQ(dev_open("/dev/misc/busy", O_RDONLY), B_BUSY);
}

// Only a device that says it settles at once skips settling times; one that
// does not, a Linux device and a closed descriptor keep them.
TEST(DeviceRegistry, SettlesAtOnceOnlyWhereTheDeviceSaysSo) {
  struct Settled : MemoryDevice {
    bool SettlesAtOnce() const override { return true; }
  };
  auto& reg = DeviceRegistry::Get();
  ASSERT_EQ(reg.Register("/dev/misc/morvu/settled", std::make_shared<Settled>()), B_OK);
  ASSERT_EQ(reg.Register("/dev/misc/morvu/plain", std::make_shared<MemoryDevice>()), B_OK);
  int settled = dev_open("/dev/misc/morvu/settled", O_RDWR);
  int plain = dev_open("/dev/misc/morvu/plain", O_RDWR);
  // The master side of a pseudo-terminal serves as a descriptor the registry did not hand out.
  int host = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(settled, 0);
  ASSERT_GE(plain, 0);
  ASSERT_GE(host, 0);
  EXPECT_TRUE(reg.SettlesAtOnce(settled));
  EXPECT_FALSE(reg.SettlesAtOnce(plain));
  EXPECT_FALSE(reg.SettlesAtOnce(host));
  EXPECT_EQ(dev_close(settled), B_OK);
  // The descriptor number is closed now, and the answer must not outlive it.
  EXPECT_FALSE(reg.SettlesAtOnce(settled));
  EXPECT_EQ(dev_close(plain), B_OK);
  close(host);
  EXPECT_EQ(reg.Unregister("/dev/misc/morvu/settled"), B_OK);
  EXPECT_EQ(reg.Unregister("/dev/misc/morvu/plain"), B_OK);
}

TEST(DeviceRegistry, PathsShowAsFolders) {
  auto& reg = DeviceRegistry::Get();
  auto h = std::make_shared<MemoryDevice>();
  ASSERT_EQ(reg.Register("/dev/misc/morvu/MorvuRTC", h), B_OK);
  ASSERT_EQ(reg.Register("/dev/misc/morvu/t31/0", h), B_OK);
  ASSERT_EQ(reg.Register("/dev/misc/morvu/t31/1", h), B_OK);
  ASSERT_EQ(reg.Register("/dev/disk/ide/atapi/0/master/raw", h), B_OK);
  EXPECT_EQ(reg.Register("/dev/misc/morvu/MorvuRTC", h), B_FILE_EXISTS);
  EXPECT_EQ(reg.Register("/dev/misc/morvu/t31", h), B_FILE_EXISTS);         // a folder already
  EXPECT_EQ(reg.Register("/dev/misc/morvu/MorvuRTC/x", h), B_FILE_EXISTS);  // below a device
  EXPECT_EQ(reg.Register("dev/relative", h), B_BAD_VALUE);
  EXPECT_EQ(reg.Register("/dev/misc/../etc", h), B_BAD_VALUE);

  // A folder lists just the next name of the paths below it, sorted and without repeats: the two
  // devices under t31 show as one "t31" in its parent.
  EXPECT_EQ(reg.List("/dev"), (std::vector<std::string>{"disk", "misc"}));
  EXPECT_EQ(reg.List("/dev/misc/morvu/"), (std::vector<std::string>{"MorvuRTC", "t31"}));
  EXPECT_EQ(reg.List("/dev/misc/morvu/t31"), (std::vector<std::string>{"0", "1"}));
  EXPECT_TRUE(reg.List("/dev/misc/morvu/MorvuRTC").empty());
  EXPECT_TRUE(reg.IsDirectory("/dev/disk/ide/atapi"));
  EXPECT_TRUE(reg.IsDirectory("/dev"));
  EXPECT_FALSE(reg.IsDirectory("/dev/misc/morvu/MorvuRTC"));
  // A folder matches by whole names, so a mere prefix of "misc" is none.
  EXPECT_FALSE(reg.IsDirectory("/dev/mis"));
  EXPECT_TRUE(reg.IsRegistered("/dev/misc/morvu/t31/1"));
  EXPECT_FALSE(reg.IsRegistered("/dev/misc/morvu/t31"));
}

TEST(DeviceRegistry, UnregisteredPathsFallThroughToLinux) {
  // A pseudo-terminal is a real device of the host.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slavePath = ptsname(master);
  int slave = dev_open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  EXPECT_FALSE(DeviceRegistry::Get().IsDeviceFd(slave));
  termios tio;
  ASSERT_EQ(tcgetattr(slave, &tio), 0);
  // Raw mode is needed twice: otherwise the terminal would hold "ping" back until a newline, and
  // it would echo the input to the master, where the test later expects only "pong".
  cfmakeraw(&tio);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &tio), 0);

  EXPECT_EQ(dev_write(master, "ping", 4), 4);
  // Once the bytes have crossed the terminal, ask through the control call.
  pollfd pfd{slave, POLLIN, 0};
  ASSERT_EQ(poll(&pfd, 1, 5000), 1);
  int pending = 0;
  ASSERT_EQ(dev_ioctl(slave, FIONREAD, &pending, sizeof pending), 0);
  EXPECT_EQ(pending, 4);
  char buf[8] = {};
  EXPECT_EQ(dev_read(slave, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "ping");
  EXPECT_EQ(dev_write(slave, "pong", 4), 4);
  memset(buf, 0, sizeof buf);
  EXPECT_EQ(dev_read(master, buf, 4), 4);
  EXPECT_STREQ(buf, "pong");
  // A request the terminal does not know: the errno ENOTTY comes back as a platform status.
  EXPECT_EQ(dev_ioctl(slave, 0x7fffffff, nullptr, 0), B_POSIX_ENOTTY);
  EXPECT_EQ(dev_close(slave), B_OK);
  EXPECT_EQ(dev_close(master), B_OK);
  EXPECT_EQ(dev_close(slave), B_FILE_ERROR);

  // Files: positioned calls leave the position alone.
  char dir[] = "/tmp/devfs-test-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/data";
  int fd = dev_open(path.c_str(), O_RDWR | O_CREAT);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dev_write(fd, "0123456789", 10), 10);
  EXPECT_EQ(read_pos(fd, 3, buf, 3), 3);
  EXPECT_EQ(memcmp(buf, "345", 3), 0);
  EXPECT_EQ(write_pos(fd, 0, "AB", 2), 2);
  // The position is still 10 after both positioned calls, so "!" lands behind the digits. Had
  // write_pos moved it to 2, the next read would show "AB!34567".
  EXPECT_EQ(dev_write(fd, "!", 1), 1);
  EXPECT_EQ(read_pos(fd, 0, buf, 8), 8);
  EXPECT_EQ(memcmp(buf, "AB234567", 8), 0);
  EXPECT_EQ(dev_close(fd), B_OK);
  // The file goes first, as rmdir removes only an empty folder.
  unlink(path.c_str());
  rmdir(dir);
  EXPECT_EQ(dev_open("/dev/misc/no/such/device", O_RDONLY), B_ENTRY_NOT_FOUND);
}

}  // namespace device_registry_test
