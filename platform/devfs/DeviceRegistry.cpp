// Device files served in-process.
#include "platform/devfs/DeviceRegistry.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/devfs/Drivers.h"

namespace platform {

// ---- device lock ---------------------------------------------------------

DeviceMutex::DeviceMutex() {
  // The || chain stops at the first failure, so the plain lock is set up when either the protocol
  // or the init with it is refused.
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Without priority inheritance (not every host has it) a plain lock.
  if (pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) != 0 ||
      pthread_mutex_init(&m_, &attr) != 0)
    pthread_mutex_init(&m_, nullptr);
  pthread_mutexattr_destroy(&attr);
}

DeviceMutex::~DeviceMutex() { pthread_mutex_destroy(&m_); }

void DeviceMutex::lock() {
  // Throws instead of returning, so no caller goes on to touch device state without the lock.
  if (int const e = pthread_mutex_lock(&m_); e != 0)
    throw std::system_error(e, std::system_category(), "device lock");
}

bool DeviceMutex::try_lock() { return pthread_mutex_trylock(&m_) == 0; }

void DeviceMutex::unlock() { pthread_mutex_unlock(&m_); }

// ---- handler defaults ----------------------------------------------------

status_t DeviceHandler::Open(DeviceFile&) { return B_OK; }
void DeviceHandler::Close(DeviceFile&) {}
void DeviceHandler::Free(DeviceFile&) {}
ssize_t DeviceHandler::Read(DeviceFile&, off_t, void*, size_t) { return B_NOT_ALLOWED; }
ssize_t DeviceHandler::Write(DeviceFile&, off_t, const void*, size_t) { return B_NOT_ALLOWED; }
status_t DeviceHandler::Control(DeviceFile&, uint32, void*, size_t) { return B_DEV_INVALID_IOCTL; }

// ---- registry ------------------------------------------------------------

namespace {

// What one open descriptor stands for. Calls work on a copy, which keeps the file and its handler
// alive even if the descriptor is closed meanwhile.
struct OpenEntry {
  std::shared_ptr<DeviceFile> file;
  std::shared_ptr<DeviceHandler> handler;
};

// Must run directly after the failed call, before anything else can change errno.
status_t LastError() { return platform_status_from_errno(errno); }

// A host call on a descriptor no device owns, made again while a signal
// interrupts it: its result, or the error as a status.
template <class Call>
auto HostCall(Call call) -> decltype(call()) {
  // Takes the type of the call, int or ssize_t. Results from 0 up pass through unchanged, and
  // errors come back as a status.
  decltype(call()) r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r < 0 ? LastError() : r;
}

// The access mode is a value inside a mask, not a set of bits: O_RDONLY is 0 on Linux and cannot
// be tested with &. O_RDWR passes both of these checks.
bool CanRead(int flags) { return (flags & O_ACCMODE) != O_WRONLY; }
bool CanWrite(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

}  // namespace

struct DeviceRegistry::Impl {
  // Guards both maps. It is held for lookups and changes only, not while a handler runs, so a
  // handler may block or call the registry itself.
  mutable std::mutex m;
  std::map<std::string, std::shared_ptr<DeviceHandler>> devices;
  std::unordered_map<int, OpenEntry> files;

  // Copies the entry out under the lock, so the caller can use it after the lock is released. When
  // nothing is found, *out is left as it was.
  bool Find(int fd, OpenEntry* out) const {
    std::lock_guard<std::mutex> lk(m);
    auto it = files.find(fd);
    if (it == files.end()) return false;
    *out = it->second;
    return true;
  }
};

DeviceRegistry& DeviceRegistry::Get() {
  // Allocated once and not destroyed at exit, so threads and static destructors that run late can
  // still use it. The same goes for the Impl below.
  static DeviceRegistry* r = new DeviceRegistry;
  return *r;
}

DeviceRegistry::Impl& DeviceRegistry::impl() const {
  static Impl* i = new Impl;
  return *i;
}

std::string DeviceRegistry::Normalize(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  std::string out;
  size_t i = 0;
  // Each round skips a run of slashes and takes one component. "/dev//misc/x/" yields "dev",
  // "misc" and "x", then an empty part for the trailing slash, which adds nothing.
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    // Refused, not resolved, so a path has one spelling as a map key.
    if (part == "." || part == "..") return {};
    if (!part.empty()) out += "/" + part;
    i = j;
  }
  // Nothing but slashes is the root; an empty result is kept for refused paths.
  return out.empty() ? "/" : out;
}

