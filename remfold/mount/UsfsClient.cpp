// The client half of the request layer and of the usfs interface.
#include "remfold/mount/UsfsClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/kernel/PortExport.h"
#include "remfold/usfs/GenericPool.h"
#include "remfold/usfs/SharedSem.h"

// ---- the reply-port pool ----------------------------------------------------------

namespace {

// The pool's note on one reply port. link has to stay the first member: the pool hands out
// list_element pointers, and they are cast straight back to port_record.
struct port_record {
  list_element link;
  port_id port;
};

// The reply ports of the process, shared by its threads. lock guards both lists of pool and the
// counter, so it is held around each use of them once the pool is published in gPortPool.
struct port_pool {
  shared_sem lock;
  generic_pool pool;
  int32 counter;
};

port_pool* gPortPool = nullptr;
// How many opens are outstanding. The step from 0 to 1 builds the pool and the step from 1 to 0
// tears it down.
int32 gOpenCount = 0;
// Set when a close found ports in use: the pool cannot be opened again.
bool gPoolStuck = false;

bool PortExists(port_id port) {
  port_info info;
  return get_port_info(port, &info) == B_OK;
}

}  // namespace

// The match callback for the pool's lists: port points to a port_id, not to a record. The cast
// relies on link being the first member of port_record.
bool compare_port_id(list_element* record, void* port) {
  return reinterpret_cast<port_record*>(record)->port == *static_cast<port_id*>(port);
}

status_t open_port_pool_using_sem(sem_id sem) {
  // atomic_add gives the value before the add, so just the opener that finds 0 goes on to build
  // the pool. Each failure below takes its count back, or a later open would report success with
  // no pool there.
  if (atomic_add(&gOpenCount, 1) > 0) return B_OK;
  // A pool still set at a count of 0 is one that a close could not tear down. Building a new one
  // over it would lose the records of ports still in use.
  if (gPoolStuck || gPortPool != nullptr) {
    atomic_add(&gOpenCount, -1);
    return -1;
  }
  auto* pool = static_cast<port_pool*>(calloc(1, sizeof(port_pool)));
  if (pool == nullptr) {
    atomic_add(&gOpenCount, -1);
    return -1;
  }
  shared_sem_init(&pool->lock, sem, "port_pool");
  // The init call returns nothing here, so a negative id is the sign that there is no usable lock.
  if (shared_sem_get_id(&pool->lock) < 0) {
    free(pool);
    atomic_add(&gOpenCount, -1);
    return -1;
  }
  generic_pool_init(&pool->pool);
  pool->counter = 0;
  gPortPool = pool;
  return B_OK;
}

status_t open_port_pool() { return open_port_pool_using_sem(-1); }

status_t close_port_pool() {
  // The old value is 1 for the last closer alone; the others leave the pool as it is and report
  // B_OK.
  if (atomic_add(&gOpenCount, -1) != 1) return B_OK;
  port_pool* pool = gPortPool;
  if (pool == nullptr) return -1;
  if (shared_sem_lock(&pool->lock) != B_OK) return -1;
  // A used port belongs to a call still under way, which will want to put it back. The pool is
  // then left whole, with gPortPool still set, so that this put finds its record.
  if (generic_pool_has_used(&pool->pool)) {
    gPoolStuck = true;
    shared_sem_unlock(&pool->lock);
    return -1;
  }
  // The ports are kernel objects and would outlive the records' memory, so they are deleted while
  // the free list can still be walked.
  for (list_element* e = generic_pool_top_free(&pool->pool); e != nullptr; e = list_next(e))
    delete_port(reinterpret_cast<port_record*>(e)->port);
  generic_pool_destroy(&pool->pool);
  // Cleared before the lock and the memory go, so that a get or put starting after this sees null
  // and returns early.
  gPortPool = nullptr;
  shared_sem_destroy(&pool->lock);
  free(pool);
  return B_OK;
}

// Takes a free port that still exists, or makes a new one, and leaves its record on the used list.
// The result is 0 without a pool or lock and negative when creation fails, so callers must test
// for <= 0.
port_id port_pool_get() {
  port_pool* pool = gPortPool;
  if (pool == nullptr || shared_sem_lock(&pool->lock) != B_OK) return 0;
  port_id port = -1;
  while (list_element* e = generic_pool_get(&pool->pool)) {
    auto* record = reinterpret_cast<port_record*>(e);
    if (PortExists(record->port)) {
      port = record->port;
      break;
    }
    // Deleted by someone else: never handed out again.
    generic_pool_remove_used(&pool->pool, e);
    free(e);
  }
  // Reached with -1 when the free list is empty or held nothing but ports that no longer exist.
  if (port < 0) {
    char name[B_OS_NAME_LENGTH];
    // The counter gives the ports made by one pool different names: "pp 0", then "pp 1". It is
    // raised even when create_port fails.
    snprintf(name, sizeof name, "pp %d", int(pool->counter++));
    port = create_port(2048, name);
    if (port > 0) {
      auto* record = static_cast<port_record*>(calloc(1, sizeof(port_record)));
      // Without a record the port could not be found again by port_pool_put or by the last close,
      // so it is deleted at once.
      if (record == nullptr) {
        delete_port(port);
        port = B_NO_MEMORY;
      } else {
        list_init_element(&record->link);
        record->port = port;
        generic_pool_add_used(&pool->pool, &record->link);
      }
    }
  }
  shared_sem_unlock(&pool->lock);
  return port;
}

