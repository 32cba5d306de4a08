// Template screens: the choice of a saved template in a template folder of
// the system disk, the saving of a project as a project template, the
// marking, deleting, export and import of templates (the copies run on the
// background task manager), and the file-name template maker
// and editor, which build the archiver's working template step by step, name
// it and save it through the controller. A name made from a template holds
// at most 31 characters: every step measures what is left of them.
#pragma once

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/DoFilesDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/FileDialogs.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/TemplateFolders.h"

class CFileManagementData;
class FileNameTemplate;
class MoDirExplorer;
class NumericField;
class ScrollingStaticField;
class ScrollingTextField;
class StaticField;
class StickyTextField;
class ValueField;
template <class T>
class CDList;

// The longest name a file-name template makes.
constexpr int kTemplateNameBudget = 31;

// The archiver's working template; null without an archiver.
FileNameTemplate* Template_Working();
// With the custom file-name option, loads the preference's template into
// the working template before an export names its files; a template that
// cannot be loaded leaves the working template empty, so that the preset
// format names them.
void Template_LoadForExport();
// The entries of a list.
int Template_Count(CDList<CFileManagementData> const* list);

// ---- choosing a template ---------------------------------------------------------------

// One entry of a template folder, stepped through with UP, DOWN, the wheel
// and the first letter; ENTER hands it to the derived screen's Accept.
class SelectTemplateDialog : public FieldDialog {
 public:
  SelectTemplateDialog(CDList<CFileManagementData>& list, MoDirExplorer* cursor, int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  void AddFields() override;
  CDList<CFileManagementData>* List() const { return list; }
  MoDirExplorer* Explorer() const { return cursor; }

 protected:
  virtual char const* Title() const { return "SELECT TEMPLATE:"; }
  bool Good() const { return good; }
  // The selection's name in the display code page ("" when none).
  char const* SelectedName();
  char const* CurrentDir();
  void ShowName();

 private:
  CDList<CFileManagementData>* list;
  MoDirExplorer* cursor;
  bool good = false;
  ScrollingStaticField* name = nullptr;
};

// The template a new project starts from: a folder of "Project Templates",
// or the default or the current settings.
class SelectProjectTemplateDialog : public SelectTemplateDialog {
 public:
  using SelectTemplateDialog::SelectTemplateDialog;
  int Accept() override;
};

// Saves the current project as a project template: a folder of "Project
// Templates" named by the user, into which the archiver backs the project
// up alone (with its audio and undo levels when asked).
class MakeProjectTemplateDialog : public LongNameDialog {
 public:
  explicit MakeProjectTemplateDialog(int popLevels);
  int Accept() override;

 private:
  char name[257] = {};
  int accepted = 0;
};

// Makes the chosen file-name template the one exports are named with.
class SelectFileNameTemplateDialog : public SelectTemplateDialog {
 public:
  using SelectTemplateDialog::SelectTemplateDialog;
  int Accept() override;
};

// Loads the chosen file-name template into the working template and walks
// through its steps.
class EditFileNameTemplateDialog : public SelectTemplateDialog {
 public:
  using SelectTemplateDialog::SelectTemplateDialog;
  int Accept() override;

 protected:
  char const* Title() const override { return "EDIT TEMPLATE:"; }
};

// ---- marking templates ------------------------------------------------------------------

// The marking screen of a template folder: the label, the size and the
// mark on row 0, the name on row 1; UP and DOWN step over the entries of
// the kind without messages, PLUS marks (with SHIFT all, after a question)
// and MINUS unmarks (with SHIFT all) before the file screen's own keys.
template <class Base>
class TemplateMarkingScreen : public Base {
 public:
  void AddFields() override;
  int ButtonPress(unsigned code) override;

 protected:
  template <class... Args>
  TemplateMarkingScreen(char const* label, char const* logWord, Args&&... args)
      : Base(static_cast<Args&&>(args)...), label(label), logWord(logWord) {
    this->fixedTitle = true;
  }
  // Marks the current entry: 0, or the status that refused it.
  virtual int MarkOne() { return this->SelectEntry(this->operation); }
  // Marks every entry: the number skipped.
  virtual int MarkAll() { return this->SelectAll(this->operation); }
  // Tells why the current entry was not marked.
  virtual void RefuseMark(int status);
  // ENTER's start: the marked entries, or the current one where none is;
  // false, with the screen's result in *result, where neither can be had.
  bool TakeMarked(char const* who, int* result);

