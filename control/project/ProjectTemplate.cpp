// Checking a project template before a project is made from it. A template
// is a folder of the "Project Templates" folder on the system disk holding
// exactly one folder: the backup the archiver wrote, whose data set names
// the cluster size of the disks it came from.
#include <cstdio>
#include <cstring>
#include <new>

#include "Controller.h"
#include "MorvuSwitches.h"
#include "ProjectFiles.h"
#include "RTXDebug.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "model/DataSet.h"
#include "model/TrackConfig.h"

namespace {

char const* LeafOf(char const* path) {
  char const* leaf = path;
  for (char const* p = path; *p != 0; p++)
    if (*p == '/' || *p == '\\' || *p == ':') leaf = p + 1;
  return leaf;
}

}  // namespace

bool Controller::IsValidProjectTemplate(char const* path) const {
  if (path == nullptr || theFileSystem == nullptr) return false;
  int const host = theFileSystem->GetSystemDeviceBeID();
  if (host <= 0) return false;
  char const* const name = LeafOf(path);
  if (std::strcmp(name, "DEFAULT SETTINGS") == 0 || std::strcmp(name, "CURRENT SETTINGS") == 0)
    return true;
  MoDirExplorer* const explorer = theFileSystem->BootExplr(host);
  if (explorer == nullptr || explorer->SelectFile(name, MoDirExplorer::kAnyKind) != 0 ||
      !explorer->IsDirectory() || explorer->OpenCurrentDirectory() != 0) {
    Printf("Error loading project template %s: can't open template directory", name);
    return false;
  }
  bool valid = false;
  char nameBuffer[MoDirExplorer::kTextSize] = {};
  char extensionBuffer[MoDirExplorer::kTextSize] = {};
  char* dataSetName = nameBuffer;
  char* extension = extensionBuffer;
  char* current = nullptr;
  char* backup = nullptr;
  if (explorer->SelectFirstFile(MoDirExplorer::kFolderKind) != 0) {
    Printf("Error loading project template %s: can't find template backup", name);
  } else if (explorer->SelectNextFile(MoDirExplorer::kFolderKind, false) == 0) {
    // One backup a template: with a second folder it is not known which.
    Printf("Error loading project template %s: can't select template backup", name);
  } else if (explorer->GetDataSetFileName(dataSetName, extension) != 0 ||
             explorer->GetCurrentDirPath(current) != 0 || explorer->GetSelectionName(backup) != 0) {
    Printf("Error loading project template %s: can't find DSET", name);
  } else {
    char file[4 * MoDirExplorer::kTextSize];
    std::snprintf(file, sizeof file, "%s/%s/%s/%s%s", current, backup, "MORVU System Files",
                  dataSetName, extension);
    FileVolume* const volume = explorer->Volume() != nullptr
                                   ? explorer->Volume()
                                   : theFileSystem->Volume(theFileSystem->GetSystemDeviceID());
    DataSet* const set = new (std::nothrow) DataSet;
    if (set == nullptr || M_LoadDSet(set, volume, file, false) != 0) {
      Printf("Error loading project template %s: can't load DSET", name);
    } else {
      FileVolume const* const save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
      unsigned long const drive = save != nullptr ? save->BytesPerCluster() : 0;
      unsigned long const made = set->Config()->ClusterSize();
      valid = made == drive || MORVU_expertFlag != 0;
      if (!valid)
        Printf("Error loading project template %s: cluster size %dK doesn't match audio drive %dK",
               name, static_cast<int>(made / 1024), static_cast<int>(drive / 1024));
    }
    delete set;
  }
  // Back in the templates' folder, where the dialogs select the template.
  explorer->OpenParentDirectory();
  return valid;
}
