// The storage driver's SCSI bus: every id is a device path served by the
// simulated machine's target (or a real Linux SCSI generic device put in its
// place), driven with the SG_IO request of the Linux sg interface.
#include <fcntl.h>
#include <scsi/sg.h>

#include <cstdio>
#include <cstring>

#include "Drivers/Storage.h"
#include "Drivers/SectorCommand.h"
#include "platform/devfs/Drivers.h"

Storage* theStorage = nullptr;

namespace {

// Bit 19 of a count marks data out; the bits below it carry the bytes, so one command moves at
// most 524287.
constexpr unsigned long kWriteBit = 0x80000;
constexpr unsigned char kGood = 0x00, kCheckCondition = 0x02, kBusy = 0x08;

// A tape has moved on after a failed transfer, file-mark write or space:
// issued again, the command would act on the next block.
bool Repeatable(unsigned char opcode) {
  return opcode != 0x08 && opcode != 0x0A && opcode != 0x10 && opcode != 0x11;
}

// The opcode's range fixes the length: 0x28 and 0x2A give the ten bytes that sector_command::Build
// fills.
int CDBLength(unsigned char opcode) {
  if (opcode < 0x20) return 6;
  if (opcode > 0x9F) return 12;
  return 10;
}

}  // namespace

// In a destructor the virtual call runs this class's own version, which closes the descriptors.
Storage::~Storage() { ResetSCSIBus(); }

void Storage::TargetPath(unsigned int id, char* path, int size) {
  std::snprintf(path, static_cast<size_t>(size), "/dev/misc/morvu/scsi/%u", id);
}

int Storage::Open(unsigned char id) {
  if (id >= sizeof fds / sizeof fds[0]) return -1;
  // Opened on first use and kept. A failed open leaves the slot negative, so the next command
  // tries again.
  if (fds[id] < 0) {
    char path[64];
    TargetPath(id, path, sizeof path);
    fds[id] = dev_open(path, O_RDWR);
  }
  return fds[id];
}

int Storage::DoSCSI(unsigned char id, unsigned char const* cdb, unsigned long count, void* data,
                    unsigned char* sense, int timeoutSeconds, int mode) {
  // Cleared before any return, so a caller never reads sense data from an earlier command.
  if (sense != nullptr) std::memset(sense, 0, 32);
  if (mode != 0) return 0;  // a plain card sends no negotiation messages
  if (cdb == nullptr) return 12;
  int const fd = Open(id);
  if (fd < 0) return 13;
  unsigned long const bytes = count & (kWriteBit - 1);
  unsigned char scratch[32];
  for (int attempt = 0;; ++attempt) {
    // A fresh header for each attempt, so no status from the first one carries into the repeat.
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmdp = const_cast<unsigned char*>(cdb);
    io.cmd_len = static_cast<unsigned char>(CDBLength(cdb[0]));
    io.dxferp = data;
    io.dxfer_len = static_cast<unsigned>(bytes);
    io.dxfer_direction =
        bytes == 0 ? SG_DXFER_NONE : ((count & kWriteBit) ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV);
    // The repeat decision below needs the sense data even when the caller passes no buffer.
    io.sbp = sense != nullptr ? sense : scratch;
    io.mx_sb_len = 32;
    io.timeout = static_cast<unsigned>(timeoutSeconds > 0 ? timeoutSeconds : 45) * 1000u;
    if (bytes != 0 && data == nullptr) return 12;
    if (dev_ioctl(fd, SG_IO, &io, sizeof io) < 0) return 13;
    if (io.host_status != 0 || io.driver_status != 0) {
      // No target answered the selection.
      if (io.host_status == 0x01 || io.host_status == 0x04) return 13;
      // A check condition can come with a driver status set; it goes on to the sense handling
      // below.
      if (io.status != kCheckCondition) return 12;
    }
    unsigned char const status = static_cast<unsigned char>(io.status & 0x3E);
    if (status == kGood) return 0;
    if (status == kBusy) return 15;
    if (status != kCheckCondition) return 12;
    // The sense key is the low half of byte 2, read only when the target wrote that far.
    unsigned char const key = io.sb_len_wr > 2 ? (io.sbp[2] & 0x0F) : 0;
    if (attempt == 0 && (io.sb_len_wr == 0 || key == 3 || key == 4) && Repeatable(cdb[0])) continue;
    return 14;
  }
}

int Storage::ReadSectors(unsigned char id, unsigned long first, unsigned short count, void* buffer,
                         unsigned char* sense, unsigned short sectorSize, int timeoutSeconds) {
  unsigned char cdb[10];
  sector_command::Build(cdb, 0x28, first, count);
  unsigned long const bytes = static_cast<unsigned long>(count) * sectorSize;
  // 256 sectors of 512 bytes are 131072 and pass; 256 of 2048 are 524288, exactly the limit, and
  // are refused.
  if (bytes >= kWriteBit) return 12;  // beyond what one driver call can carry
  return DoSCSI(id, cdb, bytes, buffer, sense, timeoutSeconds, 0);
}

int Storage::WriteSectors(unsigned char id, unsigned long first, unsigned short count,
                          void const* buffer, unsigned char* sense, unsigned short sectorSize,
                          int timeoutSeconds) {
  unsigned char cdb[10];
  sector_command::Build(cdb, 0x2A, first, count);
  unsigned long const bytes = static_cast<unsigned long>(count) * sectorSize;
  // A larger count would run into the direction bit added below.
  if (bytes >= kWriteBit) return 12;
  return DoSCSI(id, cdb, bytes | kWriteBit, const_cast<void*>(buffer), sense, timeoutSeconds, 0);
}

int Storage::ResetSCSIBus() {
  for (int& fd : fds) {
    // Only closes the device paths; with the slots back at -1, the next command to an id opens it
    // anew.
    if (fd >= 0) dev_close(fd);
    fd = -1;
  }
  return 0;
}

int Storage::ResetSCSITransfers(int id) {
  // Accepts -1 as well as the ids 0 to 15.
  if (id < -1 || id >= static_cast<int>(sizeof fds / sizeof fds[0])) return 13;
  return 0;
}

int Storage::SetSectorSize(unsigned char, unsigned short sectorSize, int) {
  return sectorSize == 512 || sectorSize == 2048 ? 0 : 22;
}

int Storage::SetClusterSize(unsigned char, unsigned long sectorsPerCluster, unsigned long, int) {
  return sectorsPerCluster != 0 ? 0 : 12;
}
