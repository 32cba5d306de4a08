// The storage engine's requests that name a disk id: raw commands, sectors,
// geometry, tape transfers, and the cluster copies and zeroing with their
// buffered fall-back. The host bus's targets are device paths served by the
// simulated machine (or a real Linux SCSI generic device in their place).
#include <cstdio>
#include <new>
#include <vector>

#include "Drivers/SectorCommand.h"
#include "Drivers/storage/Storage.h"
#include "Drivers/storage/StorageDevice.h"

// Joins the bus path and the id, so id 3 ends in /3. A path longer than size is cut short but
// still terminated.
void Storage::TargetPath(unsigned int id, char* path, int size) {
  std::snprintf(path, static_cast<size_t>(size), "%s/%u", BusPath(), id);
}

char const* Storage::BusPath() { return "/dev/misc/morvu/scsi"; }

// The count is a byte count that also carries the direction: StorageDevice::kWriteBit is set in it
// for a write, as BusSectors does. Status 13 means that no device serves the id.
int Storage::DoSCSI(unsigned char id, unsigned char const* cdb, unsigned long count, void* data,
                    unsigned char* senseArea, int timeoutSeconds, int mode) {
  StorageDevice* device = Device(id);
  if (device == nullptr) return 13;
  return device->DoSCSI(id, cdb, count, static_cast<unsigned char*>(data), senseArea,
                        timeoutSeconds, mode);
}

int Storage::ReadSectors(unsigned char id, unsigned long first, unsigned short count, void* buffer,
                         unsigned char* senseArea, unsigned short sectorSize, int timeoutSeconds) {
  // A bus-only engine turns the request into a command of its own; otherwise the id's device does
  // the transfer in its own way.
  if (busOnly)
    return BusSectors(false, id, first, count, buffer, senseArea, sectorSize, timeoutSeconds);
  StorageDevice* device = Device(id);
  if (device == nullptr) return 13;
  return device->ReadSectors(id, first, count, static_cast<unsigned char*>(buffer), senseArea,
                             sectorSize, timeoutSeconds);
}

int Storage::WriteSectors(unsigned char id, unsigned long first, unsigned short count,
                          void const* buffer, unsigned char* senseArea, unsigned short sectorSize,
                          int timeoutSeconds) {
  // The cast is needed because BusSectors has one buffer parameter for both directions. On this
  // path the buffer goes out with the write bit set.
  if (busOnly)
    return BusSectors(true, id, first, count, const_cast<void*>(buffer), senseArea, sectorSize,
                      timeoutSeconds);
  StorageDevice* device = Device(id);
  if (device == nullptr) return 13;
  return device->WriteSectors(id, first, count, static_cast<unsigned char const*>(buffer),
                              senseArea, sectorSize, timeoutSeconds);
}

// A bus-only engine's sectors go through its own DoSCSI, so that a bus put
// in its place sees them as commands.
int Storage::BusSectors(bool write, unsigned char id, unsigned long first, unsigned short count,
                        void* buffer, unsigned char* senseArea, unsigned short sectorSize,
                        int timeoutSeconds) {
  unsigned char cdb[10];
  // 0x28 and 0x2A are the SCSI READ(10) and WRITE(10) operation codes, which is why the command
  // block has ten bytes.
  sector_command::Build(cdb, write ? 0x2A : 0x28, first, count);
  // Widened before multiplying, so that two large 16-bit factors do not overflow an int. For
  // example, 128 sectors of 512 bytes make 65536 bytes.
  unsigned long const bytes = static_cast<unsigned long>(count) * sectorSize;
  if (bytes >= StorageDevice::kWriteBit) return 12;  // beyond what one command can carry
  // The length and the direction share one argument, so the size has to stay below the write bit
  // tested above.
  return DoSCSI(id, cdb, write ? bytes | StorageDevice::kWriteBit : bytes, buffer, senseArea,
                timeoutSeconds, 0);
}

// The id picks the device that runs the transfer, while the clusters carry disk ids of their own.
// With status 13, done and the sense area are left as they were.
int Storage::BackupClusters(unsigned char id, ClusterID const* clusters, unsigned short count,
                            unsigned short* done, unsigned char* senseArea, int timeoutSeconds) {
  StorageDevice* device = Device(id);
  if (device == nullptr) return 13;
  return device->BackupClusters(id, clusters, count, done, senseArea, timeoutSeconds);
}

