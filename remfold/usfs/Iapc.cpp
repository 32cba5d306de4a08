// iapc: the request/reply layer between processes over ports.
#include "remfold/usfs/Iapc.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/kernel/PortExport.h"
#include "remfold/usfs/BufferPool.h"

namespace {

int32 gServers = 0;
thread_pool gThreads;
void (*gQuitHook)() = nullptr;

void FreeRequest(iapc_request* request) {
  free(request->block);
  free(request);
}

// The reply ports of the requests being worked on, told at every interval
// that theirs is: a client waits as long as that goes on, and gives up on
// a request that nobody has.
struct Keepalive {
  std::mutex lock;
  std::condition_variable stop;
  std::multiset<port_id> working;
  bool ending = false;
  std::thread thread;
};
Keepalive gKeepalive;

void KeepaliveLoop() {
  std::unique_lock<std::mutex> guard(gKeepalive.lock);
  while (!gKeepalive.ending) {
    gKeepalive.stop.wait_for(guard, std::chrono::microseconds(kIapcAliveInterval));
    if (gKeepalive.ending) break;
    std::vector<port_id> const ports(gKeepalive.working.begin(), gKeepalive.working.end());
    guard.unlock();
    // Never waited for: a full port has heard from the server already.
    for (port_id port : ports)
      write_port_etc(port, kIapcReplyAlive, nullptr, 0, B_RELATIVE_TIMEOUT, 0);
    guard.lock();
  }
}

void StartKeepalive() {
  std::lock_guard<std::mutex> guard(gKeepalive.lock);
  gKeepalive.ending = false;
  gKeepalive.thread = std::thread(KeepaliveLoop);
}

void StopKeepalive() {
  {
    std::lock_guard<std::mutex> guard(gKeepalive.lock);
    gKeepalive.ending = true;
  }
  gKeepalive.stop.notify_all();
  if (gKeepalive.thread.joinable()) gKeepalive.thread.join();
}

void RunRequest(iapc_request* request) {
  port_id const reply = iapc_get_int32(request->block);
  std::multiset<port_id>::iterator at;
  {
    std::lock_guard<std::mutex> guard(gKeepalive.lock);
    at = gKeepalive.working.insert(reply);
  }
  if (request->code >= kIapcFirstFunction)
    request->dispatch(request->code, request->block, request->length);
  else
    iapc_dispatch_protocol(request->server, request->code, request->block, request->length);
  std::lock_guard<std::mutex> guard(gKeepalive.lock);
  gKeepalive.working.erase(at);
}

// A request no worker could be had for is answered so, never dropped: its
// client would wait for a reply that nobody works on.
void HandOver(iapc_request* request) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (thread_pool_invoke(&gThreads, dispatch_thread, request) == 0) return;
    snooze(10000);
  }
  iapc_reply(iapc_get_int32(request->block), kIapcReplyRefused, nullptr, 0);
  FreeRequest(request);
}

void DropPartial(iapc_server* server, iapc_partial* partial) {
  list_remove(&server->partials, &partial->link);
  --server->partial_count;
  free(partial->bytes);
  free(partial);
}

}  // namespace

bool compare_request(list_element* partial, void* block) {
  auto* p = reinterpret_cast<iapc_partial*>(partial);
  return memcmp(p->bytes, block, 4) == 0;
}

status_t read_request(iapc_server* server, iapc_request* request) {
  for (;;) {
    ssize_t const size = port_buffer_size(server->port);
    if (size < 0) return status_t(size);
    auto* message = static_cast<uint8*>(malloc(size_t(size) + 1));
    if (message == nullptr) return B_NO_MEMORY;
    int32 code = 0;
    ssize_t const got = read_port(server->port, &code, message, size_t(size));
    if (got < 0) {
      free(message);
      return status_t(got);
    }
    // Nothing names a reply port in a message this short: it is dropped.
    if (got < 4) {
      free(message);
      continue;
    }
    auto* partial =
        reinterpret_cast<iapc_partial*>(list_find(&server->partials, message, compare_request));
    if (partial != nullptr) {
      // A continuation without its whole header, or one that grows the
      // request past the bound, breaks the request: it is dropped.
      size_t const more = size_t(got) >= kIapcChunkHeader ? size_t(got) - kIapcChunkHeader : 0;
      size_t const needed = partial->length + more;
      bool fits = size_t(got) >= kIapcChunkHeader && needed <= kIapcMaxRequest;
      if (fits && needed > partial->room) {
        size_t const room =
            std::min(std::max(needed, partial->room + partial->room / 2), kIapcMaxRequest + 1);
        auto* grown = static_cast<uint8*>(realloc(partial->bytes, room));
        fits = grown != nullptr;
        if (fits) {
          partial->bytes = grown;
          partial->room = room;
        }
      }
      if (!fits) {
        free(message);
        DropPartial(server, partial);
        continue;
      }
      memcpy(partial->bytes + partial->length, message + kIapcChunkHeader, more);
      partial->length = needed;
      free(message);
    } else {
      partial = static_cast<iapc_partial*>(malloc(sizeof(iapc_partial)));
      if (partial == nullptr) {
        free(message);
        continue;
      }
      list_init_element(&partial->link);
      partial->bytes = message;
      partial->length = size_t(got);
      partial->room = size_t(size) + 1;
      if (server->partial_count >= kIapcMaxPartials)
        DropPartial(server, reinterpret_cast<iapc_partial*>(list_bottom(&server->partials)));
      list_add_at_top(&server->partials, &partial->link);
      ++server->partial_count;
    }
    // A negative code announces more chunks; the last one carries the code.
    if (code > 0) {
      list_remove(&server->partials, &partial->link);
      --server->partial_count;
      // A request that names this server's own port for its reply would
      // feed its answers back in as requests: it is dropped.
      if (iapc_get_int32(partial->bytes) == server->port) {
        free(partial->bytes);
        free(partial);
        continue;
      }
      request->code = code;
      request->length = partial->length;
      request->block = partial->bytes;
      free(partial);
      return 0;
    }
  }
}

