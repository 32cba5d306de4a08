/*
 * Builds small machines out of image-backed SCSI targets and host folders that stand for volumes,
 * lets the file system scan them, and compares the resulting device list and log lines. A test
 * first installs its targets and folders, then calls the scan helper, which runs the scan on the
 * file system's own list and copies the entries into plain values. Entries are then looked up by
 * volume id, or checked as one string of drive letters. Burning status, debug switch, disabled ids
 * and the SCSI device table live outside the fixture object, so tests that change them set them
 * back or rely on setup and teardown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "iface/DVDStatus.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/CStorageDeviceData.h"
#include "file/filelib/records/FileVolume.h"
#include "tests/support/HostDiskImage.h"
#include "tests/support/VolumeFixture.h"
#include "platform/storage/Volume.h"
#include "platform/storage/VolumeTable.h"
#include "tests/support/scsi/ImageTarget.h"
#include "tests/support/DeviceState.h"

namespace storage_device_scan_test {

namespace fs = std::filesystem;

namespace {

// BootDiskWithPartitionsListsOnlyTheOthers registers its disk image under this path. TearDown
// unregisters it after the other tests too, where nothing was registered.
constexpr char kRaw[] = "/dev/disk/ide/ata/0/master/0/raw";

// One list entry copied by value, so the result of a scan stays readable after the next scan has
// refilled the shared list.
struct Seen {
  int id;
  int device;
  std::string letter, name, label;
  // An entry without a volume behind it reports -1, as ListKeepsLetterOrderAndArrival shows for
  // "WEB".
  long long capacity;
};

class StorageDeviceScanTest : public voltest::VolumeTest {
 protected:
  // The volume table and both environment variables are cleared ahead of the base SetUp, so
  // nothing left by the shell or by an earlier test is in place when the base fixture starts.
  void SetUp() override {
    platform::VolumeTable::ResetForTest();
    unsetenv("MORVU_HOST_VOLUMES");
    unsetenv("MORVU_WEB_HOST");
    voltest::VolumeTest::SetUp();
    // Lines such as "Drive C is the boot drive" reach the log only while this switch is on, and
    // many tests look for them.
    MORVU_ioDebugFlag = 1;
  }
  void TearDown() override {
    // These are process-wide settings, so they are put back here even when a test stopped early at
    // a failed ASSERT.
    platform::DeviceRegistry::Get().Unregister(kRaw);
    MORVU_ioDebugFlag = 0;
    DVD_status = 0;
    voltest::VolumeTest::TearDown();
  }

  // The descriptor holds key=value lines (label, capacity, fs, device). Without one the folder's
  // own name shows up as the volume's name and label.
  void Folder(std::string const& name, std::string const& descriptor = "") {
    hostdisk::MakeVolumeFolder(root, name, descriptor);
  }
  // The lookup goes by label where one is given: the folder "Floppy" with label=MYFLOPPY is asked
  // for as "MYFLOPPY".
  static int DeviceOf(std::string const& name) { return hostdisk::MountedDevice(name); }

  // An empty image name points the target at a file that is not created, which makes a drive
  // without a disk. Otherwise a 131072-byte image (2048 * 64) is made first. Pass -1 for media or
  // book to leave that type unspecified.
  void Target(unsigned id, std::string const& image, int type, char const* vendor = "MORVU",
              char const* product = "IMAGE", int media = -1, int book = -1) {
    sim::ImageTarget::Options o;
    o.deviceType = type;
    // Just kOptical gets 2048-byte blocks; the kOpticalMemory drive of the MO case takes 512 like
    // the disks and tapes.
    o.blockLength = type == SCSIDevice::kOptical ? 2048 : 512;
    o.vendor = vendor;
    o.product = product;
    o.mediaType = media;
    o.bookType = book;
    std::string path = image.empty() ? temp + "/missing" + std::to_string(id) : temp + "/" + image;
    if (!image.empty()) {
      // A failed ASSERT leaves this helper but not the calling test, which then runs on without
      // the target.
      ASSERT_TRUE(sim::ImageTarget::CreateImage(path, 2048 * 64));
    }
    // The raw pointer is handed over and not deleted here. Tests call this again for the same id
    // to swap the drive between cases.
    SCSI::InstallDevice(id, new sim::ImageTarget(id, path, o));
  }

  // By default each kind of drive is asked for, but no unmounted network drive. Callers that
  // expect "N" without a network folder must pass unmountedNetwork = 1.
  std::vector<Seen> Scan(bool hostDrives = true, bool floppy = true, bool network = true,
                         bool web = true, bool optical = true, bool scsiDisks = true,
                         bool tapes = true, int dvdControl = 0, int unmountedNetwork = 0,
                         char const* networkName = "Server") {
    // The same list serves each scan. Tests scan repeatedly and expect exact results, so they
    // count on ScanDevices starting from an empty list.
    CDList<CStorageDeviceData>& list = *fs->DeviceList();
    fs->ScanDevices(list, hostDrives, floppy, network, web, optical, scsiDisks, tapes, dvdControl,
                    unmountedNetwork, networkName);
    std::vector<Seen> out;
    for (auto* e = list.peekHead(); e != nullptr; e = list.next(e))
      out.push_back(
          {e->VolumeID(), e->DeviceID(), e->Letter(), e->Name(), e->Label(), e->Capacity()});
    return out;
  }
  // Joins the letters in list order with single blanks, so one comparison checks both which drives
  // are listed and their order, as in "0 C WEB".
  static std::string Letters(std::vector<Seen> const& seen) {
    std::string s;
    for (auto const& e : seen) s += (s.empty() ? "" : " ") + e.letter;
    return s;
  }
  // Returns the first match as a pointer into the caller's vector. Assigning a new scan to that
  // vector invalidates it, so look the entry up again afterwards.
  static Seen const* Find(std::vector<Seen> const& seen, int id) {
    for (auto const& e : seen)
      if (e.id == id) return &e;
    return nullptr;
  }
};

// SCSI drives keep their id as letter, while host drives have ids from 10 up: A is 10, C is 12, E
// is 14, N is 20 and WEB is 21. Target 7 and the ext2 folder must not appear.
TEST_F(StorageDeviceScanTest, EveryKindOfDriveInLetterOrder) {
  Target(0, "", SCSIDevice::kDirectAccess);
  Target(3, "mo.img", SCSIDevice::kOpticalMemory);
  Target(5, "", SCSIDevice::kSequential, "SONY", "VXA-2 TAPE");
  Target(6, "", SCSIDevice::kOptical, "HITACHI", "DVD-RAM GF");
  Target(7, "", SCSIDevice::kDirectAccess);  // the controller's own id
  Target(9, "", SCSIDevice::kSequential, "EXABYTE", "EXB-8505");
  Folder("Floppy", "label=MYFLOPPY\ncapacity=1457664\n");
  Folder("Data");
  Folder("Linux", "fs=ext2\n");
  Folder("Net", "fs=ftp\n");

  auto seen = Scan();
  EXPECT_EQ(Letters(seen), "0 3 5 6 9 A C E N WEB");

  // Names are cut to 14 characters and labels are not: "FLOPPY MYFLOPPY" has 15, so the name loses
  // its last Y while the label stays whole. The tape names come from the product for VXA and from
  // the vendor for EXABYTE.
  struct Want {
    int id;
    const char* name;
    const char* label;
  } const wants[] = {
      {0, "no disk", "no disk"},
      {3, "MO no disk", "MO no disk"},
      {5, "TAPE VXA", "TAPE VXA"},
      {6, "DVD no disk", "DVD"},
      {9, "TAPE EXABYTE", "TAPE EXABYTE"},
      {10, "FLOPPY MYFLOPP", "MYFLOPPY"},
      {12, "boot", "boot"},
      {14, "Data", "Data"},
      {20, "Server", "Server"},
      {21, "localhost", "localhost"},
  };
  for (auto const& w : wants) {
    Seen const* e = Find(seen, w.id);
    ASSERT_NE(e, nullptr) << w.id;
    EXPECT_EQ(e->name, w.name) << w.id;
    EXPECT_EQ(e->label, w.label) << w.id;
    EXPECT_LE(e->name.size(), 14u);
  }
  EXPECT_EQ(Find(seen, 12)->device, platform::VolumeTable::kBootDevice);
  EXPECT_EQ(Find(seen, 12)->capacity, BVolume(platform::VolumeTable::kBootDevice).Capacity());
  EXPECT_EQ(Find(seen, 14)->device, DeviceOf("Data"));
  EXPECT_EQ(Find(seen, 14)->capacity, BVolume(DeviceOf("Data")).Capacity());
  EXPECT_EQ(Find(seen, 10)->device, DeviceOf("MYFLOPPY"));
  // Device 0 means that no host volume stands behind the entry.
  for (int id : {0, 3, 5, 20, 21}) EXPECT_EQ(Find(seen, id)->device, 0) << id;

  EXPECT_TRUE(log->Has("Drive C is the boot drive"));
  EXPECT_TRUE(log->Has("Drive E is a host hard drive"));
  EXPECT_TRUE(log->Has("Skipping Unsupported OS volume 'Linux'"));
  // The log prints ids in hexadecimal: 14 is id 20, the network drive, and 15 below is id 21, the
  // web target. "Drive C" and "Drive E" are ids 12 and 14 by the same rule.
  EXPECT_TRUE(log->Has("Drive 14 (Server Net) is a network drive"));
  EXPECT_TRUE(log->Has("no volume for device 0"));
  EXPECT_TRUE(log->Has("Drive 15 is WEB"));
  EXPECT_EQ(fs->Volume(3), nullptr);  // no volume object for the id: listed as without a disk

  // Without the debug switch the announcing lines stay out of the log.
  MORVU_ioDebugFlag = 0;
  // The log accumulates, so the boot line of the first scan would still be found without this.
  log->Clear();
  Scan();
  EXPECT_FALSE(log->Has("is the boot drive"));
  EXPECT_TRUE(log->Has("no volume for device 0"));
}

TEST_F(StorageDeviceScanTest, EachKindOnlyWhenAsked) {
  Target(0, "", SCSIDevice::kDirectAccess);
  Target(5, "", SCSIDevice::kSequential);
  Target(8, "", SCSIDevice::kOptical);
  Folder("Floppy", "capacity=1457664\n");
  Folder("Data");
  // Each row after the first switches on one kind. The first row shows that an unmounted network
  // drive is not listed when network drives are not asked for. There is no network folder here, so
  // "N" depends on unmountedNetwork alone.
  struct Case {
    bool host, floppy, network, web, optical, disks, tapes;
    int unmountedNetwork;
    const char* letters;
  } const cases[] = {
      {false, false, false, false, false, false, false, 1, ""},
      {true, false, false, false, false, false, false, 0, "C E"},
      {false, true, false, false, false, false, false, 0, "A"},
      {false, false, true, false, false, false, false, 1, "N"},
      {false, false, true, false, false, false, false, 0, ""},
      {false, false, false, true, false, false, false, 0, "WEB"},
      {false, false, false, false, true, false, false, 0, "B"},
      {false, false, false, false, false, true, false, 0, "0 B"},  // an optical drive is a disk too
      {false, false, false, false, false, false, true, 0, "5"},
  };
  for (auto const& c : cases) {
    auto seen = Scan(c.host, c.floppy, c.network, c.web, c.optical, c.disks, c.tapes, 0,
                     c.unmountedNetwork);
    EXPECT_EQ(Letters(seen), c.letters);
  }
  EXPECT_TRUE(log->Has("Drive 14 is an unmounted network drive"));

  // Id 0 drops out of the next scan although its target stays installed. "N" is missing there
  // because Scan defaults to no unmounted network drive.
  FileSystem::EnableDiskID(0, 0);
  log->Clear();
  EXPECT_EQ(Letters(Scan()), "5 A B C E WEB");
  EXPECT_TRUE(log->Has("Drive 0 is disabled"));
  // The switch is set by a static call and not on the fixture's object, so it is turned on again
  // for whatever runs next.
  FileSystem::EnableDiskID(0, 1);
}

TEST_F(StorageDeviceScanTest, MultiDriveStates) {
  // The text serves as both name and label. The two MATSHITA and MORVU rows with media 0x40 and no
  // book type differ in vendor and product alone, and that decides between "DVD-RAM blank" and
  // "blank". In the last row the burning status replaces the "no disk" an empty drive would give.
  struct Case {
    const char* what;
    const char* image;
    const char* vendor;
    const char* product;
    int media, book, burning;
    const char* text;
  } const cases[] = {
      {"empty", "", "MORVU", "DVD", -1, -1, 0, "no disk"},
      {"open CD-R", "d.iso", "MORVU", "DVD", 18, -1, 0, "CD-R open"},
      {"open CD-RW", "d.iso", "MORVU", "DVD", 34, -1, 0, "CD-RW open"},
      {"blank CD-R", "d.iso", "MORVU", "DVD", 17, -1, 0, "CD-R blank"},
      {"blank CD-RW", "d.iso", "MORVU", "DVD", 40, -1, 0, "CD-RW blank"},
      {"blank DVD-R", "d.iso", "MORVU", "DVD", 0x40, 2, 0, "DVD-R blank"},
      {"blank DVD-RW", "d.iso", "MORVU", "DVD", 0x40, 3, 0, "DVD-RW blank"},
      {"DVD+RW", "d.iso", "MORVU", "DVD", 0x40, 9, 0, "DVD+RW invalid"},
      {"DVD+R", "d.iso", "MORVU", "DVD", 0x40, 10, 0, "DVD+R invalid"},
      {"blank DVD-RAM", "d.iso", "MATSHITA", "LF-D200", 0x40, -1, 0, "DVD-RAM blank"},
      {"unknown disc", "d.iso", "MORVU", "DVD", 0x40, -1, 0, "blank"},
      {"burning", "", "MORVU", "DVD", -1, -1, 1, "burning..."},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the drive of the previous round on the same id.
    Target(8, c.image, SCSIDevice::kOptical, c.vendor, c.product, c.media, c.book);
    DVD_status = c.burning;
    auto seen = Scan();
    Seen const* e = Find(seen, 8);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->letter, "B");
    EXPECT_EQ(e->device, 0);
    EXPECT_EQ(e->name, c.text);
    EXPECT_EQ(e->label, c.text);
    // Without a host volume the drive is listed under its own id 8, yet with the letter B. Id 11
    // stands for the host's view of a B drive and must stay absent.
    EXPECT_EQ(Find(seen, 11), nullptr);
    EXPECT_FALSE(fs->Volume(8) != nullptr && fs->Volume(8)->IsMounted());
  }
  // The type is printed in hexadecimal: media 18 of the open CD-R row appears as 12.
  EXPECT_TRUE(log->Has("Drive 8 has orange book CD-R disk type 12"));
  EXPECT_TRUE(log->Has("DVD+RW is invalid"));
}

// The folder's device path makes its volume and SCSI target 8 two views of one drive. Settings 0
// and 1 list the host's view, id 11 with the host device; setting 2 lists id 8 with device 0.
TEST_F(StorageDeviceScanTest, HostConnectedDvdRamGoesByTheControlSetting) {
  Target(8, "ram.img", SCSIDevice::kOptical, "MATSHITA", "LF-D200", 0x40);
  Folder("Disc", "device=/dev/disk/ide/atapi/0/master/0/raw\nfs=udf\n");
  int const device = DeviceOf("Disc");
  struct Case {
    int control;
    int id;
    int device;
    const char* logLine;
  } const cases[] = {
      {0, 11, device, "Drive B is a DVD-RAM disk HOST controlled"},
      {1, 11, device, "Drive B is a DVD-RAM disk HOST controlled"},  // its volume does not mount
      {2, 8, 0, "Drive 8 is a DVD-RAM disk MORVU controlled"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.control);
    // Settings 0 and 1 expect the same line, so the second could pass on the first one's output if
    // the log were kept.
    log->Clear();
    auto seen = Scan(true, true, true, true, true, true, true, c.control);
    Seen const* e = Find(seen, c.id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->letter, "B");
    EXPECT_EQ(e->device, c.device);
    EXPECT_EQ(e->name, "DVD-RAM Disc");
    EXPECT_EQ(e->label, "Disc");
    EXPECT_TRUE(log->Has(c.logLine)) << log->Text();
    EXPECT_EQ(Find(seen, c.id == 8 ? 11 : 8), nullptr);  // listed once
    EXPECT_FALSE(fs->Volume(8)->IsMounted());            // the scan's mount is undone
  }
}

TEST_F(StorageDeviceScanTest, HostConnectedDriveWhileBurningAndWithCds) {
  Target(8, "", SCSIDevice::kOptical);
  Folder("Disc", "device=/dev/disk/ide/atapi/0/master/0/raw\n");
  DVD_status = 1;
  auto seen = Scan();
  Seen const* e = Find(seen, 11);
  ASSERT_NE(e, nullptr);
  // While burning, the name still comes from the host volume and only the label tells the state.
  EXPECT_EQ(e->name, "Disc");
  EXPECT_EQ(e->label, "burning...");
  EXPECT_TRUE(log->Has("Drive B is burning"));
  // Must come before the media cases, whose labels would otherwise be those of a burning drive.
  DVD_status = 0;

  // The name is the medium's prefix and the volume's label, cut to 14 characters: "DVD+R invalid
  // Disc" ends right after the second blank, and "DVD+RW invalid" already fills the field. An
  // unrecognised medium gets no prefix.
  struct Case {
    int media, book;
    const char* name;
  } const cases[] = {
      {1, -1, "CD-ROM Disc"},       {2, -1, "CD-DA Disc"},   {16, -1, "CD-R Disc"},
      {33, -1, "CD-RW Disc"},       {0x40, 2, "DVD-R Disc"}, {0x40, 9, "DVD+RW invalid"},
      {0x40, 10, "DVD+R invalid "}, {0x40, -1, "Disc"},
  };
  for (auto const& c : cases) {
    Target(8, "cd.iso", SCSIDevice::kOptical, "MORVU", "DVD", c.media, c.book);
    seen = Scan();
    // The assignment above replaced the vector's contents, so the old pointer must not be used.
    e = Find(seen, 11);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->label, "Disc");
    EXPECT_TRUE(SCSI::Device(8)->IsReadOnlyDisk());
  }
  EXPECT_TRUE(log->Has("Drive B has CD-ROM disk type 1"));
  EXPECT_TRUE(log->Has("Drive B has media code 40"));
}

// With a partitioned disk registered as the raw boot disk, C is not listed and host drives start
// at D, so Archive gets id 13. In the other tests D stays unused and the first host drive is E.
TEST_F(StorageDeviceScanTest, BootDiskWithPartitionsListsOnlyTheOthers) {
  std::string image = temp + "/ide0.img";
  ASSERT_TRUE(hostdisk::MakeDisk(image, {{"ONE", 4096}, {"TWO", 4096}}, temp));
  // The registration has to precede the scan; the fixture's TearDown removes it.
  ASSERT_EQ(platform::DeviceRegistry::Get().Register(
                kRaw, std::make_shared<hostdisk::ImageDisk>(image, B_DISK)),
            B_OK);
  Folder("Archive");
  Folder("Other");
  auto seen = Scan();
  EXPECT_EQ(Letters(seen), "D E WEB");
  EXPECT_EQ(Find(seen, 13)->name, "Archive");
  EXPECT_EQ(Find(seen, 13)->device, DeviceOf("Archive"));
  EXPECT_EQ(Find(seen, 14)->name, "Other");
  EXPECT_EQ(Find(seen, 12), nullptr);
}

// Host drives may take E to J, which are ids 14 to 19. V00 to V05 use them up, so V05 is id 19 and
// V06 is the first to be refused with a log line.
TEST_F(StorageDeviceScanTest, ManyVolumesStopAtTheLastLetter) {
  for (int i = 0; i < 40; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "V%02d", i);
    Folder(name);
  }
  for (unsigned id : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 9u}) Target(id, "", SCSIDevice::kDirectAccess);
  Target(8, "", SCSIDevice::kOptical);
  auto seen = Scan(true, true, true, true, true, true, true, 0, 1);
  EXPECT_LE(seen.size(), static_cast<size_t>(FileSystem::kMaxDevices));
  EXPECT_EQ(Letters(seen), "0 1 2 3 4 5 6 9 B C E F G H I J N WEB");
  // Letters compare as strings, which puts digits before A and "WEB" after "N".
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1].letter, seen[i].letter);
  EXPECT_EQ(Find(seen, 19)->name, "V05");
  EXPECT_TRUE(log->Has("No drive letter for host drive 'V06'"));
  EXPECT_TRUE(log->Has("No drive letter for host drive 'V39'"));
}

TEST_F(StorageDeviceScanTest, ThirtyTwoEntriesEndTheWalksAndLeaveTheWebOut) {
  // Floppy volumes are listed without a letter of their own, so they can fill the list.
  for (int i = 0; i < 40; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%02d", i);
    // The capacity line is what makes these folders floppies, since their names say nothing of the
    // kind.
    Folder(name, "capacity=1457664\n");
  }
  Target(0, "", SCSIDevice::kDirectAccess);
  auto seen = Scan(true, true, true, true, true, true, true, 0, 1);
  // The boot drive and 31 floppies make the 32 of kMaxDevices. The unmounted network drive is
  // added past that limit, which gives 33.
  ASSERT_EQ(seen.size(), static_cast<size_t>(FileSystem::kMaxDevices) + 1);
  EXPECT_EQ(Find(seen, 0), nullptr);   // the SCSI walk did not start
  EXPECT_EQ(Find(seen, 21), nullptr);  // no room for the web target
  EXPECT_EQ(seen.back().id, 20);       // the unmounted network drive still comes
  EXPECT_EQ(Find(seen, 12)->name, "boot");
  // The floppies sort ahead of boot, so indexes 0 to 30 hold F00 to F30, index 31 is boot and
  // index 32 the network drive.
  EXPECT_EQ(seen[30].name, "FLOPPY F30");  // boot and 31 floppies: the walk stopped there
}

TEST_F(StorageDeviceScanTest, LongNamesAreCutToTheirFields) {
  std::string label(300, 'L');
  // A different first character shows that the cut keeps the start of the label.
  label[0] = 'X';
  Folder("Long", "label=" + label + "\n");
  auto seen = Scan(true, false, true, false, false, false, false, 0, 1,
                   "A network name far longer than fourteen");
  Seen const* e = Find(seen, 14);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, label.substr(0, 14));
  // The label field holds 255 characters, against 14 for the name.
  EXPECT_EQ(e->label, label.substr(0, 255));
  Seen const* n = Find(seen, 20);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->name, "A network name");
  EXPECT_EQ(n->label, "A network name far longer than fourteen");
  // The scan reads the host name when it runs, so it can be changed after setup. The web name is
  // cut shorter than the others, to 12 characters: "a.very.long.".
  setenv("MORVU_WEB_HOST", "a.very.long.host.name", 1);
  seen = Scan(false, false, false, true, false, false, false);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "a.very.long.");
  unsetenv("MORVU_WEB_HOST");
  // A null network name is an empty one.
  seen = Scan(false, false, true, false, false, false, false, 0, 1, nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "");
}

TEST_F(StorageDeviceScanTest, ListKeepsLetterOrderAndArrival) {
  CDList<CStorageDeviceData> list;
  auto add = [&](int id, const char* letter, const char* name) {
    // AddDevice is given fresh new[] copies, separate ones for name and label, and the test keeps
    // no pointer to them.
    auto dup = [](const char* s) {
      char* c = new char[std::strlen(s) + 1];
      std::strcpy(c, s);
      return c;
    };
    fs->AddDevice(list, id, 0, dup(letter), dup(name), dup(name));
  };
  // Added out of letter order on purpose, with id 12 twice.
  add(12, "C", "c1");
  add(21, "WEB", "web");
  add(0, "0", "zero");
  add(12, "C", "c2");  // equal letters keep their order of arrival
  add(10, "A", "a");
  add(20, "N", "n");
  std::string order;
  for (auto* e = list.peekHead(); e != nullptr; e = list.next(e))
    order += std::string(e->Name()) + " ";
  EXPECT_EQ(order, "zero a c1 c2 n web ");
  // A yes-or-no answer and not a count: two entries have id 12.
  EXPECT_EQ(fs->IsListed(list, 12), 1);
  EXPECT_EQ(fs->IsListed(list, 13), 0);
  ASSERT_NE(fs->GetStorageDeviceData(list, 12), nullptr);
  // Of several entries with one id, the first to arrive is found.
  EXPECT_STREQ(fs->GetStorageDeviceData(list, 12)->Name(), "c1");
  EXPECT_EQ(fs->GetStorageDeviceData(list, 5), nullptr);
  EXPECT_EQ(fs->GetStorageDeviceData(list, 21)->Capacity(), -1);  // no volume behind "WEB"
  fs->AddDevice(list, 3, 0, nullptr, nullptr, nullptr);           // nothing given: empty texts
  // An empty letter sorts ahead of "0", so the new entry is at the head.
  EXPECT_STREQ(list.peekHead()->Letter(), "");
  fs->DeleteDevices(list);
  EXPECT_TRUE(list.isEmpty());
}

}  // namespace

namespace {

// The bus asks the file-system services through hooks they register.
TEST_F(StorageDeviceScanTest, TheBusAsksTheFileSystemWhatItHolds) {
  SCSI::FileSystemHooks const& hooks = SCSI::GetFileSystemHooks();
  ASSERT_NE(hooks.isDiskIDEnabled, nullptr);
  FileSystem::EnableDiskID(3, 0);
  EXPECT_EQ(hooks.isDiskIDEnabled(3), 0);
  // Disabling id 3 leaves its neighbour enabled.
  EXPECT_EQ(hooks.isDiskIDEnabled(2), 1);
  FileSystem::EnableDiskID(3, 1);
  EXPECT_FALSE(hooks.isRewritableOptical(8));  // no drive there

  FileVolume* const volume = theFileSystem->Volume(10);
  ASSERT_NE(volume, nullptr);
  // The volume belongs to the file system, so its flag is saved here and restored after the hook
  // has changed it.
  int const before = volume->ReadOnlyFlag();
  hooks.setVolumeReadOnly(10, 1);
  EXPECT_EQ(volume->ReadOnlyFlag(), 1);
  volume->ReadOnlyFlag(before);
  hooks.setVolumeReadOnly(9, 1);  // an empty slot: nothing to set, no crash
}

}  // namespace

}  // namespace storage_device_scan_test
