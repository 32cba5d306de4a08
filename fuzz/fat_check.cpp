// Feeds damaged FAT volume images to the volume check: the input is the
// disk's first bytes (zero padded to a 512 KB disk at SCSI id 3); it is
// checked, repaired and checked again. A write past the disk's end, a
// crash, a loop or counts that do not add up are findings.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RTXSemaphore.h"
#include "file/filelib/Fat32Volume.h"
#include "file/filelib/Fault.h"
#include "file/filelib/SystemVolume.h"
#include "file/scsi/SCSI.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr unsigned kId = 3;
constexpr size_t kDiskBytes = 512 * 1024;

class ImageDisk : public SCSIDevice {
 public:
  ImageDisk() : SCSIDevice(kId, kDirectAccess, "MORVU", "FUZZDISK"), data(kDiskBytes) {}
  int TestUnitReady() override { return 0; }
  int ReadCapacity(unsigned long* blocks, unsigned long* length) override {
    *blocks = data.size() / 512;
    *length = 512;
    return 0;
  }
  int ReadBlocks(unsigned long first, unsigned short length, int count, void* buffer) override {
    size_t const from = first * length, n = static_cast<size_t>(count) * length;
    if (from + n > data.size()) return 18;
    std::memcpy(buffer, data.data() + from, n);
    return 0;
  }
  int WriteBlocks(unsigned long first, unsigned short length, int count,
                  void const* buffer) override {
    size_t const from = first * length, n = static_cast<size_t>(count) * length;
    if (from + n > data.size()) fuzzsupport::Fail("write past the end of the disk");
    std::memcpy(data.data() + from, buffer, n);
    return 0;
  }
  int PreventRemoval(bool) override { return 0; }
  std::vector<unsigned char> data;
};

ImageDisk* Disk() {
  static ImageDisk* disk = [] {
    fuzzsupport::Volume();  // machine root, log and volume manager
    RTXSemaphore::Init();
    SCSI::Init();
    auto* d = new ImageDisk;
    SCSI::InstallDevice(kId, d);
    return d;
  }();
  return disk;
}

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