void dispatch_thread(void* data) {
  auto* request = static_cast<iapc_request*>(data);
  RunRequest(request);
  FreeRequest(request);
}

void iapc_set_quit_hook(void (*hook)()) { gQuitHook = hook; }

status_t iapc_reply(port_id reply_port, int32 code, const void* data, size_t length) {
  port_info info;
  status_t status = get_port_info(reply_port, &info);
  if (status != B_OK) return status;
  size_t const chunk = size_t(info.capacity > 0 ? info.capacity : 1);
  return platform::kernel::WritePortChunks(reply_port, -code, code, data, length, chunk);
}

status_t _iapc_get_function_id(iapc_server* server, const char* signature, int32* id) {
  *id = -1;
  for (int32 i = 0; i < server->count; ++i)
    if (strcmp(server->table[i].signature, signature) == 0) {
      *id = server->table[i].id;
      break;
    }
  return 0;
}

void _iapc_quit_server(iapc_server*) {}

status_t iapc_dispatch_protocol(iapc_server* server, int32 code, uint8* block, size_t length) {
  if (length < 4) return -1;
  port_id const reply = iapc_get_int32(block);
  if (code == kIapcQuit) {
    _iapc_quit_server(server);
    return iapc_reply(reply, kIapcReplyLast, nullptr, 0);
  }
  if (code == kIapcGetFunctionId) {
    // The signature must end inside the request; one that does not is no
    // signature of the table.
    int32 id = -1;
    if (length > 4 && memchr(block + 4, 0, length - 4) != nullptr)
      _iapc_get_function_id(server, reinterpret_cast<const char*>(block + 4), &id);
    uint8 answer[4];
    iapc_put_int32(answer, id);
    return iapc_reply(reply, kIapcReplyLast, answer, sizeof answer);
  }
  return -1;
}

status_t iapc_run_server(const char* name, const iapc_function_entry* table, int32 count,
                         iapc_dispatch_func dispatch, int32 max_threads) {
  if (max_threads < 1 || find_port(name) >= 0) return -1;
  bool const threaded = max_threads > 1;
  iapc_server server{};
  server.port = create_port(kIapcPortCapacity, name);
  server.table = table;
  server.count = count;
  list_init(&server.partials);
  if (atomic_add(&gServers, 1) == 0) {
    open_buffer_pool();
    thread_pool_init(&gThreads, max_threads);
    StartKeepalive();
  }
  bool running = server.port > 0;
  while (running) {
    auto* request = static_cast<iapc_request*>(calloc(1, sizeof(iapc_request)));
    if (request == nullptr) {
      snooze(10000);
      continue;
    }
    request->server = &server;
    request->dispatch = dispatch;
    status_t const status = read_request(&server, request);
    if (status != 0) {
      free(request);
      // A port that is gone stays gone.
      if (status == B_BAD_PORT_ID) break;
      continue;
    }
    running = request->code != kIapcQuit;
    if (threaded) {
      HandOver(request);
    } else {
      RunRequest(request);
      FreeRequest(request);
    }
  }
  if (gQuitHook != nullptr) gQuitHook();
  while (server.partials.top != nullptr)
    DropPartial(&server, reinterpret_cast<iapc_partial*>(server.partials.top));
  if (atomic_add(&gServers, -1) == 1) {
    thread_pool_destroy(&gThreads);
    StopKeepalive();
    close_buffer_pool();
  }
  if (server.port > 0) delete_port(server.port);
  return 0;
}
