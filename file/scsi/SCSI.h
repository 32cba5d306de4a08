// SCSI and ATAPI device access as the file-system services use it: sector
// transfers by bus id, the drive checks, and the device objects of the last
// bus scan.
//
// Commands reach the drives through the storage driver (theStorage); until
// it exists every command answers "no device", never a pretended success.
// A device object found by a scan issues real commands; one installed by a
// test may answer its transport itself.
#pragma once

#include <cstdint>

#include "file/scsi/SCSICommand.h"

class ClusterID;
class RTXSemaphore;

// Module switches (0 or 1).
extern int32_t FILESYS_DebugFlag;
extern int32_t MORVU_ioDebugFlag;
extern int MORVU_scsiSync;
extern int MORVU_scsiWide;
extern int MORVU_scsiUltra;
extern int MORVU_tagsFlag;
extern int FILESCSI_writeVerifyFlag;
extern int FILESCSI_tapeCompressionFlag;
extern int FILESCSI_stupidJazFlag;
extern int FILESCSI_defectsFlag;
extern int FILESCSI_driveTooLargeFlag;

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
  void DeviceType(unsigned int type) { deviceType = static_cast<int>(type); }
  char const* Vendor() const { return vendor; }
  char const* Product() const { return product; }
  char const* Rev() const { return revision; }
  // Copied, cut at the field (9 characters, 19 for product and serial).
  void Vendor(char const* text);
  void Product(char const* text);
  void Rev(char const* text);
  void Serial(char const* text);
  int RemovableFlag() const { return removable; }
  void LockedFlag(int on) { locked = on != 0; }
  void TagsFlag(int on) { tags = on; }
  // "DISK", "TAPE", "DVD ", "MO  ", "REV " for a cartridge hard disk that
  // reports itself as an optical drive, else "????".
  char const* DeviceString() const;

  // Learns what the device object needs of the drive (nothing here).
  virtual int Init() { return 0; }
  // Ejects the medium; nothing to eject here.
  virtual int Eject(int) { return 0; }

  // The device object of whatever answers INQUIRY at the id (a disk-family
  // or tape device), or null.
  static SCSIDevice* ScanDevice(unsigned int id);
  // Found by a scan: its transport is the bus.
  bool OnBus() const { return onBus; }
  bool IsLocked() const { return locked; }
  void Locked(bool on) { locked = on; }
  char const* Revision() const { return revision; }
  char const* Serial() const { return serial; }
  int Tags() const { return tags; }

  // Transport; by default real commands through SCSI::Do. Statuses: 0, 18
  // read error, 19 write error, 17 write protected, 65 no medium / not
  // ready, 29 format in progress, or those of SCSI::Do.
  virtual int TestUnitReady();
  virtual int ReadCapacity(unsigned long* blocks, unsigned long* blockLength);
  virtual int ReadBlocks(unsigned long first, unsigned short blockLength, int count, void* buffer);
  virtual int WriteBlocks(unsigned long first, unsigned short blockLength, int count,
                          void const* buffer);
  virtual int PreventRemoval(bool prevent);

  // Whether the medium is formatted (READ FORMAT CAPACITIES of an optical drive).
  virtual bool IsFormatted() const;
  // Whether the medium refuses writes (the mode header's write-protect bit).
  virtual bool IsWriteProtected() const;

  bool IsDisk() const;
  bool IsTape() const { return deviceType == kSequential; }
  bool IsMO() const { return deviceType == kOpticalMemory; }
  // A removable-cartridge hard disk that reports itself as a CD/DVD drive.
  virtual bool IsHDMasqueradingAsDVD() const;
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
  // What a drive with a medium does on Init and Eject.
  int InitMedia();
  int EjectMedia();
  // The disc structure's answers; false when it cannot be read.
  virtual bool DiscIsDVD_RAM() const;
  virtual bool DiscIsBD_RE() const;
  virtual bool DiscIsDVD_PLUS_RW() const;
  // What the drive answers now (MODE SENSE medium type, the disc's book
  // type, its read-only state); -1 when it cannot say.
  virtual int ReadMediaType() const;
  virtual int ReadDVDBookType() const;
  virtual int ReadReadOnly() const { return IsWriteProtected() ? 1 : 0; }

 private:
  friend class SCSI;
  // MATSHITA LF-D100 / LF-D200, HITACHI DVD-RAM: drives for DVD-RAM only.
  bool IsDedicatedDVDRAM() const;
  unsigned int id;
  int deviceType;
  char vendor[10];
  char product[20];
  char revision[10] = {};
  char serial[20] = {};
  int removable = 0;
  int tags = 0;
  bool onBus = false;
  bool locked = false;
  char volumeLabel[30];
  int RecordedMediaType() const;
  mutable int mediaType = -1;
  mutable int dvdBookType = -1;
  mutable int readOnlyFlag = -1;
};

