// The second stage of start-up, pushed by the dialog manager over the main dialog.
#include "dialog/system/SystemCheckDialog.h"

#include <cstdio>

#include "ContCommand.h"
#include "Controller.h"
#include "RTXDebug.h"
#include "dialog/frame/MountProcedure.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/system/HelpDialogs.h"
#include "dialog/system/SystemDialogs.h"
#include "MorvuSwitches.h"
#include "engine/QD6.h"
#include "file/ra2424/editlists/SoundDataDestructor.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackQueryManager.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/scsi/ScsiManager.h"
#include "model/Prefs.h"
#include "rembus/Display.h"

namespace {

// The track library's volume manager loop period.
constexpr unsigned long kVolumeLoopMs = 5000;

int (*M_firstUseDisks)() = nullptr;

}  // namespace

void SystemCheckDialog::FirstUseDisksHook(int (*initialise)()) { M_firstUseDisks = initialise; }

void SystemCheckDialog::HoldStatusRow() {
  holding = true;
  UpdateMask(Controller::kUpdateStatus, 0);
  Refresh();
}

void SystemCheckDialog::Refresh() {
  Dialog::Refresh();
  if (holding && theDisplay != nullptr) theDisplay->Lcd()->Clear(1, 1);
}

int SystemCheckDialog::Tick() {
  // The dialog manager refreshed the main dialog under this one after the
  // push: the first tick takes the status row back.
  if (!holding) HoldStatusRow();
  if (delayTicks > 0) {
    delayTicks--;
    return Continue();
  }
  if (askRunWithout != 0) {
    if (theDialogManager->IsButtonPressed(Buttons::STOP) != 0 ||
        theDialogManager->IsButtonPressed(Buttons::STOP_FP) != 0) {
      char line[24];
      std::snprintf(line, sizeof line, "%sED? ", DIALOG_mountName);
      bool const without = Confirm("RUN WITHOUT DISKS", line, 0, "NO", "YES") == 1 &&
                           Confirm("ARE YOU SURE?", 0, "NO", "YES") == 1;
      mountDisks = without ? 0 : 1;
      if (without) Printf("SystemCheckDialog: running without disks");
    }
    askRunWithout = 0;
  }
  if (firstTick != 0) {
    firstTick = 0;
    return Continue();
  }
  if (accepted == 0) {
    accepted = 1;
    return Accept();
  }
  return Continue();
}

// The track library finds the foreign disks once, then lets the SCSI
// disks go again before the recorder mounts its own.
void SystemCheckDialog::ScanForeignVolumes() {
  BlinkOpBlock busy(this, "    SCANNING    ");
  CMutexHold life(TrackLibraryLife::Lock());
  if (TrackLibraryLife::Closed()) return;  // the program is quitting
  Printf("Init for RA2424 volumes");
  ScsiManager::Init();
  gVolumeManager = VolumeManager::Creator(kVolumeLoopMs);
  gVolumeManager->DetectVolumes();
  // The scan registers the projects found; each machine then gets its
  // current project (never made on a Mac disk being scanned). A quit asked
  // meanwhile has cut the scan short: no project is made from it.
  TrackQueryManager::UpdateQueryList();
  if (!TrackLibraryLife::Closed()) gVolumeManager->InitProjectManagerOnOwnVolume();
  trackMan = Global<TrackManager>::GlobalPointer();
  Global<SoundDataDestructor>::GlobalPointer()->Start();
  trackMan->Start();
  trackMan->PrepareToUnmountAllVols();
  // The scan has seen the blank disks as they are; the library now only
  // waits for its thread and lets its own volumes go, which is when the
  // blank disks of a new machine are made ready for the mount after.
  StartFirstUse();
  gVolumeManager->Terminate();
  gVolumeManager->DismountSCSIVolumes();
}

void SystemCheckDialog::StartFirstUse() {
  if (M_firstUseDisks == nullptr || mountDisks == 0 || QD6_FakeFlag != 0 || firstUse) return;
  firstUse = std::make_unique<RTXSimpleThread>(&SystemCheckDialog::RunFirstUse, "SYS:FirstUse",
                                               B_NORMAL_PRIORITY, nullptr);
  if (firstUse->ID() < 0) {
    // No thread: the disks are made ready on this task instead.
    firstUse.reset();
    M_firstUseDisks();
    return;
  }
  firstUse->Start();
}

long SystemCheckDialog::RunFirstUse(void*) { return M_firstUseDisks(); }

void SystemCheckDialog::FinishFirstUse() { firstUse.reset(); }

void SystemCheckDialog::ShowReleaseNotes() {
  if (MORVU_showNewVerReadMe == 0 || MORVU_debugWinOnlyFlag != 0 || MORVU_HelpInstalled() == 0)
    return;
  // Without a viewer there is nothing to read: start-up is not held behind
  // a notice saying so.
  if (MORVU_PDFViewer().empty()) {
    Printf("SystemCheckDialog: no PDF viewer for the release notes");
    return;
  }
  char path[256];
  std::snprintf(path, sizeof path, "%s/%s", "/boot/home/morvu/resources/help/", "ReleaseNotes.pdf");
  theDialogManager->PushDialog(new ShowPDFDialog(path, 1, 0, 0));
  theDialogManager->ProcessDialog();
}

int SystemCheckDialog::Accept() {
  theDialogManager->ResetPriority();
  theController->Nothing();
  ShowReleaseNotes();
  ScanForeignVolumes();
  int status = 0;
  FinishFirstUse();
  if (mountDisks != 0 && QD6_FakeFlag == 0) {
    status = CommonMount(0);
    // A new machine's blank disks are made ready to record on first use.
    if (status != 0 && M_firstUseDisks != nullptr && M_firstUseDisks() > 0) status = CommonMount(0);
  }
  int const result = CommonAfterMount(status, 0, 0, 1);
  ContFunctionCommand complete("StartupComplete", [] {
    theController->StartupComplete(1);
    Printf("SystemCheckDialog: Startup complete!");
    // The analog I/O, unmuted only now that start-up is complete.
    if (theQD6 != nullptr) theQD6->ConfigureIO();
    return 0;
  });
  theController->SendCommand(&complete, 0);
  if (QD6_FakeFlag != 0) {
    theDialogManager->PushDialog(new HardwareInitFailedDialog(PopLevels() + 1));
    return Continue();
  }
  // Set up as the link's master the last time: wait for the link (or CANCEL).
  if (theController->Prefs()->StartUpLinkMode() != 0) {
    MAINDIAL_PushScreen(MainScreen::kMorvuLinkStartUp, {});
    theDialogManager->ProcessDialog();
  }
  return result;
}

int HardwareInitFailedDialog::ButtonPress(unsigned code) {
  if (code == Buttons::SHIFT) return Continue();
  // SHIFT+A: the ADAT link type, which may be why the boards failed.
  if (code == Buttons::LETTER_A && theDialogManager->IsShifted()) {
    theDialogManager->PushDialog(new AdatLinkTypeDialog(PopLevels() + 1));
    return Continue();
  }
  return MessageDialog::ButtonPress(code);
}
