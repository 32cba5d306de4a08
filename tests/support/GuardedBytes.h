// Bytes that end where the process's readable memory ends: the page after
// them is mapped without access, so code that reads past them faults in any
// build, not only under the address sanitizer.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace testsupport {

class GuardedBytes {
 public:
  explicit GuardedBytes(std::string_view bytes)
      : page(static_cast<size_t>(::sysconf(_SC_PAGESIZE))) {
    if (bytes.size() > page) throw std::invalid_argument("GuardedBytes: larger than a page");
    void* const at =
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) throw std::runtime_error("GuardedBytes: mmap failed");
    base = static_cast<unsigned char*>(at);
    if (::mprotect(base + page, page, PROT_NONE) != 0) {
      ::munmap(base, 2 * page);
      throw std::runtime_error("GuardedBytes: mprotect failed");
    }
    first = base + page - bytes.size();
    std::memcpy(first, bytes.data(), bytes.size());
  }
  ~GuardedBytes() { ::munmap(base, 2 * page); }
  GuardedBytes(GuardedBytes const&) = delete;
  GuardedBytes& operator=(GuardedBytes const&) = delete;

  unsigned char* data() { return first; }
  char* chars() { return reinterpret_cast<char*>(first); }

 private:
  size_t page;
  unsigned char* base = nullptr;
  unsigned char* first = nullptr;
};

}  // namespace testsupport
