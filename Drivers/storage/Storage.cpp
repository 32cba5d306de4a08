// The storage engine's construction, life and the commands of the device of
// id 0. The requests that name a disk id are in StorageSCSI.cpp, the host
// play-list path in StorageHost.cpp.
#include "Drivers/storage/Storage.h"

#include <new>

#include "Drivers/storage/StorageDevice.h"
#include "Drivers/t31lib/T31.h"
#include "RTXDebug.h"
#include "RTXDriver.h"

// Both constructors set this as their last step, so it never points at an engine whose device
// table is still being filled.
Storage* theStorage = nullptr;

int Storage::atapiDriver = -1;
bool Storage::useATAPI_MMC2 = false;
// This and channelsPerDisk are static: what GroupTracks last set carries over to the next engine.
int Storage::tracksPerGroup = 8;
int Storage::channelsPerDisk = 8;
// Has to be set before an engine is constructed. Nonzero makes Allocate add the host buffers and
// makes the choice of device prefer the card when a board is present too.
int Storage::hadi = 0;

// A forcedType of 0 lets the constructor choose, 1 demands the board and 2 the card. Any other
// value leaves ids 0 to 7 with the plain StorageDevice.
Storage* Storage::Create(int forcedType) { return new Storage(forcedType); }

// Runs first in both constructors. The trailing parentheses value-initialise each array, so the
// byte buffers start as zeros. The destructor frees all of it.
void Storage::Allocate() {
  if (hadi) {
    for (auto& track : hostBuffers)
      for (auto*& buffer : track) buffer = new unsigned char[kHostBufferBytes]();
    hostBuffersMade = true;
  }
  sense = new unsigned char[kSenseBytes]();
  for (auto& disk : freeClusters)
    for (auto*& half : disk) half = new ClusterID[ClusterID::NumFreeClusters()]();
  for (auto& track : lists)
    for (auto*& half : track) half = new Playlist[Playlist::NumPlaylists()]();
}

// Makes an engine without probing for hardware: every id gets a StorageSCSI, and busOnly changes
// how the bus reset and the settling question are answered.
Storage::Storage() {
  Allocate();
  // Targets may be registered after this engine was made: each id opens
  // when first used.
  busOnly = true;
  for (int id = 0; id < kDevices; ++id) devices[id] = new StorageSCSI(id, false, true);
  theStorage = this;
}

// Probes for the card, a writable ATAPI device and the board, then fills the device table from
// what was found. The probes run even when a type is forced.
Storage::Storage(int forcedType) {
  Allocate();

  bool const card = RTXDriver::PathExists(BusPath());
  if (card) Printf("Storage: SCSI Card found\n");

  char atapi[RTXDriver::kMaxPath + 1] = {};
  // The flag is static, so it is cleared first; otherwise an earlier engine's finding would
  // survive a failed search or open here.
  useATAPI_MMC2 = false;
  if (RTXDriver::LocateAtapiDriver(atapi) == 1) {
    int const fd = RTXDriver::Open(atapi, 2);
    if (fd >= 0) {
      useATAPI_MMC2 = RTXDriver::CDDeviceWritable(fd) == 1;
      RTXDriver::Close(fd);
    }
  }
  if (useATAPI_MMC2) Printf("Storage: Writeable ATAPI_MMC2 device found\n");

  // The status stored here is what Initialize later refuses to go past.
  bool const board = T31BoardsFound(&boardStatus);
  if (board) Printf("Storage: Velmoretta found\n");

  // With both board and card present, hadi 0 gives kind 1 and any other value gives kind 2. With
  // neither, kind stays 0 and the default devices are used.
  int kind = forcedType;
  if (kind == 0) {
    if (board && card)
      kind = hadi ? 2 : 1;
    else if (board)
      kind = 1;
    else if (card)
      kind = 2;
  }
  // The host card's disks do not need the board: a board that did not come
  // up must not keep them from being initialised.
  if (kind == 2) boardStatus = 0;

  // Every slot receives an object, so the loops and the calls on devices[0] need no null test. Id
  // 8 depends only on useATAPI_MMC2, whatever kind was chosen.
  for (int id = 0; id < kDevices; ++id) {
    if (id < 8 && kind == 1) {
      devices[id] = new StorageVelmoretta(id);
      if (id == 0) Printf("Storage: Using Velmoretta\n");
    } else if (id < 8 && kind == 2) {
      devices[id] = new StorageSCSI(id, false, false);
      if (id == 0) Printf("Storage: Using SCSI Card\n");
    } else if (id == 8 && useATAPI_MMC2) {
      devices[id] = new StorageSCSI(id, true, false);
      Printf("Storage: Using ATAPI_MMC2 (ID=%d)\n", 8);
    } else {
      devices[id] = new StorageDevice(id);
      if (id == 0) Printf("Storage: Using default (no adapters found)\n");
    }
  }
  theStorage = this;
}

