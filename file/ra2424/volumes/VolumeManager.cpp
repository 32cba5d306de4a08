// The track library's one volume manager.
#include "file/ra2424/volumes/VolumeManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/volumes/MacWrap.h"
#include "file/ra2424/volumes/MemoryVolume.h"
#include "file/ra2424/volumes/MorvuVolume.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/volumes/StandardVolume.h"
#include "file/scsi/ScsiManager.h"
#include "platform/storage/Volume.h"
#include "platform/storage/VolumeRoster.h"

// Keeps one list of volumes per volume type, a list of device handles, and two default slots that
// point into the volume lists. A scan probes the SCSI targets, works out each ready disk's file
// system, mounts it and puts a volume in the list of its type; a dismount saves the projects, then
// walks the lists backwards and returns the disks to a state the next scan will examine again. A
// periodic loop refreshes free space while the gate is open. Where locks nest, the order is
// manager, volume list, device list, bus.
VolumeManager* gVolumeManager = nullptr;

// The mutex is made on the first call, which the language guards against two threads arriving
// together, and it is never deleted, so it can still be used while other static objects are being
// destroyed.
CMutex* TrackLibraryLife::Lock() {
  static CMutex* const sLock = new CMutex(const_cast<char*>("TrackLibraryLife"));
  return sLock;
}

namespace {
constexpr unsigned char kTargets = 7;
constexpr bool kResetBusFirst = false;

CMutex* NewLock(const char* name) { return new CMutex(const_cast<char*>(name)); }

// A volume without a device handle counts as not on the bus, so callers may use the handle
// unchecked once this returned true. The test looks at the bus type alone; the adapter number
// plays no part.
bool OnBus0(Volume* v) {
  return v->GetDeviceHandle() && v->GetDeviceHandle()->GetBusType() == kBusSCSI;
}
}  // namespace

// The bus locks are picked with the bus type as array index, so their order here must follow the
// values of the bus type enumeration.
VolumeManager::VolumeManager(unsigned long periodMs)
    : SleepyLoop(periodMs, kSimplePriority1),
      mVolumeListLock(NewLock("VolumeList")),
      mDeviceLock(NewLock("DeviceList")),
      mManagerLock(NewLock("VolumeManager")),
      mBusResources{NewLock("SCSIBus"), NewLock("IDEBus"), NewLock("OtherBus")} {}

VolumeManager::~VolumeManager() {
  OpenGate();
  // Stop the thread before this object's part is gone: its loop calls us.
  if (IsRunning()) Terminate();
  {
    CMutexHold lists(mVolumeListLock);
    // DropUnlistedHandle takes the device lock again inside this hold, as SetSlot does with the
    // volume list lock during a dismount. The code therefore relies on a CMutex that its holding
    // thread can take a second time.
    CMutexHold devices(mDeviceLock);
    for (int t = 0; t < kVolumeTypes; ++t) {
      while (Volume* v = mLists[t].GetFirstVolume()) {
        // The volume list owns its volumes, so a volume must be unlinked before it is deleted
        // here. Unlinking is also what makes the loop advance, since it takes the head each time.
        mLists[t].RemoveVolume(v);
        // Handle and bus test are read before the volume is deleted. The volume does not own the
        // handle, which stays valid until DropUnlistedHandle below.
        DeviceHandle* h = v->GetDeviceHandle();
        bool const scsi = OnBus0(v);
        delete v;
        if (scsi && G_SCSI) {
          CMutexHold bus(mBusResources[kBusSCSI]);
          G_SCSI->AllowMediaRemoval(h->GetAdapter(), h->GetAddress());
          G_SCSI->EjectMedia(h->GetAdapter(), h->GetAddress());
        }
        DropUnlistedHandle(h);
      }
    }
    // The slots are plain pointers to volumes that have just been deleted.
    mSlots[0] = mSlots[1] = nullptr;
    mDevices.Truncate();
  }
  // The block above has ended, so both holds have let go of their locks before the locks
  // themselves are destroyed.
  delete mVolumeListLock;
  delete mDeviceLock;
  delete mManagerLock;
  for (CMutex* m : mBusResources) delete m;
}

// Mounting is a separate step after construction, when the object is already a complete
// BeVolumeManager, so overridden steps can take effect. The caller receives a manager whose loop
// thread has not been started here; DetectVolumes does that.
VolumeManager* VolumeManager::Creator(unsigned long periodMs) {
  VolumeManager* manager = new BeVolumeManager(periodMs);
  manager->MountDefaultVolumes();
  return manager;
}

void VolumeManager::OpenGate() { mGateOpen = true; }

// When this returns, no loop pass is under way and later passes return at once until OpenGate is
// called. A dismount depends on this, because a pass walks the same volumes that the dismount
// deletes.
void VolumeManager::CloseGate() {
  CMutexHold hold(mManagerLock);  // waits for a running pass
  mGateOpen = false;
}

// The manager lock is held for the whole pass, which is what lets CloseGate wait for its end.
void VolumeManager::DoLoopStuff() {
  CMutexHold hold(mManagerLock);
  if (!mGateOpen) return;
  ResizeMountedVolumes();
}

// ---- lists ---------------------------------------------------------------------

