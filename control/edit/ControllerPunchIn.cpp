// After a recording pass the regions the engine queued go into the song.
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "control/inc/PunchIn.h"
#include "control/inc/RecordStream.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"

namespace {

// Brings the regions left by a recording pass into the song. AsyncNewRegions asks the engine
// whether regions wait and, if so, runs NPEPunchIn, where PunchIn does the merge and reaches the
// controller through this host. The host only borrows the controller and lives on the stack for
// one merge.
class ControllerPunchHost : public PunchHost {
 public:
  explicit ControllerPunchHost(Controller* controller) : c(controller) {}
  int AbortRecordFlag() override { return c->AbortRecordFlag(); }
  void AbortRecordFlag(int flag) override { c->AbortRecordFlag(flag); }
  PhysMask ChangedTracks() override { return c->ChangedTracksMask(); }
  void ShowTracks(PhysMask tracks) override {
    if (theGrafix != nullptr) theGrafix->ChangeTracks(c->Physical2LogicalMask(tracks));
  }
  FileMap* RecordedFiles() override { return RecordStream::NewFilesMap(); }

 private:
  Controller* c;
};

}  // namespace

void Controller::NPEPunchIn() {
  ControllerPunchHost host(this);
  PunchIn(&host, editUndo).Merge();
}

int Controller::AsyncNewRegions() {
  if (theQD6 == nullptr || theQD6->IsNewRegions() == 0) return 0;
  // Both flags are read before the merge, because the host lets PunchIn set the abort flag and the
  // choices below need the values from before it.
  int const chasing = slaveChaseFlag;
  int const aborted = abortRecordFlag;
  NPEPunchIn();
  if (thePrefs != nullptr && thePrefs->NewProjectPerTakeFlag() != 0 && aborted == 0)
    AutoTakeProject();
  if (chasing != 0) return DoSlaveChaseFlag(1);
  return 0;
}
