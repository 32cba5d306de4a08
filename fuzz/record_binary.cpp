// Feeds bytes to the binary record reader as the contents of a ".BIN" file:
// the version check, then a record with every field type read with and
// without the 64-bit sample flag, a skip and raw bytes. A record read whole
// is written out again and must read back the same.
#include "fuzz/FuzzSupport.h"
#include "file/filelib/records/BinaryFileStream.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  recordmem::MemoryVolume& volume = fuzzsupport::Volume();
  fuzzsupport::SetInput(data, size);

  recordmem::SampleRecord first;
  int loaded = -1;
  for (int sample64 = 1; sample64 >= 0; sample64--) {
    BinaryFileStream in(&volume, "F", 0x127, 0);
    if (in.Open() != 0) break;
    recordmem::SampleRecord r;
    int const status = r.Load(in, sample64);
    if (sample64) {
      first = r;
      loaded = status;
    } else {
      (void)in.SkipRead(size % 7, "Old");
      char small[3];
      (void)in.Read(small, static_cast<int>(sizeof small), "Name", "");
    }
    (void)in.DumpFile();
    if (in.Close() != 0) fuzzsupport::Fail("close after reading");
  }
  if (loaded != 0) return 0;

  fuzzsupport::ExpectRoundTrip<BinaryFileStream>(first);
  return 0;
}