// Ends the use of a port from port_pool_get. If the port still exists its record goes back for the
// next call; if it was deleted meanwhile, the record is dropped.
void port_pool_put(port_id port) {
  port_pool* pool = gPortPool;
  if (pool == nullptr || shared_sem_lock(&pool->lock) != B_OK) return;
  if (PortExists(port)) {
    generic_pool_put_criteria(&pool->pool, &port, compare_port_id);
  } else {
    // The result is null when no used record has this port, and free accepts that.
    list_element* e = list_find_remove(&pool->pool.used_list, &port, compare_port_id);
    free(e);
  }
  shared_sem_unlock(&pool->lock);
}

// ---- connections and requests ---------------------------------------------------------

iapc_handle* open_iapc(const char* name, iapc_function_entry* table, int32 count) {
  port_id const port = find_port(name);
  port_info info;
  // find_port reports a missing port as a negative id, so the info is not asked for then.
  if (port < 1 || get_port_info(port, &info) != B_OK) return nullptr;
  auto* handle = static_cast<iapc_handle*>(malloc(sizeof(iapc_handle)));
  if (handle == nullptr) return nullptr;
  handle->port = port;
  // chunk becomes the longest message that _iapc_invoke lays out. A reported capacity counts only
  // if it exceeds the header, since that function divides by chunk less the header.
  handle->chunk = info.capacity > int32(kIapcChunkHeader) ? info.capacity : kIapcPortCapacity;
  // Has to come before the lookups below: each of them is a call of its own and needs a reply port
  // from the pool.
  if (open_port_pool() != B_OK) {
    free(handle);
    return nullptr;
  }
  for (int32 i = 0; i < count; ++i) {
    int32 id = -1;
    // One unknown signature fails the whole open. From here on the pool is open too, so the handle
    // is given up through close_iapc and not by a bare free. Entries resolved before the failure
    // keep their ids.
    if (iapc_get_function_id(handle, table[i].signature, &id) != B_OK || id < 0) {
      close_iapc(handle);
      return nullptr;
    }
    table[i].id = id;
  }
  return handle;
}

// Gives back the handle and the one pool count that open_iapc took. The result is that of
// close_port_pool, so it can be an error although the handle is already freed.
status_t close_iapc(iapc_handle* handle) {
  if (handle == nullptr) return B_BAD_VALUE;
  free(handle);
  return close_port_pool();
}

namespace {

// A request's bytes: grown without touching what is added (the fields are
// written over it at once), the room kept when the bytes are let go.
class RequestBytes {
 public:
  uint8* data() { return fBytes.get(); }
  size_t size() const { return fSize; }
  size_t capacity() const { return fRoom; }
  // The old bytes stay in place but no longer count, so the next Grow starts at the front and
  // copies none of them.
  void clear() { fSize = 0; }
  void swap(RequestBytes& other) {
    fBytes.swap(other.fBytes);
    std::swap(fSize, other.fSize);
    std::swap(fRoom, other.fRoom);
  }
  // Room for n more bytes at the end, not initialised.
  uint8* Grow(size_t n) {
    if (fSize + n > fRoom) {
      // Doubling keeps the number of moves low for many small fields. With 250 bytes in a room of
      // 256, Grow(8) needs 258 and takes 512. A move makes earlier pointers from Grow or data
      // invalid.
      size_t const room = std::max({fSize + n, 2 * fRoom, size_t(256)});
      auto bytes = std::make_unique_for_overwrite<uint8[]>(room);
      if (fSize > 0) memcpy(bytes.get(), fBytes.get(), fSize);
      fBytes = std::move(bytes);
      fRoom = room;
    }
    uint8* const at = fBytes.get() + fSize;
    fSize += n;
    return at;
  }

 private:
  std::unique_ptr<uint8[]> fBytes;
  size_t fSize = 0;
  size_t fRoom = 0;
};

bigtime_t gReplySilence = kIapcReplySilence;

// A reply port whose call ended without its whole reply is not used again:
// what is still on its way would be taken for the next call's reply.
void RetirePort(port_id port) {
  // The order matters: port_pool_put looks whether the port exists, and finding it gone it drops
  // the record instead of putting the port back on the free list.
  delete_port(port);
  port_pool_put(port);
}

}  // namespace

// Zero or a negative bound brings back the default. A call copies the bound when it starts, so one
// already waiting keeps its old value.
void iapc_set_reply_silence(bigtime_t silence) {
  gReplySilence = silence > 0 ? silence : kIapcReplySilence;
}

