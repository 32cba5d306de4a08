// The far end of the 9-pin port (the sync card's serial port 7) on the simulated machine.
#include "sim/machine/NinePinLine.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/serial/SerialDevices.h"
#include "platform/storage/HostPaths.h"
#include "sim/spc/SyncCard.h"

namespace sim {

namespace {

// Port number on the sync card. StartNinePinLine asks the installed card for this port's far end,
// a path that it either links or opens.
constexpr int kNinePinPort = 7;

// Copies bytes both ways between the port's pseudo-terminal and a host device.
class Relay {
 public:
  // Takes over both descriptors, which the destructor closes. The thread starts here, so members
  // that Run() reads must be declared, and so initialised, before `thread`.
  Relay(int a, int b) : a(a), b(b), thread([this] { Run(); }) {}
  ~Relay() {
    running = false;
    // Joined before the closes, so Run() never polls a closed descriptor. The wait is normally at
    // most one 100 ms poll timeout.
    thread.join();
    ::close(a);
    ::close(b);
  }

 private:
  void Run() {
    unsigned char buffer[256];
    while (running) {
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      // The timeout lets the loop look at `running` again on a silent line.
      if (::poll(p, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if ((p[i].revents & POLLIN) == 0) continue;
        ssize_t const n = ::read(p[i].fd, buffer, sizeof buffer);
        // What the other side cannot take now is lost, as on a line.
        if (n > 0 && ::write(p[1 - i].fd, buffer, static_cast<size_t>(n)) < 0) continue;
      }
    }
  }

  int a, b;
  std::atomic<bool> running{true};
  std::thread thread;
};

std::mutex gRelayLock;
std::unique_ptr<Relay> gRelay;
std::string gRelayLink;

// Sets 38400 baud, 8 data bits, odd parity and 1 stop bit. cfmakeraw clears parity, so the flags
// must be added after it.
bool SetLine(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag |= PARENB | PARODD | CLOCAL | CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CSIZE);
  t.c_cflag |= CS8;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

std::string NinePinLinkPath() { return platform::HostPaths::Root() + "/run/sony0"; }

// A refused key or value leaves `line` as it was. "ttyS0" passes; a bare "tty" and "tty/../sda" do
// not.
bool ParseNinePinLine(std::string const& key, std::string const& value, NinePinLine* line,
                      std::string* why) {
  if (key != "port") return *why = "unknown key \"" + key + "\"", false;
  if (value == "pty") {
    line->kind = NinePinLine::kPty;
  } else if (value == "none") {
    line->kind = NinePinLine::kNone;
  } else if (value.rfind("tty", 0) == 0 && value.size() > 3 &&
             value.find('/') == std::string::npos && value.find("..") == std::string::npos) {
    line->kind = NinePinLine::kDevice;
    line->device = platform::serial::SerialDevicePath(value);
  } else {
    return *why = "port is pty, none or a host tty (ttyS0, ttyUSB0)", false;
  }
  return true;
}

bool StartNinePinLine(NinePinLine const& line, std::string* why) {
  // Called before the lock is taken below: it locks the same non-recursive mutex.
  StopNinePinLine();
  if (line.kind == NinePinLine::kNone) return true;
  auto card = spc::InstalledSyncCard();
  std::string const farEnd = card != nullptr ? card->UartFarEnd(kNinePinPort) : std::string();
  if (farEnd.empty())
    return *why =
               "the 9-pin port is on the sync card: [sync] card = none leaves none (port = none)",
           false;
  std::lock_guard<std::mutex> guard(gRelayLock);
  if (line.kind == NinePinLine::kPty) {
    std::string const link = NinePinLinkPath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(link).parent_path(), ec);
    ::unlink(link.c_str());
    // symlink fails on an existing name, hence the unlink of a leftover link first. A folder that
    // could not be made also shows up here.
    if (::symlink(farEnd.c_str(), link.c_str()) != 0)
      return *why = "cannot link the 9-pin port at " + link, false;
    // Kept only once the link exists, so StopNinePinLine removes nothing this process did not
    // make.
    gRelayLink = link;
    return true;
  }
  // Non-blocking, so a full side cannot stall the relay thread and the other direction with it.
  int const device = ::open(line.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (device < 0) return *why = "cannot open " + line.device + " for the 9-pin port", false;
  int const pty = ::open(farEnd.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (pty < 0 || !SetLine(device)) {
    ::close(device);
    if (pty >= 0) ::close(pty);
    return *why = "cannot set " + line.device + " to 38400 baud 8O1 for the 9-pin port", false;
  }
  // From here the relay owns both descriptors; the failure paths above close them themselves.
  gRelay = std::make_unique<Relay>(pty, device);
  return true;
}

// Harmless when nothing was started. It holds the lock while the relay's thread is joined.
void StopNinePinLine() {
  std::lock_guard<std::mutex> guard(gRelayLock);
  gRelay.reset();
  if (!gRelayLink.empty()) ::unlink(gRelayLink.c_str());
  gRelayLink.clear();
}

}  // namespace sim
