// The project's notes from the panel: the notes menu (view the document,
// edit the lines, save it), the line editor with its track sheet, and the
// first step of saving the document.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/UnimplementedDialog.h"

class ScrollingTextField;
class StaticField;

// "PROJECT NOTES:" VIEW, EDIT or SAVE. Opening it writes the current
// project's notes document into the system files' Temp folder.
class ProjNotesMenuDialog : public SelectionDialog {
 public:
  explicit ProjNotesMenuDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  void Initialize() override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 0; }

 private:
  int View();
};

// The 99 general lines, one at a time; UP and DOWN move, a track key opens
// that track's note.
class ProjNotesEditDialog : public FieldDialog {
 public:
  explicit ProjNotesEditDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void AddFields() override;
  void ShowLine();
  int Line() const { return line; }

 private:
  void StoreLine();

  int32_t line = 0;
  StaticField* number = nullptr;
  ScrollingTextField* text = nullptr;
};

// One note per track; a track key stores the note shown and switches.
class ProjNotesTrackSheetDialog : public FieldDialog {
 public:
  ProjNotesTrackSheetDialog(int track, int popLevels)
      : FieldDialog(popLevels, 0, 0), track(track) {}
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void AddFields() override;
  void ShowTrack();
  int Track() const { return track; }

 private:
  void StoreNote();

  int32_t track;
  StaticField* number = nullptr;
  ScrollingTextField* text = nullptr;
};

// "SAVE AS:" TXT or PDF, kept in the controller for the save chain.
class ProjNotesSaveAsDialog : public SelectionDialog {
 public:
  explicit ProjNotesSaveAsDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 0; }
};

// The device step of the save: it rests on the archive device chooser,
// which is not in this build yet.
class ProjNotesSaveToDialog : public UnimplementedDialog {
 public:
  explicit ProjNotesSaveToDialog(int popLevels) : UnimplementedDialog(popLevels, 0, 0) {}
};
