// The base of the screens that walk one drive's folders: the browser and
// the folder and file pickers. The drive is mounted as the screen is made
// and unlocked as it closes; the selection stands on an entry, the root
// entry, the new-folder slot or a blank disc, and the steps into and out
// of folders and the new-folder slot are the same on every such screen.
#pragma once

#include "dialog/frame/FileManagement.h"

class FileVolume;

// Mounts the drive the explorer shows; a blank disc in the host burner is a
// target, not an error (*mode then says so). `who` names the screen in the
// log of a failure.
int MountExplorerDrive(MoDirExplorer* explorer, FileVolume** volume, int* mode, char const* who);
// The blank-disc line of the host burner: a picker's prompt, or the name
// the browser shows for the disc.
char const* BlankDiscLine(int id, bool picker);
// The folder's name, or the description of a backup's data set, and "/".
void FolderText(MoDirExplorer* explorer, char const* name, char* out, int size);
// A picker's choice logged as it is taken: the selection, and its folder
// from the drive's top (relative) or whole.
void LogAccept(MoDirExplorer* explorer, char const* who, bool relative = true);

class DriveBrowsingDialog : public FileManagementDialog {
 public:
  ~DriveBrowsingDialog() override;
  void ShowCursor() override {}

 protected:
  DriveBrowsingDialog(MoDirExplorer* explorer, int popLevels, bool allowNewFolder, bool allowRoot,
                      char const* who);
  int Shift() const;
  bool AtDriveTop() const;
  // A letter key: on an entry the next one of `kind` that starts with it;
  // on the root entry the first such in the top folder.
  void LetterKey(unsigned code, int kind, bool openRoot);
  // One folder up, or onto the root entry at the drive's top when it is
  // offered: false when neither.
  bool UpOneLevel();
  // Into the selected folder (or the drive's top from the root entry), on
  // its first entry of `kind`, or on the new-folder slot when there is none
  // and the slot is offered; otherwise back where it was, " NO MORE LEVELS "
  // told.
  void OpenSelected(int kind);
  // The new-folder slot's ENTER: the name asked for and the folder made,
  // then the selection on it.
  void NameNewFolder(int kind);
  // A tick of a screen that follows the task it queued.
  int FollowingTick(bool browser);
  // "<folder>/" and the place: the entry's name, "<new folder>" or
  // "<root directory>". The length of the folder part.
  int PlaceLine(char* line, int size, char const* relative, char const* name) const;
  // The place on the name row, the entry's long name where it has one,
  // scrolled to the entry unless shift keeps the row's scroll (-1 does
  // not); an entry that is the drive's top becomes the root entry.
  void ShowPlace(char const* relative, char const* longName, int shift);

  ScrollingStaticField* nameField = nullptr;
  char* selName = nullptr;
  int mode = kOnEntry;
  int dirErr = 0;
  bool allowNewFolder;
  bool allowRoot;
  FileVolume* volume = nullptr;
  int blinkState = 0;
  int blinkCount = 0;
  char newName[32] = {};
  int nameResult = 0;
};
