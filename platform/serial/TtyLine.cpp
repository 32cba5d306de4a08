// One open serial line over a host tty (a real port, a USB adapter or a pseudo-terminal).
#include "platform/serial/TtyLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include <cstdio>

#include "platform/kernel/Clock.h"
#include "platform/serial/FdWait.h"

namespace platform::serial {

namespace {

// A device that will not run at the asked rate is a wiring or hardware
// matter the user has to see, whoever asked.
void ReportRefusedRate(std::string const& path, uint32_t asked, int fd) {
  uint32_t actual = 0;
  GetLineRate(fd, &actual);
  std::fprintf(stderr, "serial: %s does not support %u bps; the line stays at %u bps\n",
               path.c_str(), static_cast<unsigned>(asked), static_cast<unsigned>(actual));
}

}  // namespace

TtyLine::~TtyLine() { Close(); }

int TtyLine::Open(std::string const& path) {
  Close();
  std::unique_lock<std::shared_mutex> lk(use_);
  int fd;
  do fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    return err == EBUSY ? B_BUSY : platform_status_from_errno(err);
  }
  if (!isatty(fd)) {
    ::close(fd);
    return B_BAD_VALUE;
  }
  // Other serial programs take the same advisory lock; it holds for root too,
  // which exclusive mode does not.
  if (flock(fd, LOCK_EX | LOCK_NB) < 0) {
    ::close(fd);
    return B_BUSY;
  }
  ioctl(fd, TIOCEXCL);
  // Descriptor 0 would read as a failure to callers that test "> 0".
  if (fd == 0) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    ::close(fd);
    if (moved < 0) return platform_status_from_errno(errno);
    fd = moved;
  }
  status_t st = ConfigureLine(fd, settings_);
  if (st == B_UNSUPPORTED) {
    // Keep the line at a rate it runs at rather than failing the open.
    ReportRefusedRate(path, settings_.bitsPerSecond, fd);
    LineSettings fallback = settings_;
    uint32_t rate = 0;
    if (GetLineRate(fd, &rate) == B_OK && rate != 0) {
      fallback.bitsPerSecond = rate;
      if (ConfigureLine(fd, fallback) == B_OK) settings_ = fallback;
    }
  } else if (st != B_OK) {
    ::close(fd);
    return st;
  }
  tcflush(fd, TCIOFLUSH);
  fd_ = fd;
  path_ = path;
  closing_.store(false);
  return fd;
}

void TtyLine::Close() {
  if (fd_ < 0) return;
  closing_.store(true);
  CancelFdWaits();
  std::unique_lock<std::shared_mutex> lk(use_);
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

status_t TtyLine::Configure(LineSettings const& settings) {
  std::shared_lock<std::shared_mutex> lk(use_);
  if (fd_ >= 0) {
    status_t st = ConfigureLine(fd_, settings);
    if (st == B_UNSUPPORTED && settings.bitsPerSecond != settings_.bitsPerSecond)
      ReportRefusedRate(path_, settings.bitsPerSecond, fd_);
    if (st != B_OK) return st;
  }
  settings_ = settings;
  return B_OK;
}

ssize_t TtyLine::Available() const {
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) < 0) return platform_status_from_errno(errno);
  return n;
}

ssize_t TtyLine::Read(void* buffer, size_t size, bigtime_t timeout) {
  std::shared_lock<std::shared_mutex> lk(use_);
  if (fd_ < 0) return B_FILE_ERROR;
  if (size == 0) return 0;
  bigtime_t deadline = Clock::Get().DeadlineIn(timeout);
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) return n;
    if (n == 0) return B_IO_ERROR;  // end of file: the far end is gone
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return errno == EIO ? B_IO_ERROR : platform_status_from_errno(errno);
    if (timeout == 0) return 0;
    status_t st = WaitForFd(fd_, POLLIN, deadline, &closing_);
    if (st == B_TIMED_OUT) return 0;
    if (st != B_OK) return st;
  }
}

ssize_t TtyLine::WaitForInput(bigtime_t timeout) {
  std::shared_lock<std::shared_mutex> lk(use_);
  if (fd_ < 0) return B_FILE_ERROR;
  bigtime_t deadline = Clock::Get().DeadlineIn(timeout);
  for (;;) {
    ssize_t n = Available();
    if (n != 0) return n;
    if (timeout == 0) return 0;
    status_t st = WaitForFd(fd_, POLLIN, deadline, &closing_);
    if (st == B_TIMED_OUT) return 0;
    if (st != B_OK) return st;
    n = Available();
    if (n != 0) return n;
    // Ready with nothing to read: hung up.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return B_IO_ERROR;
  }
}

ssize_t TtyLine::Write(void const* buffer, size_t size, bigtime_t timeout) {
  std::shared_lock<std::shared_mutex> lk(use_);
  if (fd_ < 0) return B_FILE_ERROR;
  auto const* p = static_cast<char const*>(buffer);
  size_t done = 0;
  bigtime_t deadline = Clock::Get().DeadlineIn(timeout);
  while (done < size) {
    ssize_t n = ::write(fd_, p + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      if (done > 0) break;
      return errno == EIO ? B_IO_ERROR : platform_status_from_errno(errno);
    }
    status_t st = timeout == 0 ? B_TIMED_OUT : WaitForFd(fd_, POLLOUT, deadline, &closing_);
    if (st != B_OK) {
      if (done > 0) break;
      return st;
    }
  }
  return static_cast<ssize_t>(done);
}

status_t TtyLine::DiscardInput() {
  std::shared_lock<std::shared_mutex> lk(use_);
  if (fd_ < 0) return B_FILE_ERROR;
  return tcflush(fd_, TCIFLUSH) == 0 ? B_OK : platform_status_from_errno(errno);
}

status_t TtyLine::DiscardOutput() {
  std::shared_lock<std::shared_mutex> lk(use_);
  if (fd_ < 0) return B_FILE_ERROR;
  return tcflush(fd_, TCOFLUSH) == 0 ? B_OK : platform_status_from_errno(errno);
}

}  // namespace platform::serial
