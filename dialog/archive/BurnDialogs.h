// The disc-burning screens: the burn target and its last confirmation
// ("BURN TO:"), finalizing an audio CD ("FINALIZE:", "FINALIZE CD?"), the
// audio-CD chain that collects the WAV files of the burn list ("BURN
// FROM:", its folder, "BURN FILES:", "SELECT FILES:") and the chain that
// makes an ISO image of a folder ("MAKE FROM:", its folder with the size
// check, "NAME IMAGE FILE:"). They fill the burn list, set the controller's
// archive values and queue one background event; the burning itself runs
// on the background task manager.
#pragma once

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/ExploreDialogs.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SelectionDialog.h"

class MoDirExplorer;
class ProjectNameField;
class ScrollingStaticField;
class ValueField;

// The audio-CD limits: 99 tracks, 700 MB in all, 44.1 kHz 16-bit files.
namespace burn {
inline constexpr int kMaxTracks = 99;
inline constexpr long long kMaxBytes = 734003200LL;
inline constexpr int kBurnList = 35;
// The ISO image folder of the system disk.
inline constexpr char kImageFolder[] = "Disk Images";
}  // namespace burn

class BurnToDialog : public ArchiveDeviceDialog {
 public:
  explicit BurnToDialog(int popLevels);
  ~BurnToDialog() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void Refresh() override;
  // Shows the burner on row 1 and takes its volume id.
  void AdjustValue();
  int BurnerID() const { return burnerID; }

 protected:
  // The one-second insert message while the tray opens.
  void InsertDisc(char const* line0, char const* line1);

  int burnerID = -1;
};

class FinalizeCDDialog : public BurnToDialog {
 public:
  explicit FinalizeCDDialog(int popLevels);
  ~FinalizeCDDialog() override;
  int Accept() override;
  void AddFields() override;
};

class FinalizeOptionDialog : public SelectionDialog {
 public:
  FinalizeOptionDialog(int popLevels, unsigned int callerButton);
  ~FinalizeOptionDialog() override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 0; }

 private:
  unsigned int callerButton;
  char format[32] = {};
};

// The image files of the image folder: one picked for a data disc, or
// deleted (without a question).
class SelectImgAndBurnDVDCDDialog : public SelectFileDialog {
 public:
  SelectImgAndBurnDVDCDDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                              int popLevels);
  ~SelectImgAndBurnDVDCDDialog() override;
  void Initialize() override;
  int Accept() override;
  void AddFields() override;

 protected:
  // The explorer's path of the selection ("%s:%s/%s"), logged as the caller.
  bool SelectedPath(char const* who, char* out, size_t size);
  char const* title = "SELECT IMAGE:";
};

class ImageFileDeleteDialog : public SelectImgAndBurnDVDCDDialog {
 public:
  ImageFileDeleteDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer, int popLevels);
  ~ImageFileDeleteDialog() override;
  int Accept() override;
};

// ---- the audio-CD chain ----------------------------------------------------------------

class BurnFromDialog : public ArchiveDeviceDialog {
 public:
  explicit BurnFromDialog(int popLevels);
  ~BurnFromDialog() override;
  int Accept() override;
};

// The folder picker of the audio-CD and image chains.
class BurnSourceDirDialog : public ExploreDirDialog {
 public:
  BurnSourceDirDialog(MoDirExplorer* explorer, int popLevels);

 protected:
  // ENTER on a folder of a drive that holds a disk, logged under who; where
  // not, false with the picker's result in *result.
  bool FolderChosen(char const* who, bool relative, int* result);
};

class BurnExploreDirDialog : public BurnSourceDirDialog {
 public:
  using BurnSourceDirDialog::BurnSourceDirDialog;
  int Accept() override;
};

class BurnChoiceDialog : public FieldDialog {
 public:
  explicit BurnChoiceDialog(int popLevels);
  ~BurnChoiceDialog() override;
  void Initialize() override;
  int Accept() override;
  void AddFields() override;
  int InitialValue() const { return 1; }
  // The silent check of the selected file: a readable 44.1 kHz, 16-bit WAV.
  bool OKtoAdd();

 private:
  char* selName = nullptr;
  ValueField* choiceField = nullptr;
};

class BurnFileStatusDialog : public FieldDialog {
 public:
  BurnFileStatusDialog(MoDirExplorer* explorer, int popLevels);
  ~BurnFileStatusDialog() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Accept() override;
  void ShowCursor() override {}
  void AddFields() override;
  void UpdateSelectionName(int shift);
  // The check of the selected file, each refusal shown.
  bool OKtoAdd();
  int AddedCount() const { return addedCount; }

 private:
  // The list's total over the limit: the closing message.
  int OverLimit(long long total);
  void Add();
  void Remove();

  MoDirExplorer* explorer;
  ScrollingStaticField* nameField = nullptr;
  char* selName = nullptr;
  char fullPath[256] = {};
  int addedCount = 0;
  int dirErr = 0;
};

// ---- the ISO image chain ---------------------------------------------------------------

class MakeImageDialog : public ArchiveDeviceDialog {
 public:
  explicit MakeImageDialog(int popLevels);
  ~MakeImageDialog() override;
  int Accept() override;
};

class MakeImageExploreDirDialog : public BurnSourceDirDialog {
 public:
  using BurnSourceDirDialog::BurnSourceDirDialog;
  int Tick() override;
  int Accept() override;
  char const* SourcePath() const { return sourcePath; }

 private:
  char sourcePath[1024] = {};
  char imageName[16] = {};
  bool sizing = false;
};

class NameImageFileMKISOFS : public FieldDialog {
 public:
  NameImageFileMKISOFS(char* sourcePath, char* name, int length, int popLevels);
  ~NameImageFileMKISOFS() override;
  int Accept() override;
  void AddFields() override;

 private:
  ProjectNameField* nameField = nullptr;
  char sourcePath[256] = {};
  char imageFolder[256] = {};
};

// The image folder of the system disk: its drive letter and the folder
// path of the recorder's file system ("C", "/home/!MORVU!/System Files/
// Disk Images"); false without a system disk.
bool BurnImageFolder(char* letter, char* folder, int size);
// The room of the blank or open disc in the host burner (the free blocks of
// its next track); -1 when the drive cannot say.
long long BurnDiscRoom();
