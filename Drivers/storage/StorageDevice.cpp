// One disk id's path to its disk.
#include "Drivers/storage/StorageDevice.h"

#include <cstring>
#include <vector>

#include "Drivers/SectorCommand.h"
#include "Drivers/storage/Storage.h"
#include "RTXDebug.h"
#include "RTXDriver.h"
#include "platform/devfs/ScsiGeneric.h"

namespace {

// Carries cluster, sector and tape transfers down to single SCSI command blocks on the host bus,
// and keeps the geometry that turns cluster numbers into sector numbers. A cluster call becomes a
// sector call, which builds a 10-byte block and hands it to DoSCSI. DoSCSI gets a descriptor from
// HandleOf, sends the block through Issue and decides from the SCSI status byte whether to send it
// again. Tape transfers use the same route twice per cluster, once for the disk and once for the
// tape, with one buffer between them. Descriptors are opened by Initialize or on first use and
// closed by Shutdown.
constexpr int kGood = 0x00, kCheckCondition = 0x02, kBusy = 0x08;

}  // namespace

void StorageDevice::Dump(unsigned long flags) {
  if ((flags & 1) == 0) return;
  Printf("   %02d        %04d         %08d          %s      \n", id, static_cast<int>(sectorSize),
         static_cast<int>(clusterSize), allowTags ? "Yes" : "No");
}

// The sector count comes from the stored geometry: with 0x20000-byte clusters and 512-byte sectors
// perCluster is 256, so cluster 3 starts at sector 768. Clusters are counted from sector 0 of the
// disk; firstClusterSector is not added. The call to ReadSectors is virtual, so a derived class
// only has to supply the sector transfer.
int StorageDevice::ReadCluster(unsigned char disk, unsigned long cluster, unsigned char* data,
                               unsigned char* sense, int timeoutSeconds) {
  auto const perCluster = static_cast<unsigned short>(clusterSize / sectorSize);
  return ReadSectors(disk, cluster * perCluster, perCluster, data, sense,
                     static_cast<unsigned short>(sectorSize), timeoutSeconds);
}

int StorageDevice::WriteCluster(unsigned char disk, unsigned long cluster,
                                unsigned char const* data, unsigned char* sense,
                                int timeoutSeconds) {
  auto const perCluster = static_cast<unsigned short>(clusterSize / sectorSize);
  return WriteSectors(disk, cluster * perCluster, perCluster, data, sense,
                      static_cast<unsigned short>(sectorSize), timeoutSeconds);
}

// The cluster keeps its size in bytes and its sector count follows: going from 512 to 2048 bytes
// turns 256 sectors per cluster into 64. That is why clusterSize and bytesPerUnit are not touched
// here. The id argument is ignored, as the object stands for one id already.
int StorageDevice::SetSectorSize(int, unsigned long size, int tags) {
  if (size == 0) return 12;  // the cluster arithmetic divides by it
  sectorSize = size;
  allowTags = tags;
  sectorsPerCluster = clusterSize / sectorSize;
  sectorsPerUnit = sectorsPerCluster * clusterMultiple;
  return 0;
}

// Here the cluster's byte size follows from the sector size in force, so the sector size has to be
// set first. With 512-byte sectors, 128 sectors per cluster and a multiple of 2, clusterSize
// becomes 65536, sectorsPerUnit 256 and bytesPerUnit 131072. Bad arguments are refused before the
// first assignment, which leaves the old geometry whole.
int StorageDevice::SetClusterSize(int, int perCluster, int firstSector, int multiple) {
  if (perCluster <= 0 || multiple <= 0 || firstSector < 0) return 12;
  sectorsPerCluster = static_cast<unsigned long>(perCluster);
  clusterSize = sectorsPerCluster * sectorSize;
  firstClusterSector = static_cast<unsigned long>(firstSector);
  clusterMultiple = static_cast<unsigned long>(multiple);
  sectorsPerUnit = clusterMultiple * sectorsPerCluster;
  bytesPerUnit = sectorsPerUnit * sectorSize;
  return 0;
}

StorageSCSI::~StorageSCSI() { Shutdown(); }

