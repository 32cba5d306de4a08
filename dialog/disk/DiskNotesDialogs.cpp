// The disk notes: the document that describes the audio disk in use.
#include "dialog/disk/DiskNotesDialogs.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "RTXDebug.h"
#include "RTXTime.h"
#include "control/inc/Controller.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/BackgroundTaskManager.h"
#include "model/Prefs.h"
#include "RTXSystem.h"
#include "dialog/frame/Shorthands.h"

namespace {

constexpr char kInfo[] = "Disk Info File";
constexpr int kNotesPathSize = Controller::kNotesPathSize;

struct SystemPaths {
  char letter[8] = {};
  char root[kNotesPathSize] = {};
  char system[kNotesPathSize] = {};
  bool ok = false;
};

// The system device's paths; the folder is made when missing.
SystemPaths PathsOf(char const* folder) {
  SystemPaths p;
  p.ok = theFileSystem != nullptr &&
         theFileSystem->GetSystemPath(p.letter, p.root, p.system, folder) == 0;
  return p;
}

// The document in the system files, as the host sees it ("/.../name.TXT").
std::string Document() {
  SystemPaths const p = PathsOf(kInfo);
  if (!p.ok) return {};
  return std::string(p.system) + "/" + kInfo + "/" + theController->DiskNotesFileName() + ".TXT";
}

}  // namespace

// ---- the menu ----------------------------------------------------------------------------

char* DiskNotesMenuDialog::FormatString() {
  static char text[] = "DISK NOTES:\n   &VIEW  &SAVE   ";
  return text;
}

void DiskNotesMenuDialog::Initialize() {
  FileVolume* const save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  if (save != nullptr) theController->DefaultDiskNotesFileName(save->VolumeID());
  SystemPaths const p = PathsOf(kInfo);
  if (p.ok) {
    char path[kNotesPathSize * 2 + 64];
    std::snprintf(path, sizeof path, "%s:%s/%s/%s%s", p.letter, p.system, kInfo,
                  theController->DiskNotesFileName(), ".TXT");
    theController->MakeDiskNotesDoc(path, false);
  }
  SelectionDialog::Initialize();
}

int DiskNotesMenuDialog::View() {
  char pdf[kNotesPathSize * 2 + 64] = {};
  {
    BlinkOpBlock busy(this, "  CREATING PDF  ");
    SystemPaths const p = PathsOf(kTemp);
    if (p.ok) {
      char old[kNotesPathSize * 2 + 64];
      std::snprintf(old, sizeof old, "%s:%s/%s/*%s", p.letter, p.system, kTemp, ".PDF");
      theFileSystem->RemoveFile(old);
      // The time in the name makes every viewed file a new one.
      std::tm local{};
      RTXTime::GetCurrentTime(&local);
      char stamp[16] = {};
      std::strftime(stamp, sizeof stamp, "@%H:%M:%S", &local);
      std::snprintf(pdf, sizeof pdf, "%s/%s/%s%s%s", p.system, kTemp,
                    theController->DiskNotesFileName(), stamp, ".PDF");
      FileSystem::PDFWriter(pdf, Document().c_str());
    }
  }
  ScreenCall call;
  call.popLevels = PopLevels() + 1;
  call.path = pdf;
  MAINDIAL_PushScreen(MainScreen::kShowPdf, call);
  return Continue();
}

int DiskNotesMenuDialog::Accept() {
  if (Value() == 0) return View();
  theDialogManager->PushDialog(new DiskNotesSaveAsDialog(PopLevels() + 1));
  return Continue();
}

// ---- the save ----------------------------------------------------------------------------

namespace {

NotesSave const kDiskNotesSave = {
    []() -> int { return theController->DiskNotesFormat(); },
    [](int format) { theController->DiskNotesFormat(format); },
    []() -> char const* { return theController->DiskNotesFileName(); },
    []() -> std::string { return Document(); },
    [](char const* target) -> bool {
      theController->MakeDiskNotesDoc(target, false);
      return theFileSystem->IsFile(target, 0);
    },
    []() -> char const* { return kInfo; },
    1,
    28,
    16,
    false,
    "disk notes",
    MakeDialog<DiskNotesSaveToDialog, int>,
    MakeDialog<DiskNotesNameFileDialog, char const*, char*, int, int>,
    MakeDialog<DiskNotesExploreDirDialog, MoDirExplorer*, int>,
};

}  // namespace

DiskNotesSaveAsDialog::DiskNotesSaveAsDialog(int popLevels)
    : NotesSaveAsDialog(popLevels, kDiskNotesSave) {}

DiskNotesSaveToDialog::DiskNotesSaveToDialog(int popLevels)
    : NotesSaveToDialog(popLevels, kDiskNotesSave) {}

DiskNotesNameFileDialog::DiskNotesNameFileDialog(char const* title, char* name, int maxLength,
                                                 int popLevels)
    : NotesNameFileDialog(title, name, maxLength, popLevels, kDiskNotesSave) {}

Dialog* DiskNotesSaveToDialog::NewServerLogin() {
  return new ServerDiskNotesUserNameDialog(0, PopLevels() + 1);
}

// ---- the folder --------------------------------------------------------------------------

DiskNotesExploreDirDialog::DiskNotesExploreDirDialog(MoDirExplorer* explorer, int popLevels)
    : NotesExploreDirDialog(explorer, popLevels, kDiskNotesSave, nullptr) {}

MORVU_SERVER_LOGIN_PAIR_STEPS(ServerDiskNotes, return new DiskNotesExploreDirDialog(explorer, pop))
