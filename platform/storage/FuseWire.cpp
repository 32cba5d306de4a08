// The FUSE device's wire for passthrough: the INIT flags and the open
// replies rewritten on their way, and the backing files registered.
#include "platform/storage/FuseWire.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform::fusewire {

namespace {

// What this kernel's FUSE offers beyond the system's header.
constexpr uint32_t kInitExtended = 1u << 30;    // FUSE_INIT_EXT
constexpr uint32_t kInitPassthrough = 1u << 5;  // FUSE_PASSTHROUGH, in flags2
constexpr uint32_t kOpenPassthrough = 1u << 7;  // FOPEN_PASSTHROUGH
constexpr uint32_t kOpenKeepCache = 1u << 1;    // FOPEN_KEEP_CACHE
constexpr size_t kInitOutFlags2 = 32;           // offsets in fuse_init_out
constexpr size_t kInitOutStackDepth = 36;
struct BackingMap {
  int32_t fd;
  uint32_t flags;
  uint64_t padding;
};
constexpr unsigned long kBackingOpen = _IOW(229, 1, BackingMap);
constexpr unsigned long kBackingClose = _IOW(229, 2, uint32_t);

// The request the calling thread is answering, and the backing id its
// open reply carries.
struct Answering {
  uint64_t unique = 0;
  uint32_t opcode = 0;
  int backing = 0;
};
thread_local Answering tAnswering;
std::atomic<bool> gPassthroughOffered{false};  // by the kernel, at INIT
std::atomic<bool> gPassthrough{false};         // asked for, and not refused since

}  // namespace

ssize_t ReadRequest(int fd, void* buffer, size_t length, void*) {
  ssize_t const n = ::read(fd, buffer, length);
  int const saved = errno;
  tAnswering = {};
  if (n >= ssize_t(sizeof(fuse_in_header))) {
    auto const* in = static_cast<const fuse_in_header*>(buffer);
    tAnswering.unique = in->unique;
    tAnswering.opcode = in->opcode;
    // fuse_init_in: major, minor, max_readahead, flags, flags2.
    if (in->opcode == FUSE_INIT && size_t(n) >= sizeof *in + 20) {
      uint32_t flags = 0, flags2 = 0;
      memcpy(&flags, static_cast<const char*>(buffer) + sizeof *in + 12, 4);
      memcpy(&flags2, static_cast<const char*>(buffer) + sizeof *in + 16, 4);
      gPassthroughOffered = (flags & kInitExtended) && (flags2 & kInitPassthrough);
    }
  }
  errno = saved;
  return n;
}

ssize_t WriteReply(int fd, struct iovec* iov, int count, void*) {
  fuse_out_header out;
  if (count >= 2 && iov[0].iov_len >= sizeof out) {
    memcpy(&out, iov[0].iov_base, sizeof out);
    auto* arg = static_cast<char*>(iov[1].iov_base);
    if (out.error == 0 && out.unique != 0 && out.unique == tAnswering.unique) {
      if (tAnswering.opcode == FUSE_INIT && gPassthroughOffered &&
          iov[1].iov_len >= kInitOutStackDepth + 4) {
        uint32_t flags = 0, flags2 = 0;
        memcpy(&flags, arg + 12, 4);
        memcpy(&flags2, arg + kInitOutFlags2, 4);
        flags |= kInitExtended;
        flags2 |= kInitPassthrough;
        uint32_t const depth = 1;  // the local copies lie on a plain file system
        memcpy(arg + 12, &flags, 4);
        memcpy(arg + kInitOutFlags2, &flags2, 4);
        memcpy(arg + kInitOutStackDepth, &depth, 4);
        gPassthrough = true;
      } else if (tAnswering.backing > 0 && iov[1].iov_len >= sizeof(fuse_open_out) &&
                 (tAnswering.opcode == FUSE_OPEN || tAnswering.opcode == FUSE_CREATE)) {
        // CREATE's reply is the entry, then the open.
        size_t const at = tAnswering.opcode == FUSE_CREATE ? sizeof(fuse_entry_out) : 0;
        if (iov[1].iov_len >= at + sizeof(fuse_open_out)) {
          fuse_open_out reply;
          memcpy(&reply, arg + at, sizeof reply);
          reply.open_flags = (reply.open_flags & ~kOpenKeepCache) | kOpenPassthrough;
          reply.padding = uint32_t(tAnswering.backing);  // backing_id
          memcpy(arg + at, &reply, sizeof reply);
        }
      }
    }
  }
  return ::writev(fd, iov, count);
}

bool PassthroughOn() { return gPassthrough; }

void AnswerWithBacking(int backing) { tAnswering.backing = backing; }

int BackingOpen(int deviceFd, std::string const& path, int64_t expectedSize,
                std::function<bool()> const& stillNamed) {
  int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  // Still whole once open, and the same file: a copy made anew at that
  // path in between (after a refresh) may hold only part of the file.
  struct stat st = {}, again = {};
  int id = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == expectedSize && stillNamed() &&
      ::stat(path.c_str(), &again) == 0 && again.st_ino == st.st_ino && again.st_dev == st.st_dev) {
    BackingMap map = {fd, 0, 0};
    id = ::ioctl(deviceFd, kBackingOpen, &map);
    // Refused for good (no CAP_SYS_ADMIN, or the kernel's passthrough is
    // off): every later open uses the page cache.
    if (id < 0 && (errno == EPERM || errno == EINVAL || errno == ENOTTY || errno == EOPNOTSUPP))
      gPassthrough = false;
  }
  ::close(fd);
  return id > 0 ? id : 0;
}

void BackingClose(int deviceFd, int backing) {
  uint32_t id = uint32_t(backing);
  ::ioctl(deviceFd, kBackingClose, &id);
}

}  // namespace platform::fusewire
