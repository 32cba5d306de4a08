// The project's notes from the panel: the notes menu (view the document,
// edit the lines, save it), the line editor with its track sheet, and the
// save chain: format, drive, folder and file name.
#pragma once

#include "dialog/frame/ExploreDialogs.h"
#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/ServerLogin.h"
#include "dialog/frame/FileDialogs.h"
#include "dialog/frame/NotesSave.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/UnimplementedDialog.h"
#include "dialog/frame/TextChoiceDialog.h"

class ScrollingTextField;
class StaticField;

// "PROJECT NOTES:" VIEW, EDIT or SAVE. Opening it writes the current
// project's notes document into the system files' Temp folder.
class ProjNotesMenuDialog : public TextChoiceDialog {
 public:
  explicit ProjNotesMenuDialog(int popLevels);
  void Initialize() override;
  int Accept() override;

 private:
  int View();
};

// The two rows both note editors show: the title with the line's or
// track's two-digit number at its end, the note's text below.
class ProjNotesLineDialog : public FieldDialog {
 public:
  ProjNotesLineDialog(char const* title, int popLevels)
      : FieldDialog(popLevels, 0, 0), title(title) {}
  void AddFields() override;

 protected:
  StaticField* number = nullptr;
  ScrollingTextField* text = nullptr;

 private:
  char const* title;
};

// The 99 general lines, one at a time; UP and DOWN move, a track key opens
// that track's note.
class ProjNotesEditDialog : public ProjNotesLineDialog {
 public:
  explicit ProjNotesEditDialog(int popLevels)
      : ProjNotesLineDialog("NOTES    LINE:01", popLevels) {}
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void ShowLine();
  int Line() const { return line; }

 private:
  void StoreLine();

  int32_t line = 0;
};

// One note per track; a track key stores the note shown and switches.
class ProjNotesTrackSheetDialog : public ProjNotesLineDialog {
 public:
  ProjNotesTrackSheetDialog(int track, int popLevels)
      : ProjNotesLineDialog("NOTES FOR TRK:", popLevels), track(track) {}
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void ShowTrack();
  int Track() const { return track; }

 private:
  void StoreNote();

  int32_t track;
};

// "SAVE AS:" TXT or PDF, kept in the controller for the save chain.
class ProjNotesSaveAsDialog : public NotesSaveAsDialog {
 public:
  explicit ProjNotesSaveAsDialog(int popLevels);
};

// The device step of the save: a drive the notes can be written to, then
// its folder picker (a server that is not logged in asks the log-in first).
class ProjNotesSaveToDialog : public NotesSaveToDialog {
 public:
  explicit ProjNotesSaveToDialog(int popLevels);

 private:
  Dialog* NewServerLogin() override;
};

// The folder the notes file goes into; ENTER asks its name.
class ProjNotesExploreDirDialog : public NotesExploreDirDialog {
 public:
  ProjNotesExploreDirDialog(MoDirExplorer* cursor, int popLevels);
};

// The file's name: the notes document is written under it into the folder
// chosen, as text or as PDF.
class ProjNotesNameFileDialog : public NotesNameFileDialog {
 public:
  ProjNotesNameFileDialog(char const* prompt, char* buffer, int length, int popLevels);
};

// The project notes save's login: it ends in the notes' folder on the
// server.
MORVU_SERVER_LOGIN_PAIR(ServerProjNotes)
