// The notes saves' format and file name screens.
#include "dialog/frame/NotesSave.h"

#include <cstdio>

#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/MessageDialogs.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"
#include "dialog/frame/Shorthands.h"

char* NotesSaveAsDialog::FormatString() {
  static char text[] = "SAVE AS:\n   &TXT    &PDF   ";
  return text;
}

int NotesSaveAsDialog::Accept() {
  save.keepFormat(Value());
  Push(save.newSaveTo(PopLevels() + 1));
  return Continue();
}

int NotesSaveToDialog::Accept() {
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  theController->ArchiveWriteMode(0);
  int result = 0;
  // A blank CD or DVD: the file goes into a folder of the system disk from
  // which the background task makes the disc's image; no folder to pick.
  if (HoldsBlankDisc(theController->Prefs()->ArchiveDevice())) {
    if (!StageOnSystemDisk(save.stageKind, &result)) return result;
    std::snprintf(name, sizeof name, "%s", save.fileName());
    Push(save.newNameFile("NAME DISK:", name, 28, PopLevels() + 1));
    return Continue();
  }
  MoDirExplorer* explorer = OpenSaveCursor(save.userFolder(), &result);
  if (explorer == nullptr) return result;
  BlinkOpBlock busy(this, "    READING     ");
  Push(save.newFolderPicker(explorer, PopLevels() + 1));
  return Continue();
}

bool NotesNameFileDialog::WritePdf(std::string const& target, std::string const& hostFolder,
                                   std::string const& fileName, bool host) {
  BlinkOpBlock busy(this, "  CREATING PDF  ");
  std::string const text = save.textDocument();
  if (host) {
    // The converter says nothing of its failures: the file tells.
    FileSystem::PDFWriter((hostFolder + "/" + fileName).c_str(), text.c_str());
    return theFileSystem->IsFile(target.c_str(), 0);
  }
  // The converter writes host paths only: a recorder disk or a server takes
  // a copy of a PDF made in Temp.
  char letter[8] = {};
  char root[Controller::kNotesPathSize] = {};
  char system[Controller::kNotesPathSize] = {};
  if (theFileSystem->GetSystemPath(letter, root, system, kTemp) != 0) return false;
  std::string const staged = std::string(system) + "/" + kTemp + "/" + fileName;
  FileSystem::PDFWriter(staged.c_str(), text.c_str());
  std::string const source = std::string(letter) + ":" + staged;
  bool const written =
      theFileSystem->IsFile(source.c_str(), 0) &&
      theFileSystem->CopyFile(target.c_str(), source.c_str(), true, false, nullptr) == 0;
  theFileSystem->RemoveFile(source.c_str());
  return written;
}

int NotesExploreDirDialog::Accept() {
  if (Explorer() != nullptr && (Explorer()->SelectionFlags() & 1) != 0)
    return ExploreDirDialog::Accept();
  if (who != nullptr) LogAccept(Explorer(), who, false);
  std::snprintf(name, sizeof name, "%s", save.fileName());
  theDialogManager->PushDialog(save.newNameFile("FILE NAME:", name, 28, PopLevels() + 1));
  return Continue();
}

int NotesNameFileDialog::Accept() {
  LongNameDialog::Accept();
  if (accepted == 0) return Continue();
  char stem[32];
  std::snprintf(stem, sizeof stem, "%.*s", save.stemLength, name);

  std::string folder, bare;
  bool host = false;
  // Without a folder there is nowhere to write.
  if (filemanager::ChosenArchiveFolder(&folder, &bare, &host) == nullptr)
    return Message(" NO DISK FOUND  ", nullptr, 1);
  bool const disc = theController->ArchiveWriteMode() == 2;
  if (disc) filemanager::StageDiscFolder(&folder, &bare, stem, save.discAttributes);
  bool const pdf = save.format() == 1;
  std::string const fileName = std::string(stem) + (pdf ? ".PDF" : ".TXT");
  std::string const target = folder + "/" + fileName;
  if (theFileSystem->IsFile(target.c_str(), 0)) {
    RTXDebug::Printf("%s Overwrite?", target.c_str());
    if (Confirm("OVERWRITE FILE?", 0, "NO", "YES") != 1) {
      accepted = 0;
      return Continue();
    }
    theFileSystem->RemoveFile(target.c_str());
  }
  bool written = false;
  if (pdf) {
    written = WritePdf(target, bare, fileName, host);
  } else {
    BlinkOpBlock busy(this, " CREATING FILE  ");
    written = save.writeText(target.c_str());
  }
  if (!written) {
    // Nothing was saved: the user may choose another name or go back.
    RTXDebug::Printf("Can't save %s file %s", save.what, target.c_str());
    Modal("CANT SAVE FILE", "PRESS ANY BUTTON");
    accepted = 0;
    return Continue();
  }
  if (disc) filemanager::QueueDiscBurn(stem, save.settleDisc);
  return Complete();
}
