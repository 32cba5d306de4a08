// The disk notes: the document that describes the audio disk in use,
// viewed as a PDF on the screen or saved as text or PDF to a disk, a host
// drive, a server, or a blank CD or DVD (as a disc image made in the
// background for burning).
#pragma once

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/ExploreDialogs.h"
#include "dialog/frame/FileDialogs.h"
#include "dialog/frame/NotesSave.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/ServerLogin.h"

class MoDirExplorer;

// "DISK NOTES:" VIEW or SAVE. Opening it writes the document of the
// engine's save volume into the system files' "Disk Info File" folder.
class DiskNotesMenuDialog : public SelectionDialog {
 public:
  explicit DiskNotesMenuDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  void Initialize() override;
  char* FormatString() override;
  int InitialValue() override { return 0; }
  int Accept() override;

 private:
  int View();
};

class DiskNotesSaveAsDialog : public NotesSaveAsDialog {
 public:
  explicit DiskNotesSaveAsDialog(int popLevels);
};

class DiskNotesSaveToDialog : public NotesSaveToDialog {
 public:
  explicit DiskNotesSaveToDialog(int popLevels);

 private:
  Dialog* NewServerLogin() override;
};

class DiskNotesExploreDirDialog : public NotesExploreDirDialog {
 public:
  DiskNotesExploreDirDialog(MoDirExplorer* explorer, int popLevels);
};

class DiskNotesNameFileDialog : public NotesNameFileDialog {
 public:
  DiskNotesNameFileDialog(char const* title, char* name, int maxLength, int popLevels);
};

// The server login of the notes save: it ends in the folder picker.
MORVU_SERVER_LOGIN_PAIR(ServerDiskNotes)