 private:
  char const* label;
  char const* logWord;
};

// Made in TemplateDialogs.cpp for the two file screens.
extern template class TemplateMarkingScreen<DoFilesDialog>;
extern template class TemplateMarkingScreen<DeleteFilesDialog>;

// Deletes the marked templates of either kind (folders or files).
class DeleteSelectedTemplatesDialog : public TemplateMarkingScreen<DeleteFilesDialog> {
 public:
  DeleteSelectedTemplatesDialog(CDList<CFileManagementData>& list, MoDirExplorer* cursor, int kind,
                                int popLevels);
  ~DeleteSelectedTemplatesDialog() override;
  int Accept() override;
};

// ---- exporting templates ----------------------------------------------------------------

// All templates of the folder, or a selection. kind 2 project templates
// (folders), 1 file-name templates (files).
class ExportTemplatesDialog : public FieldDialog {
 public:
  ExportTemplatesDialog(CDList<CFileManagementData>& list, MoDirExplorer* cursor, int kind,
                        int popLevels);
  void Initialize() override;
  int Tick() override;
  int Accept() override;
  void AddFields() override;
  int InitialValue() const { return 1; }

 private:
  CDList<CFileManagementData>* list;
  MoDirExplorer* cursor;
  int32_t kind;
  ValueField* choice = nullptr;
};

// The marking of the templates to export.
class ExportSelectedTemplatesDialog : public TemplateMarkingScreen<DoFilesDialog> {
 public:
  ExportSelectedTemplatesDialog(CDList<CFileManagementData>& list, MoDirExplorer* cursor, int kind,
                                int popLevels);
  ~ExportSelectedTemplatesDialog() override;
  int Accept() override;
};

// The destination device; the marked templates go to the copy list as
// EXPORT entries.
class ExportTemplatesToDialog : public ArchiveDeviceDialog {
 public:
  ExportTemplatesToDialog(CDList<CFileManagementData>& list, int popLevels, int extraPops)
      : ArchiveDeviceDialog(popLevels, 3, true, true, true, false, true, true, false, "EXPORT TO:"),
        list(&list),
        extraPops(extraPops) {}
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;

 private:
  CDList<CFileManagementData>* list;
  int32_t extraPops;
};

// ---- importing templates ----------------------------------------------------------------

// The source device of a template import: the folder picker on its cursor
// follows, or the server log-in first.
class ImportTemplatesFromDialog : public ArchiveDeviceDialog {
 public:
  int Accept() override;

 protected:
  ImportTemplatesFromDialog(int popLevels, bool fileNames)
      : ArchiveDeviceDialog(popLevels, 1, true, true, true, false, true, true, false,
                            "IMPORT FROM:"),
        fileNames(fileNames) {}

 private:
  bool fileNames;
};

class ImportProjectTemplatesFromDialog : public ImportTemplatesFromDialog {
 public:
  explicit ImportProjectTemplatesFromDialog(int popLevels)
      : ImportTemplatesFromDialog(popLevels, false) {}
};

class ImportFileNameTemplatesFromDialog : public ImportTemplatesFromDialog {
 public:
  explicit ImportFileNameTemplatesFromDialog(int popLevels)
      : ImportTemplatesFromDialog(popLevels, true) {}
};

// All templates of the source folder, or a selection; the copy into the
// template folder of the system disk runs on the background task manager
// and this screen follows it.
class ImportTemplateChoiceDialog : public FileManagementDialog {
 public:
  void AddFields() override;
  void Initialize() override;
  int Tick() override;
  int Accept() override;

 protected:
  ImportTemplateChoiceDialog(int popLevels, bool fileNames);

 private:
  bool fileNames;
  ValueField* choice = nullptr;
  int blinkState = 0;
  int blinkCount = 0;
};

class ImportProjectTemplateChoiceDialog : public ImportTemplateChoiceDialog {
 public:
  explicit ImportProjectTemplateChoiceDialog(int popLevels)
      : ImportTemplateChoiceDialog(popLevels, false) {}
};

class ImportFileNameTemplateChoiceDialog : public ImportTemplateChoiceDialog {
 public:
  explicit ImportFileNameTemplateChoiceDialog(int popLevels)
      : ImportTemplateChoiceDialog(popLevels, true) {}
};

// The marking of the templates to import; ENTER starts the copy.
class ImportSelectedTemplatesDialog : public TemplateMarkingScreen<DoFilesDialog> {
 public:
  ~ImportSelectedTemplatesDialog() override;
  void Initialize() override;
  int Accept() override;
  // Marks every entry of the kind from the current one round to it (each
  // judged by itself): the number skipped.
  int SelectAll(int operation);

