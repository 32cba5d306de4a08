// Feeds a disc image to the UDF reader's volume descriptor sequence walk,
// as a mount of a DVD-RAM or a burned disc reads it: the first two input
// bytes choose the sector size (512 to 4096) and the sequence's first
// sector, the rest is the medium from sector 0. The walk follows
// descriptor pointers but ends, every slot it fills holds a tag that
// passed its checks, and the identifier conversions stay within their
// fields.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file/udf/UDFVol.h"
#include "fuzz/QuietLog.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  fuzzsupport::Quiet();
  if (size < 2) return 0;
  unsigned long const sectorSize = 512ul << (data[0] & 3);
  unsigned long const location = data[1] & 0x3F;
  static int const fd = memfd_create("udf", 0);
  if (fd < 0) std::abort();
  if (ftruncate(fd, 0) != 0) std::abort();
  if (size > 2 && pwrite(fd, data + 2, size - 2, 0) != static_cast<ssize_t>(size - 2)) std::abort();
  std::vector<unsigned char> slots(5 * sectorSize, 0);
  char name[] = "Main";
  ClearError();
  int const status = ReadVDS(fd, slots.data(), name, location, 16 * sectorSize, sectorSize);
  if (status != 0 && status != 23) std::abort();
  DumpError();
  // The identifiers of the descriptors as the mount shows them.
  for (int s = 0; s < 5; ++s) {
    unsigned char* slot = slots.data() + s * sectorSize;
    char out[256];
    convertDstring(const_cast<char*>("id"), reinterpret_cast<char*>(slot + 24), 32, out);
    convertDchars(const_cast<char*>("set"), reinterpret_cast<char*>(slot + 72), slot[71], out);
  }
  return 0;
}
