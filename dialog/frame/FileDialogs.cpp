// Files from the front panel: a list of the files of a volume that match a pattern.
#include "dialog/frame/FileDialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "platform/kernel/Files.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

int M_CompareFiles(void const* a, void const* b) {
  return std::strcmp(static_cast<char const*>(a), static_cast<char const*>(b));
}

void M_MapChar(char* text, char from, char to) {
  if (text == nullptr || from == 0) return;
  for (char* p = std::strchr(text, from); p != nullptr; p = std::strchr(text, from)) *p = to;
}

namespace {

bool IsFloppyVolume(FileVolume const* v) {
  return v != nullptr && FileSystem::IsFloppy(v->VolumeID());
}

void UnmountFloppy(FileVolume* v) {
  if (IsFloppyVolume(v) && v->IsMounted()) v->Unmount(0);
}

bool AllDots(char const* name) {
  return name[0] != 0 && std::strspn(name, ".") == std::strlen(name);
}

}  // namespace

// ---- the volume ----------------------------------------------------------------

VolumeFileDialog::~VolumeFileDialog() { UnmountFloppy(volume); }

void VolumeFileDialog::Initialize() {
  volume = VolumeOf(volumeId);
  FieldDialog::Initialize();
}

// ---- the file list -------------------------------------------------------------

FileSelectDialog::FileSelectDialog(int volumeId, char const* title, char const* pattern,
                                   int popLevels)
    : VolumeFileDialog(volumeId, popLevels), title(title), pattern(pattern) {}

void FileSelectDialog::Initialize() {
  VolumeFileDialog::Initialize();
  if (fileCount == 0) Message("NO FILES FOUND", nullptr, 1);
}

int FileSelectDialog::ButtonPress(unsigned code) {
  if (code == Buttons::UP)
    code = Buttons::DOWN;
  else if (code == Buttons::DOWN)
    code = Buttons::UP;
  return FieldDialog::ButtonPress(code);
}

int FileSelectDialog::Wheel(int movement, unsigned counter) {
  return FieldDialog::Wheel(-movement, counter);
}

void FileSelectDialog::AddFields() {
  list = AddChoice(title, nullptr, 0);
  int status = -1;
  {
    BlinkOpBlock busy(this);
    if (theController != nullptr) theController->Stop();
    if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(0, 0, title, 1);
    if (volume != nullptr) status = IsFloppyVolume(volume) ? volume->Mount(0) : 0;
    if (status == 0) status = ListFiles();
  }
  if (status != 0) fileCount = 0;
  for (int i = 0; i < fileCount; i++) list->AddValue(names[i]);
}

// A name longer than an entry holds is left out: cut, it would name
// another file or none.
int FileSelectDialog::ListFiles() {
  fileCount = 0;
  auto keep = [this](char const* name) {
    size_t const length = std::strlen(name);
    if (fileCount < kMaxFiles && length < kNameSize)
      std::memcpy(names[fileCount++], name, length + 1);
  };
  if (FileSystem::IsSCSI(volume->VolumeID())) {
    DirMatch match;
    int const status = volume->InitFindFirst(&match, pattern, 0);
    if (status != 0) return status;
    for (DirEntry* e = match.FindFirst(0); e != nullptr && fileCount < kMaxFiles;
         e = match.FindNext(0)) {
      char name[DirMatch::kLongNameSize] = {};
      e->MakeFilename(name);
      keep(name);
    }
    volume->DeInitFindFirst(&match);
  } else {
    // A host volume: its folder walked with an explorer cursor.
    auto* host = dynamic_cast<Fat32Volume*>(volume);
    if (host == nullptr || host->HostRoot().empty()) return ERR_NO_VOLUME;
    std::string const whole = pattern != nullptr ? pattern : "*";
    size_t const cut = whole.find_last_of("/\\");
    std::string const leaf = cut == std::string::npos ? whole : whole.substr(cut + 1);
    std::string folder = host->HostRoot();
    if (cut != std::string::npos) {
      std::string below = whole.substr(0, cut);
      std::replace(below.begin(), below.end(), '\\', '/');
      if (!below.empty() && below[0] != '/') folder += "/";
      folder += below;
    }
    if (folder.find("/..") != std::string::npos) return ERR_DIR_NOT_FOUND;
    MoDirExplorer explorer;
    int status = explorer.InitExplorer(folder.c_str(), folder.c_str(), 0, nullptr, 1);
    if (status != 0) return status;
    for (status = explorer.SelectFirstFile(MoDirExplorer::kFileKind);
         status == 0 && fileCount < kMaxFiles;
         status = explorer.SelectNextFile(MoDirExplorer::kFileKind, false)) {
      char* name = nullptr;
      if (explorer.GetSelectionName(name) != 0 || name == nullptr) break;
      if (platform::files::NameMatchesFolded(leaf.c_str(), name)) keep(name);
    }
  }
  std::qsort(names, static_cast<size_t>(fileCount), kNameSize, M_CompareFiles);
  return 0;
}

char const* FileSelectDialog::SelectedName() const {
  if (list == nullptr || fileCount == 0) return nullptr;
  return FileName(list->Value());
}

