// The SCSI class as a device interface addressed by bus and id, with 512-byte sector transfers.
#include "file/scsi/ScsiManager.h"

#include <climits>

#include "ErrorCodes.h"
#include "file/scsi/SCSI.h"

ScsiManager* G_SCSI = nullptr;

ScsiManager::~ScsiManager() = default;

void ScsiManager::Init() {
  // It holds no state: one object serves every caller for the whole run,
  // and a pointer taken before a second Init stays valid.
  static ScsiManager manager;
  G_SCSI = &manager;
}

int ScsiManager::InitializeSCSIBus(unsigned char) { return 0; }

int ScsiManager::AllowMediaRemoval(unsigned char, unsigned char id) {
  return SCSI::UnlockDisk(id, -1);
}

int ScsiManager::PreventMediaRemoval(unsigned char, unsigned char id) {
  return SCSI::LockDisk(id, nullptr, 0);
}

int ScsiManager::IsLowLevelFormatted(unsigned char bus, unsigned char id, unsigned long* status) {
  unsigned long length = 0;
  int const result = ReadCapacity(bus, id, &length);
  if (status != nullptr) *status = static_cast<unsigned long>(result);
  return result == 0 && length % 256 == 0 && length <= 4095 ? 1 : 0;
}

int ScsiManager::IsRemovable(unsigned char, unsigned char) { return 0; }

// The last block number from the drive's capacity; 0 when it cannot say.
int ScsiManager::GetLastBlock(unsigned char, unsigned char id) {
  unsigned long blocks = 0, length = 0;
  if (SCSI::GetDriveSize(id, &blocks, &length) != 0 || blocks == 0) return 0;
  return blocks - 1 > INT_MAX ? INT_MAX : static_cast<int>(blocks - 1);
}

int ScsiManager::DoInquiry(unsigned char, unsigned char id, unsigned char*) {
  unsigned type = 0;
  char vendor[9], product[17], revision[5];
  if (SCSI::GetDeviceType(id, &type, vendor, product, revision, nullptr, nullptr) != 0) return 255;
  return type == 0 || type == 1 || type == 5 || type == 7 ? static_cast<int>(type) : 255;
}

int ScsiManager::EjectMedia(unsigned char, unsigned char) { return 0; }

int ScsiManager::MediaPresent(unsigned char, unsigned char, unsigned long*) { return 1; }

int ScsiManager::MediaProtected(unsigned char, unsigned char, unsigned long*) { return 0; }

int ScsiManager::ResetDevice(unsigned char, unsigned char id) {
  if (!SCSI::IsDrive(id)) return 0;
  unsigned type = 0;
  int tags = 0;
  return SCSI::ResetDevice(id, &type, &tags);
}

int ScsiManager::ReadCapacity(unsigned char, unsigned char id, unsigned long* blockLength) {
  unsigned long blocks = 0, length = 0;
  int const status = SCSI::GetDriveSize(id, &blocks, &length);
  if (status == 0 && blockLength != nullptr) *blockLength = length;
  return status;
}

int ScsiManager::StartStop(unsigned char, unsigned char, unsigned char) { return 0; }

int ScsiManager::SCSIReset(unsigned char) { return 0; }

int ScsiManager::TestUnitReady(unsigned char, unsigned char id) {
  return SCSI::WaitForDevice(id, 0) & 0xFF;
}

namespace {

// The sector count of the bus is an int: a larger count cannot be asked.
int Sectors(unsigned long count) { return count > INT_MAX ? -1 : static_cast<int>(count); }

// The bus's status; on success the whole count is done.
int Moved(int status, unsigned long count, unsigned long* done) {
  if (status == 0 && done != nullptr) *done = count;
  return status;
}

}  // namespace

int ScsiManager::Read(unsigned char, unsigned char id, unsigned long lba, unsigned long count,
                      unsigned char* buffer, unsigned long* done) {
  int const n = Sectors(count);
  if (n < 0) return ERR_FILE_READ;
  return Moved(SCSI::ReadSectors(id, buffer, lba, 512, n), count, done);
}

int ScsiManager::Write(unsigned char, unsigned char id, unsigned long lba, unsigned long count,
                       unsigned char* buffer, unsigned long* done) {
  int const n = Sectors(count);
  if (n < 0) return ERR_FILE_WRITE;
  return Moved(SCSI::WriteSectors(id, buffer, lba, 512, n), count, done);
}
