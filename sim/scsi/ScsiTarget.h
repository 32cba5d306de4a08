// SCSI targets of the simulated machine: devices on the storage card's bus,
// each a device path that answers the SG_IO request of the Linux sg
// interface, so that a real /dev/sgN can stand in for any of them. Disks are
// sparse raw images, tapes SIMH tape images, optical drives ISO 9660 / UDF
// or sparse DVD-RAM / BD-RE images under a drive profile.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/devfs/DeviceRegistry.h"

namespace sim {

// A rule that makes a target fail as a real drive does.
struct ScsiFault {
  enum Kind {
    kMediumError,    // reads and writes touching [first, last]: sense 3/11h or 3/0Ch
    kNotReady,       // every command but INQUIRY and REQUEST SENSE: sense 2/04h/01h
    kBusy,           // status BUSY
    kWriteProtect,   // writes: sense 7/27h; the mode header shows it
    kUnitAttention,  // sense 6/29h (power-on reset), once per count
    kFull,           // writes touching [first, last]: sense 7/27h/07h, as on a full host disk
    kHostFull,       // the host's file system has room for `first` more blocks of the sparse
                     // image: a write that needs more new blocks than are left gets the same
                     // sense as kFull
  };
  Kind kind = kMediumError;
  unsigned long long first = 0;
  unsigned long long last = ~0ULL;
  // How many commands it hits; negative: for ever.
  int count = -1;
};

class ScsiTarget : public platform::DeviceHandler {
 public:
  enum : int { kGood = 0x00, kCheckCondition = 0x02, kBusy = 0x08 };

  struct Identity {
    int type = 0;  // peripheral device type
    bool removable = false;
    std::string vendor = "MORVU";
    std::string product = "IMAGE DISK";
    std::string revision = "1.0";
    std::string serial;
  };

  struct Request {
    unsigned char const* cdb = nullptr;
    int cdbLength = 0;
    unsigned char* data = nullptr;
    size_t length = 0;
    bool out = false;
    size_t resid = 0;
    unsigned char sense[32] = {};
    int senseLength = 0;
  };

  explicit ScsiTarget(Identity identity);
  ~ScsiTarget() override;

  // The device path of a SCSI id on the storage card's bus.
  static std::string Path(unsigned int id);

  // One command; the SCSI status byte. Serialised per target.
  int Execute(Request& request);

  void AddFault(ScsiFault const& fault);
  void ClearFaults();
  // The medium was changed: the next command gets sense 6/28h.
  void MediumChanged();

  Identity const& Ident() const { return identity; }

  status_t Control(platform::DeviceFile& file, uint32 op, void* data, size_t length) override;

 protected:
  // The command itself, with the common rules applied and the lock held.
  virtual int Command(Request& r) = 0;
  // Whether a medium is present (TEST UNIT READY answers 2/3Ah otherwise).
  virtual bool HasMedium() const { return true; }
  virtual bool IsWriteCommand(unsigned char opcode) const;
  // The blocks a command touches, for the medium-error rule: false when none.
  virtual bool BlockRange(Request const& r, unsigned long long* first,
                          unsigned long long* count) const;

  int Check(Request& r, unsigned char key, unsigned char code, unsigned char qualifier,
            long long information = -1, unsigned char flags = 0);
  int Good(Request& r, size_t transferred);
  // Copies an answer into a data-in buffer, cut at its length.
  int Answer(Request& r, unsigned char const* bytes, size_t size);
  bool WriteProtected() const;
  void SetWriteProtected(bool on) { writeProtected = on; }
  // Uses up a medium-error rule over [first, first + count) when one
  // applies; false when none does.
  bool TakeMediumFault(unsigned long long first, unsigned long long count);
  // REASSIGN BLOCKS of one block: a spare takes its place, so the medium
  // errors over it end, and it joins the grown defect list.
  void Reassign(unsigned long long block);
  std::vector<unsigned long> const& GrownDefects() const { return grown; }
  // Whether a host-full rule still applies to some write.
  bool HasHostFullRule() const {
    for (auto const& f : faults)
      if (f.kind == ScsiFault::kHostFull && f.count != 0) return true;
    return false;
  }
  // Whether a write needing `grows` new blocks of the image finds no room
  // under a host-full rule (its count allows); the room taken otherwise.
  bool TakeHostFull(unsigned long long grows) {
    for (auto& f : faults) {
      if (f.kind != ScsiFault::kHostFull || f.count == 0 || grows == 0) continue;
      if (grows <= f.first) {
        f.first -= grows;
        return false;
      }
      if (f.count > 0) --f.count;
      return true;
    }
    return false;
  }

