// A bundle of port messages as another process's hub would receive it on
// an exported port: the input is the bundle after its head. What unpacks
// must cover the input exactly, point only into it, pack again to the same
// bytes and, written to a port of this process as the hub writes it, read
// back the same messages in order; what does not unpack leaves none.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kernel/OS.h"
#include "platform/kernel/PortExport.h"

using platform::kernel::PortMessage;

namespace {

constexpr int32 kCapacity = 64;

void Append(std::vector<uint8_t>* out, const void* bytes, size_t size) {
  auto const* b = static_cast<const uint8_t*>(bytes);
  out->insert(out->end(), b, b + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static port_id const port = create_port(kCapacity, "fuzz bundle");
  if (port < 0) abort();
  std::vector<PortMessage> messages;
  if (!platform::kernel::UnpackBundle(data, size, &messages)) {
    if (!messages.empty()) abort();
    return 0;
  }
  std::vector<uint8_t> again;
  for (PortMessage const& m : messages) {
    auto const* bytes = static_cast<const uint8_t*>(m.bytes);
    if (bytes < data || bytes + m.size > data + size) abort();
    auto const length = uint32_t(m.size);
    Append(&again, &m.code, 4);
    Append(&again, &length, 4);
    Append(&again, bytes, m.size);
  }
  if (again.size() != size || (size > 0 && memcmp(again.data(), data, size) != 0)) abort();

  static std::vector<uint8_t> read(size + 1);
  if (read.size() < size + 1) read.resize(size + 1);
  for (size_t from = 0; from < messages.size(); from += kCapacity) {
    size_t const n = std::min(messages.size() - from, size_t(kCapacity));
    if (platform::kernel::WritePortMessages(port, &messages[from], n) != B_OK) abort();
    for (size_t i = from; i < from + n; ++i) {
      int32 code = 0;
      ssize_t const got = read_port(port, &code, read.data(), read.size());
      if (got < 0 || size_t(got) != messages[i].size || code != messages[i].code) abort();
      if (got > 0 && memcmp(read.data(), messages[i].bytes, size_t(got)) != 0) abort();
    }
  }
  if (port_count(port) != 0) abort();
  return 0;
}
