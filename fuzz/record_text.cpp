// Feeds bytes to the text record reader as the contents of a ".TXT" file:
// the version record, a record with every field type (repeated keys,
// masks, sample positions with their High lines), records asked for out of
// order, and the file dump. A record read whole is written out again and
// must read back the same.
#include "fuzz/FuzzSupport.h"
#include "file/filelib/records/TextFileStream.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  recordmem::MemoryVolume& volume = fuzzsupport::Volume();
  fuzzsupport::SetInput(data, size);

  recordmem::SampleRecord first;
  int loaded = -1;
  {
    TextFileStream in(&volume, "F", 0x127, 0);
    if (in.Open() == 0) {
      loaded = first.Load(in);
      // A record name that this code never asks for, and one asked again.
      int x = 0;
      (void)in.ReadHeader("Other");
      (void)in.Read(&x, "Last", 1);
      (void)in.ReadHeader("Sample");
      char text[8];
      (void)in.Read(text, static_cast<int>(sizeof text), "Name", "fallback that does not fit");
      (void)in.DumpFile();
      if (in.Close() != 0) fuzzsupport::Fail("close after reading");
    }
    if (in.IsOpen()) fuzzsupport::Fail("stream left open");
  }
  if (loaded != 0 || first.name[0] == '\0') return 0;

  fuzzsupport::ExpectRoundTrip<TextFileStream>(first);
  return 0;
}