 protected:
  ImportSelectedTemplatesDialog(CDList<CFileManagementData>& list, MoDirExplorer* cursor,
                                int popLevels, bool fileNames);
  int MarkOne() override;
  int MarkAll() override { return SelectAll(operation); }
  void RefuseMark(int status) override;

 private:
  bool fileNames;
};

class ImportSelectedProjectTemplatesDialog : public ImportSelectedTemplatesDialog {
 public:
  ImportSelectedProjectTemplatesDialog(CDList<CFileManagementData>& list, MoDirExplorer* cursor,
                                       int popLevels)
      : ImportSelectedTemplatesDialog(list, cursor, popLevels, false) {}
};

class ImportSelectedFileNameTemplatesDialog : public ImportSelectedTemplatesDialog {
 public:
  ImportSelectedFileNameTemplatesDialog(CDList<CFileManagementData>& list, MoDirExplorer* cursor,
                                        int popLevels)
      : ImportSelectedTemplatesDialog(list, cursor, popLevels, true) {}
};

// ---- making a file-name template -----------------------------------------------------

// The template operations over the "File Name Templates" folder.
class FileNameTemplateMenuDialog : public FieldDialog {
 public:
  explicit FileNameTemplateMenuDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  int Accept() override;
  void AddFields() override;

 private:
  ValueField* operation = nullptr;
};

// The separator: one character, or NONE.
class MakeFileNameTemplateDialog : public FieldDialog {
 public:
  explicit MakeFileNameTemplateDialog(int popLevels)
      : MakeFileNameTemplateDialog(popLevels, false) {}
  void Initialize() override;
  int Accept() override;
  void AddFields() override;

 protected:
  MakeFileNameTemplateDialog(int popLevels, bool edit) : FieldDialog(popLevels, 0, 0), edit(edit) {}

 private:
  bool edit;
  char first[2] = "-";
  StickyTextField* character = nullptr;
};

// ".WAV" or another extension.
class FileNameWavExtensionDialog : public SelectionDialog {
 public:
  explicit FileNameWavExtensionDialog(int popLevels)
      : FileNameWavExtensionDialog(popLevels, false) {}
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override;

 protected:
  FileNameWavExtensionDialog(int popLevels, bool edit)
      : SelectionDialog(popLevels, 0, 0), edit(edit) {}

 private:
  bool edit;
};

// The extension's kind, NONE first.
class FileNameOtherExtensionDialog : public FieldDialog {
 public:
  explicit FileNameOtherExtensionDialog(int popLevels)
      : FileNameOtherExtensionDialog(popLevels, false) {}
  int Accept() override;
  void AddFields() override;

 protected:
  FileNameOtherExtensionDialog(int popLevels, bool edit)
      : FieldDialog(popLevels, 0, 0), edit(edit) {}

 private:
  bool edit;
  ValueField* kind = nullptr;
};

// The length of a component or of the extension, with the characters that
// remain of the budget.
class FileNameLengthStep : public FieldDialog {
 public:
  void ShowRemaining(int value);
  void AddFields() override;

 protected:
  FileNameLengthStep(int kind, int space, int popLevels);
  // The number field's start and range, and what the count adds.
  virtual void Range(long* start, long* minimum, long* maximum) const;
  virtual int Bonus() const { return 0; }
  int Kind() const { return kind; }
  int Space() const { return space; }
  long Chosen() const;

 private:
  int32_t kind;
  int32_t space;
  NumericField* number = nullptr;
  StaticField* count = nullptr;
};

class FileNameExtensionLengthDialog : public FileNameLengthStep {
 public:
  FileNameExtensionLengthDialog(int kind, int space, int popLevels)
      : FileNameExtensionLengthDialog(kind, space, popLevels, false) {}
  int Accept() override;

 protected:
  FileNameExtensionLengthDialog(int kind, int space, int popLevels, bool edit);
  void Range(long* start, long* minimum, long* maximum) const override;

 private:
  bool edit;
  int32_t current = 0;  // the editor's current extension length
};

class FileNameComponentLengthDialog : public FileNameLengthStep {
 public:
  FileNameComponentLengthDialog(int kind, int space, int popLevels)
      : FileNameLengthStep(kind, space, popLevels) {}
  int Accept() override;
};

// A fixed text of a component or the extension; refuses the characters a
// file name cannot hold.
class FileNameTextStep : public FieldDialog {
 public:
  void ShowRemaining(int length);
  int ButtonPress(unsigned code) override;
  void AddFields() override;