Volume* VolumeManager::FirstVolume(VolumeList* list) {
  CMutexHold hold(mVolumeListLock);
  return list->GetFirstVolume();
}

// The lock covers one step of a walk, not the walk as a whole. The volume passed in must still be
// in the list, so a walk that removes volumes has to fetch the next one before it unlinks the
// current one.
Volume* VolumeManager::NextVolume(VolumeList* list, Volume* v) {
  CMutexHold hold(mVolumeListLock);
  return list->GetNextVolume(v);
}

// A type outside the table gives null, which GetDefaultVolume passes on as "no volume".
VolumeList* VolumeManager::GetVolTable(VolumeType type) {
  return type >= 0 && type < kVolumeTypes ? &mLists[type] : nullptr;
}

CMutex* VolumeManager::GetBusIOResource(HybStorageDeviceBusType bus) {
  return bus >= 0 && bus <= kBusOther ? mBusResources[bus] : nullptr;
}

Volume* VolumeManager::GetSystemDefaultVolume(unsigned long slot) {
  CMutexHold hold(mVolumeListLock);
  return slot < 2 ? mSlots[slot] : nullptr;
}

void VolumeManager::SetSlot(unsigned long slot, Volume* volume) {
  CMutexHold hold(mVolumeListLock);
  if (slot < 2) mSlots[slot] = volume;
}

// For most types this is the first volume added. For native volumes it is the one with the lowest
// device address above 1, and the first in the list if there is none. With addresses 0, 5, 3 the
// result moves from 0 to 5, because 0 is not above 1, and then to 3, because 3 is below 5.
Volume* VolumeManager::GetDefaultVolume(VolumeType type) {
  VolumeList* list = GetVolTable(type);
  if (!list) return nullptr;
  Volume* result = FirstVolume(list);
  if (!result || type != kNativeVolume) return result;
  unsigned char resultAddress =
      result->GetDeviceHandle() ? result->GetDeviceHandle()->GetAddress() : 0;
  unsigned char address = resultAddress;
  for (Volume* v = NextVolume(list, result); v; v = NextVolume(list, v)) {
    // A volume without a handle keeps the address of the one before it, which has already won or
    // lost the comparison. Such a volume can therefore be returned only when it is the first in
    // the list.
    if (v->GetDeviceHandle()) address = v->GetDeviceHandle()->GetAddress();
    if (address > 1 && (resultAddress <= 1 || address < resultAddress)) {
      result = v;
      resultAddress = address;
    }
  }
  return result;
}

// Lists are searched in the order of the type values, so if two types hold the same name the lower
// type wins. The lock is taken anew for each list.
Volume* VolumeManager::FindVolume(const char* name) {
  if (!name) return nullptr;
  for (int t = 0; t < kVolumeTypes; ++t) {
    CMutexHold hold(mVolumeListLock);
    if (Volume* v = mLists[t].FindVolume(name)) return v;
  }
  return nullptr;
}

// Several volumes can share one device. On SCSI the partition is not compared, so all partitions
// of the disk compete and the one with the most user space wins: with 100, 300 and 300 bytes it is
// the first of the two with 300. On other buses the partition must match too. The list at index 0
// is not searched.
Volume* VolumeManager::FindVolume(unsigned char address, HybStorageDeviceBusType bus,
                                  unsigned char adapter, unsigned char partition) {
  Volume* best = nullptr;
  long long bestSpace = 0;
  for (int t = 1; t < kVolumeTypes; ++t) {
    VolumeList* list = &mLists[t];
    for (Volume* v = FirstVolume(list); v; v = NextVolume(list, v)) {
      DeviceHandle* h = v->GetDeviceHandle();
      if (!h || h->GetAddress() != address || h->GetBusType() != bus || h->GetAdapter() != adapter)
        continue;
      if (bus != kBusSCSI && h->GetPartition() != partition) continue;
      long long const space = v->GetUserSpaceAvailable();
      // Testing for no result yet lets a match with no free space be returned when there is
      // nothing better.
      if (!best || space > bestSpace) {
        best = v;
        bestSpace = space;
      }
    }
  }
  return best;
}

// The adapter is not compared: bus type and address alone identify a listed device. Handles of
// native volumes are not in this list and cannot be found this way.
DeviceHandle* VolumeManager::FindDeviceHandle(unsigned char address, HybStorageDeviceBusType bus) {
  CMutexHold hold(mDeviceLock);
  for (DeviceHandle* h = mDevices.Head(); h; h = mDevices.GetNext(h))
    if (h->GetBusType() == bus && h->GetAddress() == address) return h;
  return nullptr;
}

// Goes through the volume instead of the device list, so it also finds the handle of a native
// volume.
DeviceHandle* VolumeManager::FindDeviceHandle(const char* volumeName) {
  Volume* v = FindVolume(volumeName);
  return v ? v->GetDeviceHandle() : nullptr;
}

DeviceHandle* VolumeManager::FindLowDeviceHandle(HybStorageDeviceBusType bus) {
  CMutexHold hold(mDeviceLock);
  DeviceHandle* low = nullptr;
  for (DeviceHandle* h = mDevices.Head(); h; h = mDevices.GetNext(h))
    if (h->GetBusType() == bus && (!low || h->GetAddress() < low->GetAddress())) low = h;
  return low;
}

