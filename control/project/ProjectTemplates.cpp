// Named file-name templates in the system disk's "File Name Templates"
// folder, and the accessors of the synchronisation settings, two of which
// (timecode source and rate) the current song keeps as well as the
// preferences.
#include <cstdio>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "iface/Archiver.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "model/Prefs.h"
#include "model/Song.h"

namespace {

// The templates' folder on the system disk and its volume; the volume is
// null (status 0) when the system disk is not there.
int TemplateFolder(std::string* folder, FileVolume** volume) {
  *volume = nullptr;
  if (theFileSystem == nullptr) return 0;
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  char systemPath[2 * FileSystem::kPathSize] = {};
  int const status =
      theFileSystem->GetSystemPath(letter, root, systemPath, FileNameTemplate::kFolderName);
  if (status != 0) return status;
  *folder = std::string(systemPath) + "/" + FileNameTemplate::kFolderName;
  std::string const drive = std::string(letter) + ":";
  *volume = theFileSystem->GetVolume(drive.c_str(), nullptr, true);
  return 0;
}

FileNameTemplate* TemplateInUse() {
  return theArchiver != nullptr ? theArchiver->CustomFileName() : nullptr;
}

}  // namespace

// A load that fails keeps the template in use as it was, so that a missing
// or damaged file costs the user nothing.
int Controller::DoLoadFileNameTemplate(char const* name) {
  std::string folder;
  FileVolume* volume = nullptr;
  int const status = TemplateFolder(&folder, &volume);
  if (status != 0 || volume == nullptr) return status;
  FileNameTemplate* const inUse = TemplateInUse();
  if (inUse == nullptr) return ERR_VERIFY;
  int const loaded = inUse->ImportFile(volume, folder.c_str(), name);
  if (loaded != 0)
    Printf("Can't open template file %s/%s", folder.c_str(), name != nullptr ? name : "");
  return loaded;
}

// Without a template in use nothing is written: an existing file of that
// name stays.
int Controller::DoSaveFileNameTemplate(char const* name) {
  std::string folder;
  FileVolume* volume = nullptr;
  int const status = TemplateFolder(&folder, &volume);
  if (status != 0 || volume == nullptr) return status;
  FileNameTemplate const* const inUse = TemplateInUse();
  if (inUse == nullptr) return ERR_VERIFY;
  int const saved = inUse->ExportFile(volume, folder.c_str(), name);
  if (saved != 0)
    Printf("Controller::SaveFileNameTemplate(): can't open %s/%s", folder.c_str(),
           name != nullptr ? name : "");
  return saved;
}

// ---- synchronisation settings ---------------------------------------------------------------

void Controller::SyncSource(int source) { thePrefs->SlaveSync(source); }

int Controller::SyncTimecodeSource() const {
  return theSong != nullptr ? theSong->PosSource() : thePrefs->PosSource();
}

void Controller::SyncTimecodeSource(int source) {
  thePrefs->PosSource(source);
  if (theSong != nullptr) theSong->PosSource(source);
}

int Controller::SyncSmpteLockSpeed() const { return thePrefs->SmpteLockSpeed(); }
void Controller::SyncSmpteLockSpeed(int speed) { thePrefs->SmpteLockSpeed(speed); }

int Controller::SetAdatParameters(AdatParameters const* input, AdatParameters const* output) {
  return theQD6 != nullptr ? theQD6->SetAdatParameters(input, output) : 0;
}
