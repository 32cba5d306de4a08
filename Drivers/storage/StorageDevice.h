// One disk id's path to its disk. The base keeps the geometry, turns cluster
// transfers into sector transfers and answers everything else harmlessly;
// StorageSCSI drives a disk (or the optical drive) on the host SCSI bus.
#pragma once

#include "ChannelMask.h"
#include "ClusterID.h"
#include "Munge.h"
#include "Playlist.h"
#include "SampleNumber.h"

// Defines the common interface to one disk id and its two implementations, one for the host SCSI
// bus and one for the DSP board. The front end calls through the base class, so a device overrides
// just what it can do. Base defaults fall into two groups: play and set-up commands answer 0
// without acting, while data transfers answer 13, so that an untouched buffer is not taken for
// data. Cluster reads and writes are built in the base on the virtual sector calls and on the
// geometry kept there, so the geometry has to be set before clusters are moved.
typedef ChannelMaskTemplate<PhysicalChannelMaskType> StorageMask;

class StorageDevice {
 public:
  // Answered by a device that cannot do the operation itself; the front end
  // then uses its buffered fall-back.
  static constexpr int kNotByItself = 4096;
  // Set in a raw command's length when its data go to the device.
  static constexpr unsigned long kWriteBit = 0x80000;

  explicit StorageDevice(int id) : id(id) {}
  // Virtual because devices are held and deleted as StorageDevice pointers; StorageSCSI closes its
  // descriptors in its own destructor.
  virtual ~StorageDevice() = default;
  // Not copyable: a copy of a derived device would hold the same descriptors, and both would close
  // them.
  StorageDevice(StorageDevice const&) = delete;
  StorageDevice& operator=(StorageDevice const&) = delete;

  virtual void Dump(unsigned long flags);
  // 0 also stands for a device with nothing to open, so success here does not prove that a disk is
  // present.
  virtual int Initialize() { return 0; }
  virtual void Shutdown() {}
  virtual void InitCopyBufferClusters(ClusterID const*, int) {}
  virtual int NumTracks() const { return 24; }
  // Asks the virtual NumTracks, so a class that changes the number of tracks moves this limit too.
  virtual bool IsTrackValid(int track) const { return track < NumTracks(); }
  virtual int CanMirrorDisks() const { return 0; }
  // The cluster transfers of the base read the field directly, so overriding this alone does not
  // change how many sectors they move.
  virtual unsigned long ClusterSize() const { return clusterSize; }

  // Transport, configuration and play set-up: only the board plays.
  virtual int SetSampleCount(SampleNumber, SampleNumber, SampleNumber) { return 0; }
  // A 0 from this group of defaults means no error, not that something happened. Callers can send
  // play commands to a disk-only device without testing its kind first.
  virtual int Direction(unsigned char) { return 0; }
  virtual int XfadeTime(unsigned long, unsigned long, unsigned long, unsigned long, unsigned long,
                        unsigned long) {
    return 0;
  }
  virtual int CancelAutoPunch() { return 0; }
  virtual int ResetAndHold() { return 0; }
  virtual int WriteVerify(int) { return 0; }
  virtual int SampleSize(int) { return 0; }
  virtual int EnableCompensation(int) { return 0; }
  virtual int EnableCompression(int) { return 0; }
  virtual int Cue(unsigned char, unsigned char, unsigned long) { return 0; }
  virtual int Arm(SampleNumber, StorageMask, StorageMask, StorageMask) { return 0; }
  virtual int Go(unsigned long) { return 0; }
  virtual int Pause(SampleNumber) { return 0; }
  virtual int Jog(unsigned long, unsigned long) { return 0; }
  virtual int ScrubbingUpdate(StorageMask) { return 0; }
  virtual int Slip(StorageMask, int, unsigned short*) { return 0; }
  virtual int SlipAndCue(StorageMask, SampleNumber) { return 0; }
  // The default answers 0 but leaves the output untouched, so the caller should give the counter a
  // value beforehand. The same goes for GetSyncTime and for the result of Slip.
  virtual int ReadCounter(unsigned long*) { return 0; }
  virtual int GetSyncTime(unsigned long*, SampleNumber*) { return 0; }
  virtual int StartSMPTEOut(SampleNumber) { return 0; }
  virtual int StartSMPTE(int) { return 0; }
  virtual int AssignChannels(StorageMask, StorageMask, int) { return 0; }
  virtual int MorePlaylists(unsigned char, Playlist const*, int) { return 0; }
  virtual int MoreClusters(unsigned char, ClusterID const*, int) { return 0; }
  virtual int GroupTracks(unsigned char, StorageMask, int) { return 0; }
  virtual int ComputeMungeBlock(MungeOp const*, unsigned short, int) { return 0; }
  virtual int ReverseAudio(Playlist const*, ClusterID const*, int, int) { return 0; }
  virtual int GainChange(Playlist const*, ClusterID const*, unsigned long, unsigned long,
                         unsigned long, unsigned long, unsigned long, int) {
    return 0;
  }
  virtual void SetByteRatio(int) {}

