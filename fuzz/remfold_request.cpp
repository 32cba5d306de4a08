// Feeds bytes to remfold_server's request decoding as port messages: the
// iapc reassembly of chunks by reply port, then the usfs decoder of every
// operation against a mounted volume held in memory (so handles the input
// guesses reach real nodes). Input: records of a code selector (1 byte),
// whether to aim the reply at our reply port (1 byte), a length (2 bytes)
// and the message's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "remfold/server/Handles.h"
#include "remfold/server/UsfsServer.h"
#include "tests/support/MemoryFileSystem.h"
#include "remfold/usfs/Iapc.h"
#include "remfold/usfs/MountData.h"

namespace {

port_id gRequests = -1;
port_id gReplies = -1;
iapc_server gServer{};
uint32 gVolume = 0;

void Mount() {
  if (gVolume != 0 && remfold::ObjectFor(remfold::HandleKind::FileSystem, gVolume) != nullptr)
    return;
  const char* strings[3] = {"fuzz.example", "fuzz", "pw"};
  void* data = driver_marshal_arguments(3, strings, "volume=fuzz");
  FileSystem* fs = nullptr;
  vnode_id root = 0;
  Node* rootNode = nullptr;
  if (usfs_mount(1, "", 0, data, driver_marshalled_size(3, strings, "volume=fuzz"), &fs, &root,
                 &rootNode) == 0)
    gVolume = remfold::HandleFor(remfold::HandleKind::FileSystem, fs);
  free(data);
}

void Drain(port_id port) {
  while (port_count(port) > 0) {
    int32 code;
    char buffer[4096];
    read_port(port, &code, buffer, sizeof buffer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gRequests < 0) {
    SetFileSystemConstructor(memfs::Make);
    gRequests = create_port(4096, "fuzz requests");
    gReplies = create_port(65536, "fuzz replies");
    gServer.port = gRequests;
    gServer.table = name_to_id_usfs_server;
    gServer.count = kUsfsFunctionCount;
    list_init(&gServer.partials);
  }
  Mount();
  int messages = 0;
  while (size >= 4 && messages < 2000) {
    uint8 const selector = data[0];
    bool const aim = (data[1] & 1) != 0;
    size_t const n = std::min<size_t>(size - 4, size_t(data[2] | data[3] << 8));
    data += 4;
    size -= 4;
    // Function ids, the protocol codes, continuations and unused codes.
    int32 code = selector < 40    ? 256 + selector
                 : selector < 80  ? -(256 + selector - 40)
                 : selector < 90  ? 17
                 : selector < 100 ? -17
                                  : int32(selector) - 100;
    if (code == 16) code = 18;  // quit ends nothing here
    std::vector<uint8> message(data, data + n);
    if (aim && message.size() >= 4) iapc_put_int32(message.data(), gReplies);
    write_port(gRequests, code, message.data(), message.size());
    ++messages;
    data += n;
    size -= n;
  }
  // Two last whole messages, so that reading ends: one may finish a partial
  // request, or be dropped with one that grew too long.
  for (uint8 last : {0x7f, 0x7e}) {
    uint8 end[8] = {0xff, 0xff, 0xff, last, 0, 0, 0, 0};
    write_port(gRequests, 18, end, sizeof end);
  }
  while (port_count(gRequests) > 0) {
    iapc_request request{};
    if (read_request(&gServer, &request) != 0) break;
    if (request.code == kUsfsRequestNotification)  // it waits for one: there is one
      FileSystem::Queue().Enqueue(1, 1, 0, 0, 0, "fuzz");
    if (request.code >= kIapcFirstFunction)
      dispatch_usfs_server(request.code, request.block, request.length);
    else
      iapc_dispatch_protocol(&gServer, request.code, request.block, request.length);
    free(request.block);
    Drain(gReplies);
  }
  while (list_element* e = list_remove_top(&gServer.partials)) {
    free(reinterpret_cast<iapc_partial*>(e)->bytes);
    free(e);
  }
  gServer.partial_count = 0;
  FileSystem::Queue().Drain();
  Drain(gReplies);
  return 0;
}
