#include "file/scsi/SCSI.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ClusterID.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"

namespace {

SCSIDevice* M_Devices[SCSI::kMaxIds] = {};
bool M_Initialized = false;
RTXSemaphore* M_CardSem = nullptr;

// The storage engine's cluster geometry of each drive.
struct ClusterGeometry {
  unsigned long bytes = 0;
  unsigned long sectorSize = 0;
  unsigned long first = 0;
};
ClusterGeometry M_Clusters[SCSI::kMaxIds];
unsigned char M_SenseKey = 0;
unsigned char M_SenseCode = 0;

void CopyText(char* to, size_t size, char const* from) {
  std::snprintf(to, size, "%s", from != nullptr ? from : "");
}

}  // namespace

// ---- SCSIDevice -----------------------------------------------------------------

SCSIDevice::SCSIDevice(unsigned int id, int deviceType, char const* vendorText,
                       char const* productText)
    : id(id), deviceType(deviceType) {
  CopyText(vendor, sizeof vendor, vendorText);
  CopyText(product, sizeof product, productText);
  volumeLabel[0] = 0;
}

SCSIDevice::~SCSIDevice() = default;

bool SCSIDevice::IsDisk() const {
  return deviceType == kDirectAccess || deviceType == kWORM || deviceType == kOptical ||
         deviceType == kOpticalMemory;
}

bool SCSIDevice::IsDVD_RAM() const {
  if (deviceType != kOptical) return false;
  if (std::strstr(vendor, "MATSHITA") != nullptr &&
      (std::strstr(product, "LF-D100") != nullptr || std::strstr(product, "LF-D200") != nullptr))
    return true;
  if (std::strstr(vendor, "HITACHI") != nullptr && std::strstr(product, "DVD-RAM") != nullptr)
    return true;
  if (IsHDMasqueradingAsDVD()) return false;
  return DiscIsDVD_RAM();
}

bool SCSIDevice::IsBD_RE() const {
  if (deviceType != kOptical) return false;
  if (std::strstr(vendor, "MATSHITA") == nullptr || std::strstr(product, "SW-55") == nullptr)
    return false;
  return DiscIsBD_RE();
}

void SCSIDevice::VolumeLabel(char const* label) {
  CopyText(volumeLabel, sizeof volumeLabel, label);
}

// ---- media of an optical drive ----------------------------------------------------

int SCSIDevice::GetMediaType() {
  if (deviceType != kOptical) return -1;
  mediaType = ReadMediaType();
  return mediaType;
}

int SCSIDevice::GetDVDBookType() {
  if (deviceType != kOptical) return -1;
  dvdBookType = ReadDVDBookType();
  return dvdBookType;
}

int SCSIDevice::DVDBookType() const {
  if (deviceType != kOptical) return -1;
  if (dvdBookType == -1) dvdBookType = ReadDVDBookType();
  return dvdBookType;
}

int SCSIDevice::RecordedMediaType() const {
  if (deviceType != kOptical) return -1;
  if (mediaType == -1) mediaType = ReadMediaType();
  return mediaType;
}

bool SCSIDevice::IsCD_R() const {
  int const code = RecordedMediaType();
  return code >= 16 && code <= 24 && code != 18 && code != 19;
}

bool SCSIDevice::IsCD_RW() const {
  int const code = RecordedMediaType();
  return code >= 32 && code <= 40 && code != 34 && code != 35;
}

bool SCSIDevice::IsCD_DA() const {
  int const code = RecordedMediaType();
  return code == 18 || code == 19 || code == 34 || code == 35;
}

bool SCSIDevice::IsReadOnlyDisk() const {
  if (readOnlyFlag == -1) readOnlyFlag = ReadReadOnly();
  return readOnlyFlag == 1;
}

bool SCSIDevice::IsEmpty() const {
  if (deviceType != kOptical) return false;
  // TEST UNIT READY is not const for the transport; the query itself changes
  // nothing of the device object.
  SCSIDevice* self = const_cast<SCSIDevice*>(this);
  int status = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    status = self->TestUnitReady();
    if (status != ERR_WAITING_FOR_MEDIA || SCSI::LastSenseCode() != 0x04) break;  // becoming ready
  }
  if (status == 0) return false;
  if (status == ERR_FORMAT) {
    Printf("Drive %x: format in progress\n", id);
    return false;
  }
  if (status == ERR_WAITING_FOR_MEDIA) {
    Printf("Drive %x is empty\n", id);
    return true;
  }
  Printf("Drive %x is not ready (sense code %02x %02x %02x)\n", id, SCSI::LastSenseKey(),
         SCSI::LastSenseCode(), 0);
  return true;
}

bool SCSIDevice::IsDoorOpen() const {
  if (deviceType != kOptical) return false;
  return ReadMediaType() == 0x71;
}

