// One disk id's path to its disk. The base keeps the geometry, turns cluster
// transfers into sector transfers and answers everything else harmlessly;
// StorageSCSI drives a disk (or the optical drive) on the host SCSI bus.
#pragma once

#include "ClusterID.h"

class StorageDevice {
 public:
  // Answered by a device that cannot do the operation itself; the front end
  // then uses its buffered fall-back.
  static constexpr int kNotByItself = 4096;

  explicit StorageDevice(int id) : id(id) {}
  virtual ~StorageDevice() = default;
  StorageDevice(StorageDevice const&) = delete;
  StorageDevice& operator=(StorageDevice const&) = delete;

  virtual void Dump(unsigned long flags);
  virtual int Initialize() { return 0; }
  virtual void Shutdown() {}
  virtual int NumTracks() const { return 24; }
  virtual bool IsTrackValid(int track) const { return track < NumTracks(); }
  virtual int CanMirrorDisks() const { return 0; }
  virtual unsigned long ClusterSize() const { return clusterSize; }

  // count: bytes, bit 19 set for data out; sense: 32 bytes.
  virtual int DoSCSI(unsigned char, unsigned char const*, unsigned long, unsigned char*,
                     unsigned char*, int, int) {
    return 13;
  }
  virtual int ReadSectors(unsigned char, unsigned long, unsigned short, unsigned char*,
                          unsigned char*, unsigned short, int) {
    return 13;
  }
  virtual int ReadCluster(unsigned char disk, unsigned long cluster, unsigned char* data,
                          unsigned char* sense, int timeoutSeconds);
  virtual int WriteSectors(unsigned char, unsigned long, unsigned short, unsigned char const*,
                           unsigned char*, unsigned short, int) {
    return 13;
  }
  virtual int WriteCluster(unsigned char disk, unsigned long cluster, unsigned char const* data,
                           unsigned char* sense, int timeoutSeconds);
  virtual int CopyClusters(ClusterID const*, ClusterID const*, unsigned short, unsigned char*,
                           int) {
    return 13;
  }
  virtual int BackupClusters(unsigned char, ClusterID const*, unsigned short, unsigned short*,
                             unsigned char*, int) {
    return 13;
  }
  virtual int RestoreClusters(unsigned char, ClusterID const*, unsigned short, unsigned short*,
                              unsigned char*, int) {
    return 13;
  }
  virtual int ZeroClusters(ClusterID const*, unsigned short, unsigned char*, int) { return 13; }
  virtual int GetSense(unsigned char*) { return 0; }
  virtual int ResetSCSITransfers(int) { return 0; }
  virtual int ResetSCSIQueue() { return 0; }
  virtual int ResetSCSIBus() { return 0; }
  virtual int SetSectorSize(int id, unsigned long sectorSize, int allowTags);
  virtual int SetClusterSize(int id, int sectorsPerCluster, int firstClusterSector, int multiple);
  virtual int SetRecordMirror(int, int) { return 0; }

  int ID() const { return id; }
  unsigned long SectorSize() const { return sectorSize; }
  unsigned long SectorsPerCluster() const { return sectorsPerCluster; }
  unsigned long FirstClusterSector() const { return firstClusterSector; }
  unsigned long ClusterMultiple() const { return clusterMultiple; }
  unsigned long SectorsPerUnit() const { return sectorsPerUnit; }
  unsigned long BytesPerUnit() const { return bytesPerUnit; }
  bool AllowTags() const { return allowTags != 0; }

 private:
  int id;
  unsigned long sectorSize = 512;
  unsigned long clusterSize = 0x20000;
  unsigned long sectorsPerCluster = 256;
  unsigned long firstClusterSector = 0;
  unsigned long clusterMultiple = 1;
  unsigned long sectorsPerUnit = 256;
  unsigned long bytesPerUnit = 0x20000;
  int allowTags = 1;
};

// A disk on the host SCSI bus, or the ATAPI optical drive at id 8: moves
// sectors, clusters and tape blocks, plays nothing.
class StorageSCSI : public StorageDevice {
 public:
  explicit StorageSCSI(int id) : StorageDevice(id), atapiUnit(id == 8 ? 1 : 0) {}
  ~StorageSCSI() override;

  int Initialize() override;
  void Shutdown() override;
  int DoSCSI(unsigned char id, unsigned char const* cdb, unsigned long length, unsigned char* data,
             unsigned char* sense, int timeoutSeconds, int negotiate) override;
  int ReadSectors(unsigned char id, unsigned long lba, unsigned short count, unsigned char* data,
                  unsigned char* sense, unsigned short sectorSize, int timeoutSeconds) override;
  int WriteSectors(unsigned char id, unsigned long lba, unsigned short count,
                   unsigned char const* data, unsigned char* sense, unsigned short sectorSize,
                   int timeoutSeconds) override;
  int CopyClusters(ClusterID const*, ClusterID const*, unsigned short, unsigned char*,
                   int) override {
    return kNotByItself;
  }
  int ZeroClusters(ClusterID const*, unsigned short, unsigned char*, int) override {
    return kNotByItself;
  }
  int BackupClusters(unsigned char tapeId, ClusterID const* clusters, unsigned short count,
                     unsigned short* done, unsigned char* sense, int timeoutSeconds) override;
  int RestoreClusters(unsigned char tapeId, ClusterID const* clusters, unsigned short count,
                      unsigned short* done, unsigned char* sense, int timeoutSeconds) override;

  bool IsOpen() const { return handle >= 0; }

 private:
  // One command block once; the platform status (0 when issued) and the
  // SCSI status byte.
  int Issue(int fd, unsigned char const* cdb, int cdbLength, unsigned long length,
            unsigned char* data, unsigned char* sense, int timeoutSeconds, int* scsiStatus);
  // The tape transfers name other disks: their ids are opened on their own
  // bus paths, so that a cluster is read from its disk, not from the tape.
  int HandleOf(unsigned char id);
  int TapeClusters(bool backup, unsigned char tapeId, ClusterID const* clusters,
                   unsigned short count, unsigned short* done, unsigned char* sense,
                   int timeoutSeconds);
  int handle = -1;
  int atapiUnit;
  int others[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
