// The root record of the machine's system volume: the project list, the
// names under which projects were flattened, the parameters of the last
// edit, the edit clipboard and the cluster size of the volume it was saved
// to. Filed as the SYSTEM pair: text and binary forms, written as version
// 295; the binary reader takes 289 to 295.
#pragma once

#include <cstdint>

#include "ChannelMask.h"
#include "FileID.h"

class Clipboard;
class ClusterMap;
class FileMap;
class FileStream;
class FlatArray;
class NPEData;
class ProjectArray;
class RegionList;

// Logs how a system file of 32-bit sample positions is read.
extern int32_t SYSTEM_DebugFlag;

class System {
 public:
  static constexpr unsigned long kVersion = 295;
  static constexpr unsigned long kOldestVersion = 289;

  System();
  ~System();
  System(System const&) = delete;
  System& operator=(System const&) = delete;

  ProjectArray* Projects() const { return projects; }
  FlatArray* Flats() const { return flats; }
  NPEData* NPE() const { return npe; }
  Clipboard* Clip() const { return clip; }
  unsigned long ClusterSize() const { return clusterSize; }
  void ClusterSize(unsigned long bytes) { clusterSize = static_cast<uint32_t>(bytes); }

  int Export(FileStream* stream) const;
  int Import(FileStream* stream);
  int Write(FileStream* stream) const;
  // Status 2 for a file version outside 289 to 295, before anything is read.
  int Read(FileStream* stream);

  // The system's own files: nothing to add.
  int Map(FileMap* map);
  int ShareAllFiles(FileMap* map);
  bool IsFileUsed(FileID const& file) const;
  // The clipboard's regions, when the clipboard came from that project.
  int MarkRegions(ClusterMap* map, int owner) const;

  // Track n set for every list pointer of the 48 that is not null.
  static ChannelMaskTemplate<PhysicalChannelMaskType> TrackMask(RegionList* const* lists);
  // The tracks that the clipboard holds.
  ChannelMaskTemplate<PhysicalChannelMaskType> ClipMask() const;

 private:
  ProjectArray* projects;
  FlatArray* flats;
  NPEData* npe;
  Clipboard* clip;
  uint32_t clusterSize = 0;
  uint32_t unused2 = 0;
  uint32_t unused3 = 0;
  uint32_t unused4 = 0;
};