// A device object that stands for nothing; no scan makes one.
class NullDevice : public SCSIDevice {
 public:
  using SCSIDevice::SCSIDevice;
};

// A drive with a medium. Init asks INQUIRY whether the medium can be removed
// (0 when it fails); Eject stops the drive and ejects the medium at once
// (START STOP UNIT).
class MediaDevice : public SCSIDevice {
 public:
  using SCSIDevice::SCSIDevice;
  int Init() override;
  int Eject(int) override;
};

// Disk-family and tape device objects of a scan.
class DiskDevice : public MediaDevice {
 public:
  using MediaDevice::MediaDevice;
};

class TapeDevice : public MediaDevice {
 public:
  using MediaDevice::MediaDevice;
};

class SCSI {
 public:
  static constexpr int kMaxIds = 10;
  // The largest transfer of one driver call.
  static constexpr unsigned long kMaxTransferBytes = 128 * 1024;

  // Creates the card semaphores and scans the bus; from then on commands
  // stop answering 16.
  static int Init();
  static void Quit();
  static bool IsInitialized();
  static int InitFlag() { return IsInitialized() ? 1 : 0; }
  static void InitFlag(int flag);

  // What the bus asks of the file-system services above it, registered by
  // them: whether an id may be scanned, whether id 8 holds a DVD-RAM or BD-RE
  // drive, and the read-only flag of the volume on an id.
  struct FileSystemHooks {
    int (*isDiskIDEnabled)(int id) = nullptr;
    bool (*isRewritableOptical)(int id) = nullptr;
    void (*setVolumeReadOnly)(int id, int flag) = nullptr;
  };
  static void SetFileSystemHooks(FileSystemHooks const& hooks);
  static FileSystemHooks const& GetFileSystemHooks();

  // ---- command execution ----
  // One command, retried once on a check condition that is neither end of
  // data (27) nor write protection (17). 0, 12, 13, 14, 15, 16, 17 or 27.
  static int Do(unsigned int id, SCSICommand* command);
  static int DoOnce(unsigned int id, SCSICommand* command);
  // A transfer negotiation message: type 1 synchronous, 3 wide.
  static int DoNegotiate(unsigned int id, int type, unsigned char period, unsigned char offset,
                         unsigned char width);
  static int ResetTransfers(int id);

  // The device object of an id 0 to 9 found by the last scan, or null.
  static SCSIDevice* Device(unsigned int id);

  // ---- disks ----
  static int GetDeviceType(unsigned int id, unsigned* type, char* vendor, char* product,
                           char* revision, char* serial, int* tags);
  static int IsDrive(unsigned int id);
  static int IsTape(unsigned int id);
  static int TestDevice(unsigned int id);

  // In chunks of at most kMaxTransferBytes under the card semaphore.
  // 0; 18 (read) or 19 (write) when a chunk fails or the id has no device;
  // 16 when SCSI is not initialised.
  static int ReadSectors(unsigned int id, void* buffer, unsigned long first,
                         unsigned short sectorSize, int count);
  static int WriteSectors(unsigned int id, void const* buffer, unsigned long first,
                          unsigned short sectorSize, int count);

  // Logs a buffer in lines of 8 bytes with their characters; a run of zero
  // lines inside the buffer is logged once as "00 ...".
  static void Dump(char const* title, unsigned char const* data, int length);

  // 0 when the id answers TEST UNIT READY (at least three tries) within the
  // time-out, 29 while a format is in progress, 65 for an empty drive, the
  // last answer otherwise; 13 "No SCSI device" for an id without a device,
  // 16 before Init. startUnit: a drive that is not ready is started.
  static int WaitForDevice(unsigned int id, long long timeoutMicroseconds, int unused = 0,
                           int startUnit = 0);
  // READ CAPACITY: the block count (last address + 1) and block length.
  static int GetDriveSize(unsigned int id, unsigned long* blocks, unsigned long* blockLength);
  // Waits for the drive and fills what it learns (any output may be null):
  // capacity in blocks, sector size (512, 2048 for CD/DVD and MO drives),
  // device type; 22 for an unsupported sector size.
  static int CheckDrive(unsigned int id, unsigned long* capacity, unsigned short* sectorSize,
                        int* deviceType = nullptr, int* tags = nullptr);
  static int ResetDevice(unsigned int id, unsigned int* type, int* tags);
  static int SetDriveParameters(unsigned int id, unsigned long bytesPerCluster,
                                unsigned long sectorSize, unsigned long firstClusterSector,
                                int tags, int megaCount);
  // Copies count clusters, each from its disk and raw cluster number to
  // its own, as the storage engine does: clusters of the size set for the
  // destination drive (SetDriveParameters), counted from its first cluster
  // sector on both disks. 0, 18 or 19 as the transfers, 3 without a buffer,
  // 12 when no cluster size was set.
  static int CopyClusters(ClusterID const* from, ClusterID const* to, int count);
  // Writes zeros over each cluster, located as CopyClusters does. 0; 14
  // with the sense recorded (ID bits 255) or 19 when a write fails.
  static int ZeroClusters(ClusterID const* clusters, int count);
  // Sets the mode of a RAID controller (0, 1, 2 or 4; other modes only read
  // its pages). *out is set to 0.
  static int ConfigureRAID(unsigned int id, int mode, int* out);
  // Prevent / allow medium removal.
  static int LockDisk(unsigned int id, int* locked, int flag);
  static int UnlockDisk(unsigned int id, int flag);

