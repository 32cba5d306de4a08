#include "dialog/settings/MacroVolumeDialogs.h"

#include "dialog/edit/MacroFileDialogs.h"
#include "dialog/frame/DialogManager.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"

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

char* SelectMacroSaveDialog::FormatString() {
  static char text[] = "SAVE TO:\n&FLOPPY &HARD &SCSI";
  return text;
}

int SelectMacroSaveDialog::Accept() {
  theDialogManager->PushDialog(new MacroSaveDialog(MacroVolumeID(Value()), PopLevels() + 1));
  return Continue();
}

char* SelectMacroLoadDialog::FormatString() {
  static char text[] = "LOAD FROM:\n&FLOPPY &HARD &SCSI";
  return text;
}

int SelectMacroLoadDialog::Accept() {
  theDialogManager->PushDialog(new MacroLoadDialog(MacroVolumeID(Value()), PopLevels() + 1));
  return Continue();
}

char* SelectMacroDeleteDialog::FormatString() {
  static char text[] = "DELETE FROM:\n&FLOPPY &HARD &SCSI";
  return text;
}

int SelectMacroDeleteDialog::Accept() {
  theDialogManager->PushDialog(new MacroDeleteDialog(MacroVolumeID(Value()), PopLevels() + 1));
  return Continue();
}
