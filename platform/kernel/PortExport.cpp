// Ports another process can reach.
#include "platform/kernel/PortExport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::kernel {
namespace {

constexpr size_t kMaxMessage = 256 * 1024;
constexpr int kMessagesAWake = 64;

// A socket message with this code carries several port messages, each as
// its code, its size (both 4 bytes) and its bytes: a reply of many chunks
// then crosses in a few sends. A lone message with this code travels as a
// bundle of one, so no message is taken for a bundle.
constexpr int32 kBundleCode = INT32_MIN;
constexpr size_t kBundleEntryHead = 8;
// The largest socket message: the largest port message as a bundle of one.
constexpr size_t kLargestSend = 4 + kBundleEntryHead + kMaxMessage;
// A bundle of chunks fills a socket message as far as the largest: a reply
// of a megabyte crosses in four sends, and the hub wakes four times for it.
constexpr size_t kBundleBytes = kLargestSend;
// The entries of one bundle, each its head and its bytes in place.
constexpr size_t kMostBundled = 500;
// A bundle larger than this is left whole for the port's reader, its
// messages pointing into it (the block cut to its size); a smaller one is
// copied message by message.
constexpr size_t kKeptBundle = 16 * 1024;

struct FreeBlock {
  void operator()(const uint8_t* block) const { free(const_cast<uint8_t*>(block)); }
};

std::atomic<bool> gExport{false};
std::mutex gLock;
std::mutex gRuntimeLock;  // apart: paths are made under gLock too
std::string gRuntime;

// Owned exported ports: id -> listening socket. Connections of each.
struct Hub {
  int epoll = -1;
  std::unordered_map<port_id, int> listeners;
  std::unordered_map<int, port_id> connections;  // fd -> port
  std::unordered_map<int, port_id> listening;    // fd -> port
  std::vector<int> closing;                      // sockets of deleted ports
  int wake = -1;
  std::thread thread;
};
Hub* gHub = nullptr;

// A connection to another process's port. Its number is closed with the
// last holder: a writer sending or waiting on it keeps it open when another
// thread drops it from the table, so the number is not reused under it.
struct Peer {
  explicit Peer(int descriptor) : fd(descriptor) {}
  ~Peer() { ::close(fd); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  int const fd;
};

// Connections to other processes' ports, and what the registry said of each.
std::unordered_map<port_id, std::shared_ptr<Peer>> gPeers;

uint64_t Hash(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string Folder() { return RuntimeFolder() + "/ports"; }

std::string EntryPath(port_id id) { return Folder() + "/" + std::to_string(id); }

socklen_t Address(port_id id, sockaddr_un* addr) {
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  char name[96];
  int const n = snprintf(name, sizeof name, "morvu-port-%016llx-%d",
                         static_cast<unsigned long long>(Hash(RuntimeFolder())), int(id));
  memcpy(addr->sun_path + 1, name, size_t(n));
  return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(n));
}

void MakeFolders(const std::string& path) {
  for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1))
    ::mkdir(path.substr(0, at).c_str(), 0700);
  ::mkdir(path.c_str(), 0700);
}

struct EntryInfo {
  pid_t pid = 0;
  int32 capacity = 0;
  std::string name;
};

std::unordered_map<port_id, EntryInfo> gEntries;  // under gLock, beside gPeers

bool ReadEntry(port_id id, EntryInfo* info) {
  FILE* f = fopen(EntryPath(id).c_str(), "r");
  if (f == nullptr) return false;
  char line[256] = "";
  long pid = 0, capacity = 0;
  bool ok = fscanf(f, "%ld %ld\n", &pid, &capacity) == 2;
  if (ok && fgets(line, sizeof line, f) != nullptr) line[strcspn(line, "\n")] = '\0';
  fclose(f);
  info->pid = pid_t(pid);
  info->capacity = int32(capacity);
  info->name = line;
  return ok;
}

bool Alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

