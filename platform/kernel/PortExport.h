// Ports another process can reach: the request ports of the FTP file-system
// server and its clients. A process that exports its ports gives each new
// port an id from the shared range (2^30 and up) and a SOCK_SEQPACKET Unix
// socket in the abstract namespace; the folder "ports" of the runtime folder
// ($MORVU_RUNTIME_DIR, else the machine root's "run") names each exported
// port ("<pid> <capacity>" and the name, in a file named after the id).
// find_port, write_port and get_port_info reach such a port from any
// process; a port whose owner is gone (its socket no longer connects) is
// B_BAD_PORT_ID. One hub thread a process moves what arrives into the
// process's own ports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/OS.h"

namespace platform::kernel {

// Ports created after this call are exported (or, with false, no longer).
void ExportPorts(bool on);
bool ExportingPorts();
// The runtime folder whose "ports" folder is the registry (for tests; the
// environment gives it otherwise).
void SetRuntimeFolder(const std::string& folder);
std::string RuntimeFolder();

constexpr port_id kFirstExportedPort = 0x40000000;

// Inner calls of the port facade.
port_id ExportNewPort(int32 capacity, const std::string& name);
void UnexportPort(port_id port);
// Takes the names of all of this process's exported ports out of the
// registry (a process about to end whose ports were never deleted).
void UnexportAllPorts();
port_id FindExportedPort(const char* name);
status_t WriteExportedPort(port_id port, int32 code, const void* buffer, size_t size, uint32 flags,
                           bigtime_t timeout);
status_t GetExportedPortInfo(port_id port, port_info* info);
// WritePortChunks to another process's port, for chunks up to this.
constexpr size_t kMaxBundledChunk = 64 * 1024 - 12;
status_t WriteExportedChunks(port_id port, int32 moreCode, int32 lastCode, const void* data,
                             size_t length, size_t chunk, bigtime_t timeout = B_INFINITE_TIMEOUT);

// Writes the messages to a port in order, as write_port would one by one,
// but handing a reader of a port of this process one wake-up for as many of
// them as there is room for. With a block, the messages' bytes lie in it
// and stay there, not copied, until read (a port of this process only).
struct PortMessage {
  int32 code;
  const void* bytes;
  size_t size;
};
status_t WritePortMessages(port_id port, const PortMessage* messages, size_t count,
                           const std::shared_ptr<const uint8_t[]>& block = nullptr);

// Reads messages of one reply off a port of this process into a buffer, as
// port_buffer_size_etc and read_port would one by one, but under one hold
// of the lock for all that are queued: each message goes at run->total, at
// most min(room left, chunk) bytes of it; run->overflow is set when one
// would pass the capacity. Stops after the first message whose code is not
// negative (run->ended, run->code) or when no more are queued. Only the
// first message is waited for, with the flags and time-out of a read.
struct PortRun {
  size_t total = 0;
  bool overflow = false;
  bool ended = false;
  int32 code = 0;
};
status_t ReadPortRun(port_id port, void* buffer, size_t capacity, size_t chunk, PortRun* run,
                     uint32 flags, bigtime_t timeout);

// The messages of a bundle that crossed from another process, its bytes
// after the 4-byte head: each its code, its size (4 bytes each, host
// order) and its bytes, pointing into the bundle. False, and no messages,
// when an entry runs past the end.
bool UnpackBundle(const void* bytes, size_t size, std::vector<PortMessage>* messages);

// Writes the bytes to a port as messages of at most `chunk` bytes, each with
// moreCode but the last (at least one, maybe empty), which has lastCode.
// To another process's port they cross in few socket messages, not one a
// chunk; the reader sees the same messages either way. With a time-out,
// each message (or socket message) waits at most that long for room
// (B_TIMED_OUT or B_WOULD_BLOCK past it).
status_t WritePortChunks(port_id port, int32 moreCode, int32 lastCode, const void* data,
                         size_t length, size_t chunk, bigtime_t timeout = B_INFINITE_TIMEOUT);

}  // namespace platform::kernel
