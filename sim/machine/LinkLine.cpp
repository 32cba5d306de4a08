// The serial machine link of the simulated machine.
#include "sim/machine/LinkLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// The address of a socket at the path; false when the path is too long for one.
bool WireAddress(std::string const& path, sockaddr_un* address) {
  if (path.size() >= sizeof address->sun_path) return false;
  *address = {};
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A non-blocking stream socket connected to the path; -1 when nothing listens there.
int ConnectWire(std::string const& path) {
  sockaddr_un address{};
  if (!WireAddress(path, &address)) return -1;
  int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// The end wired to the port, found and watched by a thread of its own.
class WiredEnd {
 protected:
  ~WiredEnd() = default;
  // The card takes the new end before the old one is closed.
  void Set(int fd) {
    if (auto card = spc::InstalledSyncCard()) card->WireUart(kLinkPort, fd);
    if (peer >= 0) ::close(peer);
    peer = fd;
  }
  void Stop() {
    running = false;
    thread.join();
    Set(-1);
  }

  int peer = -1;
  std::atomic<bool> running{true};
  std::thread thread;
};

// Wires the port's line straight to the other end, so that no thread of
// its own stands between the two: a relay thread held from the processor
// longer than the receiver's pause cut the frames it was copying. The other
// end is opened again whenever it goes (a recorder that restarts makes a
// new pseudo-terminal behind the same link); meanwhile what the port sends
// is lost, as on an open line.
//
// Another recorder is reached on the socket beside its run/link0 where it
// has one: the bytes written to a pseudo-terminal reach its other side only
// once a kernel worker has run, and a loaded host held that worker from the
// processor for longer than the far end's byte wait (14 ms and more at a
// load of twice the processors), which cut the frames on the link. A socket
// hands the bytes over in the write itself.
class Wire : WiredEnd {
 public:
  Wire(std::string other, bool recorder) : other(std::move(other)), recorder(recorder) {
    thread = std::thread([this] { Run(); });
  }
  ~Wire() { Stop(); }

 private:
  void Run() {
    while (running) {
      if (peer < 0) {
        int fd = recorder ? ConnectWire(other + ".sock") : -1;
        if (fd < 0) fd = OpenLine(other);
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

  std::string other;
  bool recorder;  // the other end is a recorder's run/link0
};

// This recorder's end of that socket: a recorder that connects is wired to
// the port in place of the pseudo-terminal (the newest, when another comes),
// until it hangs up.
class Listener : WiredEnd {
 public:
  explicit Listener(int listening) : listening(listening) {
    thread = std::thread([this] { Run(); });
  }
  ~Listener() {
    Stop();
    ::close(listening);
  }

 private:
  void Run() {
    while (running) {
      // Only the hang-up is watched on the wired end: the bytes are the port's.
      pollfd p[2] = {{listening, POLLIN, 0}, {peer, 0, 0}};
      if (::poll(p, 2, 100) <= 0) continue;
      if ((p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) Set(-1);
      if ((p[0].revents & POLLIN) == 0) continue;
      int const fd = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) Set(fd);
    }
  }

  int listening;
};

// The socket beside run/link0, listening; -1 when it cannot be made (the
// pseudo-terminal alone then carries the line).
int ListenWire(std::string const& path) {
  sockaddr_un address{};
  if (!WireAddress(path, &address)) return -1;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(fd, 4) == 0)
    return fd;
  ::close(fd);
  return -1;
}

std::mutex gLock;
std::unique_ptr<Wire> gWire;
std::unique_ptr<Listener> gListener;
std::string gLink;
std::string gWirePath;

}  // namespace

std::string LinkLinePath() { return platform::HostPaths::Root() + "/run/link0"; }
std::string LinkWirePath() { return LinkLinePath() + ".sock"; }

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
    // Listening before the link is there: a recorder that finds the link
    // finds the socket too.
    int const listening = ListenWire(LinkWirePath());
    if (listening >= 0) {
      gListener = std::make_unique<Listener>(listening);
      gWirePath = LinkWirePath();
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
  gWire = std::make_unique<Wire>(line.path, line.kind == LinkLine::kPeer);
  return true;
}

void StopLinkLine() {
  std::lock_guard<std::mutex> guard(gLock);
  gWire.reset();
  gListener.reset();
  if (!gLink.empty()) ::unlink(gLink.c_str());
  gLink.clear();
  if (!gWirePath.empty()) ::unlink(gWirePath.c_str());
  gWirePath.clear();
}

}  // namespace sim
