// A host folder tree as a track-library volume (type 1), named "%s[%d]" of
// the folder and its creation time. This holds what the volume manager
// needs: naming, page size and space; its data-set work comes with the
// standard volume's own file layer.
#pragma once

#include <string>

#include "file/ra2424/Volume.h"

class StandardVolume : public NativeVolume {
 public:
  StandardVolume(const char* name, DeviceHandle* device);
  long long GetAvailableSpace() override;
  long long GetTotalSpace() override;
  // The system path of the volume's root ("/boot", "/<folder>").
  const std::string& GetRoot() const { return mRoot; }

  // Into out (at least 270 bytes); the folder's creation time is 0 when the
  // host cannot report it.
  static void GenVolumeName(char* out, const char* folder);

 private:
  std::string mRoot;
};
