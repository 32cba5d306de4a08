// Feeds damaged FAT volume images to the volume check: the input is the
// disk's first bytes (zero padded to a 512 KB disk at SCSI id 3); it is
// checked, repaired and checked again. A write past the disk's end, a
// crash, a loop or counts that do not add up are findings.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RTXSemaphore.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/audio/Fault.h"
#include "file/scsi/SCSI.h"
#include "fuzz/FatSlot.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ImageDisk.h"

namespace {

void Check(Fat32Volume* v, int repair) {
  Fault fault(repair);
  v->CheckIntegrity(&fault);
  if (fault.TotalCount() !=
      fault.CrossCount() + fault.StrayCount() + fault.TruncCount() + fault.OtherCount())
    fuzzsupport::Fail("fault counts do not add up");
  if (v->IsMounted()) fuzzsupport::Fail("the check left the volume mounted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  Fat32Volume* v = fuzzsupport::FatVolumeOnInput(data, size);
  if (v == nullptr) return 0;
  Check(v, 0);
  Check(v, 1);
  Check(v, 0);
  return 0;
}
