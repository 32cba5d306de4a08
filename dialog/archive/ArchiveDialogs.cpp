#include "dialog/archive/ArchiveDialogs.h"

#include <cstdio>
#include <cstring>

#include "control/inc/Controller.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "model/Prefs.h"
#include "rembus/Display.h"

namespace {

void Write(int row, char const* text) {
  if (theDisplay == nullptr) return;
  char line[17];
  std::snprintf(line, sizeof line, "%-16.16s", text != nullptr ? text : "");
  theDisplay->Lcd()->WriteString(0, row, line, 1);
}

}  // namespace

// ---- folder pickers ---------------------------------------------------------------------

ExploreDirDialog::ExploreDirDialog(MoDirExplorer* cursor, int popLevels, bool folders, bool)
    : TwoLineDialog(popLevels, 0, 0), cursor(cursor), kind(folders ? 2 : 0) {}

void ExploreDirDialog::Initialize() {
  TwoLineDialog::Initialize();
  Draw();
}

void ExploreDirDialog::Refresh() {
  TwoLineDialog::Refresh();
  Draw();
}

void ExploreDirDialog::Draw() {
  char* path = nullptr;
  char* name = nullptr;
  if (cursor == nullptr || cursor->GetCurrentRelativeDirPath(path) != 0) path = nullptr;
  if (cursor != nullptr) cursor->GetSelectionName(name);
  // Host cursors know their platform device only: the letter is the
  // chosen archive device's.
  int id = cursor != nullptr ? cursor->DeviceID() : -1;
  if (id < 0 && theController != nullptr) id = theController->Prefs()->ArchiveDevice();
  char line[64];
  std::snprintf(line, sizeof line, "%c:%s", id >= 0 ? FileSystem::VolumeToLetter(id) : '?',
                path != nullptr && path[0] != 0 ? path : "/");
  // The end of a long path tells more than its start.
  size_t const n = std::strlen(line);
  Write(0, n > 16 ? line + n - 16 : line);
  Write(1, name != nullptr && name[0] != 0 ? name : ".");
}

int ExploreDirDialog::ButtonPress(unsigned code) {
  if (code == Buttons::ENTER || code == Buttons::STOP_FP) return Accept();
  if (code == Buttons::CANCEL || code == Buttons::MENUESC_FP) return Cancel();
  if (cursor == nullptr) return TwoLineDialog::ButtonPress(code);
  switch (code) {
    case Buttons::UP:
      if (cursor->SelectPrevFile(kind) != 0) Message("TOP OF DIRECTORY", nullptr, 0);
      Draw();
      return Continue();
    case Buttons::DOWN:
      if (cursor->SelectNextFile(kind, false) != 0) Message("END OF DIRECTORY", nullptr, 0);
      Draw();
      return Continue();
    case Buttons::PLUS:
      if (cursor->IsDirectory() && cursor->OpenCurrentDirectory() == 0)
        cursor->SelectFirstFile(kind);
      Draw();
      return Continue();
    case Buttons::MINUS:
      cursor->OpenParentDirectory();
      Draw();
      return Continue();
    default: return TwoLineDialog::ButtonPress(code);
  }
}

int ExploreDirDialog::Wheel(int movement, unsigned) {
  if (cursor == nullptr || movement == 0) return Continue();
  if (movement > 0)
    cursor->SelectPrevFile(kind);
  else
    cursor->SelectNextFile(kind, false);
  Draw();
  return Continue();
}

int ExploreDirDialog::Accept() {
  if (cursor != nullptr && (cursor->SelectionFlags() & 1) != 0) {
    Message("CAN'T SELECT DIR", nullptr, 0);
    return Continue();
  }
  return Complete();
}

ExportExploreDirDialog::ExportExploreDirDialog(MoDirExplorer* cursor, int popLevels, bool folders,
                                               bool allowAudio)
    : ExploreDirDialog(cursor, popLevels, folders, allowAudio), allowAudio(allowAudio) {}

int ExportExploreDirDialog::Accept() {
  if (Cursor() == nullptr) return Message(" NO DISK FOUND  ", nullptr, 1);
  if (!allowAudio && theFileSystem != nullptr && theFileSystem->IsAudioVolume(Cursor()->DeviceID()))
    return Message(" CAN'T WRITE TO ", " A MOUNTED DISK ", 0);
  if ((Cursor()->SelectionFlags() & 1) != 0) return Message("CAN'T SELECT DIR", nullptr, 0);
  // The folder stays the cursor's selection: the export goes inside it.
  Cursor()->InitSave();
  return Export_RangeStep(this);
}

ImportExploreDirDialog::ImportExploreDirDialog(MoDirExplorer* cursor, int popLevels)
    : ExploreDirDialog(cursor, popLevels, true, false) {}

int ImportExploreDirDialog::Accept() {
  if ((Cursor() != nullptr && (Cursor()->SelectionFlags() & 1) != 0))
    return Message("CAN'T SELECT DIR", nullptr, 0);
  if (theController->Prefs()->ImportDestination() == 2)
    theDialogManager->PushDialog(new ImportToDialog(PopLevels() + 1));
  else
    theDialogManager->PushDialog(new ImportChoiceDialog(PopLevels() + 1));
  return Continue();
}

// ---- export file name -------------------------------------------------------------------

NameExportFileDialog::NameExportFileDialog(char* buffer, int length, int popLevels)
    : FieldDialog(popLevels, 0, 0), buffer(buffer), length(length) {}

void NameExportFileDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "FILE NAME:"));
  text = new ScrollingTextField(1, 0, 1, 16, length - 1, buffer, 0, 0, 0);
  AddField(text);
}

int NameExportFileDialog::Accept() {
  std::snprintf(buffer, static_cast<size_t>(length), "%s", text->Text());
  FileSystem::StripBlanks(buffer, static_cast<int>(std::strlen(buffer)));
  if (buffer[0] == 0) std::snprintf(buffer, static_cast<size_t>(length), "untitled-stereo.wav");
  theController->ArchiveFileName(buffer);
  theDialogManager->PushDialog(new ExportDialog("EXPORT:", PopLevels() + 1));
  return Continue();
}
