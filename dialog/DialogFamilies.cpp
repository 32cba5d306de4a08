// The one place that knows every family of screens.
#include "dialog/DialogFamilies.h"

#include "dialog/archive/ArchiveRegistry.h"
#include "dialog/disk/DiskRegistry.h"
#include "dialog/edit/EditRegistry.h"
#include "dialog/export/ExportRegistry.h"
#include "dialog/settings/SettingsRegistry.h"
#include "dialog/system/SystemRegistry.h"

// Each family brings its own register function, so a new family needs its include above and its
// call here before its screens are known.
void DIALOG_RegisterFamilies() {
  SystemDialogs_Register();
  DiskDialogs_Register();
  EditDialogs_Register();
  ExportDialogs_Register();
  ArchiveDialogs_Register();
  SettingsDialogs_Register();
}
