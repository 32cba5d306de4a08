// The words the volume layer shares: volume types, file-system indicators,
// the addresses of devices and their handles.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Small records and numbers by which the volume layer says what kind of volume it has, which file
// system a disk carries and where a device sits on its bus. A DeviceHandle copies its spec when
// made and offers no way to change it after. It begins idle, with an unknown file system and no
// volumes counted; callers then move its state, indicator, name and counter through the setters,
// which are independent of one another.
typedef int EDLFormat;      // 7 OpenTL, 255 none
typedef int SoundDataType;  // 3 WAV, 6 Sound Designer II

enum VolumeType {
  kMemoryVolume = 0,
  kNativeVolume = 1,
  kWaveframeVolume = 2,
  kMacVolume = 3,
  kAkaiVolume = 4,
  kFat32Volume = 5,
  kFairlightVolume = 6,
  kBackupVolume = 7,
  kMorvuVolume = 8,
  // Count of the types above and the length of the manager's array of lists, so a new type goes
  // before it.
  kVolumeTypes = 9,
};

// Words of types 0 to 7 (the own-format type has none).
extern const char* const cVolumeTypeStr[8];

enum FSIndicator {
  cMorvuFS = 0,
  cMacHFS = 2,
  cMacHFSPlus = 3,
  cKnownFS8 = 8,
  cNativeFS = 9,
  cUnknownFS = 10,
};

enum DeviceState {
  cIdle = 0,
  cNoMedia = 2,
  cNotFormatted = 3,
  cReady = 4,
  cMounted = 5,
};

enum HybStorageDeviceBusType { kBusSCSI = 0, kBusIDE = 1, kBusOther = 2 };

struct HybStorageDeviceSpec {
  HybStorageDeviceSpec(unsigned char address = 0, HybStorageDeviceBusType bus = kBusSCSI,
                       unsigned char adapter = 0, unsigned char partition = 0)
      : mAddress(address), mBus(bus), mAdapter(adapter), mPartition(partition) {}
  // The slave on IDE channel 1 is 1 * 2 + 1 = 3.
  unsigned char mAddress;  // SCSI target, or IDE channel * 2 + slave
  HybStorageDeviceBusType mBus;
  unsigned char mAdapter;
  unsigned char mPartition;
};

class DeviceHandle {
 public:
  explicit DeviceHandle(const HybStorageDeviceSpec& spec) : mSpec(spec), mFSName(strdup("")) {}
  // Both copies would free the same mFSName.
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;
  virtual ~DeviceHandle() { std::free(mFSName); }

  const HybStorageDeviceSpec& GetSpec() const { return mSpec; }
  unsigned char GetAddress() const { return mSpec.mAddress; }
  HybStorageDeviceBusType GetBusType() const { return mSpec.mBus; }
  unsigned char GetAdapter() const { return mSpec.mAdapter; }
  unsigned char GetPartition() const { return mSpec.mPartition; }

  unsigned char GetVolCounter() const { return mVolCounter; }
  void IncVolCounter() { ++mVolCounter; }
  // Stops at zero, since an unsigned char would wrap to 255.
  void DecVolCounter() {
    if (mVolCounter > 0) --mVolCounter;
  }
  int GetFSIndicator() const { return mIndicator; }
  void SetFSIndicator(int indicator) { mIndicator = indicator; }
  const char* GetFSName() const { return mFSName; }
  // Keeps its own copy, with null stored as "". The old string is freed first, so name must not be
  // the pointer GetFSName() gave.
  void SetFSName(const char* name) {
    std::free(mFSName);
    mFSName = strdup(name ? name : "");
  }
  int GetState() const { return mState; }
  void SetState(int state) { mState = state; }
  uint16_t GetDeviceType() const { return mDeviceType; }
  void SetDeviceType(uint16_t type) { mDeviceType = type; }

 private:
  HybStorageDeviceSpec mSpec;
  unsigned char mVolCounter = 0;
  int mIndicator = cUnknownFS;
  char* mFSName;
  int mState = cIdle;
  uint16_t mDeviceType = 255;
};