// Type 255 is the inquiry result that DetectSCSIDevices treats as no device at that address.
int VolumeManager::GetNumValidDevices() {
  CMutexHold hold(mDeviceLock);
  int n = 0;
  for (DeviceHandle* h = mDevices.Head(); h; h = mDevices.GetNext(h))
    if (h->GetBusType() == kBusSCSI && h->GetDeviceType() != 255) ++n;
  return n;
}

// ---- default volumes -------------------------------------------------------------

void VolumeManager::MountDefaultVolumes() {
  NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
  MountDefaultNativeVols();
  Volume* v = GetDefaultVolume(kNativeVolume);
  SetSlot(0, v);
  SetSlot(1, v);
}

int VolumeManager::MountDefaultNativeVols() {
  return NewVolume(kNativeVolume, NativeVolume::DefaultNativeVolumeName(), nullptr, 0) ? 1 : 0;
}

// The first Mac volume is preferred, then the default native one. Both slots are written in every
// case, with null when neither exists, so a volume that was unlinked beforehand cannot remain in a
// slot.
void VolumeManager::SetSystemDefaultVolumes() {
  Volume* v = GetDefaultVolume(kMacVolume);
  if (!v) v = GetDefaultVolume(kNativeVolume);
  SetSlot(0, v);
  SetSlot(1, v);
}

// The project manager is started only when both slots hold a volume and neither of them is a Mac
// volume.
void VolumeManager::InitProjectManagerOnOwnVolume() {
  for (unsigned long slot = 0; slot < 2; ++slot) {
    Volume* v = GetSystemDefaultVolume(slot);
    if (!v || v->GetVolumeType() == kMacVolume) return;
  }
  InitProjectManager();
}

// An unknown name, another volume type or a write-protected volume leaves the slot as it was,
// without any report.
void VolumeManager::CheckAndSetSystemDefaultVolume(char* name, unsigned long slot) {
  Volume* v = FindVolume(name);
  if (v && v->GetVolumeType() == kMacVolume && !v->WriteProtected()) SetSlot(slot, v);
}

// ---- detection ---------------------------------------------------------------------

void VolumeManager::DetectVolumes() {
  MountSCSIVolumes();
  Start();
}

unsigned char VolumeManager::MountSCSIVolumes() {
  DetectSCSIDevices();
  unsigned total = 0;
  // The handles are copied under the lock so that the slow mounting runs without it and the device
  // list stays available to other threads.
  std::vector<DeviceHandle*> handles;
  {
    CMutexHold hold(mDeviceLock);
    for (DeviceHandle* h = mDevices.Head(); h; h = mDevices.GetNext(h)) handles.push_back(h);
  }
  for (DeviceHandle* h : handles) {
    if (TrackLibraryLife::Closed()) break;  // the program is quitting
    if (h->GetBusType() != kBusSCSI) continue;
    // A disk mounted by an earlier scan has the state cMounted, not cReady, so a repeated scan
    // does not mount it twice.
    if (h->GetState() != cReady) {
      TLConsole("Device State Is NOT ready\n");
      continue;
    }
    TLConsole("In MountSCSIVolumes() device state is cReady\n");
    int const indicator = h->GetFSIndicator();
    // Three outcomes are told apart: -1 when no mount was tried, 0 when it failed and nonzero when
    // it succeeded. Only a failure resets the handle below; a ready disk with no mountable file
    // system keeps its state.
    int ok = -1;
    if (indicator == cMorvuFS) {
      ok = MountMorvuVolume(h);
      if (ok) {
        TLConsole("MORVU mount succeeds.\n");
        total += 1;
      }
    } else if (indicator == cMacHFS || indicator == cMacHFSPlus) {
      unsigned short mounted = 0;
      ok = MountMACVolume(h, &mounted);
      if (ok) {
        TLConsole("Mac mount succeeds.\n");
        total += mounted;
      }
    }
    if (ok == 0) {
      CMutexHold hold(mDeviceLock);
      // DetectSCSIDevices skips handles with a known file system, so the indicator has to go back
      // to unknown for the next scan to examine this disk again.
      h->SetFSIndicator(cUnknownFS);
      h->SetFSName("");
      h->SetState(cIdle);
    }
  }
  total += static_cast<unsigned>(MountUserNativeVols());
  if (total != 0) {
    TrackQueryManager::SetDirty();
    SetSystemDefaultVolumes();
    SetNumWorkingVolumes(static_cast<unsigned char>(total));
    CheckWriteProtect();
    // The gate opens last, after the defaults and the write-protect flags are set, so a loop held
    // back by a closed gate resumes on finished lists.
    OpenGate();
  }
  return static_cast<unsigned char>(total);
}

