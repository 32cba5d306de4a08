/*
 * Maps a volume name to a folder below the root and asks the host's file system about it through
 * HostPaths. The space queries ask afresh on each call, while the page size is read once at
 * construction.
 */
#include "file/ra2424/StandardVolume.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>

#include "platform/storage/HostPaths.h"

namespace {
// "boot" and "boot[n]" are the boot volume; "Name[n]" the folder "/Name".
std::string RootOf(const char* name) {
  // "Audio[12]" gives "/Audio"; a null name gives "/".
  std::string folder = name ? name : "";
  size_t const bracket = folder.find('[');
  if (bracket != std::string::npos) folder.resize(bracket);
  return "/" + folder;
}

bool Stat(const std::string& root, struct statvfs* out) {
  return statvfs(platform::HostPaths::Map(root).c_str(), out) == 0;
}
}  // namespace

StandardVolume::StandardVolume(const char* name, DeviceHandle* device)
    : NativeVolume(name), mRoot(RootOf(name)) {
  mDevice = device;
  // This value stays when the host query fails or reports a fragment size of 0.
  mPageSize = 1024;
  struct statvfs vfs;
  if (Stat(mRoot, &vfs) && vfs.f_frsize != 0) mPageSize = static_cast<uint32_t>(vfs.f_frsize);
}

long long StandardVolume::GetAvailableSpace() {
  struct statvfs vfs;
  // A failed query looks the same to the caller as a full volume.
  if (!Stat(mRoot, &vfs)) return 0;
  // Block counts are in units of f_frsize; widening first keeps the product from overflowing a
  // narrower type.
  return static_cast<long long>(static_cast<unsigned long long>(vfs.f_frsize) * vfs.f_bavail);
}

long long StandardVolume::GetTotalSpace() {
  struct statvfs vfs;
  if (!Stat(mRoot, &vfs)) return 0;
  return static_cast<long long>(static_cast<unsigned long long>(vfs.f_frsize) * vfs.f_blocks);
}

void StandardVolume::GenVolumeName(char* out, const char* folder) {
  struct stat st;
  std::string const path = std::string("/") + (folder ? folder : "");
  long created = 0;
  if (stat(platform::HostPaths::Map(path).c_str(), &st) == 0) created = st.st_ctime;
  // An unreachable folder "Audio" becomes "Audio[0]". Output beyond 269 characters is cut off.
  std::snprintf(out, 270, "%s[%d]", folder ? folder : "", static_cast<int>(created));
}
