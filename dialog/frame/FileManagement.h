// The file manager's common ground: the base of every screen that works on
// files through an explorer cursor (counts, the copy to a writable or a
// blank burnable disk, leaving a backup's data-set folder, following the
// background task it queued), the single-file picker and the folder-name
// screen.
#pragma once

#include <string>

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/FileDialogs.h"

class CFileManagementData;
class FileVolume;
class MoDirExplorer;
class ScrollingStaticField;
template <class T>
class CDList;

namespace filemanager {

// Button codes the file screens handle beyond the named ones.
enum : unsigned {
  kErase = 75,
  kSlide = 76,
  kCut = 78,
  kCopy = 79,
  kPaste = 80,
  kMove = 81,
  kBackup = 93,
  kListen = 95,
  kHash = 145,
  kInsertSpace = 390,
  kRestore = 411,
  kExport = 488,
  kClipExport = 489,
  kImport = 490,
  kImportClip = 491,
};

// The drive the explorer shows is the save volume or a mounted audio disk.
bool IsMountedAudioVolume(int id);
// The background task's operation (0 none).
int RunningOp();
// Operations of the background task a file screen may cancel to start its own.
bool Cancellable(int op);
// The background-task area of the display is on.
bool TaskLCDOn();
// The operation's short name of the background task manager.
void TaskOpName(char* out);
// The cursor of the archive drive the preferences name: the network
// drive's, a SCSI disk's or a host drive's; null when there is none (with
// `logMissing`, a drive without a cursor is logged).
MoDirExplorer* ChosenDriveCursor(bool logMissing = false);
// A step that starts a background job of its own: true when it may go on
// (no task shown, or the user cancelled it and was told so). A task that
// may not be cancelled is told " TASK RUNNING!" (the message closing
// `messagePop` levels); `*result` is then the step's answer, as it is when
// the user keeps the task.
bool CancelTaskFor(Dialog const* step, int messagePop, int* result);
// Selection names that stand for the top of the drive.
bool IsTopName(char const* name);
// The folder a save goes into on the archive drive the preferences name
// (the network drive, a SCSI disk or a host drive): its cursor's folder
// with the selected sub-folder. `folder` carries the drive letter, `bare`
// is the path the PDF converter reaches it by (a host drive's platform
// path) and `host` says the drive is a host drive. Null, logged, when the
// drive has no cursor.
MoDirExplorer* ChosenArchiveFolder(std::string* folder, std::string* bare, bool* host);

// A save for a blank disc: the folder named after the disc, inside the
// staging folder, in place of any old one and of old images; both paths
// move into it. `attributes` are those the folder is made with.
void StageDiscFolder(std::string* folder, std::string* bare, char const* stem, int attributes);
// The staged files flushed, then the image of the disc's folder made and
// burnt by the background task; the archive write mode back to normal.
void QueueDiscBurn(char const* stem, bool settle);

}  // namespace filemanager

class FileManagementDialog : public FieldDialog {
 public:
  FileManagementDialog(MoDirExplorer* explorer, int popLevels);

  // "%5d FLS", or "    ? FLS" for a count not known; 10 bytes.
  static void CountString(char* text, int count);
  // The name the copy procedures show for an operation code.
  static char const* OperationName(int operation);
  int CopyToWritableDisk(int operation, int count, long long size, int status);
  int CopyToBurnableDisk(int operation, int count, long long size, char const* imageName);
  bool BackOutOfBackups(int levels);

  MoDirExplorer* Explorer() const { return explorer; }
  FileVolume* SourceVolume() const { return sourceVolume; }
  FileVolume* DestinationVolume() const { return destinationVolume; }

 protected:
  // Where a browsing screen's selection stands (the browsers' and pickers' Mode()).
  enum Place : int { kOnEntry = 0, kOnNewFolder = 1, kOnRoot = 2, kOnBlankDisc = 3 };