// One try at a call: takes a reply port, sends the request in chunks, gathers the reply into the
// caller's buffer and gives the port back or retires it. The request's first 4 bytes are
// overwritten with the reply port, so callers must leave them free.
status_t _iapc_invoke(iapc_handle* handle, int32 code, uint8* request, size_t request_length,
                      uint8* reply, size_t reply_capacity, size_t* reply_length) {
  if (handle == nullptr || request_length < 4) return -1;
  port_id const port = port_pool_get();
  if (port <= 0) return -1;
  iapc_put_int32(request, port);
  size_t const chunk = size_t(handle->chunk);
  bigtime_t const silence = gReplySilence;
  // The request's messages laid out one after the other, each but the last
  // a chunk long: sent in few socket messages, not one a chunk. The
  // continuations carry the reply port, 3 unread bytes, then the next bytes.
  // A server that takes no message for the bound is not taking them.
  const uint8* wire = request;
  size_t wireLength = request_length;
  // Kept by the thread: a megabyte's new pages a call cost more than
  // the copy itself.
  thread_local RequestBytes laid;
  if (request_length > chunk) {
    size_t const room = chunk - kIapcChunkHeader;
    laid.clear();
    // Room for full chunks, rounded up. With a chunk of 100 and a header of 7, a request of 250
    // leaves 150 after the first message; at 93 a message that is 2 more, so 300 bytes are taken.
    // The messages then fill 100 + 100 + 64 = 264 of them, which becomes wireLength.
    laid.Grow(chunk + (request_length - chunk + room - 1) / room * chunk);
    memcpy(laid.data(), request, chunk);
    // at counts the request bytes already laid out, out the bytes written with headers. The first
    // message needs no added header, as the request itself begins with the reply port.
    size_t at = chunk;
    size_t out = chunk;
    while (at < request_length) {
      size_t const n = std::min(room, request_length - at);
      iapc_put_int32(laid.data() + out, port);
      // Grow leaves its room uninitialised, so without this copy the 3 unread bytes would carry
      // whatever an earlier call left there.
      memcpy(laid.data() + out + 4, request + at - 3, 3);
      memcpy(laid.data() + out + kIapcChunkHeader, request + at, n);
      at += n;
      out += kIapcChunkHeader + n;
    }
    wire = laid.data();
    wireLength = out;
  }
  status_t status = platform::kernel::WritePortChunks(handle->port, -code, code, wire, wireLength,
                                                      chunk, silence);
  // Callers thus get the same status for a server that takes no messages as for one that stays
  // silent after the request.
  if (status == B_WOULD_BLOCK) status = B_TIMED_OUT;
  // A request of one message that could not be sent left nothing behind;
  // one cut off part way would make the server's next one from this port a
  // continuation of it.
  bool const sent = status == B_OK;
  // By the example above, a failed send of 80 bytes lets the port go back to the pool, while a
  // failed send of 264 bytes, which may have stopped after the first message, retires it.
  bool const unsent = !sent && wireLength <= chunk;
  // The reply's messages as they come, all that are queued at a time. The
  // server says at intervals that it works on the request; silent for
  // longer than the bound, it has none that does.
  platform::kernel::PortRun run;
  // Set after the send, so time spent writing a long request does not count as the server's
  // silence.
  bigtime_t heard = system_time();
  bool serverGone = false;  // then no reply can come any more
  while (status == B_OK) {
    status_t const got = platform::kernel::ReadPortRun(port, reply, reply_capacity, chunk, &run,
                                                       B_RELATIVE_TIMEOUT, 10000);
    if (got == B_TIMED_OUT) {
      port_info info;
      // A server that is gone sends no message to say so. The read therefore wakes after 10000
      // microseconds without one, and its port is looked up each time.
      if (get_port_info(handle->port, &info) != B_OK) {
        serverGone = true;
        status = -1;
        break;
      }
      // Tested on an empty wait alone: as long as messages keep coming, a call may last longer
      // than the bound.
      if (system_time() - heard > silence) {
        status = B_TIMED_OUT;
        break;
      }
      continue;
    }
    if (got != B_OK) {
      status = got;
      break;
    }
    // Any message counts, also one that does not end the reply, so a slow request lives on as long
    // as the server reports.
    heard = system_time();
    if (run.ended) {
      // A refusal and an overflow are errors for the caller, but the reply has ended in both
      // cases, so the port can still return to the pool.
      if (run.code == kIapcReplyRefused)
        status = B_BUSY;
      else
        status = run.overflow ? -1 : B_OK;
      break;
    }
  }
  // A port whose call ended without its whole reply goes, as does one of
  // a request cut off part way.
  bool const clean = (sent && (run.ended || serverGone)) || unsent;
  // Given its own status so that iapc_invoke can tell a lost port, worth another try, from other
  // failures.
  if (status == B_BAD_PORT_ID) status = kIapcPortVanished;
  if (clean)
    port_pool_put(port);
  else
    RetirePort(port);
  // Filled in on errors too, but not by the early returns at the top, so a caller that reads it
  // afterwards has to preset it.
  if (reply_length != nullptr) *reply_length = run.total;
  return status;
}

// Up to four tries in all, and just for a vanished port. The request can be sent again as it
// stands, because a try changes nothing in it but the reply port, which the next one overwrites. A
// server port found gone while waiting gives -1 and is not retried.
status_t iapc_invoke(iapc_handle* handle, int32 code, uint8* request, size_t request_length,
                     uint8* reply, size_t reply_capacity, size_t* reply_length) {
  status_t status =
      _iapc_invoke(handle, code, request, request_length, reply, reply_capacity, reply_length);
  for (int retry = 0; status == kIapcPortVanished && retry < 3; ++retry)
    status =
        _iapc_invoke(handle, code, request, request_length, reply, reply_capacity, reply_length);
  return status;
}

