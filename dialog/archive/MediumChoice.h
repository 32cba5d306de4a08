// The step after an archive chain's drive choice: a network drive is logged
// in to first, a disk of the bus is for the chain to read its own way, a
// host drive needs its disk; the folder picker opens under the reading text.
#pragma once

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/ServerLogin.h"
#include "dialog/frame/Shorthands.h"
#include "file/filelib/records/FileSystem.h"

class MoDirExplorer;

template <class Picker>
int PushPicker(Dialog* step, MoDirExplorer* explorer) {
  BlinkOpBlock busy(step, "    READING     ");
  Push(new Picker(explorer, step->PopLevels() + 1));
  return step->Continue();
}

// OnBus takes the bus id of the disk chosen and returns the step's result.
template <class Picker, class Login, class OnBus>
int ChooseMedium(ArchiveDeviceDialog* step, OnBus onBus) {
  if (step->ArchiveDeviceDialog::Accept() < 0) return step->Continue();
  int const device = P()->ArchiveDevice();
  int const index = P()->BeOSDevice();
  if (FileSystem::IsNetworkDrive(device)) {
    int result = 0;
    if (!NetworkDriveMounted<Login>(step, &result)) return result;
    return PushPicker<Picker>(step, theFileSystem->NetExplr(0));
  }
  if (FileSystem::IsSCSI(device)) return onBus(device);
  if (index < 1) return step->Message(" NO DISK FOUND  ", "PRESS ANY BUTTON", 1);
  return PushPicker<Picker>(step, theFileSystem->BootExplr(index));
}