  // What a file screen shows of the explorer's selection. The explorer
  // reuses its buffers: the folder is a copy.
  struct SelectionRead {
    char* longName = nullptr;
    char* dirPath = nullptr;
    CFileManagementData* entry = nullptr;
    // The folder below the drive's top could be read ("" at the top).
    bool hasFolder = false;
    std::string folder;
  };
  // Reads the selection into selName and fullPath ("<drive>:<folder>/<name>",
  // or the source path of the file-list entry that stands for it, whose own
  // name then goes into shown, 256 bytes; such entries count on a SCSI
  // drive only unless anyDrive).
  SelectionRead ReadSelection(char*& selName, char* fullPath, size_t size, char* shown,
                              bool anyDrive);
  // "CANT MOUNT DRIVE" in place of the screen's fields when error is set.
  bool AddMountFailure(int error);
  // The drive a browsing screen locked, unlocked as it closes (the disk a
  // recorder has mounted stays locked).
  void UnlockDrive();
  // " %s AVAILABLE": the free bytes of the explorer's drive.
  void TellFreeSpace();
  // "<files>/<bytes>" "PROCEED?": the choice (1 YES); first is the choice shown first.
  int ConfirmCountSize(int count, long long size, int first);
  // "<task> IN PROGRESS" "CANCEL?" for the running task: YES asks it to stop
  // and says so. False when the user keeps it.
  bool AskToCancelTask();
  // The sample rate and width of a sound file, read under "READING".
  bool ReadSoundFormat(char* path, int* rate, int* bits);
  // A letter on the root entry: the first entry of `kind` in the top folder
  // (entered through the root, or else the current folder) that starts with
  // it, or the next one after it. False, the root entry selected again, when
  // there is none.
  bool LetterFromRoot(char letter, int kind, bool openRoot);
  // What a step of the selection did.
  enum Step : int { kMovedInFolder = 0, kPlaceChanged = 1, kAtEnd = 2 };
  // One step toward the top through the entries of `kind`, the root entry
  // and the new-folder slot: *place follows the selection. At the top it
  // stays, told "TOP OF DIRECTORY" when tell.
  Step StepUp(int* place, int kind, bool allowRoot, bool allowNewFolder, bool tell);
  // One step toward the bottom; the root folder is read under "READING"
  // when busyLine. At the end it stays, told "END OF DIRECTORY" when tell.
  Step StepDown(int* place, int kind, bool allowRoot, bool tell, bool busyLine);
  // The wheel by one step: true when the selection moved inside the folder.
  bool WheelStep(int* place, bool up, int kind, bool allowRoot, bool allowNewFolder, bool busyLine);
  // The place the explorer's saved selection stands on as a browsing screen
  // opens (the first entry when there is none); the root entry is offered
  // only when allowRoot, else the new-folder slot.
  int RestorePlace(FileVolume* volume, int kind, bool allowRoot);
  // What the selected folder (or the drive's top for root) holds; the
  // cursor stays on it.
  void LookInside(bool root, bool* folders, bool* files);
  // A message run in a nested loop: the handler goes on once it is closed.
  void Tell(char const* line0, char const* line1) const;
  // A background task's failure logged and told, its progress lamp off.
  void TellTaskFailed(int error);
  void TellFor(char const* line0, char const* line1, int ticks) const;
  // "%s FILES: %c->%c" on row 0, blanks on row 1.
  void ShowCopyLine(char const* name) const;
  // The volume id the explorer shows (-1 none).
  int DriveID() const;
  // The explorer's drive followed by ":" (the free-bytes question).
  void DrivePath(char* out, int size) const;
  // A key while a followed task runs: true when the key was taken (result
  // in *result). CANCEL may stop the operations of the set; zip too when
  // zipToo.
  bool FollowedTaskKey(unsigned code, bool zipToo, int* result);
  // The two lines that tell a followed task's error (pickers and the
  // browser; the multi-file dialogs have their own for 16, 32 and 33).
  static void TaskErrorLines(int error, bool multiFile, char* line0, char* line1);
  // The progress line of a followed task, every sixth tick.
  void TaskProgress(int* blinkState, int* blinkCount, bool plusWhenSet);
  // A tick of a screen that follows a task: the progress line while it runs;
  // once it has ended, its failure or " %s COMPLETE " (the browser's message
  // closes it with the screen, a picker's leaves the picker) or the burn of a
  // copy staged for a blank disc. True when *result is the tick's result.
  bool FollowTask(int* blinkState, int* blinkCount, bool browser, int* result);
  // The same tick for the multi-file screens: the progress line with "+",
  // then "%s COMPLETE" or the failure, which closes the screen. True when
  // *result is the tick's result.
  bool FollowFilesTask(int* blinkState, int* blinkCount, int* result);

  MoDirExplorer* explorer;
  FileVolume* sourceVolume = nullptr;
  FileVolume* destinationVolume = nullptr;
};

// One file of one folder: UP, DOWN, the wheel and letters move; derived
// screens take the file on ENTER.
class SelectFileDialog : public FileManagementDialog {
 public:
  SelectFileDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer, int popLevels);
  void AddFields() override;
  void Initialize() override;
  void Refresh() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  void UpdateSelectionName(int shift);
  char const* FullPath() const { return fullPath; }
  int DirErr() const { return dirErr; }

 protected:
  CDList<CFileManagementData>& fileList;
  ScrollingStaticField* nameField = nullptr;
  char* dirPath = nullptr;
  char* selName = nullptr;
  char* longName = nullptr;
  char fullPath[1024] = {};
  int dirErr = 0;

 private:
  char shownName[256] = {};
};

// The name of a new folder in the explorer's current folder: refused when
// blank, with a character a file name may not hold, or when the folder
// cannot be made; accepted only once the folder exists.
class CreateDirDialog : public LongNameDialog {
 public:
  CreateDirDialog(MoDirExplorer* explorer, char* name, int size, int selectType, int* created,
                  int popLevels);
  int ButtonPress(unsigned code) override;

 private:
  MoDirExplorer* explorer;
  int selectType;
};