// Asks the server which id it gave to a signature; this goes under a fixed code, as no table is
// filled yet. *id is written on success alone.
status_t iapc_get_function_id(iapc_handle* handle, const char* signature, int32* id) {
  size_t const n = strlen(signature) + 1;
  // Laid out as 4 bytes for the reply port, the signature with its terminator, and the zeroed
  // trailer.
  std::vector<uint8> request(4 + n + kIapcTrailer, 0);
  memcpy(request.data() + 4, signature, n);
  uint8 reply[4] = {};
  status_t const status =
      iapc_invoke(handle, kIapcGetFunctionId, request.data(), request.size(), reply, sizeof reply);
  if (status == B_OK) *id = iapc_get_int32(reply);
  return status;
}

// Asks the server to quit and nothing more: the handle and the pool stay open until close_iapc. A
// null handle gives -1.
status_t iapc_quit_server(iapc_handle* handle) {
  uint8 request[7] = {};
  uint8 reply[4];
  return iapc_invoke(handle, kIapcQuit, request, sizeof request, reply, sizeof reply);
}

// ---- the usfs binding ----------------------------------------------------------------

iapc_handle* gServer = nullptr;
// Indexed by operation code less kIapcFirstFunction, so its order must follow the codes. The ids
// stay -1 until open_iapc fills them in.
iapc_function_entry gMapping[kUsfsFunctionCount] = {};

namespace {

// Copies the signatures during static initialisation, so that the table is ready when a server is
// opened from main or later.
struct MappingInit {
  MappingInit() {
    for (int32 i = 0; i < kUsfsFunctionCount; ++i)
      gMapping[i] = {name_to_id_usfs_server[i].signature, -1};
  }
} gMappingInit;

// One call: the request's fields in order, the reply read at fixed offsets.
class Call {
 public:
  // The reply goes into the caller's bytes when given, else into the call's own.
  explicit Call(int32 op, iapc_bytes* reply = nullptr)
      : fIndex(op - kIapcFirstFunction), fReply(reply != nullptr ? *reply : fOwnReply) {
    // The thread's request bytes of its last call, their room kept.
    fRequest.swap(gSpareRequest);
    fRequest.clear();
    // The place of the reply port, which _iapc_invoke writes in when the request is sent.
    fRequest.Grow(4);
  }
  // Hands the larger of the two rooms on to the thread's next Call. While a Call lives the spare
  // is empty, so a second one on the same thread starts without room and the two cannot share
  // bytes.
  ~Call() {
    fRequest.clear();
    if (fRequest.capacity() > gSpareRequest.capacity()) fRequest.swap(gSpareRequest);
  }
  // fReply may refer to the object's own fOwnReply; a copy would go on using the bytes of the
  // first object.
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // The writers append at the end and return the Call, so the order in a chain is the order of the
  // fields in the message.
  Call& I32(int32 v) {
    iapc_put_int32(fRequest.Grow(4), v);
    return *this;
  }
  // Handles travel as 32 bits, and the replies turn them back with a cast from R32.
  Call& H(usfs_handle h) { return I32(int32(h)); }
  Call& I64(int64 v) {
    iapc_put_int64(fRequest.Grow(8), v);
    return *this;
  }
  Call& U8(uint8 v) {
    *fRequest.Grow(1) = v;
    return *this;
  }
  // Sent with its terminator, which marks the end, as no length goes along. A null string goes as
  // the terminator alone.
  Call& Str(const char* s) {
    if (s == nullptr) s = "";
    return Raw(s, strlen(s) + 1);
  }
  // With n at 0 the pointer is not touched, so it may be null, as for a mount without parameters.
  Call& Raw(const void* p, size_t n) {
    if (n > 0) memcpy(fRequest.Grow(n), p, n);
    return *this;
  }
  // A 32-bit length and then the bytes, the same form in which RArray reads arrays from the reply.
  Call& Array(const void* p, size_t n) { return I32(int32(n)).Raw(p, n); }

  // Sends the request; the reply holds fields bytes plus an out array of
  // at most capacity bytes.
  status_t Invoke(size_t fields, size_t capacity = 0) {
    if (gServer == nullptr || fIndex < 0 || fIndex >= kUsfsFunctionCount) return -1;
    int32 const id = gMapping[fIndex].id;
    // Catches functions whose id was not looked up, which still hold -1.
    if (id <= 0) return -1;
    // The trailer is appended to the request itself, and the readers go on from where they stand,
    // so a Call is good for one Invoke.
    memset(fRequest.Grow(kIapcTrailer), 0, kIapcTrailer);
    // Only what the reply did not fill is zeroed: its fields read as 0.
    fReply.resize(fields + 4 + capacity);
    // Preset because iapc_invoke can fail before it sets the length; the whole reply is then
    // zeroed below. The length can also exceed the buffer, hence the min there.
    size_t length = 0;
    status_t const status = iapc_invoke(gServer, id, fRequest.data(), fRequest.size(),
                                        fReply.data(), fReply.size(), &length);
    std::fill(fReply.begin() + std::ptrdiff_t(std::min(length, fReply.size())), fReply.end(), 0);
    return status;
  }

