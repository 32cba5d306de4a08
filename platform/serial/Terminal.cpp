// The console's key input on the terminal the recorder was started from.
#include "platform/serial/Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace platform::serial {

// Switches a terminal between line input and single keys, and waits for input in a way another
// thread can interrupt. KeyMode keeps the settings it found, with their descriptor, from a
// successful Enter until Restore or the destructor writes them back, so that descriptor has to
// stay open until then. InputWait must be opened before Wake can reach Wait: the two meet in a
// pipe, and a byte in it ends the poll.
bool IsTerminal(int fd) { return fd >= 0 && ::isatty(fd) != 0; }

bool IsTerminal(FILE* stream) { return stream != nullptr && IsTerminal(fileno(stream)); }

int OpenRawLine(std::string const& path) {
  int const fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

struct KeyMode::Saved {
  int fd;
  termios settings;
};

KeyMode::KeyMode() = default;

KeyMode::~KeyMode() { Restore(); }

bool KeyMode::Enter(int fd) {
  // Undoes an earlier Enter first; otherwise the raw settings could be saved as the ones to go
  // back to.
  Restore();
  termios settings{};
  if (!IsTerminal(fd) || tcgetattr(fd, &settings) != 0) return false;
  termios raw = settings;
  // Character at a time, no echo; ISIG stays, so Ctrl-C still interrupts.
  // Ctrl-S and Ctrl-Q, Ctrl-V and Ctrl-O are keys, not the line's own.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  saved.reset(new Saved{fd, settings});
  return true;
}

void KeyMode::Restore() {
  if (saved == nullptr) return;
  tcsetattr(saved->fd, TCSANOW, &saved->settings);
  saved.reset();
}

InputWait::~InputWait() { Close(); }

void InputWait::Close() {
  for (int& fd : pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool InputWait::Open() { return pipe[0] >= 0 || pipe2(pipe, O_CLOEXEC) == 0; }

void InputWait::Wake() {
  char const c = 'q';
  while (::write(pipe[1], &c, 1) < 0 && errno == EINTR) {
  }
}

InputWait::Outcome InputWait::Wait(int fd, int timeoutMs) {
  pollfd fds[2] = {{pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
  int const n = poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
  if (n < 0) return errno == EINTR ? kTimedOut : kFailed;
  if (n == 0) return kTimedOut;
  // The pipe is looked at first, so a wake-up wins over input that is ready too. Its byte is not
  // read, so later waits also return kWoken until Close drops the pipe.
  if (fds[0].revents != 0) return kWoken;
  // A hang-up or error on fd ends up here as well; the Read that follows tells them apart.
  return kInput;
}

ssize_t InputWait::Read(int fd, void* buffer, size_t size) {
  ssize_t const got = ::read(fd, buffer, size);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return -2;
  return got;
}

}  // namespace platform::serial