  // ---- tapes ----
  // 2 ready, 1 becoming ready, 0 no tape, 3 not ready or busy, 4 unknown.
  static int TapeStatus(unsigned int id);
  static int LockTape(unsigned int id, int immediate);
  static int UnlockTape(unsigned int id, int immediate, int unload);
  static int RewindTape(unsigned int id, int immediate);
  static int GetTapePosition(unsigned int id, unsigned char* partition, unsigned long* block);
  static int LocateTape(unsigned int id, unsigned long block, int changePartition,
                        unsigned char partition, int immediate);
  static int SkipBlocks(unsigned int id, int count);
  static int SkipFilemark(unsigned int id, int count);
  static int WriteFilemark(unsigned int id, int count);
  // Fixed 512-byte blocks at the tape's position.
  static int ReadTapeBlocks(unsigned int id, void* buffer, unsigned long blocks);
  static int WriteTapeBlocks(unsigned int id, void const* buffer, unsigned long blocks);
  // What is left of a partition in the drive's units (the Exabyte sense
  // count, else the capacity log page); -1 and 1 when the drive cannot tell.
  static int GetTapeKBytesLeft(unsigned int id, long* kilobytes, int partition);
  // Partitions: partition 1 beside partition 0, sizes in kilobytes.
  static int IsTapePartitionable(unsigned int id);
  static int IsTapePartitioned(unsigned int id);
  static int CreateTapePartition(unsigned int id, int kilobytes);
  static int GetTapePartitionSize(unsigned int id, int* kilobytes);
  // Clusters between their disks (located as CopyClusters does) and the
  // tape at its position. count: clusters, or with bit 15 the sectors of
  // the first cluster. *done: the clusters completed, in every case. A
  // restore that meets blank tape or a file mark ends with 0.
  static int BackupClusters(unsigned int id, ClusterID const* clusters, int count, int* done);
  static int RestoreClusters(unsigned int id, ClusterID const* clusters, int count, int* done);

  // ---- optical drives ----
  // Non-zero when the medium in the id refuses writes.
  static int IsTapeWriteProtected(unsigned int id);
  static int GetDVDBurnRate(unsigned int id, int* rate);
  static int SetDVDBurnRate(unsigned int id, unsigned int rate);
  static int SetCDBurnRate(unsigned int id, unsigned int rate);
  // READ DISC INFORMATION's disc status: 0 blank, 1 incomplete (written
  // and not closed), 2 complete; -1 when the drive does not tell.
  static int DiscStatus(unsigned int id);

  // Resets the bus, waits 0.5 s and rescans ids 0 to 9 (ids without a
  // target on the bus keep what a test installed).
  static void Scan();
  static SCSIDevice* Scan(unsigned int id);

  // ---- the last-sense record ----
  // ID bits: bit n for id n; 255 when the device cannot be told.
  static unsigned char LastSenseID();
  static unsigned char LastSenseKey();
  static unsigned char LastSenseCode();
  static unsigned char LastSenseQualifier();
  static unsigned long LastSenseLBA();
  static void LastSenseID(unsigned char bits);
  static void LastSenseKey(unsigned char key);
  static void LastSenseCode(unsigned char code);
  static void LastSenseQualifier(unsigned char qualifier);
  static void LastSense(unsigned char key, unsigned char code);
  // Records a 32-byte fixed-format sense buffer.
  static void LastSense(unsigned char idBits, unsigned char const* sense);

  // Issued, completed and failed reads, writes and other commands.
  struct Counters {
    unsigned readIssue, readDone, readError;
    unsigned writeIssue, writeDone, writeError;
    unsigned doIssue, doDone, doError;
  };
  static Counters GetCounters();

  // The slot a bus scan fills: installs a device object for an id (owned
  // from then on; null removes it). Tests use it to put a target on the bus.
  static void InstallDevice(unsigned int id, SCSIDevice* device);

  // The card semaphore of an id: "SCSISem", or "SCSISem1" for the odd ids
  // when two audio cards are present.
  static RTXSemaphore* CardSem(int id = 0);
};
