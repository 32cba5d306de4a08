// The running applications of the machine, as the roster broadcasts to them: each application.
#include "platform/app/AppRegistry.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/app/Looper.h"
#include "platform/storage/HostPaths.h"

namespace platform::app {

namespace {

// Lets programs of one user send messages to each other through datagram sockets in a shared
// folder. An AppEndpoint binds a socket named by its process id and runs a thread that turns each
// datagram back into a message and posts it to the application. BroadcastToApplications walks the
// same folder and sends the flattened message to each socket it finds. This size bounds both ends:
// larger messages are not sent, and the receive buffer holds the largest that is.
constexpr size_t kMaxDatagram = 65536;

// Fails when the path and its terminating zero do not fit in sun_path, so a path is never cut
// short to name another socket.
bool Address(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Creates each parent in turn, then the folder: for /a/b it tries /, /a and /a/b. Results are
// ignored because existing folders fail too; a folder that could not be made shows up when bind
// fails.
void MakeFolder(const std::string& path) {
  for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1))
    ::mkdir(path.substr(0, at).c_str(), 0700);
  ::mkdir(path.c_str(), 0700);
}

}  // namespace

std::string ApplicationsFolder() {
  const char* const runtime = std::getenv("MORVU_RUNTIME_DIR");
  std::string const base =
      runtime != nullptr && runtime[0] != '\0' ? runtime : HostPaths::Root() + "/run";
  return base + "/apps";
}

// A failure on the way to bind leaves fd_ at -1 and starts no thread, so the application runs on
// without being reachable. A socket file left under the same process id is removed first, since
// bind refuses an existing path.
AppEndpoint::AppEndpoint(BLooper* application) : application_(application) {
  // Only on a machine that is there: nothing is made for a root that is not.
  struct stat st {};
  if (std::getenv("MORVU_RUNTIME_DIR") == nullptr && ::stat(HostPaths::Root().c_str(), &st) != 0)
    return;
  std::string const folder = ApplicationsFolder();
  MakeFolder(folder);
  path_ = folder + "/" + std::to_string(::getpid());
  sockaddr_un addr;
  if (!Address(path_, &addr)) return;
  ::unlink(path_.c_str());
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  ::chmod(path_.c_str(), 0600);
  // Made before the thread starts, because Receive polls it from its first pass.
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { Receive(); });
}

// The thread is woken and joined before the descriptors are closed, since it polls them until it
// ends.
AppEndpoint::~AppEndpoint() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    ssize_t const n = ::write(stopFd_, &one, sizeof one);
    (void)n;
    thread_.join();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  if (stopFd_ >= 0) ::close(stopFd_);
}

void AppEndpoint::Receive() {
  std::vector<char> buffer(kMaxDatagram);
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    // Stop is checked before data, so datagrams still queued are not posted once the endpoint is
    // closing. The event is not read, so it stays set even when written between two polls.
    if ((fds[1].revents & POLLIN) != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    // Must not block: a wait in recv would not be woken by stopFd_.
    ssize_t const n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n <= 0) continue;
    BMessage message;
    // Whatever does not read as a message is dropped.
    if (message.Unflatten(buffer.data(), size_t(n)) != B_OK) continue;
    application_->PostMessage(&message);
  }
}

int32 BroadcastToApplications(const BMessage& message) {
  std::string const bytes = static_cast<const Message&>(message).Flatten();
  if (bytes.size() > kMaxDatagram) return 0;
  std::string const folder = ApplicationsFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int const fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int32 reached = 0;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string const path = folder + "/" + e->d_name;
    sockaddr_un addr;
    if (fd < 0 || !Address(path, &addr)) continue;
    // A receiver whose queue is full makes this fail at once; it is not counted, and its socket
    // stays. Only a refused connection removes the file.
    ssize_t const n = ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                               reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (n == ssize_t(bytes.size()))
      ++reached;
    else if (errno == ECONNREFUSED)
      ::unlink(path.c_str());  // its application has gone
  }
  if (fd >= 0) ::close(fd);
  ::closedir(dir);
  return reached;
}

}  // namespace platform::app