// Works in two passes: first all targets are asked for their type under one hold of the bus lock,
// then each answer is evaluated. Returns the number of targets that answered, whether or not they
// hold usable media.
int VolumeManager::DetectSCSIDevices() {
  if (!G_SCSI) return 0;
  uint16_t types[kTargets];
  {
    CMutexHold bus(mBusResources[kBusSCSI]);
    if (kResetBusFirst) G_SCSI->SCSIReset(0);
    G_SCSI->InitializeSCSIBus(0);
    unsigned char buffer[96] = {0};
    for (unsigned char t = 0; t < kTargets; ++t) {
      types[t] = static_cast<uint16_t>(G_SCSI->DoInquiry(0, t, buffer));
      TLConsole("Device ID %d is %d\n", t, types[t]);
      TLConsole("initial inquiry finds device %d of type  0x%x\n", t, types[t]);
    }
  }
  int count = 0;
  for (unsigned char t = 0; t < kTargets; ++t) {
    DeviceHandle* h = FindDeviceHandle(t, kBusSCSI);
    uint16_t const type = types[t];
    if (type == 255) {
      CMutexHold hold(mDeviceLock);
      // Volumes keep plain pointers to the handle, so a device that no longer answers keeps its
      // handle as long as its volume counter is not zero.
      if (h && h->GetVolCounter() == 0) {
        mDevices.Remove(h);
        delete h;
      }
      continue;
    }
    TLConsole("Scsi inquiry saw target %d of device type: %d \n", t, type);
    ++count;
    if (h) {
      TLConsole("It's devHandle ISNOT Null\n");
    } else {
      TLConsole("It's devHandle is NULL\n");
      h = new DeviceHandle(HybStorageDeviceSpec(t, kBusSCSI, 0, 0));
      h->SetDeviceType(type);
      CMutexHold hold(mDeviceLock);
      mDevices.PutTail(h);
    }
    // A file system found earlier is trusted and the medium is not read again. AfterDismount and a
    // failed mount set the indicator back to unknown, which is what lets a changed disk be
    // detected.
    if (h->GetFSIndicator() != cUnknownFS) {
      TLConsole("It's FS Indicator is %x\n", h->GetFSIndicator());
      continue;
    }
    TLConsole("It's FSIndicator is cUnknownFS\n");
    if (type != 0 && type != 7 && type != 5 && type != 1) continue;
    unsigned long status = 0;
    bool present = G_SCSI->MediaPresent(0, t, &status) != 0;
    // Only type 7 gets a second look after a pause; other types without a medium are given up at
    // once.
    if (!present && type == 7) {
      TLConsole("Trying again for media on device %d...\n", t);
      OsInterface::Sleep(8000);
      present = G_SCSI->MediaPresent(0, t, &status) != 0;
    }
    if (!present) {
      CMutexHold hold(mDeviceLock);
      h->SetState(cNoMedia);
      TLConsole("No media on device %d\n", t);
      continue;
    }
    if (!G_SCSI->IsLowLevelFormatted(0, t, &status)) {
      TLConsole("Media Not LowLevel Formatted\n");
      {
        CMutexHold hold(mDeviceLock);
        h->SetState(cNotFormatted);
      }
      char text[64];
      std::snprintf(text, sizeof text, "%s%d", "Media corrupt on device ", t);
      MrError::GlobalPointer()->Raise(kMrError2, text);
      continue;
    }
    {
      CMutexHold hold(mDeviceLock);
      h->SetState(cReady);
    }
    unsigned long error = 0;
    int const fs = DetectFSType(h, &error);
    TLConsole("FSType returned %d\n", fs);
    CMutexHold hold(mDeviceLock);
    // A read error makes the device idle. If the sector was read but nothing was recognised, the
    // device stays ready with an unknown file system, so mounting passes over it and the next scan
    // reads it again.
    if (error != 0) {
      h->SetFSIndicator(cUnknownFS);
      h->SetState(cIdle);
    } else {
      bool const known = fs == cMorvuFS || fs == cKnownFS8 || fs == cMacHFS || fs == cMacHFSPlus ||
                         fs == cUnknownFS;
      h->SetFSIndicator(known ? fs : cUnknownFS);
    }
  }
  TLConsole("Returning %d devices from MountSCSIVols\n", count);
  return count;
}

// Judges the file system by sector 0. An unknown result with error 0 means that nothing was
// recognised, that the device is a tape, which is not read at all, or that memory ran out; a
// nonzero error means that the device refused the capacity query or the read.
int VolumeManager::DetectFSType(DeviceHandle* handle, unsigned long* error) {
  *error = 0;
  if (handle->GetDeviceType() == 1) return cUnknownFS;
  unsigned char const adapter = handle->GetAdapter(), address = handle->GetAddress();
  unsigned long blockSize = 0;
  if (int const e = G_SCSI->ReadCapacity(adapter, address, &blockSize); e != 0) {
    *error = static_cast<unsigned long>(e);
    return cUnknownFS;
  }
  // A sector 0 of at least 512 bytes, whatever the medium reports.
  std::vector<unsigned char> buffer;
  try {
    // The tests below go up to byte 511. A reported block size of 2048 gives 2048 bytes, one of 0
    // gives 512, so these accesses stay inside the buffer. Bytes the read does not fill remain
    // zero and match neither mark.
    buffer.assign(blockSize > 512 ? blockSize : 512, 0);
  } catch (...) {
    MrError::GlobalPointer()->Raise(kMrError0, "Not able to allocate system memory");
    return cUnknownFS;
  }
  unsigned long done = 0;
  if (int const e = G_SCSI->Read(adapter, address, 0, 1, buffer.data(), &done); e != 0) {
    *error = static_cast<unsigned long>(e);
    return cUnknownFS;
  }
  // The first two bytes are joined high byte first: 0x45 then 0x52 gives 0x4552. This test comes
  // before the 0x55 0xAA one, so a sector that carries both marks is taken for a Mac disk.
  if (((buffer[0] << 8) | buffer[1]) == 0x4552) {
    TLConsole("It is a Mac volume.\n");
    return MacWrap::IsExtendedFormat(adapter, address) ? cMacHFSPlus : cMacHFS;
  }
  if (buffer[510] == 0x55 && buffer[511] == 0xAA) {
    TLConsole("It is a DOS volume.\n");
    return cMorvuFS;
  }
  return cUnknownFS;
}