  // count: bytes, bit 19 set for data out; sense: 32 bytes.
  virtual int DoSCSI(unsigned char, unsigned char const*, unsigned long, unsigned char*,
                     unsigned char*, int, int) {
    // The same code StorageSCSI gives when it has no open descriptor, so callers handle both cases
    // alike.
    return 13;
  }
  virtual int ReadSectors(unsigned char, unsigned long, unsigned short, unsigned char*,
                          unsigned char*, unsigned short, int) {
    return 13;
  }
  // Not meant to need an override: it computes the first sector and calls ReadSectors, which each
  // kind of device supplies.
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
    // Plain failure, not kNotByItself: a device that wants the front end's buffered fall-back has
    // to override this and say so, as StorageSCSI does. The same holds for ZeroClusters.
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
  // Answers 0 without writing to the buffer, so its contents are the caller's own.
  virtual int GetSense(unsigned char*) { return 0; }
  virtual int FillMemory(unsigned long) { return 0; }
  virtual int ResetSCSITransfers(int) { return 0; }
  virtual int ResetSCSIQueue() { return 0; }
  virtual int ResetSCSIBus() { return 0; }
  // The bus is ready again when the reset returns (no recovery time to wait).
  virtual bool BusSettlesAtOnce() { return false; }
  // Both setters refuse values that would break the cluster arithmetic with 12 and then change
  // nothing. Call this one before SetClusterSize, which multiplies by the sector size set here.
  virtual int SetSectorSize(int id, unsigned long sectorSize, int allowTags);
  virtual int SetClusterSize(int id, int sectorsPerCluster, int firstClusterSector, int multiple);
  virtual int SetRecordMirror(int, int) { return 0; }

  // The getters are not virtual and return the stored geometry as the last accepted setter call
  // left it.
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
  // The starting values agree with each other: 256 sectors of 512 bytes make 0x20000 bytes, and a
  // unit is one cluster. Change them only together, or through the setters, which recompute the
  // dependent ones.
  unsigned long sectorSize = 512;
  unsigned long clusterSize = 0x20000;
  unsigned long sectorsPerCluster = 256;
  // Kept for callers to ask for; the base's own cluster transfers do not add it.
  unsigned long firstClusterSector = 0;
  // The number of clusters in one unit. sectorsPerUnit and bytesPerUnit are derived from it: a
  // multiple of 4 with the starting cluster size gives 1024 sectors and 0x80000 bytes.
  unsigned long clusterMultiple = 1;
  unsigned long sectorsPerUnit = 256;
  unsigned long bytesPerUnit = 0x20000;
  int allowTags = 1;
};

