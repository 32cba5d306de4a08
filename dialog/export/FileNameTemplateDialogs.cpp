// The file-name template maker and editor: the separator, the extension, each
// component's kind, length and text, and the template's name.
#include "dialog/export/TemplateDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "dialog/export/TemplateSteps.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/export/ExportServerLogins.h"
#include "engine/QD6.h"
#include "file/filelib/records/CComponentData.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "iface/Archiver.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"
#include "dialog/frame/Shorthands.h"

namespace {

using template_screens::PushStep;

using C = CComponentData;

constexpr unsigned kErase = 75;
constexpr unsigned kInsertSpace = 390;

char const kKinds[] =
    "&REGION NUMBER&STAMP (UNITS)&STAMP (NO UNITS)&TRACK NUMBER-##&TRACK NUMBER-T##&TRACK "
    "NOTES&TRACK NAME&PROJECT NOTES&PROJECT NAME&FIXED TEXT";
char const kExtensionKinds[] =
    "&NONE&REGION NUMBER&STAMP (UNITS)&STAMP (NO UNITS)&TRACK NUMBER-##&TRACK NUMBER-T##&TRACK "
    "NOTES&TRACK NAME&PROJECT NOTES&PROJECT NAME&FIXED TEXT";
char const kPositions[] =
    "&FIRST FIELD&SECOND FIELD&THIRD FIELD&FOURTH FIELD&FIFTH FIELD&SIXTH FIELD&SEVENTH "
    "FIELD&EIGHTH FIELD&NINTH FIELD&TENTH FIELD&NTH FIELD";

// What is left of the budget with the template as it stands.
int Left(FileNameTemplate const* t) {
  return kTemplateNameBudget - t->ReservedLength() - t->TotalLength();
}

int NotEnoughSpace(Dialog const* step, int extra) {
  char line[32];
  std::snprintf(line, sizeof line, " %d XTRA REQ'D ", extra);
  return step->Message("NOT ENOUGH SPACE", line, 0);
}

// A component's text; empty for none.
std::string TextOf(C const* c) {
  return c != nullptr && c->ComponentText() != nullptr ? c->ComponentText() : "";
}

// After the extension steps: the first component step, index at 0.
int FirstComponent(Dialog const* step, bool edit) {
  FileNameTemplate* t = Template_Working();
  if (t != nullptr) t->ComponentIndex(0);
  int const pop = step->PopLevels() + 1;
  return PushStep(edit ? static_cast<Dialog*>(new EditFileNameComponentDialog(pop))
                       : new FileNameComponentDialog(pop));
}

// After a component of the maker, with left characters left of its space.
int AfterComponent(Dialog* step, int left) {
  FileNameTemplate* t = Template_Working();
  int const pop = step->PopLevels() + 1;
  if (t == nullptr || left <= t->FieldSeparatorLength())
    return PushStep(new NameFileNameTemplateDialog(pop));
  int const answer = step->ConfirmCC("ADD ANOTHER", "FIELD?", 1, "NO", "YES");
  if (answer < 0) return step->Cancel();
  if (answer == 1) return PushStep(new FileNameComponentDialog(pop));
  return PushStep(new NameFileNameTemplateDialog(pop));
}

// After a component of the editor: the next component, or at the last one
// the question (NO preselected) or the name.
int AfterEditedComponent(Dialog* step, int left) {
  FileNameTemplate* t = Template_Working();
  int const pop = step->PopLevels() + 1;
  if (t != nullptr && t->ComponentIndex() < t->ComponentCount())
    return PushStep(new EditFileNameComponentDialog(pop));
  if (t == nullptr || left <= t->FieldSeparatorLength())
    return PushStep(new NameFileNameTemplateDialog(pop));
  int const answer = step->ConfirmCC("ADD ANOTHER", "FIELD?", 0, "NO", "YES");
  if (answer < 0) return step->Cancel();
  if (answer == 1) return PushStep(new FileNameComponentDialog(pop));
  return PushStep(new NameFileNameTemplateDialog(pop));
}

// Whether the index names a component of the template.
bool AtComponent(FileNameTemplate const* t) {
  return t != nullptr && t->ComponentIndex() >= 1 && t->ComponentIndex() <= t->ComponentCount();
}

int PositionLabel(FileNameTemplate const* t) {
  return t == nullptr ? 0 : std::clamp(t->ComponentIndex() - 1, 0, 10);
}

}  // namespace