// Bus lock and device lock are taken in separate blocks, never one inside the other. A failure
// returns before the handle is changed, and the caller then resets it.
int VolumeManager::MountMorvuVolume(DeviceHandle* h) {
  bool mounted;
  {
    CMutexHold bus(mBusResources[kBusSCSI]);
    mounted = mxMorvuVolume::MountVolume(h->GetAdapter(), h->GetAddress());
  }
  TLConsole("MORVU Volume %d: Mounted = %d...\n", h->GetAddress(), mounted ? 1 : 0);
  if (!mounted) return 0;
  char name[64];
  mxMorvuVolume::GenVolumeName(h->GetAdapter(), h->GetAddress(), name);
  {
    CMutexHold hold(mDeviceLock);
    h->SetFSName(name);
  }
  {
    CMutexHold bus(mBusResources[kBusSCSI]);
    // Keeps the medium in the drive while it is mounted; the dismount and the destructor release
    // it again before they eject.
    G_SCSI->PreventMediaRemoval(h->GetAdapter(), h->GetAddress());
  }
  NewVolume(kMorvuVolume, name, h, 0);
  CMutexHold hold(mDeviceLock);
  // The counter must rise once for each volume on the device, because AfterDismount lowers it once
  // for each volume removed.
  h->IncVolCounter();
  h->SetState(cMounted);
  return 1;
}

// Returns 0 only when no partitions are found; after that it returns 1 and the count tells how
// many were mounted. If the second of three partitions fails, the count and the increase of the
// volume counter are both 2, and the handle keeps the name of the third, the last one mounted.
int VolumeManager::MountMACVolume(DeviceHandle* h, unsigned short* mounted, unsigned long*) {
  MacWrap* wrap = MacWrap::GlobalPointer();
  int n;
  {
    CMutexHold bus(mBusResources[kBusSCSI]);
    int error = 0;
    n = wrap->GetPartitions(h->GetAdapter(), h->GetAddress(), &error);
  }
  if (n <= 0) {
    if (mounted) *mounted = 0;
    return 0;
  }
  unsigned short count = 0;
  // Partition numbers start at 1 and are capped at kPartitions, however many the disk reports.
  for (int i = 1; i <= n && i <= MacWrap::kPartitions; ++i) {
    auto const part = static_cast<unsigned char>(i);
    bool ok;
    {
      CMutexHold bus(mBusResources[kBusSCSI]);
      wrap->GetPartitionInfo(h->GetAdapter(), h->GetAddress(), part);
      ok = wrap->MountPartition(h->GetAdapter(), h->GetAddress(), part);
    }
    if (!ok) continue;
    ++count;
    char name[MACVolume::kDataSetNameSize];
    MACVolume::GenVolumeName(h->GetAdapter(), h->GetAddress(), part, name);
    {
      CMutexHold hold(mDeviceLock);
      h->SetFSName(name);
    }
    {
      CMutexHold bus(mBusResources[kBusSCSI]);
      G_SCSI->PreventMediaRemoval(h->GetAdapter(), h->GetAddress());
    }
    NewVolume(kMacVolume, name, h, part);
    CMutexHold hold(mDeviceLock);
    h->IncVolCounter();
    h->SetState(cMounted);
  }
  if (mounted) *mounted = count;
  return 1;
}

// Builds the volume and hands it to the list of its type, which owns it from then on. An
// unsupported type gives null and leaves the handle with the caller. The handle's volume counter
// is not touched here; the SCSI mount methods raise it themselves.
Volume* VolumeManager::NewVolume(VolumeType type, const char* name, DeviceHandle* h,
                                 unsigned char partition, void*) {
  Volume* v = nullptr;
  switch (type) {
    case kMemoryVolume: v = new MemoryVolume(name); break;
    case kNativeVolume:
      v = NativeVolume::Creator(name, h);
      if (h) {
        CMutexHold hold(mDeviceLock);
        h->SetState(cMounted);
      }
      break;
    case kMacVolume:
    case kMorvuVolume: {
      if (type == kMacVolume)
        v = new MACVolume(name, h, partition);
      else
        v = new mxMorvuVolume(name, h);
      // This hold ends with the case block, before the volume list lock is taken below. Taking the
      // list lock inside it would reverse the order used by the dismount and could deadlock.
      CMutexHold hold(mDeviceLock);
      if (h) h->SetState(cMounted);
      v->SetSpaceTotal(v->GetTotalSpace());
      break;
    }
    default: return nullptr;
  }
  {
    CMutexHold hold(mVolumeListLock);
    mLists[type].AddVolume(v);
  }
  if (v->SupportsWaveForms()) v->InitWaveFormVol();
  return v;
}

