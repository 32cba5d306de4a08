// The device object of a drive: its identity, the media it holds and its default transport.
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "Drivers/storage/Storage.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/ScsiText.h"

namespace {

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
  if (IsDedicatedDVDRAM()) return true;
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

void SCSIDevice::Vendor(char const* text) { CopyText(vendor, sizeof vendor, text); }
void SCSIDevice::Product(char const* text) { CopyText(product, sizeof product, text); }
void SCSIDevice::Rev(char const* text) { CopyText(revision, sizeof revision, text); }
void SCSIDevice::Serial(char const* text) { CopyText(serial, sizeof serial, text); }

char const* SCSIDevice::DeviceString() const {
  if (IsHDMasqueradingAsDVD()) return "REV ";
  switch (deviceType) {
    case kDirectAccess: return "DISK";
    case kSequential: return "TAPE";
    case kOptical: return "DVD ";
    case kOpticalMemory: return "MO  ";
    default: return "????";
  }
}

// ---- media of an optical drive ----------------------------------------------------

bool SCSIDevice::IsDedicatedDVDRAM() const {
  return (std::strstr(vendor, "MATSHITA") != nullptr &&
          (std::strstr(product, "LF-D100") != nullptr ||
           std::strstr(product, "LF-D200") != nullptr)) ||
         (std::strstr(vendor, "HITACHI") != nullptr && std::strstr(product, "DVD-RAM") != nullptr);
}

int SCSIDevice::GetMediaType() {
  mediaType = -1;
  // A drive that takes DVD-RAM discs only has no other medium to tell.
  if (deviceType != kOptical || IsDedicatedDVDRAM()) return -1;
  if (!onBus) return mediaType = ReadMediaType();
  bool const mmc2 = id == 8 && Storage::UseATAPI_MMC2();
  int status = 0, length = 0, type = -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (mmc2) {
      ModeSenseSCSI_MMC2 sense(1024, nullptr);
      status = SCSI::Do(id, &sense);
      unsigned char* h = sense.Header();
      length = status == 0 && h != nullptr ? SenseHeader_MMC2(h).ModeDataLength() : 0;
      type = length != 0 ? SenseHeader_MMC2(h).MediumType() : -1;
    } else {
      ModeSenseSCSI sense;
      status = SCSI::Do(id, &sense);
      unsigned char* h = sense.Header();
      length = status == 0 && h != nullptr ? SenseHeader(h).ModeDataLength() : 0;
      type = length != 0 ? SenseHeader(h).MediumType() : -1;
    }
    if (status == 0 && length != 0) break;
    if (attempt == 0) Printf("Drive %X retry Mode Sense rc %d len %d", id, status, length);
  }
  if (status != 0) Printf("Drive %X mode sense fails", id);
  if (status == 0 && length != 0) mediaType = type;
  return mediaType;
}

int SCSIDevice::GetDVDBookType() {
  dvdBookType = -1;
  if (deviceType != kOptical || IsDedicatedDVDRAM()) return -1;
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
  // The first answer and up to ten more while the drive becomes ready.
  for (int attempt = 0; attempt < 11; ++attempt) {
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
         SCSI::LastSenseCode(), SCSI::LastSenseQualifier());
  return true;
}

bool SCSIDevice::IsDoorOpen() const {
  if (deviceType != kOptical) return false;
  return ReadMediaType() == 0x71;
}

bool SCSIDevice::IsDVD_PLUS_RW() const {
  if (deviceType != kOptical || IsDedicatedDVDRAM() || IsHDMasqueradingAsDVD()) return false;
  return DiscIsDVD_PLUS_RW();
}

// ---- the default transport of a device object -----------------------------------

namespace {

// A scanned drive's answer as the device-object statuses.
int DeviceStatus(int status, unsigned char const* sense) {
  if (status != ERR_SCSI_CHECK_CONDITION) return status;
  if (sense[12] == 0x3A) return ERR_WAITING_FOR_MEDIA;
  if (sense[12] == 0x04 && sense[13] == 0x04) return ERR_FORMAT;
  if (sense[12] == 0x04) return ERR_WAITING_FOR_MEDIA;
  if (sense[12] == 0x27) return ERR_WRITE_PROTECTED;
  return status;
}

}  // namespace

bool SCSIDevice::IsHDMasqueradingAsDVD() const {
  return deviceType == kOptical && Contains(vendor, "Iomega") && Contains(product, "RRD");
}