// ---- the custom format's menu ---------------------------------------------------

void FileNameTemplateMenuDialog::AddFields() {
  operation = AddChoice("CUSTOM FORMAT:",
                        "&DELETE TEMPLATE&EDIT TEMPLATE&EXPORT TEMPLATE&IMPORT TEMPLATE&MAKE "
                        "TEMPLATE&SELECT TEMPLATE",
                        5);
}

int FileNameTemplateMenuDialog::Accept() {
  int const pop = PopLevels() + 1;
  int const chosen = operation->Value();
  // Every choice starts on the folder with the preferred template selected
  // (the maker offers its name).
  CDList<CFileManagementData>* list = nullptr;
  MoDirExplorer* explorer =
      Template_OpenFolder("File Name Templates", P()->FileNameTemplate(), &list);
  if (chosen == 4) {
    FileNameTemplate* working = Template_Working();
    if (working == nullptr) return Message("CANT FIND VOLUME", "PRESS ANY BUTTON", 0);
    working->Reset();
    theDialogManager->PushDialog(new MakeFileNameTemplateDialog(pop));
    return Continue();
  }
  if (chosen == 1 || chosen == 5) {
    if (list == nullptr) return Message(" CAN'T FIND DIR ", "PRESS ANY BUTTON", 0);
    if (chosen == 5 && Template_Count(list) == 0)
      return Message(" NO FILES FOUND ", "PRESS ANY BUTTON", 0);
    if (chosen == 1)
      theDialogManager->PushDialog(new EditFileNameTemplateDialog(*list, explorer, pop));
    else
      theDialogManager->PushDialog(new SelectFileNameTemplateDialog(*list, explorer, pop));
    return Continue();
  }
  if (chosen == 2) {
    // Without the folder there is no cursor either: the screen says so.
    static CDList<CFileManagementData> none;
    theDialogManager->PushDialog(new ExportTemplatesDialog(list != nullptr ? *list : none, explorer,
                                                           MoDirExplorer::kFileKind, pop));
    return Continue();
  }
  if (chosen == 3) {
    theDialogManager->PushDialog(new ImportFileNameTemplatesFromDialog(pop));
    return Continue();
  }
  // DELETE TEMPLATE: every mark cleared, the delete list empty.
  if (explorer == nullptr || list == nullptr ||
      explorer->SelectFirstFile(MoDirExplorer::kFileKind) != 0)
    return Message(" NO FILES FOUND ", "PRESS ANY BUTTON", 1);
  theFileSystem->SetEntryOperation(list, 0, 0);
  theFileSystem->DelEntry(theFileSystem->FileDeleteList(), "", 1);
  theDialogManager->PushDialog(
      new DeleteSelectedTemplatesDialog(*list, explorer, MoDirExplorer::kFileKind, pop));
  return Continue();
}

// ---- separator and extension ---------------------------------------------------------

void MakeFileNameTemplateDialog::AddFields() {
  FileNameTemplate const* t = Template_Working();
  if (edit && t != nullptr && t->FieldSeparatorLength() != 0)
    std::snprintf(first, sizeof first, "%s", t->FieldSeparator());
  AddField(new StaticField(0, 0, 0, "CHOOSE SEPARATOR"));
  AddField(new StaticField(1, 1, 1, "SELECT:"));
  character = new StickyTextField(2, 8, 1, 1, first);
  AddField(character);
  AddField(new ValueField(3, 11, 1, 4, "&NONE", 0, 1));
}

void MakeFileNameTemplateDialog::Initialize() {
  FieldDialog::Initialize();
  FileNameTemplate const* t = Template_Working();
  // Editing a template without a separator starts on NONE.
  SetFocus(edit && t != nullptr && t->FieldSeparatorLength() == 0 ? 3 : 2);
  ShowCursor();
}

int MakeFileNameTemplateDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  if (Focus() == 2) {
    char const c = character->Text()[0];
    if (!FileSystem::IsValidChar(c)) {
      Printf("can't use '%c' in file name", c);
      char line[20];
      std::snprintf(line, sizeof line, "CANT CONTAIN '%c'", c);
      SetFocus(2);
      return Message("   FILE NAME   ", line, 0);
    }
    char const separator[2] = {c, 0};
    t->FieldSeparator(separator);
  } else {
    t->FieldSeparator("");
  }
  int const pop = PopLevels() + 1;
  return PushStep(edit ? static_cast<Dialog*>(new EditFileNameWavExtensionDialog(pop))
                       : new FileNameWavExtensionDialog(pop));
}

char* FileNameWavExtensionDialog::FormatString() {
  static char text[] = "CHOOSE EXTENSION\n  &.WAV  &OTHER";
  return text;
}

int FileNameWavExtensionDialog::InitialValue() {
  if (!edit) return 0;
  FileNameTemplate const* t = Template_Working();
  C const* e = t != nullptr ? t->Extension() : nullptr;
  bool const wav = e != nullptr && e->ComponentType() == C::kFixedText &&
                   std::strcmp(TextOf(e).c_str(), "WAV") == 0;
  return wav ? 0 : 1;
}

int FileNameWavExtensionDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  if (Value() == 0) {
    char wav[] = "WAV";
    t->Extension(C::kFixedText, 3, wav);
    return FirstComponent(this, edit);
  }
  int const pop = PopLevels() + 1;
  if (edit) return PushStep(new EditFileNameOtherExtensionDialog(pop));
  char none[] = "";
  t->Extension(0, 0, none);
  return PushStep(new FileNameOtherExtensionDialog(pop));
}

void FileNameOtherExtensionDialog::AddFields() {
  int shown = 10;
  if (edit) {
    FileNameTemplate const* t = Template_Working();
    C const* e = t != nullptr ? t->Extension() : nullptr;
    shown = e == nullptr || e->ComponentLength() == 0 ? 0 : e->ComponentType() + 1;
  }
  kind = AddChoice("CHOOSE EXTENSION", kExtensionKinds, shown);
}

int FileNameOtherExtensionDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  int const k = kind->Value() - 1;
  if (k < 0) {
    char none[] = "";
    t->Extension(0, 0, none);
    return FirstComponent(this, edit);
  }
  // The room is measured with the kind in place (a track or region number
  // as extension frees its reserve) and the extension's length and full
  // stop left out.
  C const* e = t->Extension();
  int const oldKind = e->ComponentType();
  int const oldLength = e->ComponentLength();
  std::string const oldText = TextOf(e);
  char none[] = "";
  t->Extension(k, 0, none);
  int const space = Left(t) - 1;
  std::string keep = oldText;
  t->Extension(oldKind, oldLength, keep.data());
  if (space <= 0) return Continue();
  int const pop = PopLevels() + 1;
  if (k == C::kFixedText)
    return PushStep(edit
                        ? static_cast<Dialog*>(new EditFileNameExtensionFixedTextDialog(space, pop))
                        : new FileNameExtensionFixedTextDialog(space, pop));
  return PushStep(edit ? static_cast<Dialog*>(new EditFileNameExtensionLengthDialog(k, space, pop))
                       : new FileNameExtensionLengthDialog(k, space, pop));
}

// ---- lengths ---------------------------------------------------------------------------

FileNameLengthStep::FileNameLengthStep(int kind, int space, int popLevels)
    : FieldDialog(popLevels, 0, 0), kind(kind), space(space) {}

void FileNameLengthStep::Range(long* start, long* minimum, long* maximum) const {
  int const fixed = C::DefaultComponentLength(kind);
  if (fixed != 0) {
    *start = *minimum = *maximum = fixed;
    return;
  }
  *start = std::max(space, 1);
  *minimum = 1;
  *maximum = std::max(space, 1);
}

void FileNameLengthStep::AddFields() {
  long start = 0, minimum = 0, maximum = 0;
  Range(&start, &minimum, &maximum);
  AddField(new StaticField(0, 0, 0, "FIELD LENGTH:"));
  number = new NumericField(1, 14, 0, 2, start, minimum, maximum, 1, 0);
  number->FuncPtr(static_cast<FieldCallback>(&FileNameLengthStep::ShowRemaining));
  AddField(number);
  AddField(new StaticField(2, 0, 1, "   REMAINING:"));
  count = new StaticField(3, 14, 1, "  ");
  AddField(count);
  ShowRemaining(static_cast<int>(start));
}

