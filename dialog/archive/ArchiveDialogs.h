// Archive, disc-burning and explorer screens: so far placeholders with the
// constructors the main screen uses, to be filled in here.
#pragma once

#include "dialog/frame/LeastDialog.h"

class CFileManagementData;
template <class T>
class CDList;

// Disc images and burning: the screens over the "Disk Images" folder take
// the folder's file list.
MORVU_LEAST_DIALOG(MakeImageDialog)
MORVU_LEAST_DIALOG(BurnFromDialog)
MORVU_LEAST_DIALOG(FinalizeCDDialog)

class FileListDialog : public UnimplementedDialog {
 public:
  FileListDialog(CDList<CFileManagementData>* files, int popLevels)
      : UnimplementedDialog(popLevels, 0, 0), files(files) {}
  CDList<CFileManagementData>* Files() const { return files; }

 private:
  CDList<CFileManagementData>* files;
};
class SelectImgAndBurnDVDCDDialog : public FileListDialog {
 public:
  using FileListDialog::FileListDialog;
};
class ImageFileDeleteDialog : public FileListDialog {
 public:
  using FileListDialog::FileListDialog;
};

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
  char* buffer;
  int32_t length;
  ScrollingTextField* text = nullptr;
};

// Screens of the server log-in and of the audio-CD finalising, not in this
// build yet.
class ServerExportUserNameDialog : public UnimplementedDialog {
 public:
  ServerExportUserNameDialog(int, int popLevels) : UnimplementedDialog(popLevels, 0, 0) {}
};
class ServerImportUserNameDialog : public UnimplementedDialog {
 public:
  ServerImportUserNameDialog(int, int popLevels) : UnimplementedDialog(popLevels, 0, 0) {}
};
class FinalizeOptionDialog : public UnimplementedDialog {
 public:
  FinalizeOptionDialog(int popLevels, unsigned cancelKey)
      : UnimplementedDialog(popLevels, cancelKey, 0) {}
};

// The file manager: the folder pickers and the file browser.
#include "dialog/archive/BrowseDialogs.h"
#include "dialog/archive/ExploreDialogs.h"