// ---- dismount ----------------------------------------------------------------------

// Native volumes' handles are theirs alone (never in the device list): they
// go with their volume.
void VolumeManager::DropUnlistedHandle(DeviceHandle* h) {
  if (!h) return;
  CMutexHold hold(mDeviceLock);
  // A handle found in the list belongs to the list, because other partitions and later scans use
  // it too. Only the pointers are compared.
  for (DeviceHandle* d = mDevices.Head(); d; d = mDevices.GetNext(d))
    if (d == h) return;
  delete h;
}

// Must run before DropUnlistedHandle, which may delete the handle. For a disk with two mounted
// partitions the counter goes from 2 to 1 and the disk still counts as mounted; the second call
// brings it to 0 and clears the handle for the next scan.
void VolumeManager::AfterDismount(DeviceHandle* h) {
  if (!h) return;
  CMutexHold hold(mDeviceLock);
  h->DecVolCounter();
  if (h->GetVolCounter() == 0) {
    h->SetFSIndicator(cUnknownFS);
    h->SetFSName("");
    h->SetState(cIdle);
  }
}

int VolumeManager::DismountSCSIVolumes() {
  CloseGate();
  TLConsole("Dismount attempt in progress.\n");
  // Projects are written and then dropped while their volumes still exist; the volumes are deleted
  // further down.
  UpdateAllCurrentProjects();
  RemoveAllProjectsFromSCSIVolumes();
  DeleteSCSIWaveFormVols();
  SetCurrentProject(nullptr, 0);
  SetNumWorkingVolumes(0);
  OsInterface::Sleep(300);
  int count = 0;
  {
    CMutexHold lists(mVolumeListLock);
    for (int t = kMorvuVolume; t >= kNativeVolume; --t) {
      for (Volume* v = mLists[t].GetFirstVolume(); v;) {
        // The next volume is fetched first, because the current one is about to be unlinked and
        // deleted.
        Volume* next = mLists[t].GetNextVolume(v);
        if (!OnBus0(v)) {
          v = next;
          continue;
        }
        DeviceHandle* h = v->GetDeviceHandle();
        mLists[t].RemoveVolume(v);
        // Called between unlinking and deleting: the defaults are chosen again from the volumes
        // still listed, so neither slot points at the one being deleted.
        SetSystemDefaultVolumes();
        delete v;
        // Native volumes belong to the host's own mounts, so their media are not released or
        // ejected here.
        if (t != kNativeVolume && G_SCSI) {
          CMutexHold bus(mBusResources[kBusSCSI]);
          unsigned long status = 0;
          if (G_SCSI->MediaPresent(h->GetAdapter(), h->GetAddress(), &status)) {
            G_SCSI->AllowMediaRemoval(h->GetAdapter(), h->GetAddress());
            G_SCSI->EjectMedia(h->GetAdapter(), h->GetAddress());
          }
        }
        AfterDismount(h);
        DropUnlistedHandle(h);
        ++count;
        v = next;
      }
      if (t == kNativeVolume) count += DismountUserNativeVols();
    }
  }
  SpinDownNonRemovables();
  TrackQueryManager::SetDirty();
  ResizeMountedVolumes();
  return count;
}

void VolumeManager::RemoveAllProjectsFromSCSIVolumes() {
  CMutexHold hold(mVolumeListLock);
  Volume* native = GetDefaultVolume(kNativeVolume);
  // The slots move to a native volume before any projects are removed, so they no longer refer to
  // a disk that is about to go.
  mSlots[0] = mSlots[1] = native;
  for (int t = kNativeVolume; t < kVolumeTypes; ++t)
    for (Volume* v = mLists[t].GetFirstVolume(); v; v = mLists[t].GetNextVolume(v))
      if (OnBus0(v) || t == kNativeVolume) RemoveVolumeProjects(v->GetVolumeName());
}

void VolumeManager::DeleteSCSIWaveFormVols() {
  for (int t = 0; t < kVolumeTypes; ++t) {
    VolumeList* list = &mLists[t];
    for (Volume* v = FirstVolume(list); v; v = NextVolume(list, v))
      if (OnBus0(v) && v->SupportsWaveForms()) v->DeleteWaveFormVol();
  }
}

// The flag is only ever raised here, never cleared; a new volume starts out unprotected.
void VolumeManager::CheckWriteProtect() {
  if (!G_SCSI) return;
  for (int t = kNativeVolume; t < kVolumeTypes; ++t) {
    VolumeList* list = &mLists[t];
    for (Volume* v = FirstVolume(list); v; v = NextVolume(list, v)) {
      if (!OnBus0(v)) continue;
      DeviceHandle* h = v->GetDeviceHandle();
      CMutexHold hold(mDeviceLock);
      unsigned long status = 0;
      if (G_SCSI->MediaProtected(h->GetAdapter(), h->GetAddress(), &status)) v->SetWriteProtect(1);
    }
  }
}

