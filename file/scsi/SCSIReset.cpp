// Resetting a drive to the recorder's settings (the mode pages of known disk, optical and
// tape models, tagged queueing) and the check of a drive before it is used.
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "Drivers/storage/Storage.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/ScsiText.h"

namespace {

// MODE SELECT of a bare header (and what follows it), no page: the 10-byte
// form for id 8 over ATAPI MMC-2.
int SelectHeader(unsigned int id, unsigned char const* list, int length, int tape) {
  if (id == 8 && Storage::UseATAPI_MMC2()) {
    ModeSelectSCSI_MMC2 select(nullptr, 0, list, length, tape);
    return SCSI::Do(id, &select);
  }
  ModeSelectSCSI select(nullptr, 0, 0, list, length, tape);
  return SCSI::Do(id, &select);
}

// A vendor page whose bit says write verify is off: on when the switch asks
// for it, off when not; written back as header and page, no PF, no save.
int VerifyOffBit(unsigned int id, char const* vendor, char const* product, unsigned char code,
                 int pageBytes, unsigned char bit) {
  ModeSenseSCSI sense(code, static_cast<unsigned char>(pageBytes));
  int status = SCSI::Do(id, &sense);
  if (status != 0 || sense.Header() == nullptr) return status;
  unsigned char* page = sense.PageData();
  bool const off = (page[2] & bit) != 0;
  if (FILESCSI_writeVerifyFlag && off) {
    Printf("%s %s Write Verify is off; turning it on", vendor, product);
    page[2] = static_cast<unsigned char>(page[2] & ~bit);
  } else if (!FILESCSI_writeVerifyFlag && !off) {
    Printf("%s %s Write Verify is on; turning it off", vendor, product);
    page[2] |= bit;
  } else {
    return 0;
  }
  page[0] &= 0x7F;
  return SelectHeader(id, sense.Header(), 12 + pageBytes, 0);
}

// The settings particular to known disk and optical models.
int DiskModelRules(unsigned int id, char const* vendor, char const* product, int* tags,
                   int status) {
  if (Contains(vendor, "IC35") && Contains(product, "AVV")) {
    Printf("***NO TAGS for IBM iSCSI***\n");
    if (tags != nullptr) *tags = 0;
  }
  if (Contains(vendor, "Maxoptix") && Contains(product, "T3-13")) {
    ModeSenseSCSI sense;
    if (SCSI::Do(id, &sense) == 0 && sense.Header() != nullptr && (sense.Header()[2] & 1)) {
      sense.Header()[2] &= 0xFE;
      status = SelectHeader(id, sense.Header(), 12, 0);
    }
  }
  if (Contains(vendor, "IBM") && Contains(product, "0662")) {
    SensePage page(0x00, 12);
    if (page.Read(id) == 0 && !(page.Data()[5] & 1)) {
      page.Data()[5] |= 1;
      status = page.Write(id, 1);
    }
  }
  if (Contains(vendor, "MATSHITA") && (Contains(product, "SW-") || Contains(product, "PD-2"))) {
    SCSIDevice* device = SCSI::Device(id);
    if (device != nullptr && device->IsDVD_RAM())
      status = VerifyOffBit(id, vendor, product, 0x00, 4, 0x20);
  }
  if (Contains(vendor, "HITACHI") && Contains(product, "DVD-RAM")) {
    SensePage page(0x20, 12);
    if (page.Read(id) == 0) {
      bool const on = (page.Data()[2] & 1) != 0;
      bool change = false;
      if (FILESCSI_writeVerifyFlag && !on) {
        Printf("%s %s Write Verify is off; turning it on", vendor, product);
        page.Data()[2] |= 1;
        change = true;
      } else if (!FILESCSI_writeVerifyFlag && on) {
        Printf("%s %s Write Verify is on; turning it off", vendor, product);
        page.Data()[2] &= 0xFE;
        change = true;
      }
      if (change) status = page.Write(id, 1);
    }
  }
  if (Contains(vendor, "SONY") && Contains(product, "BW-F"))
    status = VerifyOffBit(id, vendor, product, 0x21, 12, 0x02);
  if (Contains(vendor, "iomega") && Contains(product, "jaz")) {
    FILESCSI_stupidJazFlag = 0;
    SensePage page(0x2F, 6);
    if (page.Read(id) == 0) {
      bool change = false;
      if (page.Data()[3] != 0) page.Data()[3] = 0, change = true;
      if (!(page.Data()[2] & 0x20)) page.Data()[2] |= 0x20, change = true;
      if (change) status = page.Write(id, 1);
      JazMiscSCSI misc(FILESCSI_writeVerifyFlag);
      status = SCSI::Do(id, &misc);
    }
  }
  if (Contains(vendor, "Iomega") && Contains(product, "RRD"))
    Printf("Iomega 'Rev' drive detected\n");
  return status;
}

int ResetDisk(unsigned int id, unsigned type, char const* vendor, char const* product, int* tags) {
  int status = 0;
  SensePage recovery(0x01, 10);
  bool const haveRecovery = recovery.Read(id) == 0;
  if (haveRecovery && SCSI::GetFileSystemHooks().setVolumeReadOnly != nullptr)
    SCSI::GetFileSystemHooks().setVolumeReadOnly(
        static_cast<int>(id), SenseHeader(recovery.Header()).IsWriteProtected() ? 1 : 0);
  // Drives that do not reallocate bad blocks themselves lose data.
  if (haveRecovery && type == 0 && recovery.Data()[2] != 0xC0) {
    recovery.Data()[2] |= 0xC0;
    status = recovery.Write(id, 1);
    Printf("Enabling Auto-Error on ID %X: rc %d", id, status);
  }
  SensePage control(0x0A, 6);
  if (control.Read(id) == 0 && control.Data()[3] > 15) {
    Printf("Enabling Default-Queue-Algorithm on ID=%d:\n", id);
    control.Data()[3] &= 0x0F;
    status = control.Write(id, 1);
  }
  return DiskModelRules(id, vendor, product, tags, status);
}

int ResetTape(unsigned int id, char const* vendor, char const* product) {
  // Fixed 512-byte blocks (32 KB on a DLT2000), default density, buffered.
  ModeSenseSCSI sense;
  int status = SCSI::Do(id, &sense);
  if (status != 0 || sense.Header() == nullptr) return status;
  unsigned char header[12];
  std::memcpy(header, sense.Header(), 12);
  SenseHeader h(header);
  unsigned long const wanted =
      Contains(vendor, "DEC") && Contains(product, "DLT2000") ? 32768 : 512;
  bool changed = false;
  if (h.BlockLength() != wanted) h.BlockLength(wanted), changed = true;
  if (h.Density() != 0) h.Density(0), changed = true;
  if (h.BufferedMode() != 0x10) h.BufferedMode(0x10), changed = true;
  if (changed) status = SelectHeader(id, header, 12, 1);
  if (Contains(vendor, "EXABYTE") &&
      (Contains(product, "EXB-8505") || Contains(product, "EXB-8900") ||
       Contains(product, "Mammoth2"))) {
    SensePage tuning(0x20, 6, 1);
    if (tuning.Read(id) == 0 && !(tuning.Data()[3] & 1)) {
      tuning.Data()[3] |= 1;
      status = tuning.Write(id, 0);
    }
    SensePage compression(0x0F, 16, 1);
    if (compression.Read(id) == 0) {
      bool const on = (compression.Data()[2] & 0x80) != 0;
      if (FILESCSI_tapeCompressionFlag && !on) {
        Printf("Exabyte tape optimization is off; turning it on\n");
        compression.Data()[2] |= 0x80;
        status = compression.Write(id, 0);
      } else if (!FILESCSI_tapeCompressionFlag && on) {
        Printf("Exabyte tape optimization is on; turning it off\n");
        compression.Data()[2] &= 0x7F;
        status = compression.Write(id, 0);
      }
    }
  }
  return status;
}

}  // namespace