  // The readers move fAt on without a bounds check. What one call reads must stay within the
  // fields and capacity given to Invoke, and in the server's order.
  int32 R32() {
    int32 const v = iapc_get_int32(fReply.data() + fAt);
    fAt += 4;
    return v;
  }
  int64 R64() {
    int64 const v = iapc_get_int64(fReply.data() + fAt);
    fAt += 8;
    return v;
  }
  uint8 R8() { return fReply[fAt++]; }
  // Returns a pointer into the reply, not a copy. It holds until those bytes are resized or freed,
  // which for the call's own reply is at the end of the Call.
  const uint8* RRaw(size_t n) {
    const uint8* p = fReply.data() + fAt;
    fAt += n;
    return p;
  }
  // The out array at this place: false when it is longer than capacity.
  bool RArray(size_t capacity, const uint8** bytes, size_t* length) {
    // The length comes from the server, so it is checked before anything relies on it. Fields
    // after the array follow its real bytes: with a capacity of 100 and 30 bytes sent, the next
    // field starts 30 bytes after the length, not 100.
    int32 const n = R32();
    if (n < 0 || size_t(n) > capacity) return false;
    *length = size_t(n);
    *bytes = RRaw(size_t(n));
    return true;
  }
  // The next array, of at most capacity bytes, copied to out; *length becomes its size.
  bool RArrayInto(size_t capacity, void* out, size_t* length) {
    const uint8* bytes = nullptr;
    size_t n = 0;
    // A refused array leaves out and *length as they were.
    if (!RArray(capacity, &bytes, &n)) return false;
    if (n > 0) memcpy(out, bytes, n);
    *length = n;
    return true;
  }

 private:
  // One for each thread, so no lock is needed to take or return it.
  static thread_local RequestBytes gSpareRequest;
  int32 fIndex;
  RequestBytes fRequest;
  iapc_bytes fOwnReply;
  iapc_bytes& fReply;
  size_t fAt = 0;
};

thread_local RequestBytes Call::gSpareRequest;

// Sends the call and, when it went, reads the reply's fields in order.
template <class Read>
status_t Reply(Call& call, int size, Read read) {
  status_t const status = call.Invoke(size);
  // If the call did not go through, the callers' outputs stay untouched. The returned status tells
  // of the transport alone; what the file system answered is in *result, valid just with B_OK.
  if (status == B_OK) read();
  return status;
}

// The calls that answer only their result.
status_t ResultOnly(Call& call, int* result) {
  return Reply(call, 4, [&] { *result = call.R32(); });
}

// Shared by the calls that send a namespace, a node and a cookie and get back a result; op alone
// tells them apart.
status_t CookieCall(int32 op, usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result) {
  Call call(op);
  call.H(ns).H(node).H(cookie);
  return ResultOnly(call, result);
}

status_t CookieOut(int32 op, usfs_handle ns, usfs_handle node, usfs_handle* cookie, int* result) {
  Call call(op);
  call.H(ns).H(node);
  return Reply(call, 8, [&] {
    *cookie = usfs_handle(call.R32());
    *result = call.R32();
  });
}

// Expects a request already filled in. The reply is two ids of 8 bytes and a result of 4, which
// makes the 20.
status_t TwoIds(Call& call, vnode_id* a, vnode_id* b, int* result) {
  return Reply(call, 20, [&] {
    *a = call.R64();
    *b = call.R64();
    *result = call.R32();
  });
}

status_t ReadDirCall(int32 op, usfs_handle ns, usfs_handle node, usfs_handle cookie, long* num,
                     void* buf, size_t* bufsize, int* result) {
  // *bufsize is the buffer's room on the way in and the bytes received on the way out, so the room
  // is kept aside before it is overwritten.
  size_t const capacity = *bufsize;
  Call call(op);
  call.H(ns).H(node).H(cookie).I32(int32(capacity));
  // The 12 bytes are the entry count, the array's own length and the result; the array's bytes
  // come on top as capacity.
  status_t const status = call.Invoke(12, capacity);
  if (status != B_OK) return status;
  // Held back until the array is accepted, so that *num does not change when B_NO_MEMORY is
  // returned.
  int32 const n = call.R32();
  if (!call.RArrayInto(capacity, buf, bufsize)) return B_NO_MEMORY;
  *num = n;
  *result = call.R32();
  return status;
}

}  // namespace

// Overwrites gServer without closing what it held, so an open server has to be closed first. After
// a failure gServer is null and each call returns -1.
bool open_usfs_server_etc(const char* name) {
  gServer = open_iapc(name, gMapping, kUsfsFunctionCount);
  return gServer != nullptr;
}

bool open_usfs_server() { return open_usfs_server_etc("usfs_server"); }

// gServer is cleared first, so calls begun after that fail at once instead of using the freed
// handle. With no server open this returns B_OK.
status_t close_usfs_server() {
  iapc_handle* handle = gServer;
  gServer = nullptr;
  return handle != nullptr ? close_iapc(handle) : B_OK;
}

// Without an open server this gives -1. After success the client's side still needs
// close_usfs_server.
status_t quit_usfs_server() { return iapc_quit_server(gServer); }