int StorageSCSI::Initialize() {
  // A second call keeps the open descriptor; opening again would leak it.
  if (handle >= 0) return 0;
  char path[64];
  Storage::TargetPath(static_cast<unsigned>(ID()), path, sizeof path);
  handle = RTXDriver::Open(path, 2);
  if (handle >= 0) {
    Printf("Storage: Found SCSI device %d\n", ID());
    return 0;
  }
  handle = -1;
  if (!atapiUnit) return 0;  // an absent disk id is no error
  // The optical unit gets a second chance when its bus path does not open: the located ATAPI
  // driver. Only a descriptor opened this way is published through Storage::SetATAPIDriver, and a
  // failure is published too, as a negative value.
  char atapi[RTXDriver::kMaxPath + 1] = {};
  int fd = -1;
  if (RTXDriver::LocateAtapiDriver(atapi) == 1) fd = RTXDriver::Open(atapi, 2);
  if (fd >= 0) Printf("SCSI: Found ATAPI-SCSI device %d (%s)\n", ID(), atapi);
  Storage::SetATAPIDriver(fd);
  if (fd < 0) return fd;
  handle = fd;
  return 0;
}

void StorageSCSI::Shutdown() {
  // Each descriptor is set to -1 once closed, so a second call, such as the destructor's after an
  // explicit Shutdown, closes nothing twice. A lazily opened device opens again at its next
  // command.
  for (int& fd : others) {
    if (fd >= 0) RTXDriver::Close(fd);
    fd = -1;
  }
  if (handle < 0) return;
  RTXDriver::Close(handle);
  // The shared ATAPI descriptor is withdrawn only if it is the one just closed; otherwise it
  // belongs to someone else and must stay.
  if (atapiUnit && Storage::ATAPIDriver() == handle) Storage::SetATAPIDriver(-1);
  handle = -1;
  Printf("Storage: Driver closed\n");
}

// The device's own descriptor must be open before another id can be reached. The optical unit
// answers every id with its own descriptor. For other ids the result is cached in others; a failed
// open leaves -1 there, so the next command tries again.
int StorageSCSI::HandleOf(unsigned char id) {
  if (handle < 0 && lazyOpen) Initialize();
  if (handle < 0) return -1;
  if (static_cast<int>(id) == ID() || atapiUnit) return handle;
  if (id >= sizeof others / sizeof others[0]) return -1;
  if (others[id] < 0) {
    char path[64];
    Storage::TargetPath(id, path, sizeof path);
    int const fd = RTXDriver::Open(path, 2);
    others[id] = fd < 0 ? -1 : fd;
  }
  return others[id];
}

// The reset goes to the bus's own node through a descriptor held just for this call, so it needs
// no open disk.
int StorageSCSI::ResetSCSIBus() {
  int const fd = RTXDriver::Open("/dev/bus/scsi/probe", 2);
  if (fd < 0) return fd;
  unsigned char argument = 0;
  int const status = RTXDriver::Control(fd, 10001, &argument, 1);
  RTXDriver::Close(fd);
  return status;
}

int StorageSCSI::Issue(int fd, unsigned char const* cdb, int cdbLength, unsigned long length,
                       unsigned char* data, unsigned char* sense, int timeoutSeconds,
                       int* scsiStatus) {
  // length carries two things: the byte count in its low 19 bits and the direction in bit 19. For
  // example 0xA0000 means 0x20000 bytes to the device. A count of zero means no data phase,
  // whatever the direction bit says.
  unsigned long const bytes = length & (kWriteBit - 1);
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmdp = const_cast<unsigned char*>(cdb);
  io.cmd_len = static_cast<unsigned char>(cdbLength);
  io.dxferp = data;
  io.dxfer_len = static_cast<unsigned>(bytes);
  io.dxfer_direction =
      bytes == 0 ? SG_DXFER_NONE : ((length & kWriteBit) ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV);
  io.sbp = sense;
  // The driver may write this many sense bytes, so every buffer passed as sense must hold 32.
  io.mx_sb_len = 32;
  io.timeout = static_cast<unsigned>(timeoutSeconds > 0 ? timeoutSeconds : 0) * 1000u;
  int const stat = RTXDriver::Control(fd, SG_IO, &io, sizeof io);
  *scsiStatus = io.status & 0x3E;
  return stat < 0 ? stat : 0;
}

