// iapc: the request/reply layer between processes over ports. A server
// publishes one named port; each request names the client's reply port in
// its first 4 bytes; messages longer than the receiving port's capacity
// are cut into chunks (continuations carry a 7-byte header: the reply port
// and 3 bytes that are not read). Integers are little-endian.
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "remfold/usfs/List.h"
#include "remfold/usfs/ThreadPool.h"

enum {
  kIapcQuit = 16,
  kIapcGetFunctionId = 17,
  kIapcFirstFunction = 256,
  kIapcReplyLast = 1,
  kIapcReplyMore = -1,
  // A reply of no bytes that says the server could not take the request.
  kIapcReplyRefused = 2,
  // No bytes, more to come: sent while a request is being worked on, so a
  // client tells a long request from one that no server thread has.
  kIapcReplyAlive = -2,
};

// How often a request being worked on says so.
constexpr bigtime_t kIapcAliveInterval = 1000000;

constexpr int32 kIapcPortCapacity = 2048;
constexpr size_t kIapcChunkHeader = 7;
// Trailing bytes every request carries and nobody reads.
constexpr size_t kIapcTrailer = 3;
// The most a request may grow to while its chunks come in, and the most
// requests that may be incomplete at once; past either the oldest is dropped.
constexpr size_t kIapcMaxRequest = 16 * 1024 * 1024;
constexpr int32 kIapcMaxPartials = 256;

struct iapc_function_entry {
  const char* signature;
  int32 id;
};

typedef status_t (*iapc_dispatch_func)(int32 code, uint8* block, size_t length);

struct iapc_server {
  port_id port;
  const iapc_function_entry* table;
  int32 count;
  list_head partials;
  int32 partial_count;
};

struct iapc_partial {
  list_element link;
  uint8* bytes;
  size_t length;
  size_t room;  // bytes allocated, grown by halves: not a reallocation a chunk
};

struct iapc_request {
  iapc_server* server;
  iapc_dispatch_func dispatch;
  int32 code;
  size_t length;
  uint8* block;  // starts with the reply port id
};

// Serves until a quit request; -1 at once when max_threads < 1 or the name
// is taken, else 0.
status_t iapc_run_server(const char* name, const iapc_function_entry* table, int32 count,
                         iapc_dispatch_func dispatch, int32 max_threads);
// Called once the loop has read its quit request, before the workers are
// waited for: a hook that releases requests which would otherwise wait on.
void iapc_set_quit_hook(void (*hook)());
status_t iapc_reply(port_id reply_port, int32 code, const void* data, size_t length);
status_t iapc_dispatch_protocol(iapc_server* server, int32 code, uint8* block, size_t length);
status_t _iapc_get_function_id(iapc_server* server, const char* signature, int32* id);
void _iapc_quit_server(iapc_server* server);
status_t read_request(iapc_server* server, iapc_request* request);
void dispatch_thread(void* request);
bool compare_request(list_element* partial, void* block);

// Bytes of a request or reply whose new room is left as it is, not zeroed:
// a read's data is written over it at once.
template <class T>
struct iapc_uninitialized : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = iapc_uninitialized<U>;
  };
  iapc_uninitialized() = default;
  template <class U>
  iapc_uninitialized(const iapc_uninitialized<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using iapc_bytes = std::vector<uint8, iapc_uninitialized<uint8>>;

// Little-endian fields of the wire.
inline int32 iapc_get_int32(const uint8* p) {
  return int32(uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24);
}
inline void iapc_put_int32(uint8* p, int32 v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8(uint32(v) >> (8 * i));
}
inline int64 iapc_get_int64(const uint8* p) {
  return int64(uint64(uint32(iapc_get_int32(p))) | uint64(uint32(iapc_get_int32(p + 4))) << 32);
}
inline void iapc_put_int64(uint8* p, int64 v) {
  iapc_put_int32(p, int32(uint64(v)));
  iapc_put_int32(p + 4, int32(uint64(v) >> 32));
}
