// The key-log screens (switch the log on and off, begin a new log, copy it to the floppy, dump.
#include "dialog/disk/KeylogDialogs.h"

#include "RTXDebug.h"
#include "dialog/disk/DiskDialogs.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/EventRecorders.h"
#include "dialog/frame/MenuList.h"

int KeylogEnableDialog::InitialValue() {
  return theKeylogManager != nullptr && theKeylogManager->Active() != 0 ? 1 : 0;
}

int KeylogEnableDialog::Accept() {
  if (theKeylogManager != nullptr) {
    if (Value() == 1)
      theKeylogManager->Enable();
    else
      theKeylogManager->Disable();
  }
  return Complete();
}

void NewKeylogDialog::Initialize() {
  MessageDialog::Initialize();
  BlinkOpBlock busy(this);
  Printf("New Keylog!\n");
  if (theKeylogManager != nullptr) theKeylogManager->NewKeylog();
}

void DumpKeylogDialog::Initialize() {
  MessageDialog::Initialize();
  BlinkOpBlock busy(this);
  if (theKeylogManager != nullptr) theKeylogManager->DumpKeylog();
}

int SaveKeylogDialog::SaveAs(char const* name) {
  int result = -1;
  {
    BlinkOpBlock busy(this);
    if (theKeylogManager != nullptr) result = theKeylogManager->CopyKeylogToFloppy(name);
  }
  if (result != 0) Printf("SaveKeylogDialog did not save keylog!\n");
  return result;
}

int KeylogMenuItem::Accept() {
  if (List() != nullptr) List()->LastMenuIndex(0);
  return MenuListMenuItem::Accept();
}
