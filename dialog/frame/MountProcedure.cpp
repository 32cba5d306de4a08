// The network link's mount, unmount and shut-down commands and the unmount
// of an unclosed disk, run through the mount procedure of the Dialog class
// (dialog/frame/Dialog.cpp).
#include "dialog/frame/MountProcedure.h"

#include <cstdio>

#include "Controller.h"
#include "RTXDebug.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Dialog.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileVolume.h"

int MountProcedure_UnmountForRecovery(Dialog* dialog) {
  if (dialog == nullptr || theQD6 == nullptr || theQD6->MountedFlag() == 0) return 0;
  // The copies this mount began of the audio folders hold nothing of the
  // lost take and would be taken as the newest at the next mount.
  if (FileVolume* save = theQD6->SaveVolume()) save->DeleteRecoveryDirFile();
  return dialog->CommonUnmount(0, 0, 4);
}

// ---- the network link's commands ----------------------------------------------------------

int MountProcedure_LinkMount() {
  if (theQD6 != nullptr && theQD6->MountedFlag() != 0) {
    Printf("Main disk already mounted");
    return 0;
  }
  if (MountProcedure_RefuseWhileRunning(DIALOG_mountName)) return 1;
  Dialog bare(0, 0, 0);
  int const status = bare.CommonMount(2);
  int const result = bare.CommonAfterMount(status, 2, 0, 1);
  return status != 0 ? status : result;
}

int MountProcedure_LinkShutdown() {
  if (theController == nullptr || theDialogManager == nullptr) return -1;
  Dialog bare(0, 0, 0);
  bare.CursorOff();
  {
    BlinkOpBlock busy(&bare, " SAVING STATE ");
    theController->Shutdown(&busy, 0, 0, 1);
  }
  theDialogManager->PushDialog(new LoopForeverDialog("YOU MAY SAFELY", "TURN OFF POWER", 0));
  return 0;
}

int MountProcedure_LinkUnmount() {
  if (theQD6 == nullptr || theQD6->MountedFlag() == 0) {
    Printf("Main disk already unmounted");
    return 0;
  }
  char operation[16];
  std::snprintf(operation, sizeof operation, "UN%s", DIALOG_mountName);
  if (MountProcedure_RefuseWhileRunning(operation)) return 1;
  Dialog bare(0, 0, 0);
  int const status = bare.CommonUnmount(0, 2, 0);
  if (status != 0) bare.CommonAfterUnmount(status, 2, 0);
  return status != 0 ? 1 : 0;
}
