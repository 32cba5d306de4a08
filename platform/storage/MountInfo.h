// The mounts of this process's mount namespace, as /proc/self/mountinfo
// lists them.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct MountEntry {
  std::string device;      // "major:minor" of the mounted file system
  std::string root;        // the part of the source file system mounted
  std::string mountPoint;  // host path
  std::string fsType;
  std::string source;
  bool readOnly = false;
};

std::vector<MountEntry> ReadMountInfo();

// Unmounts the folder lazily from outside its session (the FUSE helper
// where this process may not itself).
void DetachMount(std::string const& directory);

}  // namespace platform