int Connect(port_id id) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr;
  socklen_t const len = Address(id, &addr);
  // The default send room is less than the largest message a port takes;
  // room for two keeps one bundle on its way while the next is written.
  int const room = int(2 * kLargestSend + 4096);
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void HubLoop(Hub* hub) {
  std::unique_ptr<uint8_t, FreeBlock> spare;  // what the next message is received into
  std::vector<PortMessage> bundled;
  for (;;) {
    epoll_event events[16];
    int const n = epoll_wait(hub->epoll, events, 16, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    for (int i = 0; i < n; ++i) {
      int const fd = events[i].data.fd;
      if (fd == hub->wake) {
        uint64_t ignored;
        (void)::read(hub->wake, &ignored, sizeof ignored);
        std::lock_guard<std::mutex> guard(gLock);
        // Open until now, whatever happened to them since: their numbers
        // cannot have been handed to a new port's socket.
        for (int gone : hub->closing) {
          epoll_ctl(hub->epoll, EPOLL_CTL_DEL, gone, nullptr);
          ::close(gone);
        }
        hub->closing.clear();
        continue;
      }
      port_id port = -1;
      bool listener = false;
      {
        std::lock_guard<std::mutex> guard(gLock);
        if (auto at = hub->listening.find(fd); at != hub->listening.end()) {
          port = at->second;
          listener = true;
        } else if (auto c = hub->connections.find(fd); c != hub->connections.end()) {
          port = c->second;
        }
      }
      if (port < 0) continue;
      if (listener) {
        int const client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard<std::mutex> guard(gLock);
        if (hub->listeners.count(port) == 0) {
          ::close(client);
          continue;
        }
        hub->connections[client] = port;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = client;
        epoll_ctl(hub->epoll, EPOLL_CTL_ADD, client, &ev);
        continue;
      }
      // What has arrived on the connection, up to a reply's worth of
      // chunks: the reader then finds them queued, not one a wake.
      bool drop = false;
      for (int message = 0; message < kMessagesAWake && !drop; ++message) {
        if (!spare) spare.reset(static_cast<uint8_t*>(malloc(kLargestSend)));
        if (!spare) break;  // no room now: tried again at the next wake
        ssize_t const got = ::recv(fd, spare.get(), kLargestSend, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) break;
        drop = got < 4;
        if (drop) break;
        int32 code;
        memcpy(&code, spare.get(), 4);
        // The port is full: the sender waits, as it would for a local port.
        if (code != kBundleCode) {
          drop = write_port(port, code, spare.get() + 4, size_t(got) - 4) == B_BAD_PORT_ID;
          continue;
        }
        std::shared_ptr<const uint8_t[]> block;
        uint8_t* bytes = spare.get();
        if (size_t(got) > kKeptBundle) {
          // Cut to what arrived (in place), the block is its messages' until read.
          bytes = spare.release();
          if (auto* fit = static_cast<uint8_t*>(realloc(bytes, size_t(got)))) bytes = fit;
          block = std::shared_ptr<const uint8_t[]>(bytes, FreeBlock{});
        }
        drop = !UnpackBundle(bytes + 4, size_t(got) - 4, &bundled);
        if (!drop)
          drop = WritePortMessages(port, bundled.data(), bundled.size(), block) == B_BAD_PORT_ID;
      }
      if (drop) {
        std::lock_guard<std::mutex> guard(gLock);
        // One of a deleted port is closed with the port's sockets, at the wake.
        if (hub->connections.erase(fd) != 0) {
          epoll_ctl(hub->epoll, EPOLL_CTL_DEL, fd, nullptr);
          ::close(fd);
        }
      }
    }
  }
}

Hub* StartHub() {
  if (gHub != nullptr) return gHub;
  auto* hub = new Hub;
  hub->epoll = epoll_create1(EPOLL_CLOEXEC);
  hub->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (hub->epoll < 0 || hub->wake < 0) {
    if (hub->epoll >= 0) ::close(hub->epoll);
    if (hub->wake >= 0) ::close(hub->wake);
    delete hub;
    return nullptr;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = hub->wake;
  epoll_ctl(hub->epoll, EPOLL_CTL_ADD, hub->wake, &ev);
  hub->thread = std::thread(HubLoop, hub);
  hub->thread.detach();
  gHub = hub;
  return hub;
}

}  // namespace

bool UnpackBundle(const void* bytes, size_t size, std::vector<PortMessage>* messages) {
  auto const* at = static_cast<const uint8_t*>(bytes);
  messages->clear();
  while (size > 0) {
    int32 code = 0;
    uint32_t length = 0;
    if (size < kBundleEntryHead) break;
    memcpy(&code, at, 4);
    memcpy(&length, at + 4, 4);
    if (length > size - kBundleEntryHead) break;
    at += kBundleEntryHead;
    messages->push_back({code, at, length});
    at += length;
    size -= kBundleEntryHead + length;
  }
  if (size == 0) return true;
  messages->clear();
  return false;
}

void ExportPorts(bool on) { gExport = on; }
bool ExportingPorts() { return gExport; }

void SetRuntimeFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(gRuntimeLock);
  gRuntime = folder;
}

