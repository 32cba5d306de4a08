// Feeds remfold_server's replies to the mount's usfs client: a server in
// this process resolves every signature, then answers each request with the
// next reply of the input, written to the request's reply port as a run of
// port messages. The client calls the usfs operations the input's op bytes
// name, each with out arrays of the room the op byte gives, and reads each
// reply at its fixed offsets.
// The input: an op count (up to 24) and the op bytes; then the replies,
// each a message count byte ((b & 3) + 1) and that many messages, each a
// flags byte (bit 0: more to come), a 2-byte length and its bytes. The last
// message of a reply ends it; when the input runs out a reply is empty.
// An out array never grows past the room given, a call that fails writes
// nothing, and every call ends.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "remfold/mount/UsfsClient.h"
#include "remfold/usfs/Iapc.h"

namespace {

void Fail(char const* what) {
  std::fprintf(stderr, "usfs replies fuzz: %s\n", what);
  std::abort();
}

// The replies of the current input; the server thread reads them while the
// client waits for each.
uint8_t const* M_Data = nullptr;
size_t M_Size = 0;
size_t M_At = 0;

uint8_t Next() { return M_At < M_Size ? M_Data[M_At++] : 0; }

status_t Dispatch(int32, uint8* block, size_t length) {
  if (length < 4) return -1;
  port_id const reply = iapc_get_int32(block);
  int const messages = M_At < M_Size ? (Next() & 3) + 1 : 1;
  for (int m = 0; m < messages; ++m) {
    uint8_t const flags = Next();
    size_t n = Next();
    n |= size_t(Next()) << 8;
    n = std::min(n, M_At < M_Size ? M_Size - M_At : 0);
    bool const last = m + 1 == messages;
    int32 const code = !last && (flags & 1) != 0 ? -1 : 1;
    write_port(reply, code, M_Data + M_At, n);
    M_At += n;
    if (code >= 0) break;
  }
  return B_OK;
}

std::string const& ServerName() {
  static std::string const* name = [] {
    auto* n = new std::string("usfs fuzz " + std::to_string(getpid()));
    std::thread([n] {
      iapc_run_server(n->c_str(), name_to_id_usfs_server, kUsfsFunctionCount, Dispatch, 1);
    }).detach();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (find_port(n->c_str()) < 0) {
      if (std::chrono::steady_clock::now() > deadline) Fail("the server never came up");
      snooze(1000);
    }
    if (!open_usfs_server_etc(n->c_str())) Fail("signatures not resolved");
    return n;
  }();
  return *name;
}

// An out array of exactly its room, so a write past it is seen, with a
// pattern that says whether it was written.
struct Out {
  explicit Out(size_t room) : bytes(room, 0xA5), room(room) {}
  std::vector<uint8_t> bytes;
  size_t room;
  void* Data() { return bytes.empty() ? nullptr : bytes.data(); }
  bool Untouched() const {
    for (uint8_t b : bytes)
      if (b != 0xA5) return false;
    return true;
  }
};

// The call's length out: within the room when it answered, else unchanged
// with the array untouched.
void CheckArray(status_t status, size_t length, Out const& out, char const* what) {
  if (status == B_OK && length > out.room) Fail(what);
  if (status != B_OK && (length != out.room || !out.Untouched())) Fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  ServerName();
  if (size < 1) return 0;
  size_t const ops = std::min<size_t>(data[0], 24);
  if (size < 1 + ops) return 0;
  std::vector<uint8_t> const op(data + 1, data + 1 + ops);
  M_Data = data;
  M_Size = size;
  M_At = 1 + ops;

  for (uint8_t o : op) {
    size_t const room = size_t(o >> 4) * 24;
    int result = 0x5A5A;
    Out out(room);
    status_t status = B_OK;
    switch (o & 15) {
      case 0: {
        usfs_handle ns = 0, root = 0;
        vnode_id vnid = 0;
        status = usfs_mount(1, "host:21", 0, "parms", 5, &ns, &vnid, &root, &result);
        break;
      }
      case 1: {
        size_t length = room;
        vnode_id vnid = 0;
        nspace_id nsid = 0;
        status = usfs_walk(1, 2, "name", true, static_cast<char*>(out.Data()), &length, &vnid,
                           &nsid, &result);
        CheckArray(status, length, out, "walk path");
        break;
      }
      case 2: {
        size_t length = room;
        status = usfs_readlink(1, 2, static_cast<char*>(out.Data()), &length, &result);
        CheckArray(status, length, out, "link");
        break;
      }
      case 3: {
        usfs_stat st{};
        status = usfs_rstat(1, 2, &st, &result);
        break;
      }
      case 4: {
        size_t length = room;
        status = usfs_read(1, 2, 3, 0, out.Data(), &length, &result);
        CheckArray(status, length, out, "read");
        break;
      }
      case 5: {
        size_t written = 0;
        status = usfs_write(1, 2, 3, 0, "abc", 3, &written, &result);
        break;
      }
      case 6:
      case 7: {
        // The directory's entries, or its attributes' names: one layout.
        auto* const call = (o & 15) == 6 ? usfs_readdir : usfs_read_attrdir;
        long num = -7;
        size_t length = room;
        status = call(1, 2, 3, &num, out.Data(), &length, &result);
        CheckArray(status, length, out, "directory entries");
        if (status != B_OK && num != -7) Fail("entry count written on failure");
        break;
      }
      case 8: {
        size_t length = room;
        status = usfs_read_attr(1, 2, "attr", 0, out.Data(), &length, 0, &result);
        CheckArray(status, length, out, "attribute");
        break;
      }
      case 9: {
        int opcode = 0;
        nspace_id nsid = 0;
        vnode_id a = 0, b = 0, c = 0;
        int length = int(room);
        bool answer = false;
        status = usfs_request_notification(&opcode, &nsid, &a, &b, &c,
                                           static_cast<char*>(out.Data()), &length, &answer);
        CheckArray(status, size_t(length), out, "notification name");
        break;
      }
      case 10: {
        usfs_fs_info info{};
        status = usfs_rfsstat(1, &info, &result);
        break;
      }
      case 11: {
        usfs_attr_info info{};
        status = usfs_stat_attr(1, 2, "attr", &info, &result);
        break;
      }
      case 12: {
        vnode_id vnid = 0, dir = 0;
        usfs_handle cookie = 0, node = 0;
        status = usfs_create(1, 2, "new", 0, 0644, &vnid, &cookie, &node, &dir, &result);
        break;
      }
      case 13: {
        vnode_id a = 0, b = 0, c = 0;
        status = usfs_rename(1, 2, "old", 3, "new", &a, &b, &c, &result);
        break;
      }
      case 14: {
        usfs_handle cookie = 0;
        status = usfs_opendir(1, 2, &cookie, &result);
        break;
      }
      default: {
        size_t written = 0;
        vnode_id vnid = 0;
        std::vector<uint8_t> bytes(room, 7);
        status = usfs_write_attr(1, 2, "attr", 0, bytes.data(), bytes.size(), &written, 0, &vnid,
                                 &result);
        break;
      }
    }
    if (status != B_OK && result != 0x5A5A && (o & 15) != 9) Fail("result written on failure");
  }
  return 0;
}