status_t usfs_stop_server(int* result) {
  Call call(kUsfsStopServer);
  return ResultOnly(call, result);
}

status_t usfs_mount(nspace_id nsid, const char* device, ulong flags, const void* parms, size_t len,
                    usfs_handle* data, vnode_id* vnid, usfs_handle* root, int* result) {
  Call call(kUsfsMount);
  // parms is opaque here: it goes as a length and raw bytes and may be null when len is 0.
  call.I32(nsid).Str(device).I32(int32(flags)).Array(parms, len);
  return Reply(call, 20, [&] {
    *data = usfs_handle(call.R32());
    *vnid = call.R64();
    *root = usfs_handle(call.R32());
    *result = call.R32();
  });
}

status_t usfs_unmount(usfs_handle ns, int* result) {
  Call call(kUsfsUnmount);
  call.H(ns);
  return ResultOnly(call, result);
}

status_t usfs_walk(usfs_handle ns, usfs_handle base, const char* file, bool traverse, char* newpath,
                   size_t* newpath_len, vnode_id* vnid, nspace_id* nsid, int* result) {
  size_t const capacity = *newpath_len;
  Call call(kUsfsWalk);
  call.H(ns).H(base).Str(file).U8(traverse ? 1 : 0).I32(int32(capacity));
  status_t const status = call.Invoke(20, capacity);
  if (status != B_OK) return status;
  // No terminator is added to newpath: its end is given by *newpath_len or by what the server
  // sent.
  if (!call.RArrayInto(capacity, newpath, newpath_len)) return B_NO_MEMORY;
  *vnid = call.R64();
  *nsid = call.R32();
  *result = call.R32();
  return status;
}

status_t usfs_readlink(usfs_handle ns, usfs_handle node, char* buf, size_t* bufsize, int* result) {
  size_t const capacity = *bufsize;
  Call call(kUsfsReadLink);
  call.H(ns).H(node).I32(int32(capacity));
  status_t const status = call.Invoke(8, capacity);
  if (status != B_OK) return status;
  if (!call.RArrayInto(capacity, buf, bufsize)) return B_NO_MEMORY;
  *result = call.R32();
  return status;
}

status_t usfs_read_vnode(usfs_handle ns, vnode_id vnid, char r, usfs_handle* node, int* result) {
  Call call(kUsfsReadVNode);
  call.H(ns).I64(vnid).U8(uint8(r));
  return Reply(call, 8, [&] {
    *node = usfs_handle(call.R32());
    *result = call.R32();
  });
}

status_t usfs_write_vnode(usfs_handle ns, usfs_handle node, char r, int* result) {
  Call call(kUsfsWriteVNode);
  call.H(ns).H(node).U8(uint8(r));
  return ResultOnly(call, result);
}

status_t usfs_remove_vnode(usfs_handle ns, usfs_handle node, char r, int* result) {
  Call call(kUsfsRemoveVNode);
  call.H(ns).H(node).U8(uint8(r));
  return ResultOnly(call, result);
}

status_t usfs_rstat(usfs_handle ns, usfs_handle node, usfs_stat* st, int* result) {
  Call call(kUsfsRStat);
  call.H(ns).H(node);
  return Reply(call, kUsfsStatSize + 4, [&] {
    // RRaw also steps over the encoded stat, so the R32 after it finds the result.
    usfs_decode_stat(call.RRaw(kUsfsStatSize), st);
    *result = call.R32();
  });
}

status_t usfs_wstat(usfs_handle ns, usfs_handle node, const usfs_stat* st, long mask,
                    vnode_id* vnid, int* result) {
  uint8 bytes[kUsfsStatSize];
  // The stat goes in its encoded form, so the message does not depend on how the struct is laid
  // out in memory.
  usfs_encode_stat(*st, bytes);
  Call call(kUsfsWStat);
  call.H(ns).H(node).Raw(bytes, sizeof bytes).I32(int32(mask));
  return Reply(call, 12, [&] {
    *vnid = call.R64();
    *result = call.R32();
  });
}

status_t usfs_access(usfs_handle ns, usfs_handle node, int mode, int* result) {
  Call call(kUsfsAccess);
  call.H(ns).H(node).I32(mode);
  return ResultOnly(call, result);
}

status_t usfs_create(usfs_handle ns, usfs_handle dir, const char* name, int omode, int perms,
                     vnode_id* vnid, usfs_handle* cookie, usfs_handle* node, vnode_id* dirID,
                     int* result) {
  Call call(kUsfsCreate);
  call.H(ns).H(dir).Str(name).I32(omode).I32(perms);
  return Reply(call, 28, [&] {
    *vnid = call.R64();
    *cookie = usfs_handle(call.R32());
    *node = usfs_handle(call.R32());
    *dirID = call.R64();
    *result = call.R32();
  });
}

status_t usfs_open(usfs_handle ns, usfs_handle node, int omode, usfs_handle* cookie, int* result) {
  Call call(kUsfsOpen);
  call.H(ns).H(node).I32(omode);
  return Reply(call, 8, [&] {
    *cookie = usfs_handle(call.R32());
    *result = call.R32();
  });
}

