// The volume manager over the simulated machine: SCSI disks holding Mac
// HFS+ volumes (wrapped and bare in a partition map), an own-format disk,
// disks it cannot read, and host folders; detection, the volumes it builds,
// lookups, the dismount, the disks it must leave untouched, and the
// format of a disk as HFS+ with what it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/support/VolumeFixture.h"
#include "file/hfs/HPlus.h"
#include "file/hfs/HfsPlusFormat.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/volumes/MacWrap.h"
#include "file/ra2424/volumes/MemoryVolume.h"
#include "file/ra2424/volumes/StandardVolume.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/scsi/ScsiManager.h"
#include "platform/exec/CommandRunner.h"
#include "platform/storage/Volume.h"
#include "tests/support/ScsiBus.h"
#include "tests/support/Bytes.h"

namespace volume_manager_test {
namespace {

using testsupport::ReadAll;

using scsibus::Target;

class VolumeManagerTest : public scsibus::ScsiBusTest {
 protected:
  void SetUp() override {
    scsibus::ScsiBusTest::SetUp();
    root = machine.root;
    // The boot volume and one further host volume as the recorder's
    // platform reports native (bfs) volumes.
    Descriptor(root, "fs=bfs\ndevice=/dev/disk/ide/ata/0/master/0/0_1\n");
    Descriptor(root + "/volumes/Beta", "fs=bfs\ndevice=/dev/disk/ide/ata/1/slave/0/0_2\n");
    // A host folder of another file system is not the track library's.
    Descriptor(root + "/volumes/Stick", "fs=fat\ndevice=/dev/disk/scsi/0/6/0/0_1\n");
  }
  void TearDown() override {
    delete gVolumeManager;
    gVolumeManager = nullptr;
    delete MacWrap::ExistingPointer();
    for (int id = 0; id < kMountIds; ++id) InitMountrec(0, static_cast<unsigned char>(id), 0);
    DeleteReadBuffer();
    G_SCSI = nullptr;
    scsibus::ScsiBusTest::TearDown();
  }

  static void Descriptor(const std::string& folder, const std::string& text) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/.morvu-volume") << text;
  }

  // The disks of the machine, then the bus started and the engine ready.
  void Disk(unsigned id, long long bytes = 8 << 20, std::vector<sim::ScsiFault> faults = {}) {
    scsibus::ScsiBusTest::Disk(id, bytes, std::move(faults));
  }
  void StartMachine() {
    Start();
    ScsiManager::Init();
    ASSERT_EQ(InitHPlus(), 0);
  }
  std::string ImageOf(unsigned id) { return Image(("disk" + std::to_string(id) + ".img").c_str()); }