// A disk on the host SCSI bus, or the ATAPI optical drive at id 8: moves
// sectors, clusters and tape blocks, plays nothing.
class StorageSCSI : public StorageDevice {
 public:
  // Id 8 becomes the optical unit here and nowhere else; with the three-argument constructor the
  // caller decides. Nothing is opened yet: without lazy, commands answer 13 until Initialize has
  // opened the device.
  explicit StorageSCSI(int id) : StorageSCSI(id, id == 8, false) {}
  // lazy: the disk is opened when first used (until it opens), for a bus
  // whose targets may appear after the front end was made.
  StorageSCSI(int id, bool atapi, bool lazy)
      : StorageDevice(id), atapiUnit(atapi ? 1 : 0), lazyOpen(lazy) {}
  ~StorageSCSI() override;

  // An ordinary disk that does not open still gives 0, so IsOpen is the way to learn whether it is
  // there. Only the optical unit reports a failure.
  int Initialize() override;
  void Shutdown() override;
  // Every transfer of this class ends here, so the limit on the byte count, the sense handling and
  // the single retry apply to all of them.
  int DoSCSI(unsigned char id, unsigned char const* cdb, unsigned long length, unsigned char* data,
             unsigned char* sense, int timeoutSeconds, int negotiate) override;
  int ReadSectors(unsigned char id, unsigned long lba, unsigned short count, unsigned char* data,
                  unsigned char* sense, unsigned short sectorSize, int timeoutSeconds) override;
  int WriteSectors(unsigned char id, unsigned long lba, unsigned short count,
                   unsigned char const* data, unsigned char* sense, unsigned short sectorSize,
                   int timeoutSeconds) override;
  int CopyClusters(ClusterID const*, ClusterID const*, unsigned short, unsigned char*,
                   int) override {
    // Distinct from the error codes 12 to 15, so the front end can tell a refusal to copy from a
    // failed copy.
    return kNotByItself;
  }
  int ZeroClusters(ClusterID const*, unsigned short, unsigned char*, int) override {
    return kNotByItself;
  }
  // A tape run keeps one cluster in memory at a time. The clusters may lie on several disks, since
  // each names its own.
  int BackupClusters(unsigned char tapeId, ClusterID const* clusters, unsigned short count,
                     unsigned short* done, unsigned char* sense, int timeoutSeconds) override;
  int RestoreClusters(unsigned char tapeId, ClusterID const* clusters, unsigned short count,
                      unsigned short* done, unsigned char* sense, int timeoutSeconds) override;

  int ResetSCSIBus() override;