std::string RuntimeFolder() {
  {
    std::lock_guard<std::mutex> guard(gRuntimeLock);
    if (!gRuntime.empty()) return gRuntime;
  }
  if (const char* runtime = getenv("MORVU_RUNTIME_DIR"); runtime != nullptr && runtime[0] != '\0')
    return runtime;
  if (const char* boot = getenv("MORVU_BOOT");
      boot != nullptr && boot[0] != '\0' && std::string(boot) != "/")
    return std::string(boot) + "/run";
  const char* home = getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/morvu24/boot/run";
}

port_id ExportNewPort(int32 capacity, const std::string& name) {
  std::string const folder = Folder();
  MakeFolders(folder);
  static std::atomic<uint32_t> counter{0};
  uint32_t const base = kFirstExportedPort + ((uint32_t(getpid()) & 0xfffff) << 10);
  for (int attempt = 0; attempt < 1024; ++attempt) {
    port_id const id = port_id(base + (counter++ & 0x3ff));
    int fd = ::open(EntryPath(id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      EntryInfo info;
      // A name left by a process that is gone is taken over.
      if (errno == EEXIST && (!ReadEntry(id, &info) || !Alive(info.pid))) {
        ::unlink(EntryPath(id).c_str());
        --counter;
      }
      continue;
    }
    std::lock_guard<std::mutex> guard(gLock);
    Hub* hub = StartHub();
    int const listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    socklen_t const len = Address(id, &addr);
    if (hub == nullptr || listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener, 64) != 0) {
      if (listener >= 0) ::close(listener);
      ::close(fd);
      ::unlink(EntryPath(id).c_str());
      continue;
    }
    std::string const text =
        std::to_string(getpid()) + " " + std::to_string(capacity) + "\n" + name + "\n";
    bool const written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (!written) {
      ::close(listener);
      ::unlink(EntryPath(id).c_str());
      return B_NO_MORE_PORTS;
    }
    hub->listeners[id] = listener;
    hub->listening[listener] = id;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listener;
    epoll_ctl(hub->epoll, EPOLL_CTL_ADD, listener, &ev);
    return id;
  }
  return B_NO_MORE_PORTS;
}

void UnexportPort(port_id port) {
  std::lock_guard<std::mutex> guard(gLock);
  if (gHub == nullptr) return;
  auto at = gHub->listeners.find(port);
  if (at == gHub->listeners.end()) return;
  ::unlink(EntryPath(port).c_str());
  // The hub closes the sockets (it may be reading one now); shut, they
  // refuse further messages at once. Out of the tables now, they are the
  // wake's alone to close: a number closed before it could be a new port's
  // socket by then, which the wake would close instead.
  gHub->closing.push_back(at->second);
  gHub->listening.erase(at->second);
  for (auto c = gHub->connections.begin(); c != gHub->connections.end();)
    if (c->second == port) {
      ::shutdown(c->first, SHUT_RDWR);
      gHub->closing.push_back(c->first);
      c = gHub->connections.erase(c);
    } else {
      ++c;
    }
  gHub->listeners.erase(at);
  uint64_t const one = 1;
  (void)::write(gHub->wake, &one, sizeof one);
}