// A read without a copy: *bytes points into *reply, which the caller owns and must keep unchanged
// while it uses the data. *len is the wanted size going in and the received size coming out.
status_t usfs_read_in_reply(usfs_handle ns, usfs_handle node, usfs_handle cookie, off_t pos,
                            iapc_bytes* reply, const uint8** bytes, size_t* len, int* result) {
  size_t const capacity = *len;
  Call call(kUsfsRead, reply);
  call.H(ns).H(node).H(cookie).I64(pos).I32(int32(capacity));
  status_t const status = call.Invoke(8, capacity);
  if (status != B_OK) return status;
  size_t length = 0;
  if (!call.RArray(capacity, bytes, &length)) return B_NO_MEMORY;
  *len = length;
  *result = call.R32();
  return status;
}

status_t usfs_read(usfs_handle ns, usfs_handle node, usfs_handle cookie, off_t pos, void* buf,
                   size_t* len, int* result) {
  // Has to outlive the copy below, since bytes points into it.
  iapc_bytes reply;
  const uint8* bytes = nullptr;
  size_t length = *len;
  status_t const status =
      usfs_read_in_reply(ns, node, cookie, pos, &reply, &bytes, &length, result);
  if (status != B_OK) return status;
  if (length > 0) memcpy(buf, bytes, length);
  *len = length;
  return status;
}

status_t usfs_write(usfs_handle ns, usfs_handle node, usfs_handle cookie, off_t pos,
                    const void* buf, size_t len, size_t* len_written, int* result) {
  Call call(kUsfsWrite);
  call.H(ns).H(node).H(cookie).I64(pos).Array(buf, len);
  // The count passes through uint32 so that it is not sign-extended: 0x80000000 read as int32 is
  // negative, and cast directly to a 64-bit size_t it would become 0xFFFFFFFF80000000.
  return Reply(call, 8, [&] {
    *len_written = size_t(uint32(call.R32()));
    *result = call.R32();
  });
}

status_t usfs_free_cookie(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result) {
  return CookieCall(kUsfsFreeCookie, ns, node, cookie, result);
}

status_t usfs_close(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result) {
  return CookieCall(kUsfsClose, ns, node, cookie, result);
}

status_t usfs_mkdir(usfs_handle ns, usfs_handle dir, const char* name, int perms, vnode_id* dirID,
                    vnode_id* newDirID, int* result) {
  Call call(kUsfsMkDir);
  call.H(ns).H(dir).Str(name).I32(perms);
  return TwoIds(call, dirID, newDirID, result);
}

status_t usfs_symlink(usfs_handle ns, usfs_handle dir, const char* name, const char* path,
                      vnode_id* dirID, vnode_id* vnid, int* result) {
  Call call(kUsfsSymlink);
  call.H(ns).H(dir).Str(name).Str(path);
  return TwoIds(call, dirID, vnid, result);
}

status_t usfs_link(usfs_handle ns, usfs_handle dir, const char* name, usfs_handle node,
                   vnode_id* dirID, vnode_id* vnid, int* result) {
  Call call(kUsfsLink);
  call.H(ns).H(dir).Str(name).H(node);
  return TwoIds(call, dirID, vnid, result);
}

status_t usfs_rename(usfs_handle ns, usfs_handle olddir, const char* oldname, usfs_handle newdir,
                     const char* newname, vnode_id* oldDirID, vnode_id* newDirID, vnode_id* vnid,
                     int* result) {
  Call call(kUsfsRename);
  call.H(ns).H(olddir).Str(oldname).H(newdir).Str(newname);
  // Three ids of 8 bytes and the result of 4 make the 28, read in the order old directory, new
  // directory, node.
  return Reply(call, 28, [&] {
    *oldDirID = call.R64();
    *newDirID = call.R64();
    *vnid = call.R64();
    *result = call.R32();
  });
}

status_t usfs_unlink(usfs_handle ns, usfs_handle dir, const char* name, vnode_id* dirID,
                     vnode_id* vnid, int* result) {
  Call call(kUsfsUnlink);
  call.H(ns).H(dir).Str(name);
  return TwoIds(call, dirID, vnid, result);
}

status_t usfs_rmdir(usfs_handle ns, usfs_handle dir, const char* name, vnode_id* dirID,
                    vnode_id* vnid, int* result) {
  Call call(kUsfsRmDir);
  call.H(ns).H(dir).Str(name);
  return TwoIds(call, dirID, vnid, result);
}

status_t usfs_opendir(usfs_handle ns, usfs_handle node, usfs_handle* cookie, int* result) {
  return CookieOut(kUsfsOpenDir, ns, node, cookie, result);
}

status_t usfs_readdir(usfs_handle ns, usfs_handle node, usfs_handle cookie, long* num, void* buf,
                      size_t* bufsize, int* result) {
  return ReadDirCall(kUsfsReadDir, ns, node, cookie, num, buf, bufsize, result);
}

status_t usfs_rewinddir(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result) {
  return CookieCall(kUsfsRewindDir, ns, node, cookie, result);
}

status_t usfs_closedir(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result) {
  return CookieCall(kUsfsCloseDir, ns, node, cookie, result);
}

status_t usfs_free_dircookie(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result) {
  return CookieCall(kUsfsFreeDirCookie, ns, node, cookie, result);
}

