// SCSI and ATAPI device access as the file-system services use it: sector
// transfers by bus id, the drive checks, and the device objects of the last
// bus scan.
//
// Only the device objects of the last scan are talked to. A device object
// carries its own transport (the commands it can issue); until a bus
// transport is present the scan finds nothing, so every id answers "no
// device" and every transfer fails with the status of a missing drive, never
// with a pretended success.
#pragma once

#include <cstdint>

class ClusterID;
class RTXSemaphore;

// One device found by a bus scan. The transport operations are the device's
// own: a scanned device issues real commands, a test installs its own.
class SCSIDevice {
 public:
  // Device types of the INQUIRY data.
  enum : int { kDirectAccess = 0, kSequential = 1, kWORM = 4, kOptical = 5, kOpticalMemory = 7 };

  SCSIDevice(unsigned int id, int deviceType, char const* vendor, char const* product);
  virtual ~SCSIDevice();
  SCSIDevice(SCSIDevice const&) = delete;
  SCSIDevice& operator=(SCSIDevice const&) = delete;

  unsigned int ID() const { return id; }
  int DeviceType() const { return deviceType; }
  char const* Vendor() const { return vendor; }
  char const* Product() const { return product; }

  // Transport. Statuses: 0, 18 read error, 19 write error, 17 write
  // protected, 65 no medium / not ready, 29 format in progress.
  virtual int TestUnitReady() = 0;
  virtual int ReadCapacity(unsigned long* blocks, unsigned long* blockLength) = 0;
  virtual int ReadBlocks(unsigned long first, unsigned short blockLength, int count,
                         void* buffer) = 0;
  virtual int WriteBlocks(unsigned long first, unsigned short blockLength, int count,
                          void const* buffer) = 0;
  virtual int PreventRemoval(bool prevent) = 0;

  // Whether the medium is formatted.
  virtual bool IsFormatted() const { return true; }
  // Whether the medium refuses writes.
  virtual bool IsWriteProtected() const { return false; }

  bool IsDisk() const;
  bool IsTape() const { return deviceType == kSequential; }
  bool IsMO() const { return deviceType == kOpticalMemory; }
  // A removable-cartridge hard disk that reports itself as a CD/DVD drive.
  virtual bool IsHDMasqueradingAsDVD() const { return false; }
  // The drive rules of the known DVD-RAM models; other optical drives answer
  // from their disc structure.
  bool IsDVD_RAM() const;
  // Only the known BD-RE model, and only with a BD-RE disc in it.
  bool IsBD_RE() const;

  char const* VolumeLabel() const { return volumeLabel; }
  void VolumeLabel(char const* label);

  // ---- media of an optical drive ----
  // Cached medium-type code, DVD book type and read-only state; -1 makes the
  // next query read the value from the drive again.
  void MediaType(int code) { mediaType = code; }
  void DVDBookType(int type) { dvdBookType = type; }
  void ReadOnlyFlag(int flag) { readOnlyFlag = flag; }
  // The medium-type code (MODE SENSE): 1, 3, 4 CD-ROM; 2 CD-DA; 16 to 24 CD-R
  // (18, 19 open); 32 to 40 CD-RW (34, 35 open); others DVD or BD; -1 when
  // it cannot be read (no medium, not an optical drive).
  int GetMediaType();
  // 2 DVD-R, 3 DVD-RW, 9 DVD+RW, 10 DVD+R; -1 when it cannot be read.
  int GetDVDBookType();
  // The recorded book type, read first when none is recorded.
  int DVDBookType() const;
  bool IsDVD_R() const { return DVDBookType() == 2; }
  bool IsDVD_RW() const { return DVDBookType() == 3; }
  bool IsCD_R() const;
  bool IsCD_RW() const;
  bool IsCD_DA() const;
  bool IsReadOnlyDisk() const;
  // An optical drive holding no medium or not ready; false for other types.
  bool IsEmpty() const;
  // An optical drive whose MODE SENSE medium-type code is 0x71.
  bool IsDoorOpen() const;
  bool IsDVD_PLUS_RW() const;

