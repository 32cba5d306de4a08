// The network link's cursor over one volume the remote browses.
#include "netlink/VolumeExplorer.h"

#include <cstdio>
#include <cstring>

#include "RTXDebug.h"
#include "control/inc/ControllerBusy.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"

namespace {

// Ties a file system explorer to one volume: construction mounts or checks the volume, keeps the
// result in error, and then goes back to the explorer's saved place. Initialize turns the
// selection found there into startState, and does nothing after an error or without a node. Text
// is held in fixed fields, cut to fit, with null stored as an empty string.
void Copy(char* field, size_t size, char const* text) {
  std::snprintf(field, size, "%s", text != nullptr ? text : "");
}

}  // namespace

VolumeExplorer::VolumeExplorer(MoDirExplorer* node, char const* letter, char const* description,
                               int volumeID, int deviceID, unsigned type, bool firstFlag,
                               bool startAtRoot)
    : node(node),
      firstFlag(firstFlag),
      startAtRoot(startAtRoot),
      type(type),
      volumeID(volumeID),
      deviceID(deviceID) {
  Copy(this->letter, sizeof this->letter, letter);
  Copy(this->description, sizeof this->description, description);
  if (type == kRecorderDisk) {
    // The recorder's own disk is browsed through its audio volume.
    volume = node != nullptr && theFileSystem != nullptr ? theFileSystem->Volume(node->DeviceID())
                                                         : nullptr;
    if (volume == nullptr) {
      error = -1;
    } else {
      ControllerBusyBlock busy("    MOUNTING    ");
      error = volume->Mount(0);
    }
  } else {
    error = node != nullptr ? node->InitCheck() : -1;
  }
  // A failure does not stop construction: Initialize returns at once, selectionName stays empty
  // and startState stays 0, so callers have to look at Error().
  if (error != 0) {
    Printf("VolumeExplorer dir err %d", error);
    if (node != nullptr) node->DebugDump(0);
  }
  Initialize();
}

VolumeExplorer::~VolumeExplorer() = default;

void VolumeExplorer::CurrentPath(char const* path) { Copy(currentPath, sizeof currentPath, path); }

void VolumeExplorer::CurrentDirName(char const* name) {
  Copy(currentDirName, sizeof currentDirName, name);
}

void VolumeExplorer::Initialize() {
  if (error != 0 || node == nullptr) return;
  // volume is null here for every type but kRecorderDisk. A nonzero result means no place was
  // restored, so a starting selection is made instead.
  if (node->InitRestore(volume) != 0) {
    if (startAtRoot)
      node->SelectRootDirectory();
    else
      node->SelectFirstFile(MoDirExplorer::kAnyKind);
  }
  char* name = nullptr;
  node->GetSelectionName(name);
  Copy(selectionName, sizeof selectionName, name);
  // A selection of "." gives 2 with startAtRoot and 1 without it; a name such as "Takes" gives 0.
  // selectionName keeps the "." even after the root is selected again.
  if (std::strcmp(selectionName, ".") == 0) {
    if (startAtRoot) {
      startState = 2;
      node->SelectRootDirectory();
    } else {
      startState = 1;
    }
  } else {
    startState = 0;
  }
}

int VolumeExplorer::UpdateSelections() {
  if (type == kHostVolume && node != nullptr) return node->InitSave();
  return -1;
}
