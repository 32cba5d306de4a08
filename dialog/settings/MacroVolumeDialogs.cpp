// The drive of a macro file: FLOPPY, HARD (the boot volume) or SCSI (the save volume).
#include "dialog/settings/MacroVolumeDialogs.h"

#include "control/inc/Controller.h"
#include "dialog/settings/MacroFileDialogs.h"
#include "dialog/frame/DialogManager.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"

namespace {

// No audio disk mounted: no SCSI volume to hold the file.
int RefuseNoDisk(Dialog* dialog) { return dialog->Message("NO AUDIO DISK", "MOUNTED", 0); }

}  // namespace

int MacroVolumeID(int choice) {
  switch (choice) {
    case 0: return FileSystem::kFloppyID;
    case 1: return FileSystem::kBootID;
    default: {
      FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
      return save != nullptr ? save->VolumeID() : -1;
    }
  }
}

int MacroVolumeChoiceDialog::Accept() {
  int const volume = MacroVolumeID(Value());
  if (volume < 0) return RefuseNoDisk(this);
  theDialogManager->PushDialog(FileScreen(volume));
  Opened();
  return Continue();
}

char* SelectMacroSaveDialog::FormatString() {
  static char text[] = "SAVE TO:\n&FLOPPY &HARD &SCSI";
  return text;
}

Dialog* SelectMacroSaveDialog::FileScreen(int volume) {
  return new MacroSaveDialog(volume, PopLevels() + 1);
}

char* SelectMacroLoadDialog::FormatString() {
  static char text[] = "LOAD FROM:\n&FLOPPY &HARD &SCSI";
  return text;
}

Dialog* SelectMacroLoadDialog::FileScreen(int volume) {
  return new MacroLoadDialog(volume, PopLevels() + 1);
}

char* SelectMacroDeleteDialog::FormatString() {
  static char text[] = "DELETE FROM:\n&FLOPPY &HARD &SCSI";
  return text;
}

Dialog* SelectMacroDeleteDialog::FileScreen(int volume) {
  return new MacroDeleteDialog(volume, PopLevels() + 1);
}

// The key set may change whatever is deleted: the system record is saved.
void SelectMacroDeleteDialog::Opened() { theController->DirtyState(2); }