bool SCSIDevice::IsDVD_PLUS_RW() const {
  if (deviceType != kOptical) return false;
  if (std::strstr(vendor, "MATSHITA") != nullptr &&
      (std::strstr(product, "LF-D100") != nullptr || std::strstr(product, "LF-D200") != nullptr))
    return false;
  if (std::strstr(vendor, "HITACHI") != nullptr && std::strstr(product, "DVD-RAM") != nullptr)
    return false;
  if (IsHDMasqueradingAsDVD()) return false;
  return DiscIsDVD_PLUS_RW();
}

// ---- SCSI ------------------------------------------------------------------------

int SCSI::Init() {
  if (M_CardSem == nullptr) M_CardSem = new RTXSemaphore("SCSICard");
  // The bus scan: a target answers only through a transport, and none is
  // present, so the slots keep what was installed.
  M_Initialized = true;
  return 0;
}

void SCSI::Quit() {
  for (auto& device : M_Devices) {
    delete device;
    device = nullptr;
  }
  for (auto& geometry : M_Clusters) geometry = ClusterGeometry();
  M_Initialized = false;
  delete M_CardSem;
  M_CardSem = nullptr;
}

bool SCSI::IsInitialized() { return M_Initialized; }

RTXSemaphore* SCSI::CardSem() { return M_CardSem; }

SCSIDevice* SCSI::Device(unsigned int id) { return id < kMaxIds ? M_Devices[id] : nullptr; }

void SCSI::InstallDevice(unsigned int id, SCSIDevice* device) {
  if (id >= kMaxIds) {
    delete device;
    return;
  }
  delete M_Devices[id];
  M_Devices[id] = device;
  M_Clusters[id] = ClusterGeometry();
}

int SCSI::ReadSectors(unsigned int id, void* buffer, unsigned long first, unsigned short sectorSize,
                      int count) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  if (device == nullptr || sectorSize == 0 || count < 0) return ERR_FILE_READ;
  int const perChunk = std::max<int>(1, static_cast<int>(kMaxTransferBytes / sectorSize));
  auto* bytes = static_cast<unsigned char*>(buffer);
  RTXSemaphoreBlock lock(M_CardSem);
  while (count > 0) {
    int const n = std::min(count, perChunk);
    if (device->ReadBlocks(first, sectorSize, n, bytes) != 0) return ERR_FILE_READ;
    first += n;
    bytes += static_cast<size_t>(n) * sectorSize;
    count -= n;
  }
  return 0;
}

int SCSI::WriteSectors(unsigned int id, void const* buffer, unsigned long first,
                       unsigned short sectorSize, int count) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  if (device == nullptr || sectorSize == 0 || count < 0) return ERR_FILE_WRITE;
  int const perChunk = std::max<int>(1, static_cast<int>(kMaxTransferBytes / sectorSize));
  auto const* bytes = static_cast<unsigned char const*>(buffer);
  RTXSemaphoreBlock lock(M_CardSem);
  while (count > 0) {
    int const n = std::min(count, perChunk);
    if (device->WriteBlocks(first, sectorSize, n, bytes) != 0) return ERR_FILE_WRITE;
    first += n;
    bytes += static_cast<size_t>(n) * sectorSize;
    count -= n;
  }
  return 0;
}

void SCSI::Dump(char const* title, unsigned char const* data, int length) {
  Printf("%s: %d bytes\n", title != nullptr ? title : "", length);
  if (data == nullptr) return;
  bool folding = false;
  for (int offset = 0; offset < length; offset += 16) {
    int const n = std::min(16, length - offset);
    if (offset > 0 && n == 16 && std::memcmp(data + offset, data + offset - 16, 16) == 0) {
      if (!folding) Printf("*\n");
      folding = true;
      continue;
    }
    folding = false;
    char line[16 * 3 + 16 + 16];
    int pos = std::snprintf(line, sizeof line, "%04x:", offset);
    for (int i = 0; i < n; ++i)
      pos += std::snprintf(line + pos, sizeof line - pos, " %02x", data[offset + i]);
    Printf("%s\n", line);
  }
}

int SCSI::WaitForDevice(unsigned int id, long long timeoutMicroseconds, int, int) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  if (device == nullptr) return ERR_NO_SCSI_DEVICE;
  bigtime_t const deadline = system_time() + timeoutMicroseconds;
  int status = 0;
  for (int tries = 0;; ++tries) {
    status = device->TestUnitReady();
    if (status == 0 || status == ERR_FORMAT) return status;
    if (tries >= 2 && system_time() >= deadline) return status;
    snooze(100000);
  }
}

