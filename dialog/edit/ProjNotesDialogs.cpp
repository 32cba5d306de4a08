// The project's notes from the panel.
#include "dialog/edit/ProjNotesDialogs.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "ChannelMask.h"
#include "RTXDebug.h"
#include "RTXTime.h"
#include "control/inc/Controller.h"
#include "dialog/frame/DriveBrowsing.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/MorvuLink.h"
#include "link/MorvuLinkTask.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

constexpr int kLastLine = Song::kProjNoteLines - 1;
constexpr int kPathSize = Controller::kNotesPathSize;

struct SystemPaths {
  char letter[8] = {};
  char root[kPathSize] = {};
  char system[kPathSize] = {};
  bool ok = false;
};

SystemPaths TempPaths() {
  SystemPaths p;
  p.ok = theFileSystem != nullptr &&
         theFileSystem->GetSystemPath(p.letter, p.root, p.system, kTemp) == 0;
  return p;
}

// Blank lines show as 16 blanks, so the cursor has cells to stand on.
char const* Shown(char const* text) {
  return text != nullptr && text[0] != 0 ? text : "                ";
}

}  // namespace

// ---- the notes menu -----------------------------------------------------------

ProjNotesMenuDialog::ProjNotesMenuDialog(int popLevels)
    : TextChoiceDialog("PROJECT NOTES:\n&VIEW  &EDIT  &SAVE", 0, popLevels) {}

void ProjNotesMenuDialog::Initialize() {
  SystemPaths const p = TempPaths();
  char name[Controller::kNotesNameSize] = {};
  theController->ProjNotesName(name, CurrentProject(), theController->Song());
  theController->ProjNotesFileName(name);
  if (p.ok) {
    char path[kPathSize + 64];
    std::snprintf(path, sizeof path, "%s:%s/%s/*%s", p.letter, p.system, kTemp, ".TXT");
    theFileSystem->RemoveFile(path);
    std::snprintf(path, sizeof path, "%s:%s/%s/%s%s", p.letter, p.system, kTemp,
                  theController->ProjNotesFileName(), ".TXT");
    theController->MakeProjNotesDoc(path, CurrentProject(), theController->Song(), false);
  }
  SelectionDialog::Initialize();
}

int ProjNotesMenuDialog::View() {
  SystemPaths const p = TempPaths();
  char pdf[kPathSize + 64] = {};
  {
    BlinkOpBlock busy(this, "  CREATING PDF  ");
    if (p.ok) {
      char path[kPathSize + 64];
      std::snprintf(path, sizeof path, "%s:%s/%s/*%s", p.letter, p.system, kTemp, ".PDF");
      theFileSystem->RemoveFile(path);
      // The time in the name makes every viewed file a new one.
      std::tm local{};
      RTXTime::GetCurrentTime(&local);
      char stamp[16] = {};
      std::strftime(stamp, sizeof stamp, "@%H:%M:%S", &local);
      char text[kPathSize + 64];
      std::snprintf(text, sizeof text, "%s/%s/%s%s", p.system, kTemp,
                    theController->ProjNotesFileName(), ".TXT");
      std::snprintf(pdf, sizeof pdf, "%s/%s/%s%s%s", p.system, kTemp,
                    theController->ProjNotesFileName(), stamp, ".PDF");
      FileSystem::PDFWriter(pdf, text);
    }
  }
  ScreenCall call;
  call.popLevels = PopLevels() + 1;
  call.path = pdf;
  MAINDIAL_PushScreen(MainScreen::kShowPdf, call);
  return Continue();
}

int ProjNotesMenuDialog::Accept() {
  switch (Value()) {
    case 0: return View();
    case 1:
      theDialogManager->PushDialog(new ProjNotesEditDialog(PopLevels() + 1));
      return Continue();
    case 2:
      theDialogManager->PushDialog(new ProjNotesSaveAsDialog(PopLevels() + 1));
      return Continue();
    default: return SelectionDialog::Accept();
  }
}

// ---- the line editor ----------------------------------------------------------

void ProjNotesLineDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, title));
  number = new StaticField(1, 14, 0, "01");
  AddField(number);
  text = new ScrollingTextField(2, 0, 1, 16, Song::kNoteSize - 1, "", 0, 0, 1);
  AddField(text);
}

void ProjNotesEditDialog::Initialize() {
  FieldDialog::Initialize();
  ShowLine();
}

void ProjNotesEditDialog::ShowLine() {
  char digits[12];
  std::snprintf(digits, sizeof digits, "%02d", line + 1);
  number->Label(digits);
  text->Text(Shown(theController->Song()->ProjNotes(line)), 0);
  SetCursor(0, 1);
  number->Show();
  text->Show();
}

void ProjNotesEditDialog::StoreLine() {
  theController->Song()->ProjNotes(line, text->Text());
  theController->DirtyState(1);
}