 protected:
  FileNameTextStep(char const* label, int width, int maximum, int space, int bonus,
                   char const* text, int popLevels);
  // Shows the refusal of the text, if any; true when the text may be used.
  // closing: the message closes the chain.
  virtual bool CheckText(bool closing) = 0;
  // The first character a file name cannot hold, or -1.
  int BadChar() const;
  void Refuse(char const* line0, int at, bool closing);
  char const* Text() const;
  int Space() const { return space; }
  int Bonus() const { return bonus; }

 private:
  char const* label;
  int32_t width;
  int32_t maximum;
  int32_t space;
  int32_t bonus;
  char first[96] = {};
  ScrollingTextField* text = nullptr;
  StaticField* count = nullptr;
};

class FileNameExtensionFixedTextDialog : public FileNameTextStep {
 public:
  FileNameExtensionFixedTextDialog(int space, int popLevels)
      : FileNameExtensionFixedTextDialog(space, popLevels, false) {}
  int Accept() override;

 protected:
  FileNameExtensionFixedTextDialog(int space, int popLevels, bool edit);
  bool CheckText(bool closing) override;

 private:
  bool edit;
};

class FileNameComponentFixedTextDialog : public FileNameTextStep {
 public:
  FileNameComponentFixedTextDialog(int space, int popLevels)
      : FileNameTextStep("TEXT:", 11, space, space, 0, "", popLevels) {}
  int Accept() override;

 protected:
  FileNameComponentFixedTextDialog(int space, int bonus, char const* text, int popLevels)
      : FileNameTextStep("TEXT:", 11, space + bonus, space, bonus, text, popLevels) {}
  bool CheckText(bool closing) override;
};

// One component: its position and its kind. Going back over the step
// removes the component the step before it appended.
class FileNameComponentDialog : public FieldDialog {
 public:
  explicit FileNameComponentDialog(int popLevels);
  ~FileNameComponentDialog() override;
  int Accept() override;
  void AddFields() override;

 protected:
  void ShowPosition();
  ValueField* Kind() const { return kind; }

 private:
  ValueField* position = nullptr;
  ValueField* kind = nullptr;
};

// The name, and the save into the "File Name Templates" folder.
class NameFileNameTemplateDialog : public LongNameDialog {
 public:
  explicit NameFileNameTemplateDialog(int popLevels);
  ~NameFileNameTemplateDialog() override;
  int Accept() override;

 private:
  char name[257] = {};
  int accepted = 0;
  int32_t added = 0;
};

// ---- editing a file-name template ----------------------------------------------------

class EditFileNameSeparatorDialog : public MakeFileNameTemplateDialog {
 public:
  explicit EditFileNameSeparatorDialog(int popLevels)
      : MakeFileNameTemplateDialog(popLevels, true) {}
};

class EditFileNameWavExtensionDialog : public FileNameWavExtensionDialog {
 public:
  explicit EditFileNameWavExtensionDialog(int popLevels)
      : FileNameWavExtensionDialog(popLevels, true) {}
};

class EditFileNameOtherExtensionDialog : public FileNameOtherExtensionDialog {
 public:
  explicit EditFileNameOtherExtensionDialog(int popLevels)
      : FileNameOtherExtensionDialog(popLevels, true) {}
};

class EditFileNameExtensionLengthDialog : public FileNameExtensionLengthDialog {
 public:
  EditFileNameExtensionLengthDialog(int kind, int space, int popLevels)
      : FileNameExtensionLengthDialog(kind, space, popLevels, true) {}
};

class EditFileNameExtensionFixedTextDialog : public FileNameExtensionFixedTextDialog {
 public:
  EditFileNameExtensionFixedTextDialog(int space, int popLevels)
      : FileNameExtensionFixedTextDialog(space, popLevels, true) {}
};

// The component at the current index, changed in place; ERASE removes it.
class EditFileNameComponentDialog : public FieldDialog {
 public:
  explicit EditFileNameComponentDialog(int popLevels);
  ~EditFileNameComponentDialog() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void AddFields() override;

 private:
  void ShowComponent();
  ValueField* position = nullptr;
  ValueField* kind = nullptr;
};

class EditFileNameComponentLengthDialog : public FileNameLengthStep {
 public:
  EditFileNameComponentLengthDialog(int kind, int space, int popLevels);
  int Accept() override;

 protected:
  void Range(long* start, long* minimum, long* maximum) const override;
  int Bonus() const override { return current; }

 private:
  bool atComponent;
  int32_t current;
};

class EditFileNameComponentFixedTextDialog : public FileNameComponentFixedTextDialog {
 public:
  EditFileNameComponentFixedTextDialog(int space, int popLevels);
  int Accept() override;

 private:
  bool atComponent;
};
