// In-process ports: bounded FIFOs of (code, bytes). Two counters stand for
// the free slots (writers wait on it) and the waiting messages (readers wait
// on it), so both sides block, time out and fail exactly like semaphores.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/kernel/Core.h"
#include "platform/kernel/OS.h"
#include "platform/kernel/PortExport.h"

using namespace platform::kernel;

namespace {

// A block, when present, decides where the bytes are: Data and Size then use at and size and
// ignore bytes. Otherwise the message owns its bytes and at stays null.
struct Message {
  int32 code = 0;
  std::vector<uint8_t> bytes;  // its own bytes, unless it lies in a shared block
  std::shared_ptr<const uint8_t[]> block;
  const uint8_t* at = nullptr;
  size_t size = 0;

  const uint8_t* Data() const { return block ? at : bytes.data(); }
  size_t Size() const { return block ? size : bytes.size(); }
};

// With nobody between a grant and its use, slots plus the queue's length equals the capacity while
// the port is open: capacity 3 with two messages queued means slots 1 and messages 2. Every push
// or pop therefore needs a claim on one counter and a release on the other, under the kernel lock.
struct Port {
  port_id id;
  std::string name;
  int32 capacity;
  std::deque<Message> queue;
  Counter slots;     // free places
  Counter messages;  // messages ready to be read
  bool closed = false;
  // Threads that waited on the port still hold it through their shared pointer after it has left
  // the table; this flag tells them so when they wake.
  bool deleted = false;
  int32 total = 0;
};

struct PortTable {
  std::unordered_map<port_id, std::shared_ptr<Port>> ports;
  // Local ids count up from 1 and are not handed out again after a delete; exported ports take
  // theirs from the shared range instead.
  port_id nextId = 1;
};

PortTable& table() {
  // Allocated once and never destroyed, so threads still running while the process exits can go on
  // using it.
  static PortTable* t = new PortTable;
  return *t;
}

constexpr int32 kMaxPorts = 4096;
constexpr int32 kMaxCapacity = 65536;
constexpr size_t kMaxMessageSize = 256 * 1024;

// Call with the kernel lock held. The returned pointer keeps the port alive across a wait, even if
// delete_port erases it from the table meanwhile.
std::shared_ptr<Port> Find(port_id id) {
  auto& t = table();
  auto it = t.ports.find(id);
  return it == t.ports.end() ? nullptr : it->second;
}

}  // namespace

namespace platform::kernel {
int32 PortCount() { return int32(table().ports.size()); }
}  // namespace platform::kernel

port_id create_port(int32 capacity, const char* name) {
  if (capacity < 1 || capacity > kMaxCapacity) return B_BAD_VALUE;
  // The name is cut to leave room for the terminating zero, and the cut form is what find_port
  // compares with.
  std::string const portName =
      name ? std::string(name).substr(0, B_OS_NAME_LENGTH - 1) : "unnamed port";
  // An exported port's id comes from the shared range, with its socket.
  port_id exported = -1;
  if (ExportingPorts()) {
    exported = ExportNewPort(capacity, portName);
    if (exported < 0) return exported;
  }
  std::lock_guard<KernelMutex> lk(core().m);
  auto& t = table();
  if (t.ports.size() >= size_t(kMaxPorts)) {
    // The id and socket were made before the table was checked, so they have to be given up again
    // here.
    if (exported >= 0) UnexportPort(exported);
    return B_NO_MORE_PORTS;
  }
  auto p = std::make_shared<Port>();
  p->id = exported >= 0 ? exported : t.nextId++;
  p->name = portName;
  p->capacity = capacity;
  p->slots.count = capacity;
  t.ports[p->id] = p;
  return p->id;
}

port_id find_port(const char* name) {
  if (!name) return B_BAD_VALUE;
  {
    std::lock_guard<KernelMutex> lk(core().m);
    // Error codes are negative and ids are not, so best doubles as the "nothing yet" mark. Among
    // ports of the same name the lowest id wins, whatever order the map yields, and a port of this
    // process goes before an exported one elsewhere.
    port_id best = B_NAME_NOT_FOUND;
    for (auto& [id, p] : table().ports)
      if (p->name == name && (best < 0 || id < best)) best = id;
    if (best >= 0) return best;
  }
  return FindExportedPort(name);
}

