// The steps the notes saves (the disk's and the project's) share: the
// format asked, the drive, and the file's name, under which the notes
// document is written into the folder chosen, as text or as PDF.
#pragma once

#include <string>

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/ExploreDialogs.h"
#include "dialog/frame/FileDialogs.h"
#include "dialog/frame/SelectionDialog.h"

// What a notes save writes, where, and the screens of its own it opens.
struct NotesSave {
  int (*format)();  // 1 for PDF
  void (*keepFormat)(int format);
  // The name the file is first offered under.
  char const* (*fileName)();
  // The host path of the text document a PDF is made of.
  std::string (*textDocument)();
  // Writes the text document at `target`; whether it was written.
  bool (*writeText)(char const* target);
  // The save's folder in USER of a recorder disk.
  char const* (*userFolder)();
  int stageKind;       // the staged folder's selection kind for a blank disc
  int stemLength;      // the characters of the name the file keeps
  int discAttributes;  // of the disc's staged folder
  bool settleDisc;     // the staged files settled before the burn
  char const* what;    // for the log
  Dialog* (*newSaveTo)(int popLevels);
  Dialog* (*newNameFile)(char const* prompt, char* buffer, int length, int popLevels);
  Dialog* (*newFolderPicker)(MoDirExplorer* explorer, int popLevels);
};

// "SAVE AS:" TXT or PDF; the choice is kept for the save, which goes on to
// its drive.
class NotesSaveAsDialog : public SelectionDialog {
 public:
  NotesSaveAsDialog(int popLevels, NotesSave const& save)
      : SelectionDialog(popLevels, 0, 0), save(save) {}
  char* FormatString() override;
  int InitialValue() override { return 0; }
  int Accept() override;

 private:
  NotesSave const& save;
};

// "SAVE TO:": a blank disc is staged on the system disk and asks the
// disc's name; any other drive opens the save's folder picker on it.
class NotesSaveToDialog : public SaveToDialog {
 public:
  NotesSaveToDialog(int popLevels, NotesSave const& save) : SaveToDialog(popLevels), save(save) {}
  int Accept() override;

 private:
  NotesSave const& save;
  char name[32] = {};
};

// The file's name. An existing file is overwritten only when the user says
// so; a file that was not written is reported and the name asked again.
// The folder the notes file goes into; ENTER on a folder opens it, on a
// file asks the file's name. `who` names the picker in the log; null: the
// choice is not logged.
class NotesExploreDirDialog : public ExploreDirDialog {
 public:
  NotesExploreDirDialog(MoDirExplorer* explorer, int popLevels, NotesSave const& save,
                        char const* who)
      : ExploreDirDialog(explorer, popLevels, true, true), save(save), who(who) {}
  int Accept() override;

 private:
  NotesSave const& save;
  char const* who;
  char name[32] = {};
};

class NotesNameFileDialog : public LongNameDialog {
 public:
  NotesNameFileDialog(char const* prompt, char* buffer, int length, int popLevels,
                      NotesSave const& save)
      : LongNameDialog(const_cast<char*>(prompt), buffer, length, &accepted, popLevels, 0, 0),
        name(buffer),
        save(save) {}
  int Accept() override;

 private:
  bool WritePdf(std::string const& target, std::string const& hostFolder,
                std::string const& fileName, bool host);

  int accepted = 0;
  char* name;
  NotesSave const& save;
};
