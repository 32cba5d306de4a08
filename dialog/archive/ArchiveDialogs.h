// Archive, disc-burning and explorer screens: so far placeholders with the
// constructors the main screen uses, to be filled in here.
#pragma once

#include "dialog/frame/LeastDialog.h"

class CFileManagementData;
template <class T>
class CDList;

MORVU_LEAST_DIALOG(BackupToDialog)
MORVU_LEAST_DIALOG(RestoreFromDialog)
MORVU_LEAST_DIALOG(BrowserDialog)

// Disc images and burning: the screens over the "Disk Images" folder take
// the folder's file list.
MORVU_LEAST_DIALOG(MakeImageDialog)
MORVU_LEAST_DIALOG(BurnFromDialog)
MORVU_LEAST_DIALOG(FinalizeCDDialog)
MORVU_LEAST_DIALOG(SalvageBackupDialog)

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