int SCSI::ResetDevice(unsigned int id, unsigned int* type, int* tags) {
  if (!IsInitialized()) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  if (device != nullptr && !device->OnBus()) {
    if (type != nullptr) *type = static_cast<unsigned>(device->DeviceType());
    return 0;
  }
  unsigned t = 0;
  char vendor[9], product[17], revision[5];
  int const status = GetDeviceType(id, &t, vendor, product, revision, nullptr, tags);
  if (status != 0) return status;
  if (type != nullptr) *type = t;
  if (t == 0 || t == 5 || t == 7) return ResetDisk(id, t, vendor, product, tags);
  if (t == 1) return ResetTape(id, vendor, product);
  return 0;
}

namespace {

// Tagged queueing only where the switch allows it, the drive supports it
// and disks are not mirrored; a storage device that can mirror may be doing
// so, and then gets none.
int TagsInUse(int supported) {
  bool const mayMirror = theStorage != nullptr && theStorage->CanMirrorDisks();
  return MORVU_tagsFlag && supported && !mayMirror ? 1 : 0;
}

}  // namespace

int SCSI::CheckDrive(unsigned int id, unsigned long* capacity, unsigned short* sectorSize,
                     int* deviceType, int* tags) {
  if (!IsInitialized()) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  bool const installed = device != nullptr && !device->OnBus();
  if (!installed && theStorage == nullptr) return ERR_NO_SCSI_DEVICE;
  if (!installed && !IsDrive(id)) return ERR_NO_VOLUME;
  int kind = installed ? device->DeviceType() : -1;
  int tagSupport = 0;
  if (installed && deviceType != nullptr) *deviceType = kind;
  if (installed && tags != nullptr) *tags = 0;
  if (!installed) {
    unsigned t = 0;
    int const status = ResetDevice(id, &t, &tagSupport);
    if (status != 0) return status;
    kind = static_cast<int>(t);
    if (deviceType != nullptr) *deviceType = kind;
    if (tags != nullptr) *tags = tagSupport;
  }
  int status = WaitForDevice(id, 30 * 1000000LL, 0, 1);
  if (status != 0) return status;
  unsigned long blocks = 0, length = 0;
  status = GetDriveSize(id, &blocks, &length);
  if (status != 0) return status;
  // Disks have 512-byte sectors; optical drives and MO 512 or 2048.
  bool const optical = kind == SCSIDevice::kOptical || kind == SCSIDevice::kOpticalMemory;
  if (length != 512 && !(optical && length == 2048)) return ERR_SECTOR_SIZE;
  if (capacity != nullptr) *capacity = blocks;
  if (sectorSize != nullptr) *sectorSize = static_cast<unsigned short>(length);
  if (!installed) {
    int const useTags = TagsInUse(tagSupport);
    status = theStorage->SetSectorSize(static_cast<unsigned char>(id),
                                       static_cast<unsigned short>(length), useTags);
    Printf(FILESYS_DebugFlag, "SCSI: ID = %d has sector size %lxH, %stagged commands\n", id, length,
           useTags ? "" : "NO ");
    if (!useTags) Printf(FILESYS_DebugFlag, "SCSI ID=%02xH: No tagged commands!\n", id);
  }
  return status;
}