void FileNameLengthStep::ShowRemaining(int value) {
  if (count == nullptr) return;
  char text[16];
  std::snprintf(text, sizeof text, "%2d", space + Bonus() - value);
  count->Label(text);
  count->Show();
}

long FileNameLengthStep::Chosen() const { return number != nullptr ? number->Value() : 0; }

FileNameExtensionLengthDialog::FileNameExtensionLengthDialog(int kind, int space, int popLevels,
                                                             bool edit)
    : FileNameLengthStep(kind, space, popLevels), edit(edit) {
  FileNameTemplate const* t = Template_Working();
  if (edit && t != nullptr && C::DefaultComponentLength(kind) == 0)
    current = t->Extension()->ComponentLength();
}

void FileNameExtensionLengthDialog::Range(long* start, long* minimum, long* maximum) const {
  FileNameLengthStep::Range(start, minimum, maximum);
  if (current > 0) *start = std::min(current, std::max(Space(), 1));
}

int FileNameExtensionLengthDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  char none[] = "";
  t->Extension(Kind(), static_cast<int>(Chosen()), none);
  return FirstComponent(this, edit);
}

int FileNameComponentLengthDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  int const length = static_cast<int>(Chosen());
  t->AddComponent(Kind(), length);
  return AfterComponent(this, Space() - length);
}

// ---- texts -----------------------------------------------------------------------------

FileNameTextStep::FileNameTextStep(char const* label, int width, int maximum, int space, int bonus,
                                   char const* text, int popLevels)
    : FieldDialog(popLevels, 0, 0),
      label(label),
      width(width),
      maximum(std::max(maximum, 0)),
      space(space),
      bonus(bonus) {
  std::snprintf(first, sizeof first, "%s", text != nullptr ? text : "");
}

void FileNameTextStep::AddFields() {
  int const column = static_cast<int>(std::strlen(label));
  AddField(new StaticField(0, 0, 0, label));
  text = new ScrollingTextField(1, column, 0, width, maximum, first, 0, 0, 1);
  text->FuncPtr(static_cast<FieldCallback>(&FileNameTextStep::ShowRemaining));
  AddField(text);
  AddField(new StaticField(2, 0, 1, "REMAINING:"));
  count = new StaticField(3, 11, 1, "  ");
  AddField(count);
  ShowRemaining(static_cast<int>(std::strlen(first)));
}

void FileNameTextStep::ShowRemaining(int length) {
  if (count == nullptr) return;
  char shown[16];
  std::snprintf(shown, sizeof shown, "%2d", space + bonus - length);
  count->Label(shown);
  count->Show();
}

char const* FileNameTextStep::Text() const { return text != nullptr ? text->Text() : first; }

int FileNameTextStep::BadChar() const {
  char const* t = Text();
  for (int i = 0; t[i] != 0; i++)
    if (!FileSystem::IsValidChar(t[i])) return i;
  return -1;
}

void FileNameTextStep::Refuse(char const* line0, int at, bool closing) {
  char line[20];
  std::snprintf(line, sizeof line, "CANT CONTAIN '%c'", Text()[at]);
  if (closing) {
    Message(line0, line, 1);
    return;
  }
  Modal(line0, line);
  // The cursor on the character refused.
  if (text != nullptr) {
    int const window = text->W();
    int const shift = at < window ? 0 : at - window + 1;
    text->SetShift(shift, 0);
    text->CursorX(at - shift);
    text->Show();
  }
  SetFocus(1);
  ShowCursor();
}

int FileNameTextStep::ButtonPress(unsigned code) {
  if (code == Buttons::ENTER && !CheckText(false)) return Continue();
  return FieldDialog::ButtonPress(code);
}