void VolumeManager::ResizeMountedVolumes() {
  for (int t = kMorvuVolume; t >= kNativeVolume; --t) {
    VolumeList* list = &mLists[t];
    for (Volume* v = FirstVolume(list); v; v = NextVolume(list, v)) {
      DeviceHandle* h = v->GetDeviceHandle();
      if (h && h->GetState() == cMounted &&
          (h->GetFSIndicator() == cMacHFS || h->GetFSIndicator() == cMacHFSPlus))
        ResizeMACVolume(v);
    }
  }
}

long long VolumeManager::ResizeMACVolume(Volume* v) {
  long long const a = v->GetAvailableSpace();
  // A result of 0 or less is not stored, so the last known figure stays in place.
  if (a > 0) v->SetSpaceAvailable(a);
  return v->GetLastAvailableSpace(0);
}

// Returns 1 after a successful format. Each refusal raises its message and returns 0; a format
// other than the two Mac ones that passes the checks returns 0 without a message.
int VolumeManager::FormatSCSIVolume(unsigned char address, unsigned char, int indicator) {
  auto refuse = [](const char* text) {
    MrError::GlobalPointer()->Raise(kMrError2, text);
    return 0;
  };
  if (!G_SCSI) return refuse("Cannot Format Volume (device not present)");
  DeviceHandle* h = FindDeviceHandle(address, kBusSCSI);
  // Checked before any command goes to the device, so a mounted disk is left untouched.
  if (h && h->GetState() == cMounted) return refuse("Cannot Format Volume (still mounted)");
  {
    CMutexHold bus(mBusResources[kBusSCSI]);
    unsigned char buffer[96] = {0};
    int const type = G_SCSI->DoInquiry(0, address, buffer);
    if (type == 1 && indicator != 4) return refuse("Backup Erase a Tape");
    if (type == 5 && indicator != 4 && indicator != 8) return refuse("Cannot HFS Format a DVD");
    if (type == 255) return refuse("Cannot Format Volume (device not present)");
    bool ready = G_SCSI->TestUnitReady(0, address) == 0;
    // A unit that does not answer as ready is told to start once before the format is refused.
    if (!ready) ready = G_SCSI->StartStop(0, address, 1) == 0;
    if (!ready) return refuse("Cannot Format Volume (device not ready)");
    unsigned long blockSize = 0;
    if (G_SCSI->ReadCapacity(0, address, &blockSize) != 0)
      return refuse("Cannot Format Volume (device not ready)");
  }
  TLConsole("About to test for media present...\n");
  unsigned long status = 0;
  if (!G_SCSI->MediaPresent(0, address, &status)) return refuse("Cannot Format Volume (no media)");
  int error = 0;
  if (indicator == cMacHFS) {
    // The limit is 18,874,368 blocks, which is 9 GiB with blocks of 512 bytes.
    if (static_cast<unsigned long>(G_SCSI->GetLastBlock(0, address)) > 0x1200000UL)
      return refuse("Too large, use HFS+");
    CMutexHold bus(mBusResources[kBusSCSI]);
    if (!MacWrap::GlobalPointer()->MacFormat(0, address, &error, MacFSBase::kHFS))
      return refuse("MACFS format failure!");
    return 1;
  }
  if (indicator == cMacHFSPlus) {
    CMutexHold bus(mBusResources[kBusSCSI]);
    if (!MacWrap::GlobalPointer()->MacFormat(0, address, &error, MacFSBase::kHFSPlus))
      return refuse("HFS+ format failure!");
    return 1;
  }
  return 0;
}

// ---- native volumes --------------------------------------------------------------

bool VolumeManager::ParseDeviceName(const char* name, HybStorageDeviceSpec* spec) {
  static const char kScsi[] = "/dev/disk/scsi/", kIde[] = "/dev/disk/ide/";
  // Anything but a decimal digit counts as 0, so a name with a letter in the partition place
  // yields partition 0.
  auto digit = [](char c) {
    return static_cast<unsigned char>(c >= '0' && c <= '9' ? c - '0' : 0);
  };
  if (std::strncmp(name, kScsi, sizeof kScsi - 1) == 0) {
    const char* p = name + sizeof kScsi - 1;
    if (std::strlen(p) < 9) return false;
    *spec = HybStorageDeviceSpec(digit(p[2]), kBusSCSI, digit(p[0]), digit(p[8]));
    return true;
  }
  if (std::strncmp(name, kIde, sizeof kIde - 1) == 0) {
    const char* slash = std::strchr(name + sizeof kIde - 1, '/');
    if (!slash) return false;
    const char* p = slash + 1;
    size_t const n = std::strlen(p);
    if (n < 1) return false;
    // The address combines channel and position: channel 1 starts at 2 and a slave adds 1. A rest
    // of "1/slave/0/0_1" gives address 3 and partition 1. The word "master" is one letter longer,
    // so its partition digit is at place 13 instead of 12.
    unsigned char address = p[0] == '1' ? 2 : 0;
    unsigned char partition;
    if (n >= 7 && std::strncmp(p + 2, "slave", 5) == 0) {
      ++address;
      partition = n > 12 ? digit(p[12]) : 0;
    } else {
      partition = n > 13 ? digit(p[13]) : 0;
    }
    *spec = HybStorageDeviceSpec(address, kBusIDE, digit(p[0]), partition);
    return true;
  }
  TLConsole("Unknown bus type, need to expand device id space\n");
  return false;
}