int StorageSCSI::DoSCSI(unsigned char id, unsigned char const* cdb, unsigned long length,
                        unsigned char* data, unsigned char* sense, int timeoutSeconds,
                        int negotiate) {
  if (negotiate != 0) return 0;  // no transfer negotiation on the host card
  unsigned char local[32];
  // Without a caller's buffer the sense still has to land somewhere, because the retry decision
  // below reads it.
  if (sense == nullptr) sense = local;
  std::memset(sense, 0, 32);
  if (cdb == nullptr) return 12;
  unsigned char command[12] = {};
  // The first byte gives the block's length: 0x12 takes 6 bytes, 0x28 takes 10 and 0xA8 takes 12.
  // Only that many bytes are read from cdb.
  int cdbLength = cdb[0] <= 0x1F ? 6 : cdb[0] > 0x9F ? 12 : 10;
  std::memcpy(command, cdb, static_cast<size_t>(cdbLength));
  // The ATAPI drive takes 12-byte packets: a shorter block is padded with
  // zeros, never read past its own length.
  if (atapiUnit) cdbLength = 12;
  int const fd = HandleOf(id);
  if (fd < 0) return 13;
  if ((length & (kWriteBit - 1)) != 0 && data == nullptr) return 12;
  int status = 0;
  int stat = Issue(fd, command, cdbLength, length, data, sense, timeoutSeconds, &status);
  if (stat != 0) {
    Printf("SCSI: Error issuing command to ID=%d (stat = %x)\n", id, stat);
    return 13;
  }
  if (status == kGood) return 0;
  if (status == kBusy) return 15;
  if (status != kCheckCondition) {
    Printf("SCSI: Command Cam  Status = %02x\n", 0);
    Printf("SCSI: Command Scsi Status = %02x\n", status);
    return 12;
  }
  // A tape has moved on after a failed transfer, file-mark write or space:
  // issued again, the command would act on the next block.
  if (command[0] == 0x08 || command[0] == 0x0A || command[0] == 0x10 || command[0] == 0x11)
    return 14;
  // From here on only commands that can be repeated in place remain. The sector transfers of this
  // class use 0x28 and 0x2A, which name their sector, so a repeat hits the same place.
  unsigned char key = sense[2] & 0x0F, code = sense[12], qualifier = sense[13];
  // No sense came with the status: ask the drive for it once.
  bool const asked = key == 0 && code == 0 && qualifier == 0;
  if (asked) {
    unsigned char request[12] = {0x03, 0, 0, 0, 32, 0};
    unsigned char requested[32] = {};
    unsigned char scratch[32] = {};
    int requestStatus = 0;
    // The result is not checked: a request that brings nothing back leaves the zeros in requested,
    // and these count as no sense below.
    Issue(fd, request, atapiUnit ? 12 : 6, sizeof requested, requested, scratch, timeoutSeconds,
          &requestStatus);
    key = requested[2] & 0x0F;
    code = requested[12];
    qualifier = requested[13];
  }
  // Sense keys 3 (medium error) and 4 (hardware error) may pass on a second try. Other keys, such
  // as 5 for an illegal request, end with 14 at once.
  if (key == 3 || key == 4) {
    Printf(
        "SCSI: Received Check Condition (K%02x C%02x Q%02x) for command %02x--retrying "
        "command\n",
        key, code, qualifier, command[0]);
  } else if (asked && key == 0 && code == 0 && qualifier == 0) {
    Printf("SCSI: Received Check Condition with no sense for command %02x--retrying command\n",
           command[0]);
  } else {
    return 14;
  }
  // Cleared so that the caller sees the sense of the second attempt only, not a mix of both.
  std::memset(sense, 0, 32);
  stat = Issue(fd, command, cdbLength, length, data, sense, timeoutSeconds, &status);
  if (stat != 0) {
    Printf("SCSI: Error issuing command to ID=%d (stat = %x)\n", id, stat);
    return 13;
  }
  switch (status) {
    case kGood: Printf("SCSI: That time it worked!\n"); return 0;
    case kCheckCondition:
      Printf("SCSI: Check Condition (K%02x C%02x Q%02x) from ID=%d (command %02x)\n",
             sense[2] & 0x0F, sense[12], sense[13], id, command[0]);
      return 14;
    case kBusy: Printf("SCSI: Busy\n"); return 15;
    default:
      Printf("SCSI: Command Cam  Status = %02x\n", 0);
      Printf("SCSI: Command Scsi Status = %02x\n", status);
      return 12;
  }
}