Storage::~Storage() {
  // Cleared only if it still points here, so deleting an older engine does not unpublish a newer
  // one.
  if (theStorage == this) theStorage = nullptr;
  // The thread ends before the devices and lists it could still be using are freed.
  ShutdownThread();
  for (auto*& device : devices) {
    delete device;
    device = nullptr;
  }
  for (auto& disk : freeClusters)
    for (auto*& half : disk) delete[] half, half = nullptr;
  for (auto& track : lists)
    for (auto*& half : track) delete[] half, half = nullptr;
  delete[] sense;
  sense = nullptr;
  for (auto& track : hostBuffers)
    for (auto*& buffer : track) delete[] buffer, buffer = nullptr;
}

// A nonzero board status returns at once, with no device initialised and no thread started. The
// devices' own results are not passed on; InitializeID returns the one for a single id.
int Storage::Initialize() {
  if (boardStatus != 0) return boardStatus;
  for (auto* device : devices) device->Initialize();
  InitializeThread();
  return boardStatus;
}

// The devices are shut down while the board driver still exists, and the driver goes last.
void Storage::Shutdown() {
  ShutdownThread();
  for (auto* device : devices) device->Shutdown();
  if (theJR37 != nullptr) {
    theJR37->Shutdown();
    delete theJR37;
  }
}

void Storage::InstallCallbackFunctions(DoneFn done, MoreListsFn moreLists,
                                       MoreClustersFn moreClusters, RecordedFn recorded,
                                       ErrorFn error) {
  BoardCallbacks::Install({done, moreLists, moreClusters, recorded, error});
}

// Bit 0 switches the whole table on; the full flags still go to each device.
void Storage::Dump(unsigned long flags) {
  if ((flags & 1) == 0) return;
  Printf("SCSI ID   Sector Size     Cluster Size     Allow Tags   \n");
  Printf("=======  ==============  ==============  ============== \n");
  for (auto* device : devices) device->Dump(flags);
}

// An id outside the table gives 13, because Device answers null for it.
int Storage::InitializeID(int id) {
  StorageDevice* device = Device(id);
  return device != nullptr ? device->Initialize() : 13;
}

StorageDevice* Storage::Device(int id) const {
  return id >= 0 && id < kDevices ? devices[id] : nullptr;
}

// ---- the device of id 0 ----------------------------------------------------------------------

int Storage::NumTracks() const { return devices[0]->NumTracks(); }

bool Storage::IsTrackValid(int track) const { return devices[0]->IsTrackValid(track); }

bool Storage::CanMirrorDisks() const { return devices[0]->CanMirrorDisks() != 0; }

// The range is kept in the engine as well as handed to the device; Direction and WriteVerify do
// the same with their values.
int Storage::SetSampleCount(SampleNumber start, SampleNumber end, SampleNumber length) {
  playStart = start;
  playEnd = end;
  playLength = length;
  return devices[0]->SetSampleCount(start, end, length);
}

int Storage::Direction(unsigned char forward) {
  direction = forward;
  return devices[0]->Direction(forward);
}

int Storage::WriteVerify(int on) {
  writeVerify = on;
  return devices[0]->WriteVerify(on);
}

int Storage::SampleSize(int size) { return devices[0]->SampleSize(size); }

int Storage::EnableCompression(int on) { return devices[0]->EnableCompression(on); }

void Storage::InitCopyBufferClusters(ClusterID const* clusters, int count) {
  devices[0]->InitCopyBufferClusters(clusters, count);
}

int Storage::AssignChannels(Mask play, Mask record, int mode) {
  return devices[0]->AssignChannels(play, record, mode);
}