// The counterpart of BackupClusters, with the same choice of device and the same untouched outputs
// on status 13.
int Storage::RestoreClusters(unsigned char id, ClusterID const* clusters, unsigned short count,
                             unsigned short* done, unsigned char* senseArea, int timeoutSeconds) {
  StorageDevice* device = Device(id);
  if (device == nullptr) return 13;
  return device->RestoreClusters(id, clusters, count, done, senseArea, timeoutSeconds);
}

int Storage::SetSectorSize(unsigned char id, unsigned short sectorSize, int tags) {
  StorageDevice* device = Device(id);
  if (device == nullptr) return 13;
  return device->SetSectorSize(id, sectorSize, tags);
}

int Storage::SetClusterSize(unsigned char id, unsigned long sectorsPerCluster,
                            unsigned long firstCluster, int multiplier) {
  StorageDevice* device = Device(id);
  if (device == nullptr) return 13;
  // The device takes plain ints, so both values must fit in an int.
  return device->SetClusterSize(id, static_cast<int>(sectorsPerCluster),
                                static_cast<int>(firstCluster), multiplier);
}

namespace {

// One cluster-sized buffer, or none when memory is short.
bool ClusterBuffer(std::vector<unsigned char>* buffer, unsigned long size) {
  try {
    // The zero fill matters to ZeroClusters, which writes this buffer out as it is; CopyClusters
    // overwrites it with each read.
    buffer->assign(size, 0);
  } catch (std::bad_alloc const&) {
    return false;
  }
  return true;
}

}  // namespace

// Lets the source device copy by itself when both disk ids are below 8, and otherwise moves one
// cluster at a time through host memory.
int Storage::CopyClusters(ClusterID const* from, ClusterID const* to, unsigned short count,
                          unsigned char* senseArea, int timeoutSeconds) {
  // Tested before the pointers, so an empty request succeeds even with null lists.
  if (count == 0) return 0;
  if (from == nullptr || to == nullptr) return 12;
  // The first cluster of each list decides the disk for the whole call, so the clusters in a list
  // must share one disk.
  auto const source = static_cast<unsigned char>(from[0].DiskID());
  auto const dest = static_cast<unsigned char>(to[0].DiskID());
  StorageDevice* reader = Device(source);
  StorageDevice* writer = Device(dest);
  if (source < 8 && dest < 8) {
    int const status = reader->CopyClusters(from, to, count, senseArea, timeoutSeconds);
    // Only kNotByItself leads on to the buffered copy; success or another error from the device is
    // final.
    if (status != StorageDevice::kNotByItself) return status;
  }
  std::vector<unsigned char> buffer;
  // The buffer is sized by the source's clusters, so both disks need the same cluster size. Status
  // 3 means there was no memory for it.
  if (!ClusterBuffer(&buffer, reader->ClusterSize())) return 3;
  int status = 0;
  // Stops at the first failed read or write. Clusters copied before that stay copied, and the
  // caller learns the status but not how far the copy got.
  for (unsigned short i = 0; i < count && status == 0; ++i) {
    status =
        reader->ReadCluster(source, from[i].RawCluster(), buffer.data(), senseArea, timeoutSeconds);
    if (status == 0)
      status =
          writer->WriteCluster(dest, to[i].RawCluster(), buffer.data(), senseArea, timeoutSeconds);
  }
  return status;
}

// Follows the pattern of CopyClusters: the device is asked first for ids below 8, then zeros are
// written from host memory.
int Storage::ZeroClusters(ClusterID const* clusters, unsigned short count, unsigned char* senseArea,
                          int timeoutSeconds) {
  if (count == 0) return 0;
  if (clusters == nullptr) return 12;
  // The disk comes from the first cluster alone, so one call must not mix disks.
  auto const disk = static_cast<unsigned char>(clusters[0].DiskID());
  StorageDevice* device = Device(disk);
  if (disk < 8) {
    int const status = device->ZeroClusters(clusters, count, senseArea, timeoutSeconds);
    if (status != StorageDevice::kNotByItself) return status;
  }
  std::vector<unsigned char> buffer;
  if (!ClusterBuffer(&buffer, device->ClusterSize())) return 3;
  int status = 0;
  // One zeroed buffer serves each write, since WriteCluster takes its data as const. The loop ends
  // at the first error.
  for (unsigned short i = 0; i < count && status == 0; ++i)
    status = device->WriteCluster(disk, clusters[i].RawCluster(), buffer.data(), senseArea,
                                  timeoutSeconds);
  return status;
}
