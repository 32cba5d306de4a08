// Archive, disc-burning and explorer screens: so far placeholders with the
// constructors the main screen uses, to be filled in here.
#pragma once

#include "dialog/frame/LeastDialog.h"

class CFileManagementData;
template <class T>
class CDList;

// ---- what the export and import wizards stand on ----------------------------------

#include "dialog/archive/ArchiveDeviceDialog.h"
#include "dialog/archive/BackupDialogs.h"
#include "dialog/archive/BackupWizard.h"
#include "dialog/archive/RestoreDialogs.h"
#include "dialog/archive/TapeDialog.h"
#include "dialog/frame/FieldDialog.h"

class MoDirExplorer;
class ScrollingTextField;

// The name of a stereo export file, edited in the caller's buffer.
class NameExportFileDialog : public FieldDialog {
 public:
  NameExportFileDialog(char* buffer, int length, int popLevels);
  void AddFields() override;
  int Accept() override;

 private:
  // An export file of that name in the export folder is replaced only
  // when the user says so (it is removed then).
  bool OverwriteAllowed();
  char* buffer;
  int32_t length;
  ScrollingTextField* text = nullptr;
};

// The burn target, the audio-CD and the ISO image chains.
#include "dialog/archive/BurnDialogs.h"
// The file manager: the folder pickers and the file browser.
#include "dialog/archive/BrowseDialogs.h"
#include "dialog/archive/ExploreDialogs.h"