int BeVolumeManager::MountDefaultNativeVols() {
  fs_info info{};
  fs_stat_dev(dev_for_path("/boot"), &info);
  HybStorageDeviceSpec spec;
  // Without a SCSI or IDE style device name no boot volume is made and the native list stays empty
  // at this point. If the file system query fails, the zeroed structure leaves an empty name,
  // which ends here too.
  if (!ParseDeviceName(info.device_name, &spec)) return 0;
  auto* h = new DeviceHandle(spec);
  h->SetFSIndicator(cNativeFS);
  h->SetFSName(info.volume_name);
  h->SetState(cMounted);
  h->SetDeviceType(0);
  return NewVolume(kNativeVolume, "boot", h, 0) ? 1 : 0;
}

namespace {
// The host's own file systems stand where the native one stood: a folder of
// the machine on one of them is a native volume; FAT, optical, network and
// other foreign file systems are not.
bool HostNativeFileSystem(const fs_info& info) {
  static const char* const kNative[] = {"bfs",   "ext2",  "ext3", "ext4",    "xfs",
                                        "btrfs", "tmpfs", "zfs",  "overlay", "f2fs"};
  if (info.flags & B_FS_IS_SHARED) return false;
  for (const char* name : kNative)
    if (std::strcmp(info.fsh_name, name) == 0) return true;
  return false;
}
}  // namespace

// Counts only the volumes added by this call. The new handle is not put in the device list; it
// goes with its volume, or is deleted here when no volume is made.
int BeVolumeManager::MountUserNativeVols() {
  dev_t const boot = dev_for_path("/boot");
  BVolumeRoster roster;
  BVolume volume;
  int count = 0;
  while (roster.GetNextVolume(&volume) == B_OK) {
    fs_info info{};
    if (fs_stat_dev(volume.Device(), &info) != 0 || info.volume_name[0] == 0) continue;
    if (volume.Device() == boot || !HostNativeFileSystem(info)) continue;
    HybStorageDeviceSpec spec;
    // A folder on a host disk has no SCSI or IDE address: it is known by
    // its platform device instead.
    if (std::strncmp(info.device_name, "/dev/disk/", 10) != 0)
      spec = HybStorageDeviceSpec(static_cast<unsigned char>(volume.Device()), kBusOther, 0, 0);
    else if (!ParseDeviceName(info.device_name, &spec))
      continue;
    auto* h = new DeviceHandle(spec);
    h->SetFSIndicator(cNativeFS);
    h->SetFSName(info.volume_name);
    h->SetState(cMounted);
    h->SetDeviceType(0);
    char name[270];
    StandardVolume::GenVolumeName(name, info.volume_name);
    // One kept mounted through a dismount is not listed twice.
    if (FindVolume(name)) {
      delete h;
      continue;
    }
    if (NewVolume(kNativeVolume, name, h, 0))
      ++count;
    else
      delete h;
  }
  return count;
}

// Removes every native volume except the one in slot 0 on entry, whatever bus it is on, and
// returns how many went.
int BeVolumeManager::DismountUserNativeVols() {
  VolumeList* list = GetVolTable(kNativeVolume);
  int count = 0;
  // The slot changes as volumes go; the one held when the dismount began stays.
  Volume* const keep = GetSystemDefaultVolume(0);
  for (Volume* v = FirstVolume(list); v;) {
    Volume* next = NextVolume(list, v);
    if (v == keep) {
      v = next;
      continue;
    }
    {
      // Unlinking and choosing new defaults happen under one hold, so no other thread can read a
      // slot that still names the unlinked volume. The volume is deleted only afterwards.
      CMutexHold hold(mVolumeListLock);
      list->RemoveVolume(v);
      SetSystemDefaultVolumes();
    }
    DeviceHandle* h = v->GetDeviceHandle();
    delete v;
    AfterDismount(h);
    DropUnlistedHandle(h);
    ++count;
    v = next;
  }
  return count;
}

// With "boot" and one user volume listed, both slots get the user volume. With "boot" alone the
// base class decides: the first Mac volume if there is one, otherwise the native default.
void BeVolumeManager::SetSystemDefaultVolumes() {
  VolumeList* list = GetVolTable(kNativeVolume);
  // The first user native volume: the boot volume, when mounted, is first.
  Volume* user = FirstVolume(list);
  if (user && std::strcmp(user->GetVolumeName(), "boot") == 0) user = NextVolume(list, user);
  if (!user) {
    VolumeManager::SetSystemDefaultVolumes();
    return;
  }
  SetSlot(0, user);
  SetSlot(1, user);
}

// Native volumes are accepted here as well as Mac ones. A write-protected native volume ends the
// call with the slot unchanged and is not passed to the base class.
void BeVolumeManager::CheckAndSetSystemDefaultVolume(char* name, unsigned long slot) {
  Volume* v = FindVolume(name);
  if (!v) return;
  if (v->GetVolumeType() == kNativeVolume) {
    if (!v->WriteProtected()) SetSlot(slot, v);
    return;
  }
  VolumeManager::CheckAndSetSystemDefaultVolume(name, slot);
}