namespace platform::kernel {

status_t WritePortChunks(port_id port, int32 moreCode, int32 lastCode, const void* data,
                         size_t length, size_t chunk, bigtime_t timeout) {
  if (chunk == 0 || (data == nullptr && length > 0)) return B_BAD_VALUE;
  bool remote = false;
  // An id in the shared range may still be this process's own exported port; only one absent from
  // the table is remote.
  if (port >= kFirstExportedPort) {
    std::lock_guard<KernelMutex> lk(core().m);
    remote = !Find(port);
  }
  if (remote && chunk <= kMaxBundledChunk) {
    Gate(Self());
    return WriteExportedChunks(port, moreCode, lastCode, data, length, chunk, timeout);
  }
  uint32 const flags = timeout == B_INFINITE_TIMEOUT ? 0 : B_RELATIVE_TIMEOUT;
  auto const* bytes = static_cast<const uint8_t*>(data);
  // Strictly greater, so the final piece is left for lastCode. Length 10 with chunk 4 gives 4, 4
  // and 2; length 8 gives 4 and 4; length 0 gives one empty message. The time-out starts afresh
  // for each message, and pieces already written stay queued if a later one fails.
  while (length > chunk) {
    status_t const status = write_port_etc(port, moreCode, bytes, chunk, flags, timeout);
    if (status != B_OK) return status;
    bytes += chunk;
    length -= chunk;
  }
  return write_port_etc(port, lastCode, bytes, length, flags, timeout);
}

status_t WritePortMessages(port_id port, const PortMessage* messages, size_t count,
                           const std::shared_ptr<const uint8_t[]>& block) {
  // All messages are checked before the first is queued, so a bad one leaves the port untouched.
  for (size_t i = 0; i < count; ++i)
    if (messages[i].size > kMaxMessageSize || (!messages[i].bytes && messages[i].size > 0))
      return B_BAD_VALUE;
  ThreadRec* self = Self();
  Gate(self);
  status_t st = B_OK;
  {
    Core& c = core();
    std::unique_lock<KernelMutex> lk(c.m);
    auto p = Find(port);
    if (!p) {
      // write_port takes the lock itself, so it must be let go first. On this path the block is
      // not used, and write_port does the waiting and its aftermath for each message.
      lk.unlock();
      for (size_t i = 0; i < count && st == B_OK; ++i)
        st = write_port(port, messages[i].code, messages[i].bytes, messages[i].size);
      return st;
    }
    // All under one hold of the lock while there is room: the reader is
    // woken once for the lot, not once a message.
    for (size_t i = 0; i < count && st == B_OK; ++i) {
      if (p->closed) {
        st = B_BAD_PORT_ID;
        break;
      }
      // When the port is full this waits without limit for a reader to free a place. With capacity
      // 2 and three messages, the first two are already released to readers while the third waits.
      // Messages queued before a failure stay queued.
      st = CounterAcquire(lk, p->slots, self, 1, false, B_INFINITE_TIMEOUT, WaitKind::PortWrite);
      if (st == B_OK && (p->closed || p->deleted)) st = B_BAD_PORT_ID;
      if (st != B_OK) break;
      auto const* bytes = static_cast<const uint8_t*>(messages[i].bytes);
      Message m;
      m.code = messages[i].code;
      if (block) {
        // Left where they lie: the block lives while one of its messages does.
        m.block = block;
        m.at = bytes;
        m.size = messages[i].size;
      } else if (messages[i].size > 0) {
        m.bytes.assign(bytes, bytes + messages[i].size);
      }
      p->queue.push_back(std::move(m));
      ++p->total;
      CounterRelease(c, p->messages, 1);
    }
  }
  return AfterWait(self, st);
}

}  // namespace platform::kernel

status_t write_port(port_id port, int32 code, const void* buffer, size_t size) {
  return write_port_etc(port, code, buffer, size, 0, 0);
}