 private:
  int CommonRules(Request& r, bool* handled);
  Identity identity;
  std::vector<ScsiFault> faults;
  std::vector<unsigned long> grown;
  bool mediumChanged = false;
  bool writeProtected = false;
  std::mutex lock;
};

// A disk over a raw image file read and written at block * blockLength.
class DiskTarget : public ScsiTarget {
 public:
  using ScsiTarget::Open;
  DiskTarget(Identity identity, std::string imagePath, unsigned blockLength = 512,
             bool writeProtected = false);
  ~DiskTarget() override;

  // Makes (or resizes) a sparse image.
  static bool CreateImage(std::string const& path, long long bytes);

  std::string const& ImagePath() const { return path; }
  bool RemovalPrevented() const { return prevented; }
  // Another medium in a removable drive, as a user changes discs: the image
  // is opened as the constructor opens it and the next command hears of
  // the change. Only while no command runs; false when it cannot be opened.
  bool Insert(std::string const& imagePath, bool writeProtected = false);

  // The mode pages the drive answers (read-write error recovery, caching
  // and control, and those a drive model adds): MODE SELECT changes them,
  // only pages the drive has. A page is its bytes from the page code on.
  void SetModePage(std::vector<unsigned char> const& page);
  std::vector<unsigned char> ModePage(unsigned char code) const;
  // Whether the last MODE SELECT asked to save its pages.
  bool LastSelectSaved() const { return lastSave; }
  // A RAID controller: answers COPY with its mode code (0 until one came).
  void MakeRaidController();
  unsigned char RaidCode() const { return raidCode; }

 protected:
  int Command(Request& r) override;
  bool HasMedium() const override { return fd >= 0 && !ejected; }
  // Commands a subclass answers first; handled is set when it did.
  virtual int MediumCommand(Request& r, bool* handled);
  // MODE SENSE byte 1.
  virtual unsigned char MediumType() const { return 0; }
  // Whether MODE SENSE(10) gives the block descriptor (an MMC drive's has none).
  virtual bool TenByteBlockDescriptor() const { return true; }
  // Another medium was inserted.
  virtual void Inserted() {}
  unsigned long long Blocks() const;
  unsigned BlockLength() const { return blockLength; }
  // The medium's size measured again, after it grew.
  void Measure();
  int fd = -1;

 private:
  int Transfer(Request& r, unsigned long long lba, unsigned long long count, bool write);
  int ModeSense(Request& r, bool ten);
  int ModeSelect(Request& r, bool ten);
  std::string path;
  unsigned blockLength;
  bool prevented = false;
  bool ejected = false;
  std::map<unsigned char, std::vector<unsigned char>> pages;
  bool lastSave = false;
  bool raid = false;
  unsigned char raidCode = 0;

 protected:
  mutable std::mutex pageLock;
  // Resizes the medium to blocks of its block length (a format).
  bool Resize(unsigned long long blocks);

 private:
  void Open(bool writeProtected);
  unsigned long long blockCount = 0;
};

// An optical drive under a profile that names the drive model and the disc.
// A write-once disc (DVD-R, DVD+R, BD-R) is recorded as a drive records it:
// its image holds what was written so far, WRITE(10) goes only to the next
// writable address, tracks and the session are closed in turn, and the
// disc's state (its tracks, whether a track or the session is still open)
// is kept beside the image in IMAGE.disc, so that a writer stopped at any
// point leaves a disc that tells how far it got. A missing or empty image
// is a blank disc; an image with data and no state file a finished one.
class OpticalTarget : public DiskTarget {
 public:
  struct Profile {
    char const* name;
    char const* vendor;
    char const* product;
    unsigned char mediumType;  // MODE SENSE medium-type code
    int bookType;              // DVD book type, -1 for a disc that is no DVD
    char const* bdType;        // BD disc type "BDW", "BDR", "BDO", or ""
    bool writable;
    unsigned short mmcProfile;      // GET CONFIGURATION's current profile
    unsigned long writeOnceBlocks;  // a write-once disc's capacity, 0 for none
  };
  // Null for an unknown profile name.
  static Profile const* FindProfile(std::string const& name);

  OpticalTarget(Profile const& profile, std::string imagePath);

