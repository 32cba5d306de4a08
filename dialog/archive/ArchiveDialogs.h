// Archive, disc-burning and explorer screens: so far placeholders with the
// constructors the main screen uses, to be filled in here.
#pragma once

#include "dialog/frame/LeastDialog.h"

class CFileManagementData;
template <class T>
class CDList;

MORVU_LEAST_DIALOG(BackupToDialog)
MORVU_LEAST_DIALOG(RestoreFromDialog)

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

// ---- what the export and import wizards stand on ----------------------------------

#include <string>

#include "dialog/frame/FieldDialog.h"

class CStorageDeviceData;
class LongOpBlock;
class MoDirExplorer;
class ScrollingTextField;
class ValueField;

// The choice of an archive device of the allowed kinds. mode 1 reads from
// it (import), 2 and 3 write to it (export, backup). Accept returns -1 when
// the screen stays, 0 when the device is stored and selected.
class ArchiveDeviceDialog : public FieldDialog {
 public:
  ArchiveDeviceDialog(int popLevels, int mode, bool hostDrives, bool floppy, bool network, bool web,
                      bool hostDVD, bool scsiDisks, bool tapes);
  ~ArchiveDeviceDialog() override;
  void Initialize() override;
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  // The device listed under the choice; null with an empty list.
  CStorageDeviceData* Chosen() const;
  int DeviceCount() const;

 protected:
  // The title on the first line, before the device field.
  virtual char const* Title() const = 0;
  // Whether an empty device list is said at once (a step that refuses for
  // another reason first says that instead).
  virtual bool SayNotFound() const { return true; }

 private:
  int32_t mode;
  bool kinds[7];
  CDList<CStorageDeviceData>* devices;
  ValueField* field = nullptr;
  // The field's names, which it does not copy.
  std::string options;
};

// The progress of an archiver request: it polls the archiver every tick,
// answers its set steps, shows its messages and closes the chain at the end.
class TapeDialog : public TwoLineDialog {
 public:
  TapeDialog(char const* label, int popLevels);
  ~TapeDialog() override;
  void Initialize() override;
  void Refresh() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;
  // Marks the selected projects' data for the archiver; 0 or the first
  // error.
  int MarkProjects(LongOpBlock* block, bool waveforms, bool flatFiles, bool format5, bool all);
  char const* Label() const { return label; }

 protected:
  // The request is under way from now on.
  void Started() { started = true; }
  bool IsStarted() const { return started; }
  // The end of a run, shown as the closing message.
  virtual void Finished(int error);

 private:
  void ShowStatus();
  void Restore();
  char label[20] = {};
  bool started = false;
  bool ended = false;
  int32_t mmcWasOn = 0;
  bool sonyWasOn = false;
  int32_t lastState = -1;
};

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