int StorageSCSI::ReadSectors(unsigned char id, unsigned long lba, unsigned short count,
                             unsigned char* data, unsigned char* sense, unsigned short sectorSize,
                             int timeoutSeconds) {
  unsigned char cdb[10];
  sector_command::Build(cdb, 0x28, lba, count);
  unsigned long const bytes = static_cast<unsigned long>(count) * sectorSize;
  // With 512-byte sectors 1023 sectors still fit (523776 bytes), while 1024 make exactly 0x80000
  // and are refused.
  if (bytes >= kWriteBit) return 12;  // would read as the data-out bit
  return DoSCSI(id, cdb, bytes, data, sense, timeoutSeconds, 0);
}

int StorageSCSI::WriteSectors(unsigned char id, unsigned long lba, unsigned short count,
                              unsigned char const* data, unsigned char* sense,
                              unsigned short sectorSize, int timeoutSeconds) {
  unsigned char cdb[10];
  sector_command::Build(cdb, 0x2A, lba, count);
  unsigned long const bytes = static_cast<unsigned long>(count) * sectorSize;
  if (bytes >= kWriteBit) return 12;
  return DoSCSI(id, cdb, bytes | kWriteBit, const_cast<unsigned char*>(data), sense, timeoutSeconds,
                0);
}

int StorageSCSI::TapeClusters(bool backup, unsigned char tapeId, ClusterID const* clusters,
                              unsigned short count, unsigned short* done, unsigned char* sense,
                              int timeoutSeconds) {
  unsigned long blocks = SectorsPerCluster();
  // Bit 15 of count changes its meaning: the low 15 bits are then the number of tape blocks for
  // one single cluster. 0x8040 means one cluster moved as 64 blocks.
  if (count & 0x8000) {
    blocks = count & 0x7FFFu;
    count = 1;
  }
  // A 6-byte tape block: byte 1 set to 1 selects fixed-size blocks, and bytes 2 to 4 hold the
  // block count, high byte first. 256 blocks give 0, 1, 0.
  unsigned char const cdb[6] = {static_cast<unsigned char>(backup ? 0x0A : 0x08),
                                1,
                                static_cast<unsigned char>(blocks >> 16),
                                static_cast<unsigned char>(blocks >> 8),
                                static_cast<unsigned char>(blocks),
                                0};
  // Cleared before the checks, so an early return leaves zero rather than the caller's old value.
  if (done != nullptr) *done = 0;
  if (clusters == nullptr && count != 0) return 12;
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(ClusterSize());
  } catch (std::bad_alloc const&) {
    return 3;
  }
  auto const perCluster = static_cast<unsigned short>(SectorsPerCluster());
  int status = 0;
  unsigned short handled = 0;
  for (unsigned short i = 0; i < count && status == 0; ++i, ++handled) {
    auto const disk = static_cast<unsigned char>(clusters[i].DiskID());
    unsigned long const first = clusters[i].RawCluster() * perCluster;
    // The source is read first in both directions: a failed disk read writes nothing to the tape,
    // and a failed tape read leaves the disk's cluster alone. The first failure ends the loop with
    // its status.
    if (backup) {
      status = ReadSectors(disk, first, perCluster, buffer.data(), sense, 512, timeoutSeconds);
      if (status == 0) {
        status =
            DoSCSI(tapeId, cdb, ClusterSize() | kWriteBit, buffer.data(), sense, timeoutSeconds, 0);
      }
    } else {
      status = DoSCSI(tapeId, cdb, ClusterSize(), buffer.data(), sense, timeoutSeconds, 0);
      if (status == 0) {
        status = WriteSectors(disk, first, perCluster, buffer.data(), sense, 512, timeoutSeconds);
      }
    }
  }
  if (done != nullptr) *done = handled;
  return status;
}

int StorageSCSI::BackupClusters(unsigned char tapeId, ClusterID const* clusters,
                                unsigned short count, unsigned short* done, unsigned char* sense,
                                int timeoutSeconds) {
  return TapeClusters(true, tapeId, clusters, count, done, sense, timeoutSeconds);
}

int StorageSCSI::RestoreClusters(unsigned char tapeId, ClusterID const* clusters,
                                 unsigned short count, unsigned short* done, unsigned char* sense,
                                 int timeoutSeconds) {
  return TapeClusters(false, tapeId, clusters, count, done, sense, timeoutSeconds);
}
