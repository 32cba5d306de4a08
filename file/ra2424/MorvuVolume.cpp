/*
 * Presents a volume of the recorder's file system as a paged volume. The constructor finds it by
 * the device's address and keeps the pointer, which the space queries then read; without one they
 * give 0.
 */
#include "file/ra2424/MorvuVolume.h"

#include <cstdio>
#include <cstring>

#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/ra2424/MrError.h"

namespace {
FileVolume* Mounted(unsigned char id) {
  // Ids 0 to 9 are looked up; a higher id gives null, as does an unmounted volume.
  if (!theFileSystem || id > 9) return nullptr;
  FileVolume* v = theFileSystem->Volume(id);
  return v && v->IsMounted() ? v : nullptr;
}
}  // namespace

mxMorvuVolume::mxMorvuVolume(const char* name, DeviceHandle* device) : PagedVolume(name) {
  mDevice = device;
  mPageSize = 512;
  // A volume mounted after this point is not picked up by this object.
  mVolume = device ? Mounted(device->GetAddress()) : nullptr;
}

long long mxMorvuVolume::GetAvailableSpace() { return mVolume ? mVolume->FreeBytes() : 0; }

long long mxMorvuVolume::GetTotalSpace() {
  long long const total = mVolume ? mVolume->Capacity() : 0;
  TLConsole("mxMorvuVolume: GetTotalSpace = %lld\n", total);
  return total;
}

bool mxMorvuVolume::MountVolume(unsigned char adapter, unsigned char id) {
  TLConsole("mxMorvuVolume: MountVolume %d:%d\n", adapter, id);
  return Mounted(id) != nullptr;
}

void mxMorvuVolume::GenVolumeName(unsigned char, unsigned char, char* out) {
  TLConsole("mxMorvuVolume: GenVolumeName\n");
  std::sprintf(out, "%s[%d]", "!MORVU!", 0);
}