  // The parameter list of the last FORMAT UNIT, CDB byte 1 first.
  std::vector<unsigned char> LastFormat() const;
  // The progress indicators (of 65536) the next format reports, one to each
  // REQUEST SENSE while TEST UNIT READY answers "format in progress";
  // none: a format is done at once.
  void FormatProgress(std::vector<unsigned> steps);
  // The performance descriptor of the last SET STREAMING, and the read and
  // write speeds of the last SET CD SPEED.
  std::vector<unsigned char> LastStreaming() const;
  std::pair<unsigned, unsigned> LastCDSpeed() const;
  // The write speed GET PERFORMANCE reports, in kB/s.
  static constexpr unsigned long kWriteSpeed = 5540;

  // A write-once disc's state file beside its image.
  static std::string DiscStatePath(std::string const& image) { return image + ".disc"; }
  // READ DISC INFORMATION's disc status: 0 blank, 1 incomplete, 2 complete.
  int DiscStatus() const;

 protected:
  int MediumCommand(Request& r, bool* handled) override;
  unsigned char MediumType() const override { return profile.mediumType; }
  bool TenByteBlockDescriptor() const override { return false; }
  void Inserted() override {
    if (profile.writeOnceBlocks != 0) LoadDisc();
  }

 private:
  int Format(Request& r);
  bool Formattable() const;
  int Configuration(Request& r);
  // The write-once disc's commands.
  int RecordedCommand(Request& r, bool* handled);
  int WriteOnce(Request& r);
  int CloseTrackSession(Request& r);
  int DiscInformation(Request& r);
  int TrackInformation(Request& r);
  void LoadDisc();
  bool SaveDisc() const;
  unsigned long Recorded() const { return static_cast<unsigned long>(Blocks()); }
  // Holds a write to the drive's write speed.
  void Pace(size_t bytes);
  Profile profile;
  // The tracks' first blocks; the last is open while trackOpen.
  std::vector<unsigned long> trackStarts;
  bool trackOpen = false;
  bool sessionClosed = false;
  std::chrono::steady_clock::time_point writtenUntil{};
  std::vector<unsigned char> lastFormat;
  std::vector<unsigned> formatSteps;
  std::vector<unsigned> formatPending;
  std::vector<unsigned char> lastStreaming;
  std::pair<unsigned, unsigned> cdSpeed{0, 0};
};

// A tape in the SIMH tape image format: each record is a 32-bit
// little-endian length, the data (padded to an even length) and the length
// again; a length of 0 is a tape mark, FFFFFFFFh the end of the medium.
class TapeTarget : public ScsiTarget {
 public:
  using ScsiTarget::Read;
  using ScsiTarget::Write;
  // capacity: the bytes the tape holds, 0 for no limit.
  TapeTarget(Identity identity, std::string imagePath, long long capacity = 0);
  ~TapeTarget() override;

  std::string const& ImagePath() const { return path; }
  // The objects (blocks and tape marks) before the position.
  size_t Position() const { return position; }
  // Partition 1, when one is made, is a second SIMH image beside the
  // first: IMAGE.p1.
  static std::string PartitionPath(std::string const& image) { return image + ".p1"; }

 protected:
  int Command(Request& r) override;
  bool HasMedium() const override { return fd >= 0 && loaded; }
  bool BlockRange(Request const&, unsigned long long*, unsigned long long*) const override {
    return false;
  }

 private:
  struct Object {
    off_t offset;
    uint32_t length;  // 0: tape mark
  };
  void Index();
  off_t EndOffset() const;
  bool Truncate();
  bool Append(unsigned char const* data, uint32_t length);
  // Writes the staged records from at; the count of them now whole on the
  // image (a short write keeps whole records only).
  size_t WriteStaged(off_t at, size_t first);
  int Read(Request& r, unsigned long count);
  int Write(Request& r, unsigned long count);
  int Space(Request& r, long count, int code);
  int ModeSense(Request& r);
  int ModeSelect(Request& r);
  int LogSense(Request& r);
  bool SelectPartition(unsigned char partition);
  long long KBytesLeft() const;
  std::string path;
  long long capacity;
  int fd = -1;
  bool loaded = true;
  bool broken = false;  // the image ends inside a record
  std::vector<Object> objects;
  size_t position = 0;
  unsigned blockLength = 512;
  std::vector<unsigned char> staged;
  // The partition in use and the other one's state while it is not.
  struct Other {
    int fd = -1;
    std::vector<Object> objects;
    size_t position = 0;
    bool broken = false;
  } other;
  unsigned char partition = 0;
  bool partitioned = false;
  unsigned short partitionMB = 0;
};

}  // namespace sim
