// The FUSE device's wire where the mount goes beyond what its FUSE library
// asks for: passthrough, the kernel reading a file's local copy itself.
// Asked for at INIT in the second flags word; a local copy is registered on
// the device and an open's reply carries its id. The two hooks read and
// write the device for the FUSE library (its custom I/O); the library
// answers a request on the thread that read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <sys/types.h>

struct iovec;

namespace platform::fusewire {

// The FUSE library's device read and reply write, noting what the kernel
// offers at INIT and asking for passthrough when it is offered.
ssize_t ReadRequest(int fd, void* buffer, size_t length, void* userdata);
ssize_t WriteReply(int fd, struct iovec* iov, int count, void* userdata);

// Asked for at INIT, and not refused since.
bool PassthroughOn();

// The open reply the calling thread sends next carries this backing id
// (0: none, the page cache).
void AnswerWithBacking(int backing);

// The file at path registered as a backing file on the device: its id, or
// 0 when it is not the whole copy (not a regular file of expectedSize, or
// stillNamed() says the path names another copy now) or the kernel refuses
// it. A refusal for good (no right, passthrough off) turns passthrough off.
int BackingOpen(int deviceFd, std::string const& path, int64_t expectedSize,
                std::function<bool()> const& stillNamed);
void BackingClose(int deviceFd, int backing);

}  // namespace platform::fusewire