namespace {

// The closing slash keeps "/dev/mis" from matching "/dev/misc". The root already ends in one.
std::string FolderPrefix(const std::string& p) { return p == "/" ? "/" : p + "/"; }

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

status_t DeviceRegistry::Register(const std::string& path, std::shared_ptr<DeviceHandler> handler) {
  std::string p = Normalize(path);
  if (p.empty() || p == "/" || !handler) return B_BAD_VALUE;
  Impl& d = impl();
  std::lock_guard<std::mutex> lk(d.m);
  // A path cannot be both a device and a folder. With "/dev/a/b" registered, "/dev/a" and
  // "/dev/a/b/c" are refused, while "/dev/a/bc" is accepted.
  for (auto& [existing, h] : d.devices) {
    if (existing == p || StartsWith(existing, p + "/") || StartsWith(p, existing + "/"))
      return B_FILE_EXISTS;
  }
  d.devices[p] = std::move(handler);
  return B_OK;
}

status_t DeviceRegistry::Unregister(const std::string& path) {
  std::string p = Normalize(path);
  Impl& d = impl();
  std::lock_guard<std::mutex> lk(d.m);
  // A refused path is empty here, and Register lets no empty key in, so it ends as not found. Open
  // files hold their own reference to the handler and are not affected.
  return d.devices.erase(p) ? B_OK : B_ENTRY_NOT_FOUND;
}

bool DeviceRegistry::IsRegistered(const std::string& path) const {
  std::string p = Normalize(path);
  Impl& d = impl();
  std::lock_guard<std::mutex> lk(d.m);
  return !p.empty() && d.devices.count(p) != 0;
}

bool DeviceRegistry::IsDirectory(const std::string& path) const {
  std::string p = Normalize(path);
  if (p.empty()) return false;
  std::string prefix = FolderPrefix(p);
  Impl& d = impl();
  std::lock_guard<std::mutex> lk(d.m);
  // The map is sorted, so the keys that begin with the prefix stand together, starting at the
  // lower bound. Looking at the first one is enough.
  auto it = d.devices.lower_bound(prefix);
  return it != d.devices.end() && StartsWith(it->first, prefix);
}

std::vector<std::string> DeviceRegistry::List(const std::string& dir) const {
  std::string p = Normalize(dir);
  std::set<std::string> names;
  if (!p.empty()) {
    std::string prefix = FolderPrefix(p);
    Impl& d = impl();
    std::lock_guard<std::mutex> lk(d.m);
    for (auto it = d.devices.lower_bound(prefix);
         it != d.devices.end() && StartsWith(it->first, prefix); ++it) {
      std::string rest = it->first.substr(prefix.size());
      // Cuts at the next slash: from "/dev", both "misc/x" and "misc/y" give "misc", which the set
      // keeps once. Without a slash the whole rest is taken.
      names.insert(rest.substr(0, rest.find('/')));
    }
  }
  return {names.begin(), names.end()};
}

bool DeviceRegistry::IsDeviceFd(int fd) const {
  Impl& d = impl();
  std::lock_guard<std::mutex> lk(d.m);
  return d.files.count(fd) != 0;
}

bool DeviceRegistry::SettlesAtOnce(int fd) const {
  OpenEntry e;
  // The handler is set only when Find succeeds, so the order of the two tests matters.
  return impl().Find(fd, &e) && e.handler->SettlesAtOnce();
}

int DeviceRegistry::Open(const char* path, int flags) {
  if (!path) return B_BAD_VALUE;
  CheckThreadGate();
  Impl& d = impl();
  std::shared_ptr<DeviceHandler> handler;
  // A refused path becomes empty and matches no device, so it goes to Linux in its original
  // spelling.
  std::string p = Normalize(path);
  {
    std::lock_guard<std::mutex> lk(d.m);
    auto it = d.devices.find(p);
    if (it != d.devices.end()) handler = it->second;
  }
  if (!handler) {
    // The mode 0644 counts only when the flags create a file.
    return HostCall([&] { return ::open(path, flags | O_CLOEXEC, 0644); });
  }
  int efd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (efd < 0) return LastError();
  // Kept as a plain pointer until the handler accepts the open: a refused open is deleted without
  // a call to Free. The fields are filled in first, so the handler can already read them in Open.
  auto* raw = new DeviceFile;
  raw->fd_ = efd;
  raw->flags_ = flags;
  raw->path_ = p;
  status_t st = handler->Open(*raw);
  if (st < 0) {
    delete raw;
    ::close(efd);
    return st;
  }
  // The deleter owns its own reference to the handler. An OpenEntry releases its handler before
  // its file, and Free still needs a live one.
  std::shared_ptr<DeviceFile> file(raw, [handler](DeviceFile* f) {
    handler->Free(*f);
    delete f;
  });
  std::lock_guard<std::mutex> lk(d.m);
  d.files[efd] = OpenEntry{std::move(file), std::move(handler)};
  return efd;
}

status_t DeviceRegistry::Close(int fd) {
  Impl& d = impl();
  OpenEntry e;
  {
    // Taking the entry out first means that later calls no longer find it, and of two threads
    // closing the same device one gets the entry.
    std::lock_guard<std::mutex> lk(d.m);
    auto it = d.files.find(fd);
    if (it != d.files.end()) {
      e = std::move(it->second);
      d.files.erase(it);
    }
  }
  // Not repeated on EINTR, unlike the other host calls: Linux has released the descriptor by then,
  // and another thread may already have been given the number.
  if (!e.file) return ::close(fd) == 0 ? B_OK : LastError();
  {
    // Set under the handler's lock so that a waiter cannot test the flag, miss the change and then
    // go to sleep after the wake-up below.
    std::lock_guard<DeviceMutex> lk(e.handler->mutex_);
    e.file->closed_.store(true);
  }
  e.handler->cond_.NotifyAll();
  // The number is given back after this call, so no new open can receive it while the handler is
  // still closing.
  e.handler->Close(*e.file);
  ::close(fd);
  return B_OK;  // Free runs when the last blocked call has returned
}

ssize_t DeviceRegistry::Read(int fd, void* buffer, size_t length) {
  CheckThreadGate();
  OpenEntry e;
  if (!impl().Find(fd, &e)) {
    return HostCall([&] {
      BlockedScope blocked;  // a tty read may wait for input
      return ::read(fd, buffer, length);
    });
  }
  if (!CanRead(e.file->Flags())) return B_FILE_ERROR;
  // The handler is given the position and does not move it. The registry advances it by the bytes
  // returned, so an error or a count of 0 leaves it in place.
  ssize_t n = e.handler->Read(*e.file, e.file->position_.load(), buffer, length);
  if (n > 0) e.file->position_ += n;
  return n;
}

ssize_t DeviceRegistry::Write(int fd, const void* buffer, size_t length) {
  CheckThreadGate();
  OpenEntry e;
  if (!impl().Find(fd, &e)) {
    return HostCall([&] { return ::write(fd, buffer, length); });
  }
  if (!CanWrite(e.file->Flags())) return B_FILE_ERROR;
  ssize_t n = e.handler->Write(*e.file, e.file->position_.load(), buffer, length);
  if (n > 0) e.file->position_ += n;
  return n;
}

ssize_t DeviceRegistry::ReadPos(int fd, off_t pos, void* buffer, size_t length) {
  CheckThreadGate();
  // Checked before the lookup, so it holds for device and host descriptors alike.
  if (pos < 0) return B_BAD_VALUE;
  OpenEntry e;
  if (!impl().Find(fd, &e)) {
    return HostCall([&] { return ::pread(fd, buffer, length, pos); });
  }
  if (!CanRead(e.file->Flags())) return B_FILE_ERROR;
  // Unlike Read, this neither uses nor moves the file's own position.
  return e.handler->Read(*e.file, pos, buffer, length);
}

ssize_t DeviceRegistry::WritePos(int fd, off_t pos, const void* buffer, size_t length) {
  CheckThreadGate();
  if (pos < 0) return B_BAD_VALUE;
  OpenEntry e;
  if (!impl().Find(fd, &e)) {
    return HostCall([&] { return ::pwrite(fd, buffer, length, pos); });
  }
  if (!CanWrite(e.file->Flags())) return B_FILE_ERROR;
  return e.handler->Write(*e.file, pos, buffer, length);
}

status_t DeviceRegistry::Control(int fd, uint32 op, void* data, size_t length) {
  CheckThreadGate();
  OpenEntry e;
  if (!impl().Find(fd, &e)) {
    // ioctl has no length argument, so `length` reaches device handlers only. There is no check of
    // the access mode here: a control call works on a file opened either way.
    return HostCall([&] { return ::ioctl(fd, (unsigned long)op, data); });
  }
  return e.handler->Control(*e.file, op, data, length);
}

}  // namespace platform

// ---- facade --------------------------------------------------------------

int dev_open(const char* path, int flags) {
  // The plain functions below hold no state; each forwards to the one registry, which picks
  // handler or Linux by the descriptor, or here by the path.
  return platform::DeviceRegistry::Get().Open(path, flags);
}
status_t dev_close(int fd) { return platform::DeviceRegistry::Get().Close(fd); }
ssize_t dev_read(int fd, void* buffer, size_t length) {
  return platform::DeviceRegistry::Get().Read(fd, buffer, length);
}
ssize_t dev_write(int fd, const void* buffer, size_t length) {
  return platform::DeviceRegistry::Get().Write(fd, buffer, length);
}
ssize_t read_pos(int fd, off_t pos, void* buffer, size_t length) {
  return platform::DeviceRegistry::Get().ReadPos(fd, pos, buffer, length);
}
ssize_t write_pos(int fd, off_t pos, const void* buffer, size_t length) {
  return platform::DeviceRegistry::Get().WritePos(fd, pos, buffer, length);
}
status_t dev_ioctl(int fd, uint32 op, void* data, size_t length) {
  return platform::DeviceRegistry::Get().Control(fd, op, data, length);
}
