// Looking up a host path that must not lead out of a root folder (a web root, say).
#include "platform/kernel/InsideRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace platform {

namespace {

// Whether the host path stays inside the root's real folder once every link
// is followed.
bool InsideRoot(const std::string& rootHost, const std::string& entryHost) {
  char root[PATH_MAX];
  char real[PATH_MAX];
  if (realpath(rootHost.c_str(), root) == nullptr) return false;
  if (realpath(entryHost.c_str(), real) == nullptr) return false;
  size_t const n = std::strlen(root);
  if (std::strncmp(root, real, n) != 0) return false;
  return real[n] == '\0' || real[n] == '/' || (n == 1 && root[0] == '/');
}

// The root folder, open for its path: kept by each thread for a second, so
// a root that is replaced is seen again soon.
class RootFolder {
 public:
  ~RootFolder() { Close(); }
  int Get(const std::string& path) {
    auto const now = std::chrono::steady_clock::now();
    if (fd_ < 0 || path != path_ || now - opened_ > std::chrono::seconds(1)) {
      Close();
      fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd_ < 0) return -errno;
      path_ = path;
      opened_ = now;
    }
    return fd_;
  }
  // The folder when it is the one held (and still fresh at now), else -1.
  int Held(const std::string& path, std::chrono::steady_clock::time_point now) const {
    if (fd_ < 0 || path != path_ || now - opened_ > std::chrono::seconds(1)) return -1;
    return fd_;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  std::string path_;
  std::chrono::steady_clock::time_point opened_;
};

thread_local RootFolder tRoot;

// The entries this thread found last, by path.
struct KnownEntry {
  std::string root;
  std::string path;
  struct stat st {};
  std::chrono::steady_clock::time_point found;
};
constexpr size_t kKnownEntries = 16;
thread_local KnownEntry tKnown[kKnownEntries];

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The entry's path relative to the root, when it is written below it.
const char* Below(const std::string& rootHost, const std::string& entryHost) {
  size_t const n = rootHost.size();
  if (entryHost.compare(0, n, rootHost) != 0 ||
      !(entryHost.size() == n || entryHost[n] == '/' || rootHost == "/"))
    return nullptr;
  size_t from = n;
  while (from < entryHost.size() && entryHost[from] == '/') ++from;
  return from < entryHost.size() ? entryHost.c_str() + from : ".";
}

// The entry's own status, links not followed; looked up from the root's
// folder when the thread holds it (a shorter walk than from the top).
bool StatEntry(const std::string& rootHost, const std::string& entryHost,
               std::chrono::steady_clock::time_point now, struct stat* st) {
  if (const char* const rel = Below(rootHost, entryHost)) {
    int const root = tRoot.Held(rootHost, now);
    if (root >= 0) return ::fstatat(root, rel, st, AT_SYMLINK_NOFOLLOW) == 0;
  }
  return ::fstatat(AT_FDCWD, entryHost.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

// The kernel resolves the path beneath the root in one call; only a path it
// will not take that way (an absolute link, say) is checked against the
// root's real path.
int OpenInsideRoot(const std::string& rootHost, const std::string& entryHost, struct stat* st) {
  if (const char* const rel = Below(rootHost, entryHost)) {
    int const root = tRoot.Get(rootHost);
    if (root < 0) return root;
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = int(::syscall(SYS_openat2, root, rel, &how, sizeof how));
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
      how.flags = O_PATH | O_CLOEXEC;
      fd = int(::syscall(SYS_openat2, root, rel, &how, sizeof how));
    }
    int const error = fd < 0 ? errno : 0;
    if (fd >= 0) {
      if (::fstat(fd, st) == 0) return fd;
      int const statError = errno;
      ::close(fd);
      return -statError;
    }
    if (error != EXDEV && error != ENOSYS && error != EPERM && error != EAGAIN) return -error;
  }
  int fd = ::open(entryHost.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EPERM))
    fd = ::open(entryHost.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return -errno;
  if (::fstat(fd, st) != 0) {
    int const error = errno;
    ::close(fd);
    return -error;
  }
  if (!InsideRoot(rootHost, entryHost)) {
    ::close(fd);
    return -EXDEV;
  }
  return fd;
}

int LookInsideRoot(const std::string& rootHost, const std::string& entryHost, struct stat* st) {
  auto const now = std::chrono::steady_clock::now();
  KnownEntry& k = tKnown[std::hash<std::string>{}(entryHost) % kKnownEntries];
  if (now - k.found < std::chrono::seconds(1) && k.path == entryHost && k.root == rootHost) {
    // Not followed: a final link has another node than its target, so a
    // link is never taken again, nor an entry turned into one.
    struct stat seen {};
    if (StatEntry(rootHost, entryHost, now, &seen) && SameEntry(seen, k.st)) {
      *st = seen;
      return kEntryKnown;
    }
  }
  int const fd = OpenInsideRoot(rootHost, entryHost, st);
  if (fd >= 0) {
    k.root = rootHost;
    k.path = entryHost;
    k.st = *st;
    k.found = now;
  } else if (k.path == entryHost) {
    k.path.clear();
  }
  return fd;
}

}  // namespace platform
