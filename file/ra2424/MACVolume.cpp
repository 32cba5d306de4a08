/*
 * Answers space, limit and naming questions about a mounted Mac partition, and converts data-set
 * names to and from text. The space queries and the unmount pass adapter, address and partition
 * number to the shared MacWrap object, so no size is cached here. The destructor alone takes the
 * bus resource around its call.
 */
#include "file/ra2424/MACVolume.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file/ra2424/MacWrap.h"
#include "file/ra2424/VolumeManager.h"

namespace {
// A null device reads as adapter 0 and address 0; the wrapper is still called with them.
unsigned char Adapter(DeviceHandle* d) { return d ? d->GetAdapter() : 0; }
unsigned char Address(DeviceHandle* d) { return d ? d->GetAddress() : 0; }

// The low half is masked because unsigned long can be 64 bits wide; high 1 and low 5 give
// 4294967301.
long long Join(unsigned long low, unsigned long high) {
  return static_cast<long long>((static_cast<unsigned long long>(high) << 32) |
                                (low & 0xFFFFFFFFu));
}
}  // namespace

MACVolume::MACVolume(const char* name, DeviceHandle* device, unsigned char partition)
    : PagedVolume(name) {
  mDevice = device;
  mPartition = partition;
}

MACVolume::~MACVolume() {
  // With no volume manager or no bus resource the unmount still happens, just without the lock.
  CMutex* bus = gVolumeManager ? gVolumeManager->GetBusIOResource(kBusSCSI) : nullptr;
  if (bus) bus->obtain(TL_WAIT_FOREVER);
  MacWrap::GlobalPointer()->UnMountPartition(Adapter(mDevice), Address(mDevice), mPartition);
  if (bus) bus->release();
}

long long MACVolume::GetAvailableSpace() {
  unsigned long low = 0, high = 0;
  MacWrap::GlobalPointer()->GetVolumeFreeSpace(Adapter(mDevice), Address(mDevice), mPartition, low,
                                               high);
  return Join(low, high);
}

long long MACVolume::GetTotalSpace() {
  unsigned long low = 0, high = 0;
  MacWrap::GlobalPointer()->GetVolumeSize(Adapter(mDevice), Address(mDevice), mPartition, low,
                                          high);
  return Join(low, high);
}

long long MACVolume::MaxFileLength() {
  // 12 GiB for HFS Plus; another file system, or no device, takes the base class limit.
  if (mDevice && mDevice->GetFSIndicator() == cMacHFSPlus) return 0x300000000LL;
  return PagedVolume::MaxFileLength();
}

void MACVolume::GenVolumeName(unsigned char adapter, unsigned char address, unsigned char partition,
                              char* out) {
  unsigned long const date =
      MacWrap::GlobalPointer()->GetVolumeCreationDate(adapter, address, partition);
  std::sprintf(out, "%lx-%d", date, partition);
}

bool MACVolume::ConvertDirParmsToStr(uint32_t folder, const char* fileName, char* out) {
  std::snprintf(out, kDataSetNameSize, "%u:%s", folder, fileName ? fileName : "");
  return true;
}

bool MACVolume::ConvertStrToDirParms(uint32_t* folder, char* fileName, const char* text) {
  // Reads "12:Kick" as folder 12 and file name Kick. The first colon after the digits splits the
  // text, so later colons stay in the name.
  if (!text) return false;
  while (*text == ' ') ++text;
  const char* digits = text;
  while (std::isdigit(static_cast<unsigned char>(*text))) ++text;
  bool const haveId = text != digits;
  uint32_t const id = static_cast<uint32_t>(std::strtoul(digits, nullptr, 10));
  const char* colon = std::strchr(text, ':');
  const char* rest = colon ? colon + 1 : "";
  if (!haveId) return false;
  *folder = id;
  // An id without a name, such as "12" or "12:", returns false, but the folder has been written by
  // then.
  if (*rest == 0) return false;
  std::snprintf(fileName, kDataSetNameSize, "%s", rest);
  return true;
}
