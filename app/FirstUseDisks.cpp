// The audio disks a fresh machine brings: images nothing was ever written to.
#include "app/FirstUseDisks.h"

#include <mutex>
#include <utility>

#include "ContCommand.h"
#include "Controller.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "engine/QD6.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"

namespace {

// The first choices of the disk initialisation chain.
constexpr int kAudioBwavKind = 64;
constexpr int kClusterBytes = 0x8000;
constexpr int kMetaClusters = 3;
constexpr int kWithWaveforms = 1;

std::mutex M_lock;
std::vector<unsigned> M_blankIds;

// Whether the disk now carries a valid boot sector, read without the
// mount's error lines (the start-up mount has logged its own already).
bool HoldsBootSector(int volumeId) {
  BootSector* boot = nullptr;
  bool const valid =
      BootSector::Read(volumeId, &boot, 512) == 0 && boot != nullptr && boot->IsValid();
  delete boot;
  return valid;
}

class InitialiseFirstUseDisksCommand : public ContCommand {
 public:
  InitialiseFirstUseDisksCommand() : ContCommand(0, 0, 0, 0, 0) {}
  char const* Name() const override { return "InitialiseFirstUseDisks"; }
  int Execute() override {
    std::vector<unsigned> ids;
    {
      std::lock_guard<std::mutex> guard(M_lock);
      ids = M_blankIds;
    }
    int made = 0;
    for (unsigned const id : ids) {
      int const volumeId = static_cast<int>(id);
      if (theQD6 == nullptr || theFileSystem == nullptr) break;
      // Before the start-up mount a disk has no volume object yet.
      FileVolume* const volume = theFileSystem->Volume(volumeId);
      if (theFileSystem->SysVolume(volumeId) == nullptr) continue;
      // A disk that mounted or carries a file system is the user's: left alone.
      if ((volume != nullptr && volume->IsMounted()) || HoldsBootSector(volumeId)) continue;
      Printf("Disk %X is blank: initializing it for audio", volumeId);
      int const status = theQD6->InitDisk(volumeId, kClusterBytes, kMetaClusters, kAudioBwavKind,
                                          kWithWaveforms, 0);
      if (status != 0) {
        Printf("CAN'T INIT DISK %X: err %d [%s]", volumeId, status, ErrorText(status));
        continue;
      }
      Printf("INIT %X: COMPLETE", volumeId);
      ++made;
    }
    std::lock_guard<std::mutex> guard(M_lock);
    M_blankIds.clear();  // first use only: never twice in one run
    return made;
  }
};

}  // namespace

void MorvuApp_FirstUseDisks(std::vector<unsigned> ids) {
  std::lock_guard<std::mutex> guard(M_lock);
  M_blankIds = std::move(ids);
}

void MorvuApp_AnnounceFirstUseDisks() {
  std::lock_guard<std::mutex> guard(M_lock);
  for (unsigned const id : M_blankIds)
    Printf(
        "Disk %X is a new, blank disk image: once the track library's scan has seen it, it "
        "is made an audio volume for the start-up mount",
        id);
}

int MorvuApp_InitialiseFirstUseDisks(Controller* controller) {
  {
    std::lock_guard<std::mutex> guard(M_lock);
    if (M_blankIds.empty()) return 0;
  }
  if (controller == nullptr) return 0;
  InitialiseFirstUseDisksCommand command;
  return controller->SendCommand(&command, 0);
}
