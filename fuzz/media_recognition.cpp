// Feeds a disc to the optical media's recognition, as an inserted disc is
// read: through an open device descriptor, the volume name of an ISO 9660
// disc or of a UDF disc's logical volume (the anchor at sector 256, then
// the main descriptor sequence); through the SCSI layer, the UDF volume's
// recognition sequence walk and the volume space it records; then more
// extents recorded into the same volume's space.
//
// The input: one byte, the sector size (512 << (b & 3)); then sectors laid
// onto an empty medium of kSectors, each as a 2-byte sector number (its top
// bit: seal the descriptor tag the sector starts with, so the fields behind
// a sound tag are reached), a 2-byte length and that many bytes. What
// follows the last whole sector record is taken as extents, 8 bytes each.
// A disc of the real tools, turned into records, makes a seed:
//   fuzz/corpus/media (see fuzz/fuzz.cmake).
// The name stays within its 11 characters, the walks end, the extents stay
// in first-sector order and say when they overlap.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "file/udf/UDFVol.h"
#include "fuzz/ImageDisk.h"

namespace {

constexpr unsigned kOpticalId = 5;
constexpr unsigned long kSectors = 8192;

void Fail(char const* what) {
  std::fprintf(stderr, "media recognition fuzz: %s\n", what);
  std::abort();
}

int MediumFd() {
  static int const fd = memfd_create("medium", 0);
  if (fd < 0) Fail("no memory file");
  return fd;
}

// The optical drive: the medium file's sectors.
class OpticalDrive : public SCSIDevice {
 public:
  OpticalDrive() : SCSIDevice(kOpticalId, kOptical, "MORVU", "FUZZ DVD") {}
  int TestUnitReady() override { return 0; }
  int ReadCapacity(unsigned long* blocks, unsigned long* length) override {
    *blocks = kSectors;
    *length = sectorSize;
    return 0;
  }
  int ReadBlocks(unsigned long first, unsigned short length, int count, void* buffer) override {
    if (length != sectorSize || count < 0) return 18;
    size_t const n = static_cast<size_t>(count) * length;
    if (first + static_cast<unsigned long>(count) > kSectors) return 18;
    ssize_t const got = pread(MediumFd(), buffer, n, static_cast<off_t>(first * length));
    return got == static_cast<ssize_t>(n) ? 0 : 18;
  }
  int WriteBlocks(unsigned long, unsigned short, int, void const*) override {
    Fail("recognition wrote to the disc");
    return 18;
  }
  int PreventRemoval(bool) override { return 0; }
  unsigned short sectorSize = 2048;
};

OpticalDrive* Drive() {
  static OpticalDrive* drive = [] {
    fuzzsupport::InitDisks();
    auto* d = new OpticalDrive;
    SCSI::InstallDevice(kOpticalId, d);
    return d;
  }();
  return drive;
}

// The tag's checksum and CRC made right for what it claims.
void Seal(unsigned char* sector, size_t size) {
  if (size < 16) return;
  size_t const crcLength = std::min<size_t>(UDFRead16(sector + 10), size - 16);
  sector[10] = static_cast<unsigned char>(crcLength);
  sector[11] = static_cast<unsigned char>(crcLength >> 8);
  unsigned short const crc = DoCRC(sector + 16, static_cast<int>(crcLength));
  sector[8] = static_cast<unsigned char>(crc);
  sector[9] = static_cast<unsigned char>(crc >> 8);
  unsigned sum = 0;
  for (int i = 0; i < 16; ++i)
    if (i != 4) sum += sector[i];
  sector[4] = static_cast<unsigned char>(sum);
}

// Lays the records onto an empty medium; where the extents begin.
size_t LayMedium(uint8_t const* data, size_t size, unsigned long sectorSize) {
  int const fd = MediumFd();
  if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(kSectors * sectorSize)) != 0)
    Fail("medium not made");
  std::vector<unsigned char> sector(sectorSize);
  size_t at = 1;
  while (at + 4 <= size) {
    unsigned const number = data[at] | (data[at + 1] << 8);
    size_t const length = data[at + 2] | (data[at + 3] << 8);
    if (at + 4 + length > size) break;
    unsigned long const where = (number & 0x7FFF) % kSectors;
    std::fill(sector.begin(), sector.end(), 0);
    std::memcpy(sector.data(), data + at + 4, std::min<size_t>(length, sectorSize));
    if ((number & 0x8000) != 0) Seal(sector.data(), sectorSize);
    if (pwrite(fd, sector.data(), sectorSize, static_cast<off_t>(where * sectorSize)) !=
        static_cast<ssize_t>(sectorSize))
      Fail("medium not written");
    at += 4 + length;
  }
  return at;
}

void CheckExtents(UDFVol const& volume) {
  if (volume.ExtentCount() < 0 || volume.ExtentCount() > UDFVol::kMaxExtents) Fail("extent count");
  for (int i = 1; i < volume.ExtentCount(); ++i)
    if (volume.ExtentAt(i - 1).first > volume.ExtentAt(i).first) Fail("extents out of order");
  for (int i = 0; i < volume.ExtentCount(); ++i)
    if (std::strlen(volume.ExtentAt(i).name) >= UDFVol::kExtentNameSize) Fail("extent name");
}

// Whether [first, first + length) meets a recorded extent.
bool Overlaps(UDFVol const& volume, unsigned long first, unsigned long length) {
  unsigned long long const end = static_cast<unsigned long long>(first) + length;
  for (int i = 0; i < volume.ExtentCount(); ++i) {
    UDFVol::Extent const& e = volume.ExtentAt(i);
    if (e.length == 0) continue;
    if (first < static_cast<unsigned long long>(e.first) + e.length && e.first < end) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  OpticalDrive* drive = Drive();
  if (size < 1) return 0;
  unsigned long const sectorSize = 512ul << (data[0] & 3);
  drive->sectorSize = static_cast<unsigned short>(sectorSize);
  size_t const extentsAt = LayMedium(data, size, sectorSize);

  // The volume name through the device descriptor.
  char name[64] = "<unchanged, twenty>";
  ClearError();
  if (FileSystem::GetCDDeviceVolName(MediumFd(), static_cast<long>(sectorSize), name) != 0)
    Fail("name read failed");
  if (std::strcmp(name, "<unchanged, twenty>") != 0 && std::strlen(name) > 11)
    Fail("name longer than its field");

  // The recognition sequence through the SCSI layer.
  UDFVol volume(nullptr, static_cast<unsigned short>(sectorSize), kSectors);
  bool const udf = volume.IsMediaUDF(static_cast<int>(kOpticalId));
  if (udf && volume.ExtentCount() != 1) Fail("a UDF medium without its recognition extent");
  if (volume.NSRFound() && (volume.NSRVersion() < 0 || volume.NSRVersion() > 15))
    Fail("NSR version");
  CheckExtents(volume);

  // Further extents into the same volume space.
  char extentName[] = "Fuzz extent";
  for (size_t at = extentsAt; at + 8 <= size; at += 8) {
    unsigned long const first = UDFRead32(data + at);
    unsigned long const length = UDFRead32(data + at + 4);
    int const before = volume.ExtentCount();
    bool const expected = length != 0 && Overlaps(volume, first, length);
    bool const overlap = volume.TrackVolSpace(first, length, extentName);
    if (overlap != expected) Fail("overlap misjudged");
    int const after = volume.ExtentCount();
    if ((length == 0 || before == UDFVol::kMaxExtents) ? after != before : after != before + 1)
      Fail("extent not recorded once");
    CheckExtents(volume);
  }
  return 0;
}
