// Feeds a flat map (the MAP.TXT of a Broadcast-WAV backup set) to its
// reader, as a restore or an export reads the set's map: the entries it
// takes write back to a map that reads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "file/filelib/records/TextFileStream.h"
#include "fuzz/FuzzSupport.h"
#include "model/FileMap.h"

namespace {

int Load(FlatMap* map, char const* name) {
  TextFileStream stream(&fuzzsupport::Volume(), name, 1, 0);
  int status = stream.Open();
  if (status == 0) status = map->Import(&stream);
  if (status == ERR_END_OF_FILE) status = 0;
  int const closed = stream.Close();
  return status != 0 ? status : closed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  fuzzsupport::SetInput(data, size);
  FlatMap map;
  if (Load(&map, "F") != 0) return 0;
  int written = 0;
  {
    TextFileStream out(&fuzzsupport::Volume(), "G", 1, 1);
    written = out.Open();
    if (written == 0) written = map.Export(&out);
    int const closed = out.Close();
    if (written == 0) written = closed;
  }
  if (written != 0) fuzzsupport::Fail("a map read could not be written");
  FlatMap again;
  if (Load(&again, "G") != 0) fuzzsupport::Fail("a written map does not read");
  if (again.GetEntryCount() != map.GetEntryCount() || again.GetLastFileID() != map.GetLastFileID())
    fuzzsupport::Fail("a written map reads with other entries");
  return 0;
}