int SCSI::GetDriveSize(unsigned int id, unsigned long* blocks, unsigned long* blockLength) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  if (device == nullptr) return ERR_NO_SCSI_DEVICE;
  unsigned long b = 0, l = 0;
  int const status = device->ReadCapacity(&b, &l);
  if (status == 0) {
    if (blocks != nullptr) *blocks = b;
    if (blockLength != nullptr) *blockLength = l;
  }
  return status;
}

int SCSI::CheckDrive(unsigned int id, unsigned long* capacity, unsigned short* sectorSize,
                     int* deviceType, int* tags) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  if (device == nullptr) return ERR_NO_SCSI_DEVICE;
  if (deviceType != nullptr) *deviceType = device->DeviceType();
  if (tags != nullptr) *tags = 0;
  int status = WaitForDevice(id, 30 * 1000000LL);
  if (status != 0) return status;
  unsigned long blocks = 0, length = 0;
  status = device->ReadCapacity(&blocks, &length);
  if (status != 0) return status;
  if (length != 512 && length != 2048) return ERR_SECTOR_SIZE;
  if (capacity != nullptr) *capacity = blocks;
  if (sectorSize != nullptr) *sectorSize = static_cast<unsigned short>(length);
  return 0;
}

int SCSI::ResetDevice(unsigned int id, unsigned int*, int*) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  return Device(id) != nullptr ? 0 : ERR_NO_SCSI_DEVICE;
}

int SCSI::SetDriveParameters(unsigned int id, unsigned long bytesPerCluster,
                             unsigned long sectorSize, unsigned long firstClusterSector, int, int) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  if (Device(id) == nullptr) return ERR_NO_SCSI_DEVICE;
  M_Clusters[id] = {bytesPerCluster, sectorSize, firstClusterSector};
  return 0;
}

int SCSI::CopyClusters(ClusterID const* from, ClusterID const* to, int count) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  if (count <= 0) return 0;
  if (from == nullptr || to == nullptr) return ERR_SCSI;
  unsigned const geometryOf = static_cast<unsigned>(to[0].DiskID());
  if (geometryOf >= kMaxIds) return ERR_NO_SCSI_DEVICE;
  ClusterGeometry const g = M_Clusters[geometryOf];
  if (g.bytes == 0 || g.sectorSize == 0 || g.bytes % g.sectorSize != 0) return ERR_SCSI;
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(g.bytes);
  } catch (std::bad_alloc const&) {
    return ERR_NO_MEMORY;
  }
  unsigned short const sectorSize = static_cast<unsigned short>(g.sectorSize);
  int const sectors = static_cast<int>(g.bytes / g.sectorSize);
  for (int i = 0; i < count; ++i) {
    // A source drive with its own geometry is read in its own sectors (a
    // drive of another sector size would otherwise be read at the wrong
    // place); clusters of another size cannot be copied one for one.
    unsigned const sourceId = static_cast<unsigned>(from[i].DiskID());
    ClusterGeometry s = sourceId < kMaxIds ? M_Clusters[sourceId] : ClusterGeometry{};
    if (s.bytes == 0) s = g;
    if (s.bytes != g.bytes || s.sectorSize == 0 || s.bytes % s.sectorSize != 0) return ERR_SCSI;
    int const sourceSectors = static_cast<int>(s.bytes / s.sectorSize);
    unsigned long const source = s.first + from[i].RawCluster() * sourceSectors;
    unsigned long const dest = g.first + to[i].RawCluster() * sectors;
    int status = ReadSectors(sourceId, buffer.data(), source,
                             static_cast<unsigned short>(s.sectorSize), sourceSectors);
    if (status == 0)
      status = WriteSectors(static_cast<unsigned>(to[i].DiskID()), buffer.data(), dest, sectorSize,
                            sectors);
    if (status != 0) return status;
  }
  return 0;
}

int SCSI::LockDisk(unsigned int id, int* locked, int) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  if (device == nullptr) return ERR_NO_SCSI_DEVICE;
  int const status = device->PreventRemoval(true);
  if (locked != nullptr) *locked = status == 0 ? 1 : 0;
  return status;
}

int SCSI::UnlockDisk(unsigned int id, int) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  if (device == nullptr) return ERR_NO_SCSI_DEVICE;
  return device->PreventRemoval(false);
}

int SCSI::IsTapeWriteProtected(unsigned int id) {
  SCSIDevice* device = Device(id);
  return device != nullptr && device->IsWriteProtected() ? 1 : 0;
}

void SCSI::Scan() {
  if (!M_Initialized) return;
  snooze(500000);
}

unsigned char SCSI::LastSenseKey() { return M_SenseKey; }
unsigned char SCSI::LastSenseCode() { return M_SenseCode; }

void SCSI::LastSense(unsigned char key, unsigned char code) {
  M_SenseKey = key;
  M_SenseCode = code;
}