void UnexportAllPorts() {
  std::lock_guard<std::mutex> guard(gLock);
  if (gHub == nullptr) return;
  for (const auto& [port, listener] : gHub->listeners) ::unlink(EntryPath(port).c_str());
}

port_id FindExportedPort(const char* name) {
  DIR* dir = opendir(Folder().c_str());
  if (dir == nullptr) return B_NAME_NOT_FOUND;
  port_id best = B_NAME_NOT_FOUND;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    long const id = strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || id < kFirstExportedPort) continue;
    EntryInfo info;
    if (!ReadEntry(port_id(id), &info) || info.name != name) continue;
    if (!Alive(info.pid)) {
      ::unlink(EntryPath(port_id(id)).c_str());
      continue;
    }
    int const fd = Connect(port_id(id));
    if (fd < 0) continue;
    ::close(fd);
    if (best < 0 || id < best) best = port_id(id);
  }
  closedir(dir);
  return best;
}

namespace {

// Sends one socket message to the port's owner, dialling again once when
// the held connection has gone.
status_t SendToOwner(port_id port, const iovec* parts, size_t count, size_t size, uint32 flags,
                     bigtime_t timeout) {
  msghdr message{};
  message.msg_iov = const_cast<iovec*>(parts);
  message.msg_iovlen = count;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::shared_ptr<Peer> peer;
    {
      std::lock_guard<std::mutex> guard(gLock);
      if (auto at = gPeers.find(port); at != gPeers.end()) peer = at->second;
    }
    if (!peer) {
      int const made = Connect(port);
      if (made < 0) return B_BAD_PORT_ID;
      auto mine = std::make_shared<Peer>(made);
      // One dialled meanwhile by another thread is used instead.
      std::lock_guard<std::mutex> guard(gLock);
      peer = gPeers.emplace(port, mine).first->second;
    }
    int const fd = peer->fd;
    for (;;) {
      ssize_t const sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent == ssize_t(size)) return B_OK;
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && errno == EAGAIN) {
        bool const timed = (flags & (B_RELATIVE_TIMEOUT | B_ABSOLUTE_TIMEOUT)) != 0;
        if (timed && timeout <= 0) return B_WOULD_BLOCK;
        pollfd p{fd, POLLOUT, 0};
        int const wait = timed ? int(std::min<bigtime_t>(timeout / 1000 + 1, 1 << 30)) : -1;
        int const ready = ::poll(&p, 1, wait);
        if (ready == 0) return B_TIMED_OUT;
        if (ready > 0 && (p.revents & POLLOUT) != 0) continue;
      }
      break;
    }
    // The peer is gone, or its side was shut: forget the connection, try once more.
    std::lock_guard<std::mutex> guard(gLock);
    if (auto at = gPeers.find(port); at != gPeers.end() && at->second == peer) gPeers.erase(at);
    gEntries.erase(port);
  }
  return B_BAD_PORT_ID;
}

status_t SendToOwner(port_id port, const std::vector<uint8_t>& message, uint32 flags,
                     bigtime_t timeout) {
  iovec const part{const_cast<uint8_t*>(message.data()), message.size()};
  return SendToOwner(port, &part, 1, message.size(), flags, timeout);
}

void AddToBundle(std::vector<uint8_t>* bundle, int32 code, const void* bytes, size_t size) {
  size_t const at = bundle->size();
  bundle->resize(at + kBundleEntryHead + size);
  auto const length = uint32_t(size);
  memcpy(bundle->data() + at, &code, 4);
  memcpy(bundle->data() + at + 4, &length, 4);
  if (size > 0) memcpy(bundle->data() + at + kBundleEntryHead, bytes, size);
}

}  // namespace

