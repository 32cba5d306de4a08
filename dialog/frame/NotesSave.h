// The last steps of the notes saves (the disk's and the project's): the
// format asked, then the file's name, under which the notes document is
// written into the folder chosen, as text or as PDF.
#pragma once

#include <string>

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/FileDialogs.h"
#include "dialog/frame/SelectionDialog.h"

// "SAVE AS:" TXT or PDF; each save keeps the choice and goes on to its drive.
class NotesSaveAsDialog : public SelectionDialog {
 public:
  explicit NotesSaveAsDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override { return 0; }
};

// "SAVE TO:": a blank disc is staged on the system disk and asks the
// disc's name; any other drive opens the save's folder picker on it.
class NotesSaveToDialog : public SaveToDialog {
 public:
  // stageKind: the staged folder's selection kind.
  NotesSaveToDialog(int popLevels, int stageKind) : SaveToDialog(popLevels), stageKind(stageKind) {}
  int Accept() override;

 protected:
  // The name the file is first offered under.
  virtual char const* FileName() const = 0;
  // The folder of the save in USER of a recorder disk.
  virtual char const* UserFolder() const = 0;
  virtual Dialog* NewNameFile(char const* prompt, char* buffer, int length) = 0;
  virtual Dialog* NewFolderPicker(MoDirExplorer* explorer) = 0;

 private:
  int stageKind;
  char name[32] = {};
};

// How a save names its file and its disc.
struct NotesFile {
  int stemLength;      // the characters of the name the file keeps
  int discAttributes;  // of the disc's staged folder
  bool settleDisc;     // the staged files settled before the burn
  char const* what;    // for the log
};

// The file's name. An existing file is overwritten only when the user says
// so; a file that is not there afterwards is reported and the name asked
// again.
class NotesNameFileDialog : public LongNameDialog {
 public:
  NotesNameFileDialog(char const* prompt, char* buffer, int length, int popLevels, NotesFile file)
      : LongNameDialog(const_cast<char*>(prompt), buffer, length, &accepted, popLevels, 0, 0),
        name(buffer),
        file(file) {}
  int Accept() override;

 protected:
  // The format chosen: 1 for PDF.
  virtual int Format() const = 0;
  // The host path of the text document a PDF is made of.
  virtual std::string TextDocument() = 0;
  // Writes the text document at `target`; whether it was written.
  virtual bool WriteText(char const* target) = 0;

 private:
  bool WritePdf(std::string const& target, std::string const& hostFolder,
                std::string const& fileName, bool host);

  int accepted = 0;
  char* name;
  NotesFile file;
};
