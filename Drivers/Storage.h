// The storage engine's class-wide settings that the file-system services
// read. The engine records the host ATAPI driver it opened; until then there
// is none.
#pragma once

class Storage {
 public:
  Storage() = default;
  virtual ~Storage();
  Storage(Storage const&) = delete;
  Storage& operator=(Storage const&) = delete;

  // ---- the SCSI bus (StorageSCSI.cpp) ----
  // One command block to an id. count: the byte count, bit 19 set for data
  // out; sense: 32 bytes, cleared first. 0 success, 13 no device or not
  // issued, 14 check condition (sense filled), 15 busy, 12 other failure.
  // A first check condition with sense key 3 or 4, or without sense data,
  // is repeated once. A non-zero mode is a negotiation message, answered 0.
  virtual int DoSCSI(unsigned char id, unsigned char const* cdb, unsigned long count, void* data,
                     unsigned char* sense, int timeoutSeconds, int mode);
  virtual int ReadSectors(unsigned char id, unsigned long first, unsigned short count, void* buffer,
                          unsigned char* sense, unsigned short sectorSize, int timeoutSeconds);
  virtual int WriteSectors(unsigned char id, unsigned long first, unsigned short count,
                           void const* buffer, unsigned char* sense, unsigned short sectorSize,
                           int timeoutSeconds);
  virtual int ResetSCSIBus();
  virtual int ResetSCSITransfers(int id);
  virtual int SetSectorSize(unsigned char id, unsigned short sectorSize, int tags);
  virtual int SetClusterSize(unsigned char id, unsigned long sectorsPerCluster,
                             unsigned long firstCluster, int multiplier);
  // Record mirroring belongs to the first storage device: the DSP board when
  // one is loaded; the host card's bus cannot mirror.
  virtual bool CanMirrorDisks() const;
  // (-1, -1) turns it off.
  virtual int SetRecordMirror(int source, int dest);
  // The device path of a SCSI id on the storage card's bus.
  static void TargetPath(unsigned int id, char* path, int size);

  // The open descriptor of the host ATAPI device driver, negative when none.
  static int ATAPIDriver() { return atapiDriver; }
  static void SetATAPIDriver(int descriptor) { atapiDriver = descriptor; }
  // The ATAPI MMC-2 setting: whether an optical drive is connected to the
  // host (set when the storage engine is made; off until then).
  static bool UseATAPI_MMC2() { return useATAPI_MMC2; }
  static void UseATAPI_MMC2(bool on) { useATAPI_MMC2 = on; }
  // The most clusters one cluster request (copy, zero, backup, restore,
  // reverse, gain) may name; callers split longer runs.
  static int MaxClusters() { return kMaxClusters; }

 private:
  static constexpr int kMaxClusters = 32;
  static int atapiDriver;
  static bool useATAPI_MMC2;
  int fds[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int Open(unsigned char id);
};

// The storage driver; null until the recording engine makes it.
extern Storage* theStorage;
// The DSP boards the T31 driver loaded (0, 1 or 2); it owns the count.
extern int cardCount;
