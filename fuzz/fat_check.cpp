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
#include "file/filelib/records/SystemVolume.h"
#include "file/scsi/SCSI.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ImageDisk.h"

namespace {

constexpr unsigned kId = fuzzsupport::kImageDiskId;
constexpr size_t kDiskBytes = fuzzsupport::kImageDiskBytes;
using fuzzsupport::Disk;
using fuzzsupport::ImageDisk;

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
  ImageDisk* disk = Disk();
  std::fill(disk->data.begin(), disk->data.end(), 0);
  std::memcpy(disk->data.data(), data, size < kDiskBytes ? size : kDiskBytes);
  theFileSystem->ResetVolume(kId);
  SystemVolume* slot = theFileSystem->SysVolume(kId);
  if (slot == nullptr) return 0;
  FileVolume* old = slot->GetFileVolume();
  auto* v = new Fat32Volume(kId, 0);
  slot->SetFileVolume(v);
  delete old;
  FileSystem::VolFileSysType(kId, size % 2 == 0 ? FileSystem::kFAT32 : FileSystem::kAudioFAT32);
  Check(v, 0);
  Check(v, 1);
  Check(v, 0);
  return 0;
}
