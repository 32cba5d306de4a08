// The track library's one volume manager: the storage devices found on SCSI
// bus 0 (targets 0 to 6), the volumes mounted from them and from the host's
// own file systems, two system default volume slots, and a low-priority
// thread that refreshes the free space of mounted Mac volumes. A target's
// file system is told from its first sector: an Apple partition map is a
// Mac disk, a boot-sector signature a disk in the recorder's own format,
// anything else is left alone (never written).
#pragma once

#include <atomic>
#include <cstdint>

#include "file/ra2424/OsThread.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/volumes/VolumeList.h"
#include "file/ra2424/volumes/VolumeTypes.h"

class DeviceList : public TwFIFOList<DeviceHandle> {};

class VolumeManager : public SleepyLoop, public ProjectManager {
 public:
  // A BeVolumeManager with its default volumes mounted.
  static VolumeManager* Creator(unsigned long periodMs);
  explicit VolumeManager(unsigned long periodMs);
  ~VolumeManager() override;

  virtual int MountDefaultNativeVols();
  virtual int MountUserNativeVols() { return 0; }
  virtual int DismountUserNativeVols() { return 0; }
  virtual void SetSystemDefaultVolumes();
  // The project manager's start for the start-up check and the import: the
  // default projects are made on the system default volume, unless that is
  // a Mac disk, which this recorder only ever reads (its import source).
  void InitProjectManagerOnOwnVolume();
  virtual void CheckAndSetSystemDefaultVolume(char* name, unsigned long slot);
  void DoLoopStuff() override;

  void MountDefaultVolumes();
  // Mounts what it finds, then starts the thread.
  void DetectVolumes();
  unsigned char MountSCSIVolumes();
  int DetectSCSIDevices();
  int DetectFSType(DeviceHandle* handle, unsigned long* error);
  int MountMorvuVolume(DeviceHandle* handle);
  int MountMACVolume(DeviceHandle* handle, unsigned short* mounted, unsigned long* = nullptr);
  Volume* NewVolume(VolumeType type, const char* name, DeviceHandle* handle,
                    unsigned char partition, void* = nullptr);
  int DismountSCSIVolumes();

  Volume* FindVolume(const char* name);
  Volume* FindVolume(unsigned char address, HybStorageDeviceBusType bus, unsigned char adapter,
                     unsigned char partition);
  Volume* FindVolume(HybStorageDeviceSpec& spec) {
    return FindVolume(spec.mAddress, spec.mBus, spec.mAdapter, spec.mPartition);
  }
  DeviceHandle* FindDeviceHandle(unsigned char address, HybStorageDeviceBusType bus);
  DeviceHandle* FindDeviceHandle(const char* volumeName);
  DeviceHandle* FindLowDeviceHandle(HybStorageDeviceBusType bus);
  int GetNumValidDevices();
  Volume* GetDefaultVolume(VolumeType type);
  Volume* GetSystemDefaultVolume(unsigned long slot);
  VolumeList* GetVolTable(VolumeType type);
  CMutex* GetBusIOResource(HybStorageDeviceBusType bus);
  void SetNumWorkingVolumes(unsigned char n) { mWorkingVolumes = n; }
  unsigned char GetNumWorkingVolumes() const { return mWorkingVolumes; }

  void DeleteSCSIWaveFormVols();
  void RemoveAllProjectsFromSCSIVolumes();
  void SpinDownNonRemovables() {}
  void CheckWriteProtect();
  void ResizeMountedVolumes();
  long long ResizeMACVolume(Volume* volume);
  int FormatSCSIVolume(unsigned char address, unsigned char, int indicator);

  // The pass gate over the periodic work: closed by a dismount, opened by
  // a mount that mounted something.
  bool GateOpen() const { return mGateOpen.load(); }

 protected:
  void OpenGate();
  void CloseGate();
  void SetSlot(unsigned long slot, Volume* volume);
  // Fills the device's spec from a platform device name; false when the bus
  // is not known.
  static bool ParseDeviceName(const char* name, HybStorageDeviceSpec* spec);
  friend class BeVolumeManager;

 private:
  void AfterDismount(DeviceHandle* handle);
  void DropUnlistedHandle(DeviceHandle* handle);
  Volume* NextVolume(VolumeList* list, Volume* v);
  Volume* FirstVolume(VolumeList* list);

  VolumeList mLists[kVolumeTypes];
  CMutex* mVolumeListLock;
  Volume* mSlots[2] = {nullptr, nullptr};
  DeviceList mDevices;
  CMutex* mDeviceLock;
  unsigned char mWorkingVolumes = 0;
  CMutex* mManagerLock;
  CMutex* mBusResources[3];
  std::atomic<bool> mGateOpen{true};
};

// With the host's own native (bfs) volumes.
class BeVolumeManager : public VolumeManager {
 public:
  explicit BeVolumeManager(unsigned long periodMs) : VolumeManager(periodMs) {}
  int MountDefaultNativeVols() override;
  int MountUserNativeVols() override;
  int DismountUserNativeVols() override;
  void SetSystemDefaultVolumes() override;
  void CheckAndSetSystemDefaultVolume(char* name, unsigned long slot) override;
};

// The one the start-up made; null before.
extern VolumeManager* gVolumeManager;

// The track library's managers are started on the dialog task and taken
// down on the application's thread when the program quits: both hold this
// lock while they do, so a quit never pulls the managers from under the
// start-up scan, and a scan that comes after the quit finds the library
// closed. The quit closes the library before it waits for the lock: the
// scan's walks look at Closed() and give up, so the quit is taken within a
// moment however large the library is.
class TrackLibraryLife {
 public:
  static CMutex* Lock();
  static bool Closed() { return sClosed.load(); }
  static void Close() { sClosed = true; }
  // For tests that start the library again.
  static void Reopen() { sClosed = false; }

 private:
  static inline std::atomic<bool> sClosed{false};
};