FileNameExtensionFixedTextDialog::FileNameExtensionFixedTextDialog(int space, int popLevels,
                                                                   bool edit)
    : FileNameTextStep("EXT:.", 9, 8, space, 0,
                       edit && Template_Working() != nullptr
                           ? TextOf(Template_Working()->Extension()).c_str()
                           : "WAV",
                       popLevels),
      edit(edit) {}

bool FileNameExtensionFixedTextDialog::CheckText(bool closing) {
  int const at = BadChar();
  if (at < 0) return true;
  Printf(closing ? "can't use '%c' in file ext %s" : "Can't use '%c' in extension %s", Text()[at],
         Text());
  Refuse("   FILE NAME   ", at, closing);
  return false;
}

int FileNameExtensionFixedTextDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  if (!CheckText(true)) return Continue();
  std::string text = Text();
  t->Extension(C::kFixedText, static_cast<int>(text.size()), text.data());
  return FirstComponent(this, edit);
}

bool FileNameComponentFixedTextDialog::CheckText(bool closing) {
  if (Text()[0] == 0) {
    Printf("can't create empty field");
    if (closing)
      Message("FIXED TEXT FIELD", "CAN'T BE EMPTY ", 1);
    else
      Modal("FIXED TEXT FIELD", "CAN'T BE EMPTY ");
    return false;
  }
  int const at = BadChar();
  if (at < 0) return true;
  Printf(closing ? "can't use '%c' in file name %s" : "Can't use '%c' in field %s", Text()[at],
         Text());
  Refuse("FIXED TEXT FIELD", at, closing);
  return false;
}

int FileNameComponentFixedTextDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  if (!CheckText(true)) return Continue();
  std::string text = Text();
  int const length = static_cast<int>(text.size());
  t->AddComponent(C::kFixedText, length, text.data());
  return AfterComponent(this, Space() - length);
}

// ---- components ------------------------------------------------------------------------

FileNameComponentDialog::FileNameComponentDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {
  if (FileNameTemplate* t = Template_Working()) t->NextComponent();
}

// Going back: the component that the step before this one appended goes.
// The index stays that of the step below, whose length or text step appends
// the component there again (lowering it to the count would make the next
// step one short and a closing chain leave a component behind).
FileNameComponentDialog::~FileNameComponentDialog() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return;
  t->PrevComponent();
  int const index = t->ComponentIndex();
  if (index == 0) return;
  t->DeleteComponent();
  t->ComponentIndex(index);
}

void FileNameComponentDialog::AddFields() {
  position = new ValueField(0, 0, 0, 16, kPositions, PositionLabel(Template_Working()), 0);
  AddField(position);
  kind = AddChoice(nullptr, kKinds, C::kFixedText);
}

void FileNameComponentDialog::ShowPosition() {
  if (position == nullptr) return;
  position->SetValue(PositionLabel(Template_Working()));
}

int FileNameComponentDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  int const k = kind->Value();
  int const length = C::DefaultComponentLength(k);
  int space = Left(t);
  if (length != 0) {
    // With the component in place a missing track or region number it
    // stands for no longer needs its reserve.
    int const before = t->TotalLength();
    t->AddComponent(k, length);
    space = kTemplateNameBudget - t->ReservedLength() - before;
    t->DeleteLastComponent();
  }
  if (t->ComponentIndex() > 1) space -= t->FieldSeparatorLength();
  // A kind of chosen length needs room for one character at least.
  int const needed = length != 0 ? length : 1;
  if (space < needed) return NotEnoughSpace(this, needed - space);
  int const pop = PopLevels() + 1;
  if (k == C::kFixedText) return PushStep(new FileNameComponentFixedTextDialog(space, pop));
  return PushStep(new FileNameComponentLengthDialog(k, space, pop));
}

// ---- the name --------------------------------------------------------------------------

NameFileNameTemplateDialog::NameFileNameTemplateDialog(int popLevels)
    : LongNameDialog(const_cast<char*>("NAME TEMPLATE:"), name, sizeof name, &accepted, popLevels,
                     0, 0) {
  if (FileNameTemplate* t = Template_Working()) added = t->AddReservedComponents();
  // The template last selected in the folder is offered.
  MoDirExplorer* explorer = theFileSystem != nullptr && theFileSystem->GetSystemDeviceBeID() > 0
                                ? theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID())
                                : nullptr;
  char* selected = nullptr;
  if (explorer != nullptr && explorer->GetSelectionName(selected) == 0 && selected != nullptr &&
      std::strcmp(selected, ".") != 0)
    std::snprintf(name, sizeof name, "%s", selected);
}

