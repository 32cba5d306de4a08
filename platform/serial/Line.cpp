// Kept apart from the rest of the layer: the kernel's termios2 declarations
// clash with the C library's <termios.h>.
#include "platform/serial/Line.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>

// Reads and sets a tty's state through the kernel's termios2 requests, which carry the rate as a
// plain number. ConfigureLine checks the ranges, saves the current state, derives a raw-mode state
// from it, writes that and reads back what the driver made of it. If the rate in force is too far
// off, the saved state is written back. Request repeats a call that a signal interrupted.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace platform::serial {

namespace {

struct StandardRate {
  uint32_t bps;
  unsigned code;
};

constexpr StandardRate kRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
};

unsigned CodeFor(uint32_t bps) {
  for (auto const& r : kRates)
    if (r.bps == bps) return r.code;
  // BOTHER tells the kernel to take the rate from c_ispeed and c_ospeed; 31250 ends up here.
  return BOTHER;
}

bool Near(uint32_t want, uint32_t got) {
  uint64_t diff = want > got ? want - got : got - want;
  // For 31250 wanted, 31500 passes (25000 <= 31250) and 31600 does not (35000). The 64-bit type
  // keeps the product from overflowing.
  return diff * 100 <= want;
}

int Request(int fd, unsigned long request, termios2* t) {
  int r;
  do r = ioctl(fd, request, t);
  while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

status_t GetLineRate(int fd, uint32_t* bitsPerSecond) {
  termios2 t{};
  if (Request(fd, TCGETS2, &t) < 0) return platform_status_from_errno(errno);
  if (bitsPerSecond != nullptr) *bitsPerSecond = t.c_ospeed;
  return B_OK;
}

status_t ConfigureLine(int fd, LineSettings const& s) {
  if (s.bitsPerSecond == 0 || s.dataBits < 5 || s.dataBits > 8 || s.stopBits < 1 || s.stopBits > 2)
    return B_BAD_VALUE;
  termios2 old{};
  if (Request(fd, TCGETS2, &old) < 0) return platform_status_from_errno(errno);

  termios2 t = old;
  t.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  if (s.parity != Parity::None) t.c_iflag |= INPCK;
  if (s.softwareFlow) t.c_iflag |= IXON | IXOFF;
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

  // Old size, parity, stop, flow and rate bits must go first, because the new ones are ORed in;
  // the shifted CBAUD is the input rate's field.
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= CREAD | CLOCAL;
  static const unsigned kSizes[] = {CS5, CS6, CS7, CS8};
  // The range check above keeps the index within 0 to 3; 8 data bits pick CS8.
  t.c_cflag |= kSizes[s.dataBits - 5];
  if (s.parity != Parity::None) t.c_cflag |= PARENB;
  if (s.parity == Parity::Odd) t.c_cflag |= PARODD;
  if (s.stopBits == 2) t.c_cflag |= CSTOPB;
  if (s.hardwareFlow) t.c_cflag |= CRTSCTS;
  unsigned code = CodeFor(s.bitsPerSecond);
  t.c_cflag |= code | (code << IBSHIFT);
  t.c_ispeed = s.bitsPerSecond;
  t.c_ospeed = s.bitsPerSecond;
  // With these two values a blocking read returns once one byte is there, with no timer between
  // bytes.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;

  if (Request(fd, TCSETS2, &t) < 0) {
    int err = errno;
    // A driver without custom rates refuses the whole request.
    if (code == BOTHER && (err == EINVAL || err == ENOTTY)) return B_UNSUPPORTED;
    return platform_status_from_errno(err);
  }

  // Drivers round to what their clock divides down to, without an error.
  termios2 now{};
  if (Request(fd, TCGETS2, &now) < 0) return platform_status_from_errno(errno);
  // An input rate of 0 means the same as the output rate, so it is accepted.
  if (Near(s.bitsPerSecond, now.c_ospeed) &&
      (now.c_ispeed == 0 || Near(s.bitsPerSecond, now.c_ispeed)))
    return B_OK;
  Request(fd, TCSETS2, &old);
  return B_UNSUPPORTED;
}

}  // namespace platform::serial