  void Format(unsigned id, bool wrap, const char* name = "Morvu Disk") {
    TLHfsPlusFormat::HfsPlusFormat format(wrap ? 1 : 0);
    format.SetVolumeName(name);
    ASSERT_TRUE(format.InitializeDisk(0, static_cast<int>(id)));
  }
  void Poke(unsigned id, long long at, const std::string& bytes) {
    std::fstream f(ImageOf(id), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(at);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // What hpfsck says of the Apple_HFS partition of a disk.
  std::string Fsck(unsigned id) {
    std::string const bytes = ReadAll(ImageOf(id));
    unsigned long const count =
        Get32BitWord(reinterpret_cast<unsigned char const*>(bytes.data()) + 3 * 512 + 12);
    std::string const part = ImageOf(id) + ".partition";
    std::ofstream(part, std::ios::binary)
        .write(bytes.data() + 192 * 512, static_cast<std::streamsize>(count) * 512);
    platform::RunOptions options;
    options.output = platform::RunOptions::Output::Capture;
    options.errors = platform::RunOptions::Output::Capture;
    options.environment = {{"LC_ALL", "C.UTF-8"}, {"HOME", machine.temp}};
    options.input = "y\n";
    options.timeoutMicros = 60'000'000;
    platform::RunResult const r = platform::CommandRunner::Run(
        platform::Command("/usr/bin/hpfsck").Args({"-v", part}), options);
    return r.output + r.errors;
  }

  VolumeManager* Manager() {
    gVolumeManager = VolumeManager::Creator(5000);
    return gVolumeManager;
  }

  static std::string MacName(uchar id) {
    char name[64];
    std::snprintf(name, sizeof name, "%lx-1",
                  MacWrap::GlobalPointer()->GetVolumeCreationDate(0, id, 1));
    return name;
  }

  std::string root;
};

TEST_F(VolumeManagerTest, DetectsEachDiskAndBuildsTheRightVolume) {
  for (unsigned id : {0u, 1u, 2u, 4u, 5u}) Disk(id);
  config.scsi[6] = {Target::kTape, Image("t.tap"), 0, "", {}};
  StartMachine();
  Format(1, true, "Wrapped");
  Format(2, false, "Bare");
  Format(5, true);
  unsigned char boot[512];
  voltest::WriteBootSector(boot, "MORVU24", "AUDIO");
  Poke(0, 0, std::string(reinterpret_cast<char*>(boot), 512));
  std::string noise(8192, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 131 + 7);
  Poke(4, 0, noise);
  Poke(5, 2 * 512, "XX");  // a map entry without its "PM"
  std::string const ownBefore = ReadAll(ImageOf(0)), noiseBefore = ReadAll(ImageOf(4)),
                    brokenBefore = ReadAll(ImageOf(5));

  VolumeManager* vm = Manager();
  ASSERT_NE(vm->FindVolume("MEMORY"), nullptr);
  EXPECT_EQ(vm->FindVolume("MEMORY")->GetVolumeType(), kMemoryVolume);
  Volume* bootVolume = vm->FindVolume("boot");
  ASSERT_NE(bootVolume, nullptr);
  EXPECT_EQ(bootVolume->GetVolumeType(), kNativeVolume);
  EXPECT_EQ(vm->GetSystemDefaultVolume(0), bootVolume);

  unsigned char const mounted = vm->MountSCSIVolumes();
  EXPECT_EQ(mounted, 3);  // two Mac partitions and the user native volume
  EXPECT_EQ(vm->GetNumWorkingVolumes(), 3);
  EXPECT_EQ(vm->GetNumValidDevices(), 6);

  struct Expect {
    uchar id;
    int indicator;
    int state;
    unsigned char volumes;
  } const expected[] = {
      {0, cUnknownFS, cIdle, 0},          // own format, not mounted by the recorder
      {1, cMacHFSPlus, cMounted, 1},      // HFS+ inside an HFS wrapper
      {2, cMacHFSPlus, cMounted, 1},      // HFS+ alone in its partition
      {4, cUnknownFS, cReady, 0},         // nothing it knows
      {5, cUnknownFS, cIdle, 0},          // a damaged partition map
      {6, cUnknownFS, cNotFormatted, 0},  // a tape: never mounted
  };
  for (const Expect& e : expected) {
    DeviceHandle* h = vm->FindDeviceHandle(e.id, kBusSCSI);
    ASSERT_NE(h, nullptr) << int(e.id);
    EXPECT_EQ(h->GetFSIndicator(), e.indicator) << int(e.id);
    EXPECT_EQ(h->GetState(), e.state) << int(e.id);
    EXPECT_EQ(h->GetVolCounter(), e.volumes) << int(e.id);
    EXPECT_EQ(h->GetDeviceType(), e.id == 6 ? 1 : 0) << int(e.id);
  }
  EXPECT_EQ(vm->FindDeviceHandle(3, kBusSCSI), nullptr);  // nobody there
  EXPECT_EQ(vm->FindLowDeviceHandle(kBusSCSI)->GetAddress(), 0);

  VolumeList* macs = vm->GetVolTable(kMacVolume);
  ASSERT_EQ(macs->Size(), 2);
  for (uchar id : {1, 2}) {
    Volume* v = vm->FindVolume(id, kBusSCSI, 0, 7);  // SCSI ignores the partition
    ASSERT_NE(v, nullptr) << int(id);
    EXPECT_STREQ(v->GetVolumeName(), MacName(id).c_str());
    // Disks made in the same second share a name: the first added answers it.
    EXPECT_EQ(vm->FindVolume(MacName(id).c_str()),
              MacName(1) == MacName(2) ? macs->GetFirstVolume() : v);
    EXPECT_EQ(v->GetVolumeType(), kMacVolume);
    EXPECT_EQ(v->GetPartition(), 1);
    EXPECT_STREQ(vm->FindDeviceHandle(id, kBusSCSI)->GetFSName(), MacName(id).c_str());
    EXPECT_GT(v->GetSpaceTotal(), 0);
    EXPECT_GT(v->GetAvailableSpace(), 0);
    EXPECT_LE(v->GetAvailableSpace(), v->GetSpaceTotal());
  }
  // A Mac volume now holds the system default slots... unless a user
  // native volume is there, which the host's manager prefers.
  Volume* beta = vm->GetVolTable(kNativeVolume)->GetNextVolume(bootVolume);
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(std::string(beta->GetVolumeName()).rfind("Beta[", 0), 0u) << beta->GetVolumeName();
  EXPECT_EQ(vm->GetSystemDefaultVolume(0), beta);
  HybStorageDeviceSpec const& spec = beta->GetDeviceHandle()->GetSpec();
  EXPECT_EQ(spec.mBus, kBusIDE);
  EXPECT_EQ(spec.mAddress, 3);  // secondary slave
  EXPECT_EQ(spec.mAdapter, 1);
  EXPECT_EQ(spec.mPartition, 2);
  EXPECT_EQ(vm->FindVolume("Stick"), nullptr);
  EXPECT_EQ(vm->GetDefaultVolume(kNativeVolume), beta);  // the lowest address of 2 or more

  // A second detection does not probe the known devices again.
  EXPECT_EQ(vm->DetectSCSIDevices(), 6);
  EXPECT_EQ(macs->Size(), 2);

  // Dismount: the Mac partitions written back cleanly, the handles idle.
  EXPECT_EQ(vm->DismountSCSIVolumes(), 3);
  EXPECT_FALSE(vm->GateOpen());
  EXPECT_EQ(macs->Size(), 0);
  // Of the host volumes only the default one stays: the lowest address of
  // two or more.
  EXPECT_EQ(vm->FindVolume("boot"), nullptr);
  EXPECT_EQ(vm->GetSystemDefaultVolume(0), beta);
  EXPECT_EQ(vm->GetVolTable(kNativeVolume)->Size(), 1);
  DeviceHandle* h1 = vm->FindDeviceHandle(1, kBusSCSI);
  EXPECT_EQ(h1->GetFSIndicator(), cUnknownFS);
  EXPECT_EQ(h1->GetState(), cIdle);
  EXPECT_STREQ(h1->GetFSName(), "");
  std::string const fsck = Fsck(1);
  EXPECT_NE(fsck.find("Checking Volume Header:"), std::string::npos) << fsck;
  EXPECT_EQ(fsck.find("Invalid"), std::string::npos) << fsck;
  EXPECT_EQ(fsck.find("Unexpected"), std::string::npos) << fsck;

  // Disks it could not read were never written.
  EXPECT_EQ(ReadAll(ImageOf(0)), ownBefore);
  EXPECT_EQ(ReadAll(ImageOf(4)), noiseBefore);
  EXPECT_EQ(ReadAll(ImageOf(5)), brokenBefore);

  // Detected again from scratch, and the gate opens again.
  EXPECT_EQ(vm->MountSCSIVolumes(), 2);  // the host volume still mounted is not doubled
  EXPECT_EQ(vm->GetVolTable(kNativeVolume)->Size(), 1);
  EXPECT_TRUE(vm->GateOpen());
  EXPECT_NE(vm->FindVolume(MacName(1).c_str()), nullptr);
}

TEST_F(VolumeManagerTest, DataSetsByVolumeTypeAndNameReachTheManagersVolumes) {
  StartMachine();
  VolumeManager* vm = Manager();
  EXPECT_EQ(vm->MountSCSIVolumes(), 1);  // only the host folder
  auto* scratch = new mxDataSet(kMemoryVolume, 1, 0);
  ASSERT_NE(scratch->GetDataSetHandle(), nullptr);
  EXPECT_STREQ(scratch->GetVolumeName(), "MEMORY");
  EXPECT_EQ(scratch->vDataSetSequentialWrite(1, 5, (void*)"hello"), 5u);
  std::string const name = scratch->GetDataSetName();
  {
    mxDataSet again(const_cast<char*>(name.c_str()), (char*)"MEMORY", 0, 0);
    char buf[5];
    ASSERT_EQ(again.vDataSetRead(0, 1, 5, buf), 5u);
    EXPECT_EQ(std::string(buf, 5), "hello");
  }
  delete scratch;
  mxDataSet nowhere((char*)"f", (char*)"root", (char*)"no such volume", 0, 0);
  EXPECT_EQ(nowhere.GetDataSetName(), nullptr);
  EXPECT_EQ(nowhere.GetDataSetHandle(), nullptr);
}

TEST_F(VolumeManagerTest, AMacDiskWhosePartitionsDoNotMountStillSucceedsWithNone) {
  Disk(1);
  StartMachine();
  Format(1, true);
  {
    // The embedded volume claims twice the blocks the disk holds.
    std::string disk = ReadAll(ImageOf(1));
    auto* mdb = reinterpret_cast<unsigned char*>(disk.data()) + 192 * 512 + 1024;
    unsigned char count[2];
    Put16BitWord(static_cast<unsigned short>(((mdb[128] << 8) | mdb[129]) * 2), count);
    Poke(1, 192 * 512 + 1024 + 128, std::string(reinterpret_cast<char*>(count), 2));
  }
  std::string const image = ImageOf(1);
  std::string const before = ReadAll(image);
  VolumeManager* vm = Manager();
  vm->DetectSCSIDevices();
  DeviceHandle* h = vm->FindDeviceHandle(1, kBusSCSI);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->GetFSIndicator(), cMacHFSPlus);
  unsigned short count = 9;
  EXPECT_EQ(vm->MountMACVolume(h, &count), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(vm->GetVolTable(kMacVolume)->Size(), 0);
  EXPECT_EQ(ReadAll(image), before);
}

// A folder of the machine on one of the host's own file systems is a
// native volume as a bfs one is, known by its platform device; a network
// share is not. The first user native volume holds the default slots, and
// a project in such a folder is found by the scan.
TEST_F(VolumeManagerTest, HostFoldersOnTheHostsOwnFileSystemsAreNativeVolumes) {
  Descriptor(root + "/volumes/Local", "fs=ext4\n");
  Descriptor(root + "/volumes/Share", "fs=cifs\nshared=1\n");
  std::filesystem::create_directories(root + "/volumes/Local/TL Projects/Verse");
  std::ofstream(root + "/volumes/Local/TL Projects/Verse/Verse.tl") << "PJNM(\"Verse\")#";
  StartMachine();
  VolumeManager* vm = Manager();
  EXPECT_EQ(vm->MountSCSIVolumes(), 2);  // Beta and Local
  char name[270];
  StandardVolume::GenVolumeName(name, "Local");
  Volume* local = vm->FindVolume(name);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->GetVolumeType(), kNativeVolume);
  ASSERT_NE(local->GetDeviceHandle(), nullptr);
  EXPECT_EQ(local->GetDeviceHandle()->GetBusType(), kBusOther);
  EXPECT_EQ(local->GetDeviceHandle()->GetAddress(),
            static_cast<unsigned char>(dev_for_path("/Local")));
  StandardVolume::GenVolumeName(name, "Share");
  EXPECT_EQ(vm->FindVolume(name), nullptr);
  EXPECT_EQ(std::string(vm->GetSystemDefaultVolume(0)->GetVolumeName()).rfind("Beta[", 0), 0u);
  TrackQueryList records;
  local->FillQueryList(7, &records);
  std::string const id = std::string(local->GetVolumeName()) + ":TL Projects/Verse/Verse.tl";
  EXPECT_NE(vm->FindProject(id.c_str()), nullptr) << id;
}

TEST_F(VolumeManagerTest, TheGateHoldsThePeriodicPassUntilAMountMountsSomething) {
  Disk(2);
  StartMachine();
  VolumeManager* vm = Manager();
  std::filesystem::remove_all(root + "/volumes/Beta");
  EXPECT_EQ(vm->MountSCSIVolumes(), 0);
  EXPECT_TRUE(vm->GateOpen());
  vm->DismountSCSIVolumes();
  EXPECT_FALSE(vm->GateOpen());
  EXPECT_EQ(vm->MountSCSIVolumes(), 0);  // mounted nothing: still closed
  EXPECT_FALSE(vm->GateOpen());
  Format(2, true);
  EXPECT_EQ(vm->MountSCSIVolumes(), 1);
  EXPECT_TRUE(vm->GateOpen());
}

// What the formatter refuses: each case its one error line, the result 0
// and not a byte of any disk written.
TEST_F(VolumeManagerTest, FormatRefusesWhatItCannotFormatAndWritesNothing) {
  for (unsigned id : {1u, 4u}) Disk(id);
  Disk(2, 8 << 20, {{sim::ScsiFault::kNotReady, 0, ~0ULL, -1}});
  Disk(0, (0x1200001LL + 1) * 512);  // one block past what plain HFS takes
  config.scsi[6] = {Target::kTape, Image("t.tap"), 0, "", {}};
  ModelDisk(5, 5, "MORVU", "DVD-RW DRIVE");
  StartMachine();
  Format(1, true);
  std::filesystem::remove_all(root + "/volumes/Beta");
  VolumeManager* vm = Manager();
  ASSERT_EQ(vm->MountSCSIVolumes(), 1);  // the Mac disk at 1
  ASSERT_EQ(vm->FindDeviceHandle(1, kBusSCSI)->GetState(), cMounted);

  std::map<unsigned, std::string> before;
  for (unsigned id : {1u, 2u, 4u}) before[id] = ReadAll(ImageOf(id));
  before[5] = ReadAll(Image("model5.img"));
  before[6] = ReadAll(Image("t.tap"));
  struct Case {
    unsigned char id;
    int indicator;
    const char* line;  // what the error reporter says, "" for nothing
  } const cases[] = {
      {1, cMacHFSPlus, "ERROR: Cannot Format Volume (still mounted)\n"},
      {6, cMacHFSPlus, "ERROR: Backup Erase a Tape\n"},
      {5, cMacHFSPlus, "ERROR: Cannot HFS Format a DVD\n"},
      {3, cMacHFSPlus, "ERROR: Cannot Format Volume (device not present)\n"},
      {2, cMacHFSPlus, "ERROR: Cannot Format Volume (device not ready)\n"},
      // Plain HFS has no formatter here.
      {4, cMacHFS, "ERROR: MACFS format failure!\n"},
      {0, cMacHFS, "ERROR: Too large, use HFS+\n"},
      // Neither Mac format: nothing done, nothing said.
      {4, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.indicator));
    ::testing::internal::CaptureStderr();
    int const result = vm->FormatSCSIVolume(c.id, 0, c.indicator);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(result, 0);
  }
  for (unsigned id : {1u, 2u, 4u}) EXPECT_EQ(ReadAll(ImageOf(id)), before[id]) << id;
  EXPECT_EQ(ReadAll(Image("model5.img")), before[5]);
  EXPECT_EQ(ReadAll(Image("t.tap")), before[6]);
  // Still mounted and usable.
  EXPECT_EQ(vm->GetVolTable(kMacVolume)->Size(), 1);
}

// A disk the manager could not read, and a Mac disk once dismounted, are
// formatted as HFS+ in an HFS wrapper: hpfsck and the engine's own check
// find them clean, and the next mount takes them as Mac volumes.
TEST_F(VolumeManagerTest, FormatWritesACleanHfsPlusVolumeTheNextMountTakes) {
  for (unsigned id : {1u, 4u}) Disk(id);
  StartMachine();
  Format(1, false, "Old Songs");
  std::string noise(8192, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 131 + 7);
  Poke(4, 0, noise);
  std::filesystem::remove_all(root + "/volumes/Beta");
  VolumeManager* vm = Manager();
  ASSERT_EQ(vm->MountSCSIVolumes(), 1);
  EXPECT_EQ(vm->FindDeviceHandle(4, kBusSCSI)->GetFSIndicator(), cUnknownFS);
  {
    // Something on the old volume, which the format must take away.
    Volume* old = vm->FindVolume(1, kBusSCSI, 0, 1);
    ASSERT_NE(old, nullptr);
    mxDataSet ds(const_cast<char*>("2:Old Take"), old, 1, 1);
    ASSERT_NE(ds.GetDataSetHandle(), nullptr);
    EXPECT_EQ(ds.vDataSetWrite(0, 1, 4, const_cast<char*>("take"), false), 4u);
    ds.vDataSetCommitWrites();
  }
  EXPECT_EQ(vm->DismountSCSIVolumes(), 1);

  for (unsigned char id : {1, 4}) {
    SCOPED_TRACE(int(id));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(vm->FormatSCSIVolume(id, 0, cMacHFSPlus), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    int error = -1;
    EXPECT_EQ(HPlus::GetVolType(0, id, &error), kVolHPlusWrapped);
    std::string const fsck = Fsck(id);
    EXPECT_NE(fsck.find("Checking Volume Header:"), std::string::npos) << fsck;
    EXPECT_EQ(fsck.find("Invalid"), std::string::npos) << fsck;
    EXPECT_EQ(fsck.find("Unexpected"), std::string::npos) << fsck;
  }

  // The next mount probes both again and takes them as empty Mac volumes.
  EXPECT_EQ(vm->MountSCSIVolumes(), 2);
  for (unsigned char id : {1, 4}) {
    SCOPED_TRACE(int(id));
    EXPECT_EQ(vm->FindDeviceHandle(id, kBusSCSI)->GetFSIndicator(), cMacHFSPlus);
    Volume* v = vm->FindVolume(id, kBusSCSI, 0, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->DataSetExists(const_cast<char*>("2:Old Take")));
    HMNT_RECORD* m = MountRecord(0, id, 1);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->mounted);
    EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
    EXPECT_EQ(CheckFsBTree(m, &m->extents, 0), 0);
    EXPECT_EQ(m->vh.fileCount, 0u);
  }
}

TEST_F(VolumeManagerTest, DefaultNativeVolumeIsTheLowestAddressOfTwoOrMore) {
  StartMachine();
  VolumeManager vm(5000);
  struct Case {
    std::vector<unsigned char> addresses;
    size_t expected;  // index into addresses
  } const cases[] = {{{0, 3}, 1}, {{0, 1}, 0}, {{3, 2, 0}, 1}, {{1, 4, 2}, 2}};
  int n = 0;
  for (const Case& c : cases) {
    std::vector<Volume*> made;
    for (unsigned char a : c.addresses) {
      auto* h = new DeviceHandle(HybStorageDeviceSpec(a, kBusIDE, 0, 0));
      made.push_back(vm.NewVolume(kNativeVolume, ("n" + std::to_string(n++)).c_str(), h, 0));
    }
    EXPECT_EQ(vm.GetDefaultVolume(kNativeVolume), made[c.expected]);
    for (Volume* v : made) {
      DeviceHandle* h = v->GetDeviceHandle();
      vm.GetVolTable(kNativeVolume)->RemoveVolume(v);
      delete v;
      delete h;
    }
  }
  EXPECT_EQ(vm.GetDefaultVolume(kNativeVolume), nullptr);
  EXPECT_EQ(vm.NewVolume(static_cast<VolumeType>(4), "akai", nullptr, 0), nullptr);
}

}  // namespace

}  // namespace volume_manager_test