// A reset clears every track's group, the buffer states and the free clusters; otherwise the
// tracks in the mask join the group. The device gets the call either way.
int Storage::GroupTracks(unsigned char group, Mask tracks, int reset) {
  int counted = 0;
  if (reset) {
    for (int& g : groups) g = 0;
    for (int disk = 0; disk < kDisks; ++disk) {
      bufferState[disk] = BufferState();
      for (auto* half : freeClusters[disk])
        for (int i = 0; i < ClusterID::NumFreeClusters(); ++i) half[i] = ClusterID();
    }
  } else {
    for (int track = 0; track < kTracks; ++track) {
      if (!tracks.Track(track)) continue;
      groups[track] = group;
      ++counted;
    }
  }
  // A reset or an empty mask counts nothing, so the previous group size stays.
  if (counted > 0) {
    tracksPerGroup = counted;
    Printf("Storage: %d tracks per group\n", tracksPerGroup);
  }
  // Channels only ever grow here. From the initial 8, a group of 8 changes nothing, a group of 12
  // raises them to 24, and a later group of 4 leaves them at 24.
  if (tracksPerGroup > channelsPerDisk) {
    channelsPerDisk = 2 * tracksPerGroup;
    Printf("Storage: %d channels per disk\n", channelsPerDisk);
  }
  return devices[0]->GroupTracks(group, tracks, reset);
}

int Storage::ScrubbingUpdate(Mask tracks) { return devices[0]->ScrubbingUpdate(tracks); }

int Storage::Slip(Mask tracks, int amount, unsigned short* result) {
  return devices[0]->Slip(tracks, amount, result);
}

int Storage::SlipAndCue(Mask tracks, SampleNumber at) { return devices[0]->SlipAndCue(tracks, at); }

int Storage::ComputeMungeBlock(MungeOp const* ops, unsigned short count, int samplesPerCluster) {
  return devices[0]->ComputeMungeBlock(ops, count, samplesPerCluster);
}

int Storage::ReverseAudio(Playlist const* sources, ClusterID const* destinations, int n,
                          int samplesPerCluster) {
  return devices[0]->ReverseAudio(sources, destinations, n, samplesPerCluster);
}

int Storage::GainChange(Playlist const* sources, ClusterID const* destinations, unsigned long a,
                        unsigned long b, unsigned long c, unsigned long d, unsigned long n,
                        int samplesPerCluster) {
  return devices[0]->GainChange(sources, destinations, a, b, c, d, n, samplesPerCluster);
}

int Storage::GetSense(unsigned char* senseArea) { return devices[0]->GetSense(senseArea); }

int Storage::FillMemory(unsigned long value) { return devices[0]->FillMemory(value); }

int Storage::ResetSCSITransfers(int id) { return devices[0]->ResetSCSITransfers(id); }

int Storage::ResetSCSIBus() {
  if (!busOnly) return devices[0]->ResetSCSIBus();
  // The reset drops the open targets; each opens again when next used, so a
  // rebuilt bus is found anew.
  for (auto* device : devices) device->Shutdown();
  return 0;
}

// A busOnly engine answers false without asking its device.
bool Storage::BusSettlesAtOnce() { return !busOnly && devices[0]->BusSettlesAtOnce(); }

// The engine's own pending state is cleared along with the device's queue.
int Storage::ResetSCSIQueue() {
  pending = 0;
  return devices[0]->ResetSCSIQueue();
}

int Storage::SetRecordMirror(int source, int dest) {
  return devices[0]->SetRecordMirror(source, dest);
}

// Goes to every device, unlike the neighbouring calls that reach id 0 alone.
void Storage::SetByteRatio(int ratio) {
  for (auto* device : devices) device->SetByteRatio(ratio);
}

// Without a board driver the position comes back unchanged. Otherwise the mask keeps the low 32
// bits of the driver's answer, so a boundary at 0x100000010 would return 0x10.
unsigned long Storage::ValidClusterBoundary(unsigned long samples) const {
  if (theJR37 == nullptr) return samples;
  SampleNumber const at(static_cast<long long>(samples));
  return static_cast<unsigned long>(theJR37->EditBoundary(at, 0).Sample() & 0xFFFFFFFF);
}
