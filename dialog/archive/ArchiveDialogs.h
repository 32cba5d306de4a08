// Archive, disc-burning and explorer screens: the export file's name here,
// the families in the headers included below.
#pragma once

#include "dialog/frame/DialogMenuEntry.h"

class CFileManagementData;
template <class T>
class CDList;

// ---- what the export and import wizards stand on ----------------------------------

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/archive/BackupDialogs.h"
#include "dialog/archive/BackupWizard.h"
#include "dialog/archive/RestoreDialogs.h"
#include "dialog/archive/TapeDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/FileDialogs.h"

class MoDirExplorer;

// The name of a stereo export file, edited in the caller's buffer; a blank
// name or one with a character a file name cannot hold is refused.
class NameExportFileDialog : public LongNameDialog {
 public:
  NameExportFileDialog(char* buffer, int length, int popLevels);
  int Accept() override;

 private:
  // An export file of that name in the export folder is replaced only
  // when the user says so (it is removed then).
  bool OverwriteAllowed();
  char* buffer;
  int nameAccepted = 0;
};

// The burn target, the audio-CD and the ISO image chains.
#include "dialog/archive/BurnDialogs.h"
// The file manager: the folder pickers and the file browser.
#include "dialog/archive/BrowseDialogs.h"
#include "dialog/archive/ExploreDialogs.h"
