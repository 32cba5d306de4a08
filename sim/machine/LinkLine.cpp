// The serial machine link of the simulated machine.
#include "sim/machine/LinkLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/serial/SerialDevices.h"
#include "platform/storage/HostPaths.h"
#include "sim/spc/SyncCard.h"

namespace sim {

namespace {

constexpr int kLinkPort = 4;

// Raw 38400 8N1; on a pty only the raw mode matters.
int OpenLine(std::string const& path) {
  int const fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

// Wires the port's line straight to the other end, so that no thread of
// its own stands between the two: a relay thread held from the processor
// longer than the receiver's pause cut the frames it was copying. The other
// end is opened again whenever it goes (a recorder that restarts makes a
// new pseudo-terminal behind the same link); meanwhile what the port sends
// is lost, as on an open line.
class Wire {
 public:
  explicit Wire(std::string other) : other(std::move(other)) {
    thread = std::thread([this] { Run(); });
  }
  ~Wire() {
    running = false;
    thread.join();
    Set(-1);
  }

 private:
  // The card takes the new end before the old one is closed.
  void Set(int fd) {
    if (auto card = spc::InstalledSyncCard()) card->WireUart(kLinkPort, fd);
    if (peer >= 0) ::close(peer);
    peer = fd;
  }
  void Run() {
    while (running) {
      if (peer < 0) {
        int const fd = OpenLine(other);
        if (fd >= 0) {
          Set(fd);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        continue;
      }
      // Only the hang-up is watched: the bytes are the port's to read.
      pollfd p = {peer, 0, 0};
      if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) Set(-1);
    }
  }

  int peer = -1;
  std::string other;
  std::atomic<bool> running{true};
  std::thread thread;
};

std::mutex gLock;
std::unique_ptr<Wire> gWire;
std::string gLink;

}  // namespace

std::string LinkLinePath() { return platform::HostPaths::Root() + "/run/link0"; }

bool ParseLinkLine(std::string const& key, std::string const& value, LinkLine* line,
                   std::string* why) {
  if (key != "line") return *why = "unknown key \"" + key + "\"", false;
  if (value == "pty") {
    *line = {LinkLine::kPty, ""};
  } else if (value == "none") {
    *line = {LinkLine::kNone, ""};
  } else if (value.rfind("tty", 0) == 0 && value.size() > 3 &&
             value.find('/') == std::string::npos && value.find("..") == std::string::npos) {
    *line = {LinkLine::kDevice, platform::serial::SerialDevicePath(value)};
  } else if (!value.empty() && value[0] == '/') {
    *line = {LinkLine::kPeer, value};
  } else {
    return *why =
               "line is pty, none, a host tty (ttyS0, ttyUSB0) or another recorder's "
               "run/link0 (an absolute path)",
           false;
  }
  return true;
}

bool StartLinkLine(LinkLine const& line, std::string* why) {
  StopLinkLine();
  if (line.kind == LinkLine::kNone) return true;
  auto card = spc::InstalledSyncCard();
  std::string const farEnd = card != nullptr ? card->UartFarEnd(kLinkPort) : std::string();
  if (farEnd.empty()) return true;  // the link is a line of the sync card
  std::lock_guard<std::mutex> guard(gLock);
  if (line.kind == LinkLine::kPty) {
    std::string const link = LinkLinePath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(link).parent_path(), ec);
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) return *why = link + " exists and is no link", false;
      ::unlink(link.c_str());
    }
    if (::symlink(farEnd.c_str(), link.c_str()) != 0)
      return *why = "cannot link the machine link's port at " + link + ": " + std::strerror(errno),
             false;
    gLink = link;
    return true;
  }
  if (line.kind == LinkLine::kPeer && line.path == LinkLinePath())
    return *why = "the link line cannot be this recorder's own run/link0", false;
  if (line.kind == LinkLine::kDevice) {
    int const probe = OpenLine(line.path);
    if (probe < 0) return *why = "cannot open " + line.path + " for the machine link", false;
    ::close(probe);
  }
  gWire = std::make_unique<Wire>(line.path);
  return true;
}

void StopLinkLine() {
  std::lock_guard<std::mutex> guard(gLock);
  gWire.reset();
  if (!gLink.empty()) ::unlink(gLink.c_str());
  gLink.clear();
}

}  // namespace sim