status_t usfs_rfsstat(usfs_handle ns, usfs_fs_info* info, int* result) {
  Call call(kUsfsRFSStat);
  call.H(ns);
  return Reply(call, kUsfsFsInfoSize + 4, [&] {
    usfs_decode_fs_info(call.RRaw(kUsfsFsInfoSize), info);
    *result = call.R32();
  });
}

status_t usfs_wfsstat(usfs_handle ns, const usfs_fs_info* info, long mask, int* result) {
  uint8 bytes[kUsfsFsInfoSize];
  usfs_encode_fs_info(*info, bytes);
  Call call(kUsfsWFSStat);
  call.H(ns).Raw(bytes, sizeof bytes).I32(int32(mask));
  return ResultOnly(call, result);
}

status_t usfs_open_attrdir(usfs_handle ns, usfs_handle node, usfs_handle* cookie, int* result) {
  return CookieOut(kUsfsOpenAttrDir, ns, node, cookie, result);
}

status_t usfs_close_attrdir(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result) {
  return CookieCall(kUsfsCloseAttrDir, ns, node, cookie, result);
}

status_t usfs_free_attrcookie(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result) {
  return CookieCall(kUsfsFreeAttrCookie, ns, node, cookie, result);
}

status_t usfs_rewind_attrdir(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result) {
  return CookieCall(kUsfsRewindAttrDir, ns, node, cookie, result);
}

status_t usfs_read_attrdir(usfs_handle ns, usfs_handle node, usfs_handle cookie, long* num,
                           void* buf, size_t* bufsize, int* result) {
  return ReadDirCall(kUsfsReadAttrDir, ns, node, cookie, num, buf, bufsize, result);
}

status_t usfs_stat_attr(usfs_handle ns, usfs_handle node, const char* name, usfs_attr_info* info,
                        int* result) {
  Call call(kUsfsStatAttr);
  call.H(ns).H(node).Str(name);
  return Reply(call, kUsfsAttrInfoSize + 4, [&] {
    // Read field by field: 4 bytes of type and 8 of size, with the result expected right behind
    // them.
    info->type = uint32(call.R32());
    info->size = call.R64();
    *result = call.R32();
  });
}

status_t usfs_read_attr(usfs_handle ns, usfs_handle node, const char* name, int type, void* buf,
                        size_t* len, off_t pos, int* result) {
  size_t const capacity = *len;
  Call call(kUsfsReadAttr);
  // The position goes last here, after the capacity, while in usfs_read_in_reply it comes before
  // it. The order is part of the message.
  call.H(ns).H(node).Str(name).I32(type).I32(int32(capacity)).I64(pos);
  status_t const status = call.Invoke(8, capacity);
  if (status != B_OK) return status;
  if (!call.RArrayInto(capacity, buf, len)) return B_NO_MEMORY;
  *result = call.R32();
  return status;
}

status_t usfs_write_attr(usfs_handle ns, usfs_handle node, const char* name, int type,
                         const void* buf, size_t len, size_t* len_written, off_t pos,
                         vnode_id* vnid, int* result) {
  Call call(kUsfsWriteAttr);
  // The position follows the data, so its place in the message shifts with len.
  call.H(ns).H(node).Str(name).I32(type).Array(buf, len).I64(pos);
  return Reply(call, 16, [&] {
    *len_written = size_t(uint32(call.R32()));
    *vnid = call.R64();
    *result = call.R32();
  });
}

status_t usfs_remove_attr(usfs_handle ns, usfs_handle node, const char* name, int* result) {
  Call call(kUsfsRemoveAttr);
  call.H(ns).H(node).Str(name);
  return ResultOnly(call, result);
}

status_t usfs_request_notification(int* op, nspace_id* nsid, vnode_id* vnida, vnode_id* vnidb,
                                   vnode_id* vnidc, char* name, int* len, bool* result) {
  int const capacityIn = *len;
  // A negative length counts as no room for a name, as a direct cast to size_t would make it huge.
  size_t const capacity = capacityIn > 0 ? size_t(capacityIn) : 0;
  Call call(kUsfsRequestNotification);
  call.I32(int32(capacity));
  // Two fields of 4 bytes, three ids of 8, the name's length of 4 and one byte for the flag: 8 +
  // 24 + 4 + 1 = 37.
  status_t const status = call.Invoke(37, capacity);
  if (status != B_OK) return status;
  // The fields before the name are kept in locals until its length is accepted, so a refused reply
  // changes none of the caller's values.
  int32 const o = call.R32();
  int32 const n = call.R32();
  int64 const a = call.R64();
  int64 const b = call.R64();
  int64 const c = call.R64();
  const uint8* bytes = nullptr;
  size_t length = 0;
  if (!call.RArray(capacity, &bytes, &length)) return B_NO_MEMORY;
  *op = o;
  *nsid = n;
  *vnida = a;
  *vnidb = b;
  *vnidc = c;
  // Skipped for an empty name, so name may be null when no room was offered. The flag is read
  // after this, as its byte follows the name in the reply.
  if (length > 0) memcpy(name, bytes, length);
  *len = int(length);
  *result = call.R8() != 0;
  return status;
}