status_t WriteExportedPort(port_id port, int32 code, const void* buffer, size_t size, uint32 flags,
                           bigtime_t timeout) {
  if (size > kMaxMessage) return B_BAD_VALUE;
  std::vector<uint8_t> message;
  message.reserve(size + 4 + kBundleEntryHead);
  if (code == kBundleCode) {
    int32 const bundle = kBundleCode;
    message.resize(4);
    memcpy(message.data(), &bundle, 4);
    AddToBundle(&message, code, buffer, size);
  } else {
    message.resize(size + 4);
    memcpy(message.data(), &code, 4);
    if (size > 0) memcpy(message.data() + 4, buffer, size);
  }
  return SendToOwner(port, message, flags, timeout);
}

status_t WriteExportedChunks(port_id port, int32 moreCode, int32 lastCode, const void* data,
                             size_t length, size_t chunk, bigtime_t timeout) {
  uint32 const flags = timeout == B_INFINITE_TIMEOUT ? 0 : B_RELATIVE_TIMEOUT;
  auto const* bytes = static_cast<const uint8_t*>(data);
  // Sent from where the bytes lie: only the heads are made here.
  struct Head {
    int32 code;
    uint32_t size;
  };
  static_assert(sizeof(Head) == kBundleEntryHead);
  int32 const bundleCode = kBundleCode;
  size_t const most = std::min(kMostBundled, length / chunk + 1);
  std::vector<Head> heads(most);
  std::vector<iovec> parts(1 + 2 * most);
  for (;;) {
    parts[0] = {const_cast<int32*>(&bundleCode), 4};
    size_t count = 1, size = 4, entries = 0;
    bool last = false;
    while (!last && entries < most &&
           size + kBundleEntryHead + std::min(length, chunk) <= kBundleBytes) {
      size_t const n = std::min(length, chunk);
      last = n == length;
      heads[entries] = {last ? lastCode : moreCode, uint32_t(n)};
      parts[count++] = {&heads[entries], kBundleEntryHead};
      if (n > 0) parts[count++] = {const_cast<uint8_t*>(bytes), n};
      ++entries;
      size += kBundleEntryHead + n;
      bytes += n;
      length -= n;
    }
    status_t const status = SendToOwner(port, parts.data(), count, size, flags, timeout);
    if (status != B_OK || last) return status;
  }
}

status_t GetExportedPortInfo(port_id port, port_info* info) {
  auto fill = [&](EntryInfo const& entry) {
    memset(info, 0, sizeof *info);
    info->port = port;
    info->team = entry.pid;
    snprintf(info->name, sizeof info->name, "%s", entry.name.c_str());
    info->capacity = entry.capacity;
  };
  // A connection this process holds to the port answers for it without the
  // registry: the owner shuts it when the port is deleted, the kernel when
  // the owner ends. (A server asks about its client's reply port at every
  // reply.)
  std::shared_ptr<Peer> held;
  EntryInfo known;
  {
    std::lock_guard<std::mutex> guard(gLock);
    auto peer = gPeers.find(port);
    auto entry = gEntries.find(port);
    if (peer != gPeers.end() && entry != gEntries.end()) {
      held = peer->second;
      known = entry->second;
    }
  }
  if (held) {
    pollfd p{held->fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) == 0) {
      fill(known);
      return B_OK;
    }
    std::lock_guard<std::mutex> guard(gLock);
    gEntries.erase(port);
    if (auto at = gPeers.find(port); at != gPeers.end() && at->second == held) gPeers.erase(at);
  }
  EntryInfo entry;
  if (!ReadEntry(port, &entry) || !Alive(entry.pid)) return B_BAD_PORT_ID;
  int const fd = Connect(port);
  if (fd < 0) return B_BAD_PORT_ID;
  auto const dialled = std::make_shared<Peer>(fd);
  {
    // Kept for the next look (and the next write).
    std::lock_guard<std::mutex> guard(gLock);
    gPeers.emplace(port, dialled);
    gEntries[port] = entry;
  }
  fill(entry);
  return B_OK;
}

}  // namespace platform::kernel