status_t write_port_etc(port_id port, int32 code, const void* buffer, size_t size, uint32 flags,
                        bigtime_t timeout) {
  if (size > kMaxMessageSize || (!buffer && size > 0)) return B_BAD_VALUE;
  ThreadRec* self = Self();
  Gate(self);
  // The bytes are copied before the lock is taken, so a large message does not hold up other
  // threads during the copy.
  Message m;
  m.code = code;
  if (size)
    m.bytes.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
  status_t st;
  {
    Core& c = core();
    std::unique_lock<KernelMutex> lk(c.m);
    auto p = Find(port);
    if (!p && port >= kFirstExportedPort) {
      lk.unlock();
      return WriteExportedPort(port, code, buffer, size, flags, timeout);
    }
    if (!p || p->closed) return B_BAD_PORT_ID;
    bool noWait;
    bigtime_t deadline = DeadlineFor(c, flags, timeout, &noWait);
    st = CounterAcquire(lk, p->slots, self, 1, noWait, deadline, WaitKind::PortWrite);
    // Granted a place, but closed or deleted before this thread ran again.
    if (st == B_OK && (p->closed || p->deleted)) st = B_BAD_PORT_ID;
    if (st == B_OK) {
      // The message goes into the queue before the counter is raised, so a reader granted a claim
      // finds something at the front.
      p->queue.push_back(std::move(m));
      ++p->total;
      CounterRelease(c, p->messages, 1);
    }
  }
  return AfterWait(self, st);
}

namespace {

// Waits for a message; on success the caller holds one message's claim.
status_t ClaimMessage(std::unique_lock<KernelMutex>& lk, const std::shared_ptr<Port>& p,
                      ThreadRec* self, uint32 flags, bigtime_t timeout) {
  bool noWait;
  bigtime_t deadline = DeadlineFor(core(), flags, timeout, &noWait);
  status_t st = CounterAcquire(lk, p->messages, self, 1, noWait, deadline, WaitKind::PortRead);
  // Granted a message, but the port was deleted (and emptied) before this thread ran again.
  if (st == B_OK && p->deleted) st = B_BAD_PORT_ID;
  return st;
}

}  // namespace

ssize_t read_port(port_id port, int32* code, void* buffer, size_t size) {
  return read_port_etc(port, code, buffer, size, 0, 0);
}

ssize_t read_port_etc(port_id port, int32* code, void* buffer, size_t size, uint32 flags,
                      bigtime_t timeout) {
  if (!buffer && size > 0) return B_BAD_VALUE;
  ThreadRec* self = Self();
  Gate(self);
  ssize_t result;
  Message m;  // freed once the lock is let go
  {
    Core& c = core();
    std::unique_lock<KernelMutex> lk(c.m);
    auto p = Find(port);
    if (!p) return B_BAD_PORT_ID;
    status_t st = ClaimMessage(lk, p, self, flags, timeout);
    if (st == B_OK) {
      // The whole message leaves the queue even if the buffer is smaller. A 10-byte message read
      // into 4 bytes returns 4, and the other 6 are lost; port_buffer_size tells the size
      // beforehand.
      m = std::move(p->queue.front());
      p->queue.pop_front();
      // A closed port takes no more writes, so its place is not given back.
      if (!p->closed) CounterRelease(c, p->slots, 1);
      size_t n = std::min(size, m.Size());
      if (n) memcpy(buffer, m.Data(), n);
      if (code) *code = m.code;
      result = ssize_t(n);
    } else {
      result = st;
    }
  }
  if (result == kKilled) AfterWait(self, kKilled);
  Gate(self);
  return result;
}

namespace platform::kernel {

status_t ReadPortRun(port_id port, void* buffer, size_t capacity, size_t chunk, PortRun* run,
                     uint32 flags, bigtime_t timeout) {
  // A total past the capacity would make the unsigned room left, capacity minus total, wrap round
  // to a huge number.
  if ((!buffer && capacity > 0) || run->total > capacity) return B_BAD_VALUE;
  ThreadRec* self = Self();
  Gate(self);
  status_t st;
  // Taken off the port under the lock, copied out and freed after it.
  thread_local std::vector<Message> taken;
  taken.clear();
  {
    Core& c = core();
    std::unique_lock<KernelMutex> lk(c.m);
    auto p = Find(port);
    if (!p) return B_BAD_PORT_ID;
    st = ClaimMessage(lk, p, self, flags, timeout);
    // Each turn starts with one claim held and uses it for one pop. The next claim is tried last
    // in the condition, without waiting, so none is taken once the run has ended. Its failure
    // leaves st at B_OK, because at least one message was read.
    while (st == B_OK) {
      taken.push_back(std::move(p->queue.front()));
      p->queue.pop_front();
      if (!p->closed) CounterRelease(c, p->slots, 1);
      // The last of a run, or none more yet: the rest is the next call's.
      if (taken.back().code >= 0 || p->deleted ||
          CounterAcquire(lk, p->messages, self, 1, true, 0, WaitKind::PortRead) != B_OK)
        break;
    }
  }
  for (Message const& m : taken) {
    if (m.Size() + run->total > capacity) run->overflow = true;
    // With capacity 100, chunk 64 and messages of 64 and 50 bytes, the first fills 64; the second
    // would reach 114, so overflow is set and only 36 bytes are copied. The total stops at 100,
    // and later messages are still taken, adding nothing.
    size_t const n = std::min({m.Size(), capacity - run->total, chunk});
    if (n > 0) memcpy(static_cast<uint8_t*>(buffer) + run->total, m.Data(), n);
    run->total += n;
    run->code = m.code;
    run->ended = m.code >= 0;
  }
  taken.clear();
  if (st == kKilled) AfterWait(self, kKilled);
  Gate(self);
  return st;
}

}  // namespace platform::kernel

