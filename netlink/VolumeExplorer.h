// The network link's cursor over one volume the remote browses: the file
// system's explorer of that volume, with the drive's letter and text, the
// volume's kind and the folder the remote last stood in.
#pragma once

#include <cstdint>

class FileVolume;
class MoDirExplorer;

class VolumeExplorer {
 public:
  // Volume kinds.
  enum : unsigned { kRecorderDisk = 1, kHostVolume = 2, kNetworkVolume = 3 };
  static constexpr int kTextSize = 256;

  VolumeExplorer(MoDirExplorer* node, char const* letter, char const* description, int volumeID,
                 int deviceID, unsigned type, bool firstFlag, bool startAtRoot);
  ~VolumeExplorer();
  VolumeExplorer(VolumeExplorer const&) = delete;
  VolumeExplorer& operator=(VolumeExplorer const&) = delete;

  // Back to the node's saved place (or the root or first file); notes
  // whether the selection is "." (nothing selected).
  void Initialize();
  // Saves the node's place on a host volume; -1 on the others.
  int UpdateSelections();

  MoDirExplorer* Node() const { return node; }
  char const* Letter() const { return letter; }
  char const* Description() const { return description; }
  char const* SelectionName() const { return selectionName; }
  int StartState() const { return startState; }
  int Error() const { return error; }
  bool FirstFlag() const { return firstFlag; }
  FileVolume* Volume() const { return volume; }
  unsigned GetVolumeType() const { return type; }
  int CurrentVolumeID() const { return volumeID; }
  int DeviceID() const { return deviceID; }
  void CurrentPath(char const* path);
  char const* CurrentPath() const { return currentPath; }
  void CurrentDirName(char const* name);
  char const* CurrentDirName() const { return currentDirName; }
  void HasDirectoriesFlag(int flag) { hasDirectories = flag; }
  int HasDirectoriesFlag() const { return hasDirectories; }

 private:
  MoDirExplorer* node;
  char letter[4] = {};
  char description[kTextSize] = {};
  char selectionName[kTextSize] = {};
  int32_t startState = 0;
  int32_t error = 0;
  bool firstFlag;
  bool startAtRoot;
  FileVolume* volume = nullptr;
  unsigned type;
  int32_t volumeID;
  int32_t deviceID;
  char currentPath[kTextSize] = {};
  char currentDirName[kTextSize] = {};
  int32_t hasDirectories = 0;
};