int ProjNotesEditDialog::ButtonPress(unsigned code) {
  if (Buttons::IsTrack(code) &&
      theController->ValidAudioTracks().Track(static_cast<int>(code) - 1)) {
    StoreLine();
    theDialogManager->PushDialog(
        new ProjNotesTrackSheetDialog(static_cast<int>(code) - 1, PopLevels() + 1));
    return Continue();
  }
  if (code == Buttons::UP || code == Buttons::DOWN) {
    StoreLine();
    int const next = line + (code == Buttons::UP ? -1 : 1);
    if (next < 0 || next > kLastLine)
      Modal(" NO MORE LINES  ", "PRESS ANY BUTTON");
    else
      line = next;
    ShowLine();
    return Continue();
  }
  return FieldDialog::ButtonPress(code);
}

int ProjNotesEditDialog::Accept() {
  StoreLine();
  return Complete();
}

// ---- the track sheet ----------------------------------------------------------

void ProjNotesTrackSheetDialog::Initialize() {
  FieldDialog::Initialize();
  theController->SetEditFlag(1);
  ShowTrack();
}

void ProjNotesTrackSheetDialog::ShowTrack() {
  char digits[12] = "  ";
  if (track >= 0) std::snprintf(digits, sizeof digits, "%02d", track + 1);
  number->Label(digits);
  text->Text(Shown(theController->Song()->TrackNotes(track)), 0);
  number->Show();
  text->Show();
  Controller::LogMask none;
  theController->SetEditMask(&none, 0);
  theController->SetTrackEdit(track);
}

void ProjNotesTrackSheetDialog::StoreNote() {
  theController->Song()->TrackNotes(track, text->Text());
  // A slave's track: its note goes to that slave.
  if (theMorvuLinkTask != nullptr && theMorvuLinkTask->IsMaster() &&
      theMorvuLinkTask->IsBroadcastMode() && track >= theController->NumViewableTracks()) {
    int slaveTrack = 0;
    int const slave = theMorvuLinkTask->GetSlaveIDFromTrack(track, slaveTrack);
    RTXDebug::Printf("notes for %s slave track %d on %d", text->Text(), track + 1, slave);
    theMorvuLinkTask->TrackNotes(slave, slaveTrack, text->Text());
  }
  theController->DirtyState(1);
}

int ProjNotesTrackSheetDialog::ButtonPress(unsigned code) {
  if (Buttons::IsTrack(code) &&
      theController->ValidAudioTracks().Track(static_cast<int>(code) - 1)) {
    StoreNote();
    track = static_cast<int>(code) - 1;
    ShowTrack();
  }
  return FieldDialog::ButtonPress(code);
}

int ProjNotesTrackSheetDialog::Accept() {
  StoreNote();
  return Complete();
}

// ---- saving -----------------------------------------------------------------

namespace {

NotesSave const kProjNotesSave = {
    []() -> int { return theController->ProjNotesFormat(); },
    [](int format) { theController->ProjNotesFormat(format); },
    []() -> char const* { return theController->ProjNotesFileName(); },
    []() -> std::string {
      SystemPaths const p = TempPaths();
      return std::string(p.system) + "/" + kTemp + "/" + theController->ProjNotesFileName() +
             ".TXT";
    },
    [](char const* target) -> bool {
      return theController->MakeProjNotesDoc(target, CurrentProject(), theController->Song(),
                                             false) == 0;
    },
    // The notes of each project go into a folder of their own on a recorder disk.
    []() -> char const* { return theController->ProjNotesFileName(); },
    2,
    31,
    0,
    true,
    "notes",
    MakeDialog<ProjNotesSaveToDialog, int>,
    MakeDialog<ProjNotesNameFileDialog, char const*, char*, int, int>,
    MakeDialog<ProjNotesExploreDirDialog, MoDirExplorer*, int>,
};

}  // namespace

ProjNotesSaveAsDialog::ProjNotesSaveAsDialog(int popLevels)
    : NotesSaveAsDialog(popLevels, kProjNotesSave) {}

// ---- the drive ----------------------------------------------------------------

ProjNotesSaveToDialog::ProjNotesSaveToDialog(int popLevels)
    : NotesSaveToDialog(popLevels, kProjNotesSave) {}

Dialog* ProjNotesSaveToDialog::NewServerLogin() {
  return new ServerProjNotesUserNameDialog(0, PopLevels() + 1);
}

// ---- the folder ---------------------------------------------------------------

ProjNotesExploreDirDialog::ProjNotesExploreDirDialog(MoDirExplorer* cursor, int popLevels)
    : NotesExploreDirDialog(cursor, popLevels, kProjNotesSave, "ProjNotesExploreDirDialog") {}

// ---- the file -----------------------------------------------------------------

ProjNotesNameFileDialog::ProjNotesNameFileDialog(char const* prompt, char* buffer, int length,
                                                 int popLevels)
    : NotesNameFileDialog(prompt, buffer, length, popLevels, kProjNotesSave) {}

MORVU_SERVER_LOGIN_PAIR_STEPS(ServerProjNotes, return new ProjNotesExploreDirDialog(explorer, pop))
