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

// Copies bytes both ways between the port's far end and the other end;
// the other end is opened again whenever it goes (a recorder that
// restarts makes a new pseudo-terminal behind the same link).
class Relay {
 public:
  Relay(int far, std::string other) : far(far), other(std::move(other)) {
    thread = std::thread([this] { Run(); });
  }
  ~Relay() {
    running = false;
    thread.join();
    ::close(far);
    if (peer >= 0) ::close(peer);
  }

 private:
  void Run() {
    unsigned char buffer[256];
    while (running) {
      if (peer < 0) {
        peer = OpenLine(other);
        if (peer < 0) {
          // What the port sends meanwhile is lost, as on an open line.
          while (::read(far, buffer, sizeof buffer) > 0) {
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          continue;
        }
      }
      pollfd p[2] = {{far, POLLIN, 0}, {peer, POLLIN, 0}};
      if (::poll(p, 2, 100) <= 0) continue;
      if ((p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (p[1].revents & POLLIN) == 0) {
        ::close(peer);
        peer = -1;
        continue;
      }
      for (int i = 0; i < 2; ++i) {
        if ((p[i].revents & POLLIN) == 0) continue;
        ssize_t const n = ::read(p[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          if (i == 1 && (n == 0 || errno != EAGAIN)) {
            ::close(peer);
            peer = -1;
            break;
          }
          continue;
        }
        // What the other side cannot take now is lost, as on a line.
        if (::write(p[1 - i].fd, buffer, static_cast<size_t>(n)) < 0) continue;
      }
    }
  }

  int far;
  int peer = -1;
  std::string other;
  std::atomic<bool> running{true};
  std::thread thread;
};

std::mutex gLock;
std::unique_ptr<Relay> gRelay;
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
  int const far = OpenLine(farEnd);
  if (far < 0) return *why = "cannot open the machine link's port", false;
  if (line.kind == LinkLine::kDevice) {
    int const probe = OpenLine(line.path);
    if (probe < 0) {
      ::close(far);
      return *why = "cannot open " + line.path + " for the machine link", false;
    }
    ::close(probe);
  }
  gRelay = std::make_unique<Relay>(far, line.path);
  return true;
}

void StopLinkLine() {
  std::lock_guard<std::mutex> guard(gLock);
  gRelay.reset();
  if (!gLink.empty()) ::unlink(gLink.c_str());
  gLink.clear();
}

}  // namespace sim