 protected:
  // The disc structure's answers; false when it cannot be read.
  virtual bool DiscIsDVD_RAM() const { return false; }
  virtual bool DiscIsBD_RE() const { return false; }
  virtual bool DiscIsDVD_PLUS_RW() const { return false; }
  // What the drive answers now (MODE SENSE medium type, the disc's book
  // type, its read-only state); -1 when it cannot say.
  virtual int ReadMediaType() const { return -1; }
  virtual int ReadDVDBookType() const { return -1; }
  virtual int ReadReadOnly() const { return IsWriteProtected() ? 1 : 0; }

 private:
  unsigned int id;
  int deviceType;
  char vendor[9];
  char product[17];
  char volumeLabel[32];
  int RecordedMediaType() const;
  mutable int mediaType = -1;
  mutable int dvdBookType = -1;
  mutable int readOnlyFlag = -1;
};

class SCSI {
 public:
  static constexpr int kMaxIds = 10;
  // The largest transfer of one command.
  static constexpr unsigned long kMaxTransferBytes = 128 * 1024;

  // Scans the buses for ids 0 to 9; from then on transfers stop answering 16.
  static int Init();
  static void Quit();
  static bool IsInitialized();

  // The device object of an id 0 to 9 found by the last scan, or null.
  static SCSIDevice* Device(unsigned int id);

  // In chunks of at most kMaxTransferBytes under the card semaphore.
  // 0; 18 (read) or 19 (write) when a chunk fails or the id has no device;
  // 16 when SCSI is not initialised.
  static int ReadSectors(unsigned int id, void* buffer, unsigned long first,
                         unsigned short sectorSize, int count);
  static int WriteSectors(unsigned int id, void const* buffer, unsigned long first,
                          unsigned short sectorSize, int count);

  // Logs a buffer as hexadecimal lines under a title; a run of identical
  // lines is logged once, followed by "*".
  static void Dump(char const* title, unsigned char const* data, int length);

  // 0 when the id answers TEST UNIT READY (at least three tries) within the
  // time-out, 29 while a format is in progress, the last answer otherwise;
  // 13 "No SCSI device" for an id without a device, 16 before Init.
  static int WaitForDevice(unsigned int id, long long timeoutMicroseconds, int unused = 0,
                           int startUnit = 0);
  // READ CAPACITY.
  static int GetDriveSize(unsigned int id, unsigned long* blocks, unsigned long* blockLength);
  // Waits for the drive and fills what it learns (any output may be null):
  // capacity in blocks, sector size (512, 2048 for CD/DVD and MO drives),
  // device type; 22 for an unsupported sector size.
  static int CheckDrive(unsigned int id, unsigned long* capacity, unsigned short* sectorSize,
                        int* deviceType = nullptr, int* tags = nullptr);
  static int ResetDevice(unsigned int id, unsigned int* unused1, int* unused2);
  static int SetDriveParameters(unsigned int id, unsigned long bytesPerCluster,
                                unsigned long sectorSize, unsigned long firstClusterSector,
                                int tags, int megaCount);
  // Copies count clusters, each from its disk and raw cluster number to
  // its own, as the storage engine does: clusters of the size set for the
  // destination drive (SetDriveParameters), counted from its first cluster
  // sector on both disks. 0, 18 or 19 as the transfers, 3 without a buffer,
  // 12 when no cluster size was set.
  static int CopyClusters(ClusterID const* from, ClusterID const* to, int count);
  // Prevent / allow medium removal.
  static int LockDisk(unsigned int id, int* locked, int flag);
  static int UnlockDisk(unsigned int id, int flag);

  // Non-zero when the medium in the id refuses writes.
  static int IsTapeWriteProtected(unsigned int id);
  // Resets the buses, waits 0.5 s and rescans ids 0 to 9 (the slots keep
  // what was installed while no bus transport is present).
  static void Scan();
  // Sense key and additional sense code of the last failed command; a
  // transport records them when a command fails.
  static unsigned char LastSenseKey();
  static unsigned char LastSenseCode();
  static void LastSense(unsigned char key, unsigned char code);

  // The slot a bus scan fills: installs a device object for an id (owned
  // from then on; null removes it). Tests use it to put a target on the bus.
  static void InstallDevice(unsigned int id, SCSIDevice* device);

  // The card semaphore, taken inside each transfer (after "fileSyncSem").
  static RTXSemaphore* CardSem();
};