// ---- saving under a short name --------------------------------------------------

FileSaveAsDialog::FileSaveAsDialog(char const* title, char const* defaultName, int popLevels)
    : FileSaveAsDialog(title, defaultName, popLevels, FileSystem::kFloppyID) {}

FileSaveAsDialog::FileSaveAsDialog(char const* title, char const* defaultName, int popLevels,
                                   int volumeId)
    : VolumeFileDialog(volumeId, popLevels), title(title), defaultName(defaultName) {}

void FileSaveAsDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, title));
  nameField = new TextField(1, 0, 1, 16, defaultName);
  AddField(nameField);
}

int FileSaveAsDialog::Accept() {
  int status = 0;
  if (volume != nullptr && !volume->IsMounted()) {
    BlinkOpBlock busy(this);
    if (theController != nullptr) theController->Stop();
    status = volume->Mount(0);
  }
  if (volume == nullptr || status != 0 || !volume->IsMounted())
    return Message("NO FLOPPY FOUND!", nullptr, 1);

  char name[32] = {};
  std::snprintf(name, sizeof name, "%s", nameField != nullptr ? nameField->Text() : "");
  M_MapChar(name, ' ', 0);
  M_MapChar(name, '#', '.');
  M_MapChar(name, '&', '\\');
  // The name is a file of the volume's root, never a path to elsewhere.
  char const* bad = std::strpbrk(name, "\\/");
  if (bad != nullptr || AllDots(name) || name[0] == 0) {
    char line[20];
    std::snprintf(line, sizeof line, "CANT CONTAIN '%c'", bad != nullptr ? *bad : '.');
    Printf("Can't save file as %s", name);
    return Message(name[0] == 0 ? "CAN'T BE BLANK " : line, nullptr, 0);
  }
  if (volume->IsFile(name, 0) && Confirm("ERASE EXISTING", "FILE? ", 1, "NO", "YES") != 1)
    return Continue();
  if (SaveAs(name) != 0) return Message("CAN'T SAVE FILE", nullptr, 1);
  return Dialog::Accept();
}

// ---- long names -------------------------------------------------------------------

LongNameDialog::LongNameDialog(char* title, char* buffer, int size, int* result, int popLevels,
                               unsigned int cancelCode1, unsigned int cancelCode2)
    : FieldDialog(popLevels, cancelCode1, cancelCode2),
      title(title),
      buffer(buffer),
      size(size),
      result(result) {}

void LongNameDialog::Initialize() {
  FieldDialog::Initialize();
  CursorOff();
}

void LongNameDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, title));
  nameField = new ScrollingTextField(1, 0, 1, 16, size - 1, buffer, 0, 0, 1);
  AddField(nameField);
}

void LongNameDialog::TakeName() {
  if (buffer == nullptr || size <= 0) return;
  std::snprintf(buffer, static_cast<size_t>(size), "%s",
                nameField != nullptr ? nameField->Text() : "");
  FileSystem::StripBlanks(buffer, static_cast<int>(std::strlen(buffer)));
}

void LongNameDialog::Tell(char const* line1) const {
  if (theDialogManager == nullptr) return;
  theDialogManager->PushDialog(new MessageDialog(title, line1, 0));
  theDialogManager->ProcessDialog();
}

int LongNameDialog::BadChar(int from) const {
  if (from == 0 && AllDots(buffer)) return 0;
  for (int i = from; buffer[i] != 0; i++)
    if (!FileSystem::IsValidChar(buffer[i])) return i;
  return -1;
}

void LongNameDialog::Refuse(int at) {
  char line[20];
  std::snprintf(line, sizeof line, "CANT CONTAIN '%c'", buffer[at]);
  Tell(line);
  if (nameField != nullptr) nameField->CursorX(at);
  SetCursor(at, 1);
  if (result != nullptr) *result = 0;
}

int LongNameDialog::ButtonPress(unsigned code) {
  if (code != Buttons::ENTER) return FieldDialog::ButtonPress(code);
  TakeName();
  if (buffer[0] == 0) {
    Printf("Can't create blank file name");
    Tell("CAN'T BE BLANK ");
    if (result != nullptr) *result = 0;
    return Continue();
  }
  int const at = BadChar(0);
  if (at >= 0) {
    Printf("Can't use '%c' in file name %s", buffer[at], buffer);
    Refuse(at);
    return Continue();
  }
  return FieldDialog::ButtonPress(code);
}

bool LongNameDialog::TakeCheckedName() {
  if (result != nullptr) *result = 1;
  TakeName();
  bool good = true;
  if (buffer[0] == 0) {
    Printf("can't create blank file name");
    Tell("CAN'T BE BLANK ");
    good = false;
  } else {
    for (int at = BadChar(0); at >= 0; at = BadChar(at + 1)) {
      Printf("can't use '%c' in file name %s", buffer[at], buffer);
      Refuse(at);
      good = false;
      if (AllDots(buffer)) break;
    }
  }
  if (!good && result != nullptr) *result = 0;
  return good;
}

int LongNameDialog::Accept() {
  TakeCheckedName();
  return Dialog::Accept();
}
