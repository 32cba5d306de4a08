// The crash-recovery task "CFT:CFTManager": other tasks post the changes of
// a volume's allocation table to it without waiting, and once a second it
// has the copies of the open volumes written to the system disk. The copies
// themselves (tables, folders) are the audio volumes' (FatRecovery.cpp),
// which install the Volumes the task acts through (the tests their own);
// the controller above installs whether a play or record volume is open.
//
// Messages are 16 bytes: the type in the second 16-bit word, then three
// 32-bit parameters.
#pragma once

#include <atomic>
#include <cstdint>

#include "RTXQueue.h"
#include "RTXTask.h"

class CFTManager : public RTXTask {
 public:
  enum Type : uint16_t {
    kSetNextCluster = 1,  // volume id, cluster, value
    kEntryCopy = 2,       // the file system's next entry copy
    kDirtyUnit = 3,       // the file system's next folder notice: a unit changed
    kGrowDir = 4,         // ... the folder grew
    kUnitCount = 5,       // ... the folder's unit count was set
    kPartialRegion = 9,   // slot of a region image, track, volume id
    kHeaderCopy = 13,     // the file system's next header record
    kHeadersSaved = 14,   // the file system's next folder notice: headers on the disk
    kNewProject = 10,
    kNothing = 11,
    kFlush = 12,
    kStopTimer = 15,
    kStartTimer = 16,
  };
  static constexpr unsigned long kQueueSize = 16384;
  // The end-of-chain value whose links are not logged.
  static constexpr uint32_t kQuietValue = 0x0FFFFFF3;
  // Partial regions: 48-byte images, one list a volume id and record list.
  static constexpr int kRegionBytes = 48;
  static constexpr int kRegionLists = 24;
  static constexpr int kVolumeIds = 10;

  // What the task does with the copies, supplied by the file system.
  class Volumes {
   public:
    virtual ~Volumes() = default;
    virtual void SetNextRecoveryCluster(int volumeId, unsigned long cluster,
                                        unsigned long value) = 0;
    // The second's writing of one volume's copies (ids 0 to 9); 1 when its
    // table copy was written.
    virtual int UpdateRecoveryCopies(int volumeId) = 0;
    // The next copy or folder notice the file system handed in for a
    // message of the type: applied (or, with act false, only dropped).
    virtual void TakeCopy(uint16_t type, bool act) = 0;
    // Appends one record to the partial-region file `list` of the
    // volume's audio folder; 0, or 21 when there is no such file.
    virtual int AddRecoveryRegion(int volumeId, int list, unsigned char const* record, int bytes) {
      (void)volumeId, (void)list, (void)record, (void)bytes;
      return 21;
    }
    // Whether the volume has an audio folder that keeps the files.
    virtual bool HasRecoveryDir(int volumeId) {
      (void)volumeId;
      return false;
    }
  };

  CFTManager();
  ~CFTManager() override;

  static void InstallVolumes(Volumes* volumes);
  // True while the controller has a play or record volume open; nothing is
  // open without one.
  static void InstallPlayOpenVol(bool (*isOpen)());
  static bool PlayOpenVol();

  // Posts without waiting: false when a full queue or no task dropped it.
  static bool Post(uint16_t type, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);
  RTXQueue* MessageQueue() { return &queue; }
  // A region recorded so far (its 48-byte image) for the volume: the image
  // waits in a table of the task's and the message carries its slot, as a
  // pointer does not fit a message word. False when it was dropped.
  static bool PostPartialRegion(unsigned char const* image, int track, int volumeId);
  // Partial regions waiting for the volume's next table write, and their
  // writing: every list's records appended to its file, the lists emptied.
  int PartialRegionCount(int volumeId, int list) const;
  void SaveRecoveryRegions(int volumeId);

  // Handles what is queued, without waiting; the count handled.
  int ProcessPending();
  // The same within a flush, the second's copies about to be written from
  // the volumes as they are now: what was posted before goes in first. A
  // flush queued meanwhile is dropped, this one being under way.
  int ApplyQueued();
  // Any task. While suspended the task handles nothing (messages wait, no
  // flush); clearMessages drops what waits at the call, as it would be
  // dropped with no volume open (copies discarded, header records kept by
  // their folder, regions freed).
  void Suspend(bool clearMessages);
  void Resume(bool clearMessages);
  bool Suspended() const { return suspended.load(); }
  // Drops every waiting message; the count dropped.
  int DropPending();
  void Handle(RTXMessage const& message);
  // The task: messages as they come, the flush once a second.
  void Main() override;

  // The tick's flush stopped and started again; with clearMessages what
  // waits is dropped.
  void SuspendTimer(bool clearMessages);
  void ResumeTimer(bool clearMessages);
  // Hexadecimal text ("0x" allowed) up to its first non-digit; -1 for a
  // text of 256 characters or more.
  static long axtoi(char const* text);

  // Header records added since the header file was last emptied.
  int HeaderCount() const { return headerCount; }

  // The crash-recovery debug switch ("/CFTDEBUG").
  static int32_t& debugFlag;

 private:
  void ClearPending(char const* line);
  int HandleQueued(bool flushes);

  RTXQueue queue;
  std::atomic<bool> timerOn{true};
  std::atomic<bool> suspended{false};
  struct RegionLists;
  RegionLists* regions;
  int headerCount = 0;
};

// The running task, or null.
extern CFTManager* theRecoveryManager;
