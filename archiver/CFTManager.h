// The crash-recovery task "CFT:CFTManager": other tasks post the changes of
// a volume's allocation table to it without waiting, and once a second it
// has the copies of the open volumes written to the system disk. The copies
// themselves (tables, folders) belong to the file system above this
// library, which installs the Volumes it acts through; the controller
// installs whether a play or record volume is open.
//
// Messages are 16 bytes: the type in the second 16-bit word, then three
// 32-bit parameters.
#pragma once

#include <cstdint>

#include "RTXQueue.h"
#include "RTXTask.h"

class CFTManager : public RTXTask {
 public:
  enum Type : uint16_t {
    kSetNextCluster = 1,  // volume id, cluster, value
    kEntryCopy = 2,       // the file system's next entry copy
    kHeaderCopy = 13,     // the file system's next header record
    kNewProject = 10,
    kNothing = 11,
    kFlush = 12,
    kStopTimer = 15,
    kStartTimer = 16,
  };
  static constexpr unsigned long kQueueSize = 16384;
  // The end-of-chain value whose links are not logged.
  static constexpr uint32_t kQuietValue = 0x0FFFFFF3;

  // What the task does with the copies, supplied by the file system.
  class Volumes {
   public:
    virtual ~Volumes() = default;
    virtual void SetNextRecoveryCluster(int volumeId, unsigned long cluster,
                                        unsigned long value) = 0;
    // The second's writing of one volume's copies (ids 0 to 9); 1 when its
    // table copy was written.
    virtual int UpdateRecoveryCopies(int volumeId) = 0;
    // The next copy the file system handed in for a message of the type:
    // applied (or, with act false, only dropped).
    virtual void TakeCopy(uint16_t type, bool act) = 0;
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

  // Handles what is queued, without waiting; the count handled.
  int ProcessPending();
  void Handle(RTXMessage const& message);
  // The task: messages as they come, the flush once a second.
  void Main() override;

  // The crash-recovery debug switch.
  static int32_t debugFlag;

 private:
  RTXQueue queue;
  bool timerOn = true;
};

// The running task, or null.
extern CFTManager* theRecoveryManager;