// Going back: the components added here and the last one of the step below.
NameFileNameTemplateDialog::~NameFileNameTemplateDialog() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return;
  for (int i = 0; i <= added && t->ComponentCount() > 0; i++) t->DeleteLastComponent();
}

int NameFileNameTemplateDialog::Accept() {
  if (!TakeCheckedName()) return Continue();
  FileNameTemplate* t = Template_Working();
  if (t == nullptr || theFileSystem == nullptr || theController == nullptr) return Cancel();
  // What the reserved components and the extension add must still fit.
  int const over = t->TotalLength() + t->ReservedLength() - kTemplateNameBudget;
  if (over > 0) {
    Printf("File Name Template %s takes %d characters", name, over + kTemplateNameBudget);
    return NotEnoughSpace(this, over);
  }
  // Room for the letter, the system files' path and the folder's name.
  char folder[2 * FileSystem::kPathSize] = {};
  if (!template_screens::TemplateDestination(true, folder, sizeof folder))
    return Message(" CAN'T FIND DIR ", "TEMPLATE CANCL'D", 1);
  std::string const path = std::string(folder) + "/" + name;
  if (theFileSystem->IsFile(path.c_str(), 0)) {
    Printf("%s Overwrite?", path.c_str());
    int const answer = ConfirmCC("OVERWRITE FILE?", 0, "NO", "YES");
    if (answer < 0) return Message("TEMPLATE CANCL'D", "PRESS ANY BUTTON", 1);
    if (answer == 0) return Continue();
    // The save writes the file in place of the old one only when it is
    // whole, so the old file stays until then.
  }
  int const saved = theController->SaveFileNameTemplate(name);
  if (saved != 0) {
    // Nothing was written: the working template stays for another try.
    Printf("Can't save File Name Template %s rc %d [%s]", name, saved, ErrorText(saved));
    return Message("CAN'T SAVE FILE", "PRESS ANY BUTTON", 0);
  }
  t->Reset();
  added = 0;
  if (Confirm("SELECT TEMPLATE?", 1, "NO", "YES") == 1) {
    theController->Prefs()->FileNameTemplate(name);
    theController->DirtyState(4);
  }
  return Dialog::Accept();
}

// ---- editing components ------------------------------------------------------------------

EditFileNameComponentDialog::EditFileNameComponentDialog(int popLevels)
    : FieldDialog(popLevels, 0, 0) {
  if (FileNameTemplate* t = Template_Working()) t->NextComponent();
}

// Going back keeps what the step changed.
EditFileNameComponentDialog::~EditFileNameComponentDialog() {
  if (FileNameTemplate* t = Template_Working()) t->PrevComponent();
}

void EditFileNameComponentDialog::AddFields() {
  FileNameTemplate* t = Template_Working();
  C const* c = t != nullptr ? t->GetComponent() : nullptr;
  position = new ValueField(0, 0, 0, 16, kPositions, PositionLabel(t), 0);
  AddField(position);
  kind = AddChoice(nullptr, kKinds, c != nullptr ? c->ComponentType() : C::kFixedText);
}

void EditFileNameComponentDialog::ShowComponent() {
  FileNameTemplate* t = Template_Working();
  C const* c = t != nullptr ? t->GetComponent() : nullptr;
  position->SetValue(PositionLabel(t));
  kind->SetValue(c != nullptr ? c->ComponentType() : C::kFixedText);
  ShowCursor();
}

int EditFileNameComponentDialog::ButtonPress(unsigned code) {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr || (code != kErase && code != kInsertSpace))
    return FieldDialog::ButtonPress(code);
  t->DeleteComponent();
  if (t->GetComponent() != nullptr) {
    ShowComponent();
    return Continue();
  }
  int const answer = ConfirmCC("ADD ANOTHER", "FIELD?", 0, "NO", "YES");
  if (answer < 0) return Cancel();
  if (answer == 0) return PushStep(new NameFileNameTemplateDialog(PopLevels() + 1));
  return PushStep(new FileNameComponentDialog(PopLevels() + 1));
}

int EditFileNameComponentDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  int const k = kind->Value();
  C* c = AtComponent(t) ? t->GetComponent() : nullptr;
  int const fixed = C::DefaultComponentLength(k);
  int const oldKind = c != nullptr ? c->ComponentType() : -1;
  int const oldLength = c != nullptr ? c->ComponentLength() : 0;
  std::string const oldText = TextOf(c);
  int length = fixed;
  std::string text;
  if (fixed == 0 && k == oldKind) {
    length = oldLength;
    text = oldText;
  }
  int space = 0;
  if (c != nullptr) {
    std::string given = text;
    t->UpdateComponent(c, k, length, given.data());
    space = Left(t);
  } else {
    // Beyond the last: measured as the maker measures a new component.
    int const before = t->TotalLength();
    std::string given = text;
    t->AddComponent(k, length, given.data());
    space = kTemplateNameBudget - t->ReservedLength() - before;
    t->DeleteLastComponent();
    if (t->ComponentIndex() > 1) space -= t->FieldSeparatorLength();
    space -= length;
  }
  // A kind of chosen length needs room for one character at least.
  int const needed = length == 0 ? 1 : 0;
  if (space < needed) {
    if (c != nullptr) {
      std::string back = oldText;
      t->UpdateComponent(c, oldKind, oldLength, back.data());
    }
    return NotEnoughSpace(this, needed - space);
  }
  int const pop = PopLevels() + 1;
  if (c == nullptr) space += length;
  if (k == C::kFixedText) return PushStep(new EditFileNameComponentFixedTextDialog(space, pop));
  return PushStep(new EditFileNameComponentLengthDialog(k, space, pop));
}

EditFileNameComponentLengthDialog::EditFileNameComponentLengthDialog(int kind, int space,
                                                                     int popLevels)
    : FileNameLengthStep(kind, space, popLevels),
      atComponent(AtComponent(Template_Working())),
      current(atComponent ? Template_Working()->GetComponent()->ComponentLength() : 0) {}

void EditFileNameComponentLengthDialog::Range(long* start, long* minimum, long* maximum) const {
  FileNameLengthStep::Range(start, minimum, maximum);
  if (atComponent && C::DefaultComponentLength(Kind()) == 0) {
    *start = std::max(current, 1);
    *minimum = 1;
    *maximum = std::max(Space() + current, 1);
  }
}

int EditFileNameComponentLengthDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  int const length = static_cast<int>(Chosen());
  if (atComponent && AtComponent(t))
    t->GetComponent()->ComponentLength(length);
  else
    t->AddComponent(Kind(), length);
  if (!atComponent) t->ComponentIndex(t->ComponentCount());
  return AfterEditedComponent(this, Space() + current - length);
}

namespace {

// The text and length of the component being edited, for the text step.
std::string EditedText() {
  FileNameTemplate* t = Template_Working();
  return AtComponent(t) ? TextOf(t->GetComponent()) : std::string();
}
int EditedLength() {
  FileNameTemplate* t = Template_Working();
  return AtComponent(t) ? t->GetComponent()->ComponentLength() : 0;
}

}  // namespace

EditFileNameComponentFixedTextDialog::EditFileNameComponentFixedTextDialog(int space, int popLevels)
    : FileNameComponentFixedTextDialog(space, EditedLength(), EditedText().c_str(), popLevels),
      atComponent(AtComponent(Template_Working())) {}

int EditFileNameComponentFixedTextDialog::Accept() {
  FileNameTemplate* t = Template_Working();
  if (t == nullptr) return Cancel();
  if (!CheckText(true)) return Continue();
  std::string text = Text();
  int const length = static_cast<int>(text.size());
  if (atComponent && AtComponent(t)) {
    t->UpdateComponent(t->GetComponent(), C::kFixedText, length, text.data());
  } else {
    t->AddComponent(C::kFixedText, length, text.data());
    t->ComponentIndex(t->ComponentCount());
  }
  return AfterEditedComponent(this, Space() + Bonus() - length);
}