int SCSIDevice::TestUnitReady() {
  TestUnitReadySCSI command;
  int const status = SCSI::Do(id, &command);
  return DeviceStatus(status, command.SenseBuffer());
}

int SCSIDevice::ReadCapacity(unsigned long* blocks, unsigned long* blockLength) {
  ReadCapacitySCSI command;
  int const status = SCSI::Do(id, &command);
  if (status != 0) return DeviceStatus(status, command.SenseBuffer());
  if (blocks != nullptr) *blocks = command.BlockCount() + 1;
  if (blockLength != nullptr) *blockLength = command.BlockLength();
  return 0;
}

int SCSIDevice::ReadBlocks(unsigned long first, unsigned short blockLength, int count,
                           void* buffer) {
  return SCSI::ReadSectors(id, buffer, first, blockLength, count);
}

int SCSIDevice::WriteBlocks(unsigned long first, unsigned short blockLength, int count,
                            void const* buffer) {
  return SCSI::WriteSectors(id, buffer, first, blockLength, count);
}

int SCSIDevice::PreventRemoval(bool prevent) {
  PreventRemovalSCSI command(prevent ? 1 : 0);
  return DeviceStatus(SCSI::Do(id, &command), command.SenseBuffer());
}

bool SCSIDevice::IsFormatted() const {
  // Only a drive on the bus can be asked; other media count as formatted.
  if (deviceType != kOptical || !onBus) return true;
  ReadFormatCapacitiesSCSI command;
  return SCSI::Do(id, &command) == 0 && command.IsFormatted();
}

bool SCSIDevice::IsWriteProtected() const {
  ModeSenseSCSI command;
  return SCSI::Do(id, &command) == 0 && command.Header() != nullptr &&
         SenseHeader(command.Header()).IsWriteProtected();
}

namespace {

// READ DVD STRUCTURE format 0, once more when it fails or returns nothing.
int DVDBook(unsigned int id) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    ReadDVDStructureSCSI command(0);
    if (SCSI::Do(id, &command) == 0 && command.Length() != 0) return command.DVDBookType();
  }
  return -1;
}

}  // namespace

bool SCSIDevice::DiscIsDVD_RAM() const { return DVDBook(id) == 1; }
bool SCSIDevice::DiscIsDVD_PLUS_RW() const { return DVDBook(id) == 9; }
int SCSIDevice::ReadDVDBookType() const { return DVDBook(id); }

bool SCSIDevice::DiscIsBD_RE() const {
  for (int attempt = 0; attempt < 2; ++attempt) {
    ReadBDStructureSCSI command(0);
    if (SCSI::Do(id, &command) == 0 && command.Length() != 0) return command.IsBD_RE() == 1;
  }
  return false;
}

int SCSIDevice::ReadMediaType() const {
  for (int attempt = 0; attempt < 2; ++attempt) {
    ModeSenseSCSI command;
    if (SCSI::Do(id, &command) == 0 && command.Header() != nullptr && command.Header()[0] != 0)
      return command.Header()[1];
  }
  return -1;
}

SCSIDevice* SCSIDevice::ScanDevice(unsigned int id) {
  unsigned type = 0;
  char vendor[9] = {}, product[17] = {}, revision[5] = {}, serial[17] = {};
  int tags = 0;
  if (SCSI::GetDeviceType(id, &type, vendor, product, revision, serial, &tags) != 0) return nullptr;
  SCSIDevice* device = nullptr;
  if (type == kDirectAccess || type == kOptical || type == kOpticalMemory)
    device = new DiskDevice(id, static_cast<int>(type), vendor, product);
  else if (type == kSequential)
    device = new TapeDevice(id, static_cast<int>(type), vendor, product);
  if (device == nullptr) return nullptr;
  device->Rev(revision);
  device->Serial(serial);
  device->tags = tags;
  device->onBus = true;
  device->Init();
  return device;
}

int SCSIDevice::InitMedia() {
  InquirySCSI inquiry;
  int const status = SCSI::Do(id, &inquiry);
  removable = status == 0 && inquiry.RemovableFlag() ? 1 : 0;
  return status;
}

int SCSIDevice::EjectMedia() {
  StartUnitSCSI eject(0, 1, 1);
  return SCSI::Do(id, &eject);
}

int MediaDevice::Init() { return InitMedia(); }
int MediaDevice::Eject(int) { return EjectMedia(); }
