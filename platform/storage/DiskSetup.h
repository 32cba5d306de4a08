// Partition maps and file systems of raw disk devices: the host service that
// stands in for the original platform's disk-setup add-ons.
//
// Recognised: the PC partition map (MBR: signature 0x55 0xAA, four primary
// entries; extended partitions are not followed) and, inside a partition, FAT
// (short name "fat") and ext2/3/4 ("ext2"). A disk whose first sector is a FAT
// boot sector has no map. Offsets and sizes are in bytes.
//
// Partition devices are entries of the in-process device registry (never files
// under the host's /dev): CreatePartitionDevice makes one, described with the
// set-partition control (B_SET_PARTITION with a partition_info), after which
// reads go to that window of the raw device.
#pragma once

#include <sys/types.h>

#include <vector>

#include "platform/storage/StorageDefs.h"

enum : uint32 {
  B_SET_PARTITION = 10,      // data: a partition_info
  B_RESCAN_DRIVERS = 10000,  // the disk drivers' rescan request
};

struct partition_info {
  off_t offset;  // bytes from the start of the raw device
  off_t size;    // bytes
  int32 logical_block_size;
  int32 session;
  int32 partition;
  char device[256];  // the raw device's path
};

struct partition_data {
  uint8 partition_code;  // the map's type byte
  char partition_type[B_FILE_NAME_LENGTH];
  char file_system_short_name[B_FILE_NAME_LENGTH];
  char volume_name[B_FILE_NAME_LENGTH];
  int32 logical_block_size;
  off_t offset;  // bytes
  off_t blocks;  // of logical_block_size bytes
};

namespace platform {

class DiskSetup {
 public:
  // The partitions of the map in the first sector; B_BAD_DATA when the
  // sector holds no map this service knows.
  static status_t ReadPartitionMap(const uint8* sector, uint32 sectorSize,
                                   std::vector<partition_data>* partitions);
  // Fills the file system's short name and volume name from the open raw
  // device; B_BAD_DATA when no known file system is there.
  static status_t IdentifyFileSystem(int fd, partition_data* partition);
  // Registers the partition device at a path under "/dev" (an existing one is
  // kept): B_OK, B_BAD_VALUE for a path elsewhere.
  static status_t CreatePartitionDevice(const char* path);
};

}  // namespace platform