  // For a lazy device this stays false until the first command has opened it.
  bool IsOpen() const { return handle >= 0; }
  bool IsATAPIUnit() const { return atapiUnit != 0; }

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
  // Owned by this object. Any negative value means closed; 0 is a valid descriptor, which is why
  // tests compare with >= 0.
  int handle = -1;
  int atapiUnit;
  bool lazyOpen;
  // Descriptors of the other ids on the bus, indexed by id, opened on demand and closed with the
  // device. Each entry must be written out as -1: a shorter list would fill the rest with 0, which
  // counts as open.
  int others[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// A disk id of the accelerator board: every operation goes to the DSP board
// driver (theJR37), whose board carries the audio disks' SCSI channels and
// plays and records the tracks itself. Without the driver it answers as the
// base does.
class StorageVelmoretta : public StorageDevice {
 public:
  // Holds nothing of its own beyond the base's id and geometry. Initialize and Shutdown are not
  // overridden, so they open and close nothing for such an id.
  explicit StorageVelmoretta(int id) : StorageDevice(id) {}

  void InitCopyBufferClusters(ClusterID const* clusters, int count) override;
  int NumTracks() const override;
  bool IsTrackValid(int track) const override;
  int CanMirrorDisks() const override;
  int SetSampleCount(SampleNumber a, SampleNumber b, SampleNumber c) override;
  int Direction(unsigned char forward) override;
  int XfadeTime(unsigned long a1, unsigned long a2, unsigned long b1, unsigned long b2,
                unsigned long c1, unsigned long c2) override;
  int CancelAutoPunch() override;
  int ResetAndHold() override;
  int WriteVerify(int on) override;
  int SampleSize(int size) override;
  int EnableCompensation(int on) override;
  int EnableCompression(int on) override;
  int Cue(unsigned char track, unsigned char listIndex, unsigned long offset) override;
  int Arm(SampleNumber at, StorageMask first, StorageMask second, StorageMask third) override;
  int Go(unsigned long counter) override;
  int Pause(SampleNumber at) override;
  int Jog(unsigned long factor, unsigned long counter) override;
  int ScrubbingUpdate(StorageMask tracks) override;
  int Slip(StorageMask tracks, int amount, unsigned short* result) override;
  int SlipAndCue(StorageMask tracks, SampleNumber at) override;
  int ReadCounter(unsigned long* counter) override;
  int GetSyncTime(unsigned long* time, SampleNumber* at) override;
  int StartSMPTEOut(SampleNumber at) override;
  int StartSMPTE(int on) override;
  int AssignChannels(StorageMask play, StorageMask record, int mode) override;
  int MorePlaylists(unsigned char track, Playlist const* lists, int first) override;
  int MoreClusters(unsigned char disk, ClusterID const* clusters, int first) override;
  int GroupTracks(unsigned char group, StorageMask tracks, int reset) override;
  int ComputeMungeBlock(MungeOp const* ops, unsigned short count, int samplesPerCluster) override;
  int ReverseAudio(Playlist const* sources, ClusterID const* destinations, int n,
                   int samplesPerCluster) override;
  int GainChange(Playlist const* sources, ClusterID const* destinations, unsigned long a,
                 unsigned long b, unsigned long c, unsigned long d, unsigned long n,
                 int samplesPerCluster) override;
  void SetByteRatio(int ratio) override;
  int DoSCSI(unsigned char id, unsigned char const* cdb, unsigned long length, unsigned char* data,
             unsigned char* sense, int timeoutSeconds, int negotiate) override;
  // The inherited ReadCluster and WriteCluster reach the board through this override and the next
  // one, with sector numbers worked out from the geometry in the base.
  int ReadSectors(unsigned char id, unsigned long lba, unsigned short count, unsigned char* data,
                  unsigned char* sense, unsigned short sectorSize, int timeoutSeconds) override;
  int WriteSectors(unsigned char id, unsigned long lba, unsigned short count,
                   unsigned char const* data, unsigned char* sense, unsigned short sectorSize,
                   int timeoutSeconds) override;
  // Overridden together with ZeroClusters, so that neither falls back to the base's flat 13.
  int CopyClusters(ClusterID const* from, ClusterID const* to, unsigned short count,
                   unsigned char* sense, int timeoutSeconds) override;
  int BackupClusters(unsigned char tapeId, ClusterID const* clusters, unsigned short count,
                     unsigned short* done, unsigned char* sense, int timeoutSeconds) override;
  int RestoreClusters(unsigned char tapeId, ClusterID const* clusters, unsigned short count,
                      unsigned short* done, unsigned char* sense, int timeoutSeconds) override;
  int ZeroClusters(ClusterID const* clusters, unsigned short count, unsigned char* sense,
                   int timeoutSeconds) override;
  int GetSense(unsigned char* sense) override;
  int FillMemory(unsigned long value) override;
  int ResetSCSITransfers(int device) override;
  int ResetSCSIQueue() override;
  int ResetSCSIBus() override;
  bool BusSettlesAtOnce() override;
  // The geometry fields are private to the base, so these overrides can change them only through
  // the base's setters. Leaving those calls out would let the inherited cluster transfers go on
  // with the old geometry.
  int SetSectorSize(int id, unsigned long sectorSize, int allowTags) override;
  int SetClusterSize(int id, int sectorsPerCluster, int firstClusterSector, int multiple) override;
  int SetRecordMirror(int source, int destination) override;

 private:
  int SetDeviceParameters();
};
