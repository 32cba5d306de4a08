// The archive family's menu entries that look at the machine before they open their screen.
#include "dialog/archive/ArchiveMenuEntries.h"

#include <string>

#include "CDList.h"
#include "dialog/archive/BurnDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/SystemFolders.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/Grafix.h"

namespace {

// Decides what the disc image and burn menu entries open. Each entry first asks
// MORVU_BackgroundTaskBusy and returns its message screen if there is one. The burn and delete
// entries then load the image folder's file list from the system volume and point the system
// disk's explorer at the same folder, so that list and explorer describe one place. The list
// belongs to the file system and is refilled on each load, while the explorer is the shared one
// for the system disk, so opening such a screen changes state that others can see.
char const kDiskImages[] = "Disk Images";

// The folder's entries in the volume's file list.
CDList<CFileManagementData>* LoadList(SystemFolder const& f) {
  // The volume keeps one list, so the old entries are cleared before the folder's are loaded, and
  // the iterator is set once the new ones are in.
  f.volume->ClearFileListEntries();
  f.volume->LoadFileListEntries((f.path + "/*.*").c_str(), 0, 0);
  f.volume->SetFileListIter();
  return theFileSystem->FileList(f.volume->VolumeID());
}

CDList<CFileManagementData>* LoadSystemFolder(char const* folder) {
  SystemFolder f;
  return FindSystemFolder(folder, &f) ? LoadList(f) : nullptr;
}

// The system disk's host explorer pointed at the folder; null without one.
MoDirExplorer* SystemFolderExplorer(char const* folder) {
  SystemFolder f;
  if (!FindSystemFolder(folder, &f)) return nullptr;
  MoDirExplorer* explorer = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID());
  if (explorer == nullptr) return nullptr;
  char* mount = nullptr;
  if (explorer->GetMountDirPath(mount) != 0 || mount == nullptr) return nullptr;
  std::string const mountPath = mount;
  if (explorer->InitCurrentDir(f.dir.c_str(), mountPath.c_str()) != 0) return nullptr;
  // Two different numbers name the system disk: GetSystemDeviceBeID finds its explorer, and
  // GetSystemDeviceID is the ID the explorer then carries.
  explorer->DeviceID(theFileSystem->GetSystemDeviceID());
  explorer->DeviceName(f.letter);
  return explorer;
}

// The image screens' list: the folder's, or an empty one without it.
CDList<CFileManagementData>& ImageList() {
  // Static because the screens receive a reference, which must stay valid after this function
  // returns.
  static CDList<CFileManagementData> none;
  CDList<CFileManagementData>* list = LoadSystemFolder(kDiskImages);
  return list != nullptr ? *list : none;
}

}  // namespace

Dialog* MORVU_BackgroundTaskBusy(int popLevels) {
  // With the display flag off, the task manager is not consulted at all. With it on, a missing
  // manager counts as busy, just like a status other than finished.
  if (theGrafix == nullptr || theGrafix->BackgroundTaskLCDOnFlag() == 0) return nullptr;
  if (theBackgroundTaskManager == nullptr ||
      theBackgroundTaskManager->Status() != BackgroundTaskManager::kFinished)
    return new MessageDialog(" TASK RUNNING!  ", "   TRY LATER    ", popLevels);
  // A finished task is acknowledged by clearing both the flag and the status; otherwise the next
  // entry would come through here again.
  theGrafix->BackgroundTaskLCDOnFlag(0);
  theBackgroundTaskManager->Status(0);
  return nullptr;
}

Dialog* MakeImageMenuItem::NewDialog() const {
  if (Dialog* busy = MORVU_BackgroundTaskBusy(PopLevels())) return busy;
  return new MakeImageDialog(PopLevels());
}

Dialog* BurnAudioCDMenuItem::NewDialog() const {
  if (Dialog* busy = MORVU_BackgroundTaskBusy(PopLevels())) return busy;
  return new BurnFromDialog(PopLevels());
}

Dialog* FinalizeCDMenuItem::NewDialog() const {
  if (Dialog* busy = MORVU_BackgroundTaskBusy(PopLevels())) return busy;
  return new FinalizeCDDialog(PopLevels());
}

Dialog* BurnDVDCDMenuItem::NewDialog() const {
  if (Dialog* busy = MORVU_BackgroundTaskBusy(PopLevels())) return busy;
  // The list is loaded in its own statement because the order in which constructor arguments are
  // evaluated is not fixed. Without the folder the screen still opens, with an empty list and a
  // null explorer.
  CDList<CFileManagementData>& list = ImageList();
  return new SelectImgAndBurnDVDCDDialog(list, SystemFolderExplorer(kDiskImages), PopLevels());
}

Dialog* DeleteImageFileMenuItem::NewDialog() const {
  if (Dialog* busy = MORVU_BackgroundTaskBusy(PopLevels())) return busy;
  CDList<CFileManagementData>& list = ImageList();
  return new ImageFileDeleteDialog(list, SystemFolderExplorer(kDiskImages), PopLevels());
}
