// Feeds damaged Mac disks to the track library's Mac file-system wrapper:
// a 512 KB disk at SCSI id 3 formatted by the HFS+ engine's formatter
// (wrapped or bare) with a few files, then the input's patches (4-byte
// offset, length byte, bytes) laid over it, aimed mostly at the partition
// map and volume headers. The wrapper detects the disk, lists and mounts
// its partitions, finds every file, and the Mac file table takes the list
// apart into folder ids and names and searches it. A crash, a leak or a
// write past the disk's end is a finding.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "file/hfs/HPlus.h"
#include "file/hfs/HfsPlusFormat.h"
#include "file/ra2424/volumes/MacFileList.h"
#include "file/ra2424/volumes/MacWrap.h"
#include "file/scsi/ScsiManager.h"
#include "fuzz/ImageDisk.h"

namespace {

constexpr unsigned char kId = fuzzsupport::kImageDiskId;

std::vector<unsigned char> const& Base(bool wrap) {
  return fuzzsupport::BaseImage(fuzzsupport::Disk(), wrap, [](bool wrap) {
    TLHfsPlusFormat::HfsPlusFormat format(wrap ? 1 : 0);
    if (!format.InitializeDisk(0, kId)) std::abort();
    MacWrap* w = MacWrap::GlobalPointer();
    if (w->GetPartitions(0, kId, nullptr) != 1 || !w->MountPartition(0, kId, 1)) std::abort();
    int error = 0;
    unsigned long const folder = w->MacCreateFolder(0, kId, 1, 2, "Audio Files", &error);
    w->MacCreateFile(0, kId, 1, folder, "Kick.L");
    w->MacCreateFile(0, kId, 1, 2, "Song.tl");
    w->UnMountPartition(0, kId, 1);
    delete MacWrap::ExistingPointer();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static bool const started = [] {
    fuzzsupport::Disk();
    ScsiManager::Init();
    return true;
  }();
  (void)started;
  bool const wrap = size == 0 || (data[0] & 1) == 0;
  fuzzsupport::ImageDisk* disk = fuzzsupport::Disk();
  disk->data = Base(wrap);
  for (size_t at = 1; at + 5 <= size;) {
    // Offsets mostly in the first 128 sectors: the map and the headers.
    size_t const raw = (static_cast<size_t>(data[at]) << 24) |
                       (static_cast<size_t>(data[at + 1]) << 16) |
                       (static_cast<size_t>(data[at + 2]) << 8) | data[at + 3];
    size_t const offset = (raw & 0x80000000u) ? raw % disk->data.size() : raw % (256 * 512);
    size_t const length = data[at + 4];
    at += 5;
    for (size_t i = 0; i < length && at < size; ++i, ++at)
      disk->data[(offset + i) % disk->data.size()] = data[at];
  }
  MacWrap* w = MacWrap::GlobalPointer();  // a fresh one: bindings are per disk
  int error = 0;
  MacWrap::IsExtendedFormat(0, kId, &error);
  int const parts = w->GetPartitions(0, kId, &error);
  for (int p = 1; p <= parts && p <= MacWrap::kPartitions; ++p) {
    auto const part = static_cast<unsigned char>(p);
    w->GetPartitionInfo(0, kId, part);
    if (!w->MountPartition(0, kId, part)) continue;
    w->GetVolumeCreationDate(0, kId, part);
    delete[] w->GetVolumeName(0, kId, part);
    std::unique_ptr<MacFileList> list(w->MacFind(0, kId, part, "*", &error));
    if (list) {
      MacVolFileTable table(311);
      table.InstallFileList(list.get());
      delete table.FindFilesWithExtension(".tl");
      char const* types[] = {"Sd2f", "TEXT"};
      delete table.FindFilesByType(types, 2);
      for (MacFileEntry* e = list->Head(); e; e = list->GetNext(e)) {
        int open = 0;
        void* h = w->MacOpen(0, kId, part, kModeRead, e->GetParentId(), e->GetFileName(), 0, &open);
        if (!h) continue;
        unsigned char buf[512];
        unsigned long done = 0;
        w->MacRead(h, sizeof buf, buf, &done);
        w->MacClose(h);
      }
    }
    w->UnMountPartition(0, kId, part);
  }
  delete MacWrap::ExistingPointer();
  for (unsigned short i = 0; i < kMountParts; ++i) InitMountrec(0, kId, i);
  return 0;
}