ssize_t port_buffer_size(port_id port) { return port_buffer_size_etc(port, 0, 0); }

ssize_t port_buffer_size_etc(port_id port, uint32 flags, bigtime_t timeout) {
  ThreadRec* self = Self();
  Gate(self);
  ssize_t result;
  {
    Core& c = core();
    std::unique_lock<KernelMutex> lk(c.m);
    auto p = Find(port);
    if (!p) return B_BAD_PORT_ID;
    status_t st = ClaimMessage(lk, p, self, flags, timeout);
    if (st == B_OK) {
      // The message stays at the front, so with several readers another may take it before this
      // caller reads; the size is dependable only for a sole reader.
      result = ssize_t(p->queue.front().Size());
      CounterRelease(c, p->messages, 1);  // only looked: give the claim back
    } else {
      result = st;
    }
  }
  if (result == kKilled) AfterWait(self, kKilled);
  Gate(self);
  return result;
}

ssize_t port_count(port_id port) {
  std::lock_guard<KernelMutex> lk(core().m);
  auto p = Find(port);
  if (!p) return B_BAD_PORT_ID;
  // Looks only at this process's ports, and includes messages a reader has been granted but not
  // yet taken off.
  return ssize_t(p->queue.size());
}

status_t get_port_info(port_id port, port_info* info) {
  if (!info) return B_BAD_VALUE;
  std::unique_lock<KernelMutex> lk(core().m);
  auto p = Find(port);
  if (!p && port >= kFirstExportedPort) {
    lk.unlock();
    return GetExportedPortInfo(port, info);
  }
  if (!p) return B_BAD_PORT_ID;
  memset(info, 0, sizeof *info);
  info->port = p->id;
  info->team = getpid();
  CopyName(info->name, p->name);
  info->capacity = p->capacity;
  info->queue_count = int32(p->queue.size());
  // Counts messages ever queued, and reading does not lower it: after five writes and three reads
  // it is 5 while queue_count is 2.
  info->total_count = p->total;
  return B_OK;
}

status_t close_port(port_id port) {
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  auto p = Find(port);
  // A second close fails like an unknown id. The port stays in the table, where it can still be
  // found and read, until delete_port removes it.
  if (!p || p->closed) return B_BAD_PORT_ID;
  // No more writes; what is queued can still be read, then reads fail.
  p->closed = true;
  CounterFail(c, p->slots, B_BAD_PORT_ID, false);
  CounterFail(c, p->messages, B_BAD_PORT_ID, true);
  return B_OK;
}

status_t delete_port(port_id port) {
  // Done before the lock and the lookup, for any id in the shared range.
  if (port >= kFirstExportedPort) UnexportPort(port);
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  auto p = Find(port);
  if (!p) return B_BAD_PORT_ID;
  // New lookups fail from here on. Threads already waiting are woken with an error by the two
  // calls below, and those granted a claim but not yet running see the deleted flag before they
  // touch the emptied queue.
  table().ports.erase(port);
  p->deleted = true;
  CounterFail(c, p->slots, B_BAD_PORT_ID, false);
  CounterFail(c, p->messages, B_BAD_PORT_ID, false);
  p->queue.clear();
  return B_OK;
}
