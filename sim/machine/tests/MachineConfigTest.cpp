/*
 * Drives the machine configuration from settings text to registered devices and back. Text goes
 * through MachineConfig::Parse into a plain struct, Machine::Build turns the struct into devices
 * in the process-wide registry, and Teardown takes them out again; BuildFromSettings does the same
 * from the settings file in the machine root. The tests look at the registry, the image files and
 * the error text after these steps. Machine and registry state is static and outlives a test
 * object, so the fixture gives a test its own root folder and clears what it built or installed
 * before the next one starts.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/devfs/DeviceRegistry.h"
#include "sim/machine/Machine.h"
#include "sim/spc/SyncCard.h"
#include "sim/t31/Board.h"
#include "tests/support/TempMachineRoot.h"

namespace {

// The default text registers the first of these paths and not the second; cards = 2 registers
// both.
constexpr char const* kBoard1 = "/dev/misc/morvu/t31/1";
constexpr char const* kBoard2 = "/dev/misc/morvu/t31/2";

// Asks the shared registry, so it sees devices a test installed directly as well as those
// Machine::Build made. That is what lets the failure tests tell the two apart.
bool Registered(std::string const& path) {
  return platform::DeviceRegistry::Get().IsRegistered(path);
}

// Tests may stop at a failed ASSERT with a machine standing or a device installed. The clean-up
// therefore belongs in TearDown, which still runs then, and not at the end of a test body.
class MachineConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(machine.Make("machine")); }
  // The order matters: the machine goes first, then devices that were put in without it, and last
  // the folder that holds the image files they work on.
  void TearDown() override {
    sim::Machine::Teardown();
    // Devices a test installed itself.
    sim::t31::UninstallBoards();
    sim::spc::RemoveSyncCard();
    machine.Remove();
  }
  testsupport::TempMachineRoot machine;
};

// Three builds follow one another in the same root, and the later ones start from the files the
// earlier ones left. The steps can't be reordered or split without setting up those files again.
TEST_F(MachineConfigTest, FirstRunWritesTheDefaultsWithOneSparseAudioDisk) {
  std::string error;
  ASSERT_EQ(sim::Machine::BuildFromSettings(&error), B_OK) << error;
  EXPECT_EQ(machine.ReadFile("home/config/settings/machine.ini"),
            sim::MachineConfig::DefaultText());
  struct stat st {};
  ASSERT_EQ(::stat(machine.Path("disks/audio0.img").c_str(), &st), 0);
  // This is the apparent size, 8 * 2^30 = 8589934592 bytes, which a sparse file reports although
  // almost nothing is stored.
  EXPECT_EQ(st.st_size, 8LL << 30);
  // st_blocks counts units of 512 bytes whatever the block size of the file system, so the product
  // is the space really allocated. Under 1 MiB means fewer than 2048 such units for an 8 GiB disk.
  EXPECT_LT(st.st_blocks * 512LL, 1LL << 20);  // sparse
  EXPECT_TRUE(platform::DeviceRegistry::Get().IsRegistered(sim::ScsiTarget::Path(0)));
  ASSERT_NE(sim::Machine::Target(0), nullptr);
  EXPECT_EQ(sim::Machine::Target(1), nullptr);
  // And a drive with an audio CD, on the bus and where the computer's drives are.
  EXPECT_NE(sim::Machine::Target(5), nullptr);
  EXPECT_TRUE(Registered(sim::Machine::AudioCdRawPath(5)));
  // One DSP board and the sync card, with the firmware the drivers load.
  EXPECT_TRUE(Registered(kBoard1));
  EXPECT_FALSE(Registered(kBoard2));
  EXPECT_TRUE(Registered(sim::spc::SyncCard::kSpcPath));
  EXPECT_FALSE(Registered(sim::spc::MadiCard::kPath));
  ASSERT_NE(sim::t31::InstalledBoard(0), nullptr);
  EXPECT_EQ(sim::t31::InstalledBoard(0)->Rate(), 48000u);
  // The firmware files are expected in the drivers folder of the machine root after the first
  // build, though the test put none there.
  for (char const* name : {"t31cfg.bin", "t31.bin", "velmp.bin", "kelchip.bin", "kelchip2.bin",
                           "kelchipa2.bin", "orvane.bin", "orvan2.bin", "ruvip.bin"})
    EXPECT_TRUE(std::filesystem::exists(machine.Path(std::string("home/morvu/drivers/") + name)))
        << name;

  // A user's edit is kept and used on the next run; the disk keeps its data size.
  machine.WriteFile("home/config/settings/machine.ini",
                    "[scsi]\nid0 = disk:audio0.img,1G\nid3 = tape:/boot/tapes/t.tap,64M\n");
  // There is no Teardown before this second build, so it has to replace the standing machine
  // itself. The missing CD path and board path below show that the first one is gone.
  ASSERT_EQ(sim::Machine::BuildFromSettings(&error), B_OK) << error;
  // The edited line says 1G but the image already has 8 GiB: the configured size counts when an
  // image is created and does not shrink an existing one.
  EXPECT_EQ(std::filesystem::file_size(machine.Path("disks/audio0.img")), 8ull << 30);
  // In settings, /boot stands for the machine root, so /boot/tapes/t.tap is the file tapes/t.tap
  // below it. The build creates it because it did not exist.
  EXPECT_TRUE(std::filesystem::exists(machine.Path("tapes/t.tap")));
  ASSERT_NE(sim::Machine::Target(3), nullptr);
  EXPECT_FALSE(Registered(sim::Machine::AudioCdRawPath(5)));
  EXPECT_FALSE(Registered(kBoard1));  // the edited machine has no board and no sync card
  EXPECT_FALSE(Registered(sim::spc::SyncCard::kSpcPath));

  // Firmware already in the drivers folder is kept.
  machine.WriteFile("home/morvu/drivers/t31.bin", "mine");
  machine.WriteFile("home/config/settings/machine.ini", sim::MachineConfig::DefaultText());
  // The default machine needs the firmware again, so this build would show if it wrote over the
  // file that now holds "mine".
  ASSERT_EQ(sim::Machine::BuildFromSettings(&error), B_OK) << error;
  EXPECT_EQ(machine.ReadFile("home/morvu/drivers/t31.bin"), "mine");
  sim::Machine::Teardown();
  // Path(0) and the audio CD path belong to the SCSI targets, the other two to the board and the
  // sync card, so each kind of device in the default machine is checked after the teardown.
  for (std::string const& path : {sim::ScsiTarget::Path(0), sim::Machine::AudioCdRawPath(5),
                                  std::string(kBoard1), std::string(sim::spc::SyncCard::kSpcPath)})
    EXPECT_FALSE(Registered(path)) << path;
  EXPECT_EQ(sim::t31::InstalledBoard(0), nullptr);
  EXPECT_EQ(sim::spc::InstalledSyncCard(), nullptr);
}

TEST_F(MachineConfigTest, BoardsAndTheSyncCardAreBuiltAsConfigured) {
  struct Case {
    char const* text;
    std::vector<std::string> present, absent;
  };
  // Empty text configures neither board nor card. The second row opens both sections twice, which
  // is accepted and does not undo the values given first. In the third, the hn5 card has a path of
  // its own, so the spc path must stay free.
  Case const cases[] = {
      {"", {}, {kBoard1, sim::spc::SyncCard::kSpcPath}},
      {"[board]\ncards = 0\n[sync]\ncard = none\n[board]\n[sync]\n",
       {},
       {kBoard1, sim::spc::SyncCard::kSpcPath}},
      {"[board]\ncards = 2\nmodel = plus\n[sync]\ncard = hn5\nmadi = yes\n",
       {kBoard1, kBoard2, sim::spc::SyncCard::kHn5Path, sim::spc::MadiCard::kPath},
       {sim::spc::SyncCard::kSpcPath}},
  };
  for (auto const& c : cases) {
    sim::MachineConfig config;
    std::string error;
    ASSERT_TRUE(sim::MachineConfig::Parse(c.text, &config, &error)) << error;
    ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << c.text << error;
    for (auto const& path : c.present) EXPECT_TRUE(Registered(path)) << c.text << path;
    for (auto const& path : c.absent) EXPECT_FALSE(Registered(path)) << c.text << path;
    // Taking the machine down inside the loop checks that its paths vanish and lets the next case
    // start from an empty registry.
    sim::Machine::Teardown();
    for (auto const& path : c.present) EXPECT_FALSE(Registered(path)) << c.text << path;
  }
  // The V model is the machine's until it is taken down.
  std::string error;
  sim::MachineConfig vModel;
  // Set in the struct directly, so this checks Build alone; the text form of the setting is
  // covered by the parser test.
  vModel.panel.vModel = true;
  ASSERT_EQ(sim::Machine::Build(vModel, &error), B_OK) << error;
  EXPECT_TRUE(sim::Machine::VModel());
  sim::Machine::Teardown();
  EXPECT_FALSE(sim::Machine::VModel());
  // The struct's defaults are an empty machine.
  ASSERT_EQ(sim::Machine::Build(sim::MachineConfig(), &error), B_OK) << error;
  EXPECT_FALSE(Registered(kBoard1));
  EXPECT_FALSE(Registered(sim::spc::SyncCard::kSpcPath));
}

TEST_F(MachineConfigTest, LinesAreParsedOrRefusedWithTheirLineNumber) {
  struct Case {
    char const* text;
    bool ok;
    // A part of the error message that a refused line must produce; it is not looked at when ok is
    // true.
    char const* says;
  };
  // Rows 0 and 2 are parsed again by index after the loop, so new rows must not go in before them.
  // Id lines are accepted without a section header, and blank lines count in the reported line
  // number. The disc limit is tested just past its edge: 2400 + 2401 = 4801 seconds, one more than
  // 80 * 60 = 4800.
  Case const cases[] = {
      {"id0 = disk:a.img,2G,fault=medium:100-199:3,fault=busy:2,fault=full:5000-9999\n", true, ""},
      {"[scsi]\nid5 = optical:disc.iso,bd-re\nid6 = sg:/dev/sg2\n", true, ""},
      {"[board]\ncards = 2\nmodel = plus\npreloaded = yes\nrate = 44100\n[sync]\ncard = hn5\n"
       "ruvip = 1\nmadi = yes\n[audio]\ninput = wav:/boot/in/take.wav\noutput = capture\n"
       "[panel]\npanel = sim\n",
       true, ""},
      {"[board]\nmodel = t31\n", false, "standard or plus"},
      {"[board]\ncards = 3\n", false, "0, 1 or 2"},
      {"[board]\nrate = fast\n", false, "rate"},
      {"[board]\npreloaded = maybe\n", false, "yes or no"},
      {"[board]\ncolour = red\n", false, "unknown key"},
      {"[panel]\npanel = serial\n", false, "sim, pty or none"},
      {"[panel]\nkp4 = yes\n", false, "unknown key"},
      {"[panel]\nmodel = w\n", false, "standard or v"},
      {"[sync]\ncard = smpte\n", false, "spc, hn5 or none"},
      {"[sync]\nruvip = 4\n", false, "line 2"},
      {"[audio]\ninput = wav:../../../etc/x.wav\n", false, "outside the machine root"},
      {"[audio]\ninput = tone:440,+3\n", false, "tone"},
      {"[audio]\ninput = microphone\n", false, "line 2"},
      {"[audio]\noutput = speaker\n", false, "speaker"},
      {"id0 = disk:../outside.img,1G\n", false, "line 1"},
      {"id0 = disk:/etc/passwd,1G\n", false, "outside the machine root"},
      {"\nid1 = disk:a.img\n", false, "line 2"},
      {"id1 = disk:a.img,12Q\n", false, "IMAGE,SIZE"},
      {"id7 = disk:a.img,1G\n", false, "card itself"},
      {"id2 = optical:a.iso,laserdisc\n", false, "profile"},
      {"id2 = sg:/dev/sda\n", false, "/dev/sgN"},
      {"id8 = audiocd:\n", false, "audiocd takes"},
      {"id8 = audiocd:0\n", false, "audiocd takes"},
      {"id8 = audiocd:3m\n", false, "audiocd takes"},
      {"id8 = audiocd:120:audio\n", false, "audiocd takes"},
      {"id8 = audiocd:2400,2401\n", false, "80 min"},  // longer than a disc
      {"id8 = audiocd:blank:0\n", false, "1 to 80 minutes"},
      {"id8 = audiocd:blank:81\n", false, "1 to 80 minutes"},
      {"id8 = audiocd:blank,60\n", false, "audiocd takes"},
      {"id2 = disk:a.img,1G,fault=melt\n", false, "fault"},
      {"id2 = disk:a.img,1G,fault=\n", false, "fault"},
      {"id2 = disk:a.img,1G,fault=full::3\n", false, "fault"},  // no sectors named
      {"id2 = disk:/boot/x/..,1G\n", false, "machine root"},    // the root itself
      {"id2 = disk:a.img,1G,fault=medium:\n", false, "fault"},
      {"id2 = disk:a.img,1G,fault=hostfull:6M:2\n", true, ""},
      {"id2 = disk:a.img,1G,fault=hostfull:lots\n", false, "fault"},
      {"id2 = disk:a.img,1G\nid2 = disk:b.img,1G\n", false, "twice"},
      {"[network]\naddress = 127.0.0.2\n", true, ""},
      {"[network]\naddress = *\n", true, ""},
      {"[network]\naddress = 127.0.0.300\n", false, "IPv4 address"},
      {"[network]\naddress = localhost\n", false, "IPv4 address"},
      {"[network]\nport = 9000\n", false, "unknown key"},
      {"[gpu]\n", false, "unknown section"},
      {"name = x\n", false, "unknown key"},
  };
  for (auto const& c : cases) {
    sim::MachineConfig config;
    std::string error;
    // EXPECT rather than ASSERT, so one wrong row doesn't hide the results of the rows after it.
    EXPECT_EQ(sim::MachineConfig::Parse(c.text, &config, &error), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    }
  }
  sim::MachineConfig config;
  std::string error;
  ASSERT_TRUE(sim::MachineConfig::Parse(cases[0].text, &config, &error));
  // A reference into config, which is parsed into again further down; use it before that, since
  // the next Parse may replace the targets.
  auto const& disk = config.scsi.at(0);
  // A bare image name lands in the disks folder of the machine root.
  EXPECT_EQ(disk.image, machine.Path("disks/a.img"));
  EXPECT_EQ(disk.size, 2LL << 30);
  ASSERT_EQ(disk.faults.size(), 3u);
  // Traced from the row: fault=medium:100-199:3 gives first 100, last 199 and count 3. Faults keep
  // the order in which the line names them.
  EXPECT_EQ(disk.faults[0].kind, sim::ScsiFault::kMediumError);
  EXPECT_EQ(disk.faults[0].first, 100u);
  EXPECT_EQ(disk.faults[0].last, 199u);
  EXPECT_EQ(disk.faults[0].count, 3);
  EXPECT_EQ(disk.faults[1].kind, sim::ScsiFault::kBusy);
  EXPECT_EQ(disk.faults[2].kind, sim::ScsiFault::kFull);
  EXPECT_EQ(disk.faults[2].first, 5000u);
  EXPECT_EQ(disk.faults[2].last, 9999u);
  ASSERT_TRUE(sim::MachineConfig::Parse(cases[2].text, &config, &error));
  EXPECT_EQ(config.board.cards, 2);
  EXPECT_EQ(config.board.model, 1);
  EXPECT_TRUE(config.board.preloaded);
  EXPECT_EQ(config.board.rate, 44100u);
  // The wav: prefix stays and the path behind it is translated, so wav:/boot/in/take.wav becomes
  // wav: followed by in/take.wav under the machine root.
  EXPECT_EQ(config.board.input, "wav:" + machine.Path("in/take.wav"));
  EXPECT_EQ(config.board.output, "capture");
  EXPECT_EQ(config.sync.kind, 2);
  EXPECT_EQ(config.sync.ruvip, 1);
  EXPECT_TRUE(config.sync.madi);
  EXPECT_EQ(config.panel.kind, sim::MachineConfig::PanelLine::kSim);
  EXPECT_FALSE(config.panel.vModel);
  ASSERT_TRUE(sim::MachineConfig::Parse("[panel]\nmodel = v\n", &config, &error)) << error;
  EXPECT_TRUE(config.panel.vModel);
  // Naming the section is enough to get the simulated panel; a model line alone doesn't change the
  // kind.
  EXPECT_EQ(config.panel.kind, sim::MachineConfig::PanelLine::kSim);

  // The network link's own address; every address unless one is given.
  EXPECT_EQ(config.network.address, "*");
  ASSERT_TRUE(sim::MachineConfig::Parse("[network]\naddress = 127.0.0.2\n", &config, &error));
  EXPECT_EQ(config.network.address, "127.0.0.2");

  // An audio CD: its tracks in order, data tracks marked; 99 tracks fit.
  ASSERT_TRUE(sim::MachineConfig::Parse("id8 = audiocd:120, 60,600:data,fault=notready:1\n",
                                        &config, &error))
      << error;
  EXPECT_EQ(config.scsi.at(8).kind, sim::MachineConfig::ScsiTarget::kAudioCd);
  ASSERT_EQ(config.scsi.at(8).faults.size(), 1u);
  ASSERT_EQ(config.audioCds.at(8).size(), 3u);
  EXPECT_EQ(config.audioCds.at(8)[1].seconds, 60u);
  EXPECT_TRUE(config.audioCds.at(8)[1].audio);
  EXPECT_EQ(config.audioCds.at(8)[2].seconds, 600u);
  EXPECT_FALSE(config.audioCds.at(8)[2].audio);
  // A blank CD-R of its minutes, 80 without.
  ASSERT_TRUE(sim::MachineConfig::Parse("id8 = audiocd:blank:21\n", &config, &error)) << error;
  EXPECT_EQ(config.scsi.at(8).kind, sim::MachineConfig::ScsiTarget::kAudioCd);
  // For a blank disc, size holds minutes and not bytes, and the empty track list tells it from a
  // recorded one. The three tracks parsed into this same config before must be gone.
  EXPECT_EQ(config.scsi.at(8).size, 21);
  EXPECT_TRUE(config.audioCds.at(8).empty());
  ASSERT_TRUE(sim::MachineConfig::Parse("id8 = audiocd:blank\n", &config, &error)) << error;
  EXPECT_EQ(config.scsi.at(8).size, 80);
  std::string tracks = "id3 = audiocd:1";
  // One track plus 98 more makes 99; the last check appends a hundredth. At one second each they
  // stay far below 80 minutes, so it is the number of tracks that decides.
  for (int i = 1; i < 99; i++) tracks += ",1";
  EXPECT_TRUE(sim::MachineConfig::Parse(tracks + "\n", &config, &error)) << error;
  EXPECT_FALSE(sim::MachineConfig::Parse(tracks + ",1\n", &config, &error));
}

TEST_F(MachineConfigTest, AFailedBuildLeavesNothingRegistered) {
  sim::MachineConfig config;
  // The struct is filled by hand, so the image path is a full one and the size is in bytes, here 1
  // MiB.
  config.scsi[0] = {sim::MachineConfig::ScsiTarget::kDisk, machine.Path("a.img"), 1 << 20, "", {}};
  // Relies on the host having no /dev/sg250, so that this target fails while the disk beside it is
  // fine.
  config.scsi[1] = {sim::MachineConfig::ScsiTarget::kSg, "/dev/sg250", 0, "", {}};
  std::string error;
  EXPECT_NE(sim::Machine::Build(config, &error), B_OK);
  EXPECT_NE(error.find("/dev/sg250"), std::string::npos);
  EXPECT_FALSE(platform::DeviceRegistry::Get().IsRegistered(sim::ScsiTarget::Path(0)));

  // A failure at each later device takes back the ones before it; devices
  // installed by someone else stay.
  config.scsi.erase(1);
  config.board.cards = 1;
  config.sync.kind = 1;
  config.board.input = "wav:" + machine.Path("missing.wav");
  EXPECT_NE(sim::Machine::Build(config, &error), B_OK);
  EXPECT_NE(error.find("DSP boards"), std::string::npos) << error;
  for (std::string const& path :
       {sim::ScsiTarget::Path(0), std::string(kBoard1), std::string(sim::spc::SyncCard::kSpcPath)})
    EXPECT_FALSE(Registered(path)) << path;

  config.board.input = "counter";
  // The test takes the sync card's place itself. The build then gets past the disk and the board,
  // fails at the card, and must remove its own two devices but leave this one registered.
  ASSERT_EQ(sim::spc::InstallSyncCard(sim::spc::SyncCardConfig()), B_OK);
  EXPECT_EQ(sim::Machine::Build(config, &error), B_FILE_EXISTS);
  EXPECT_NE(error.find("sync card"), std::string::npos) << error;
  EXPECT_FALSE(Registered(sim::ScsiTarget::Path(0)));
  EXPECT_FALSE(Registered(kBoard1));
  EXPECT_TRUE(Registered(sim::spc::SyncCard::kSpcPath));
  sim::spc::RemoveSyncCard();

  // Now the boards are in the way instead; the card was removed above so that it can't be the
  // cause of the failure.
  sim::t31::BoardConfig boards;
  ASSERT_EQ(sim::t31::InstallBoards(boards), B_OK);
  EXPECT_EQ(sim::Machine::Build(config, &error), B_FILE_EXISTS);
  EXPECT_NE(error.find("installed already"), std::string::npos) << error;
  EXPECT_FALSE(Registered(sim::ScsiTarget::Path(0)));
  EXPECT_TRUE(Registered(kBoard1));
  sim::t31::UninstallBoards();
}

}  // namespace

TEST_F(MachineConfigTest, OnlyDiskImagesNeverWrittenCountAsBlank) {
  sim::MachineConfig config;
  for (unsigned id : {0u, 2u}) {
    // The kind is left at the struct's default; image and size are all that is set here.
    sim::MachineConfig::ScsiTarget disk;
    disk.image = machine.Path("disks/d" + std::to_string(id) + ".img");
    disk.size = 4 << 20;
    config.scsi[id] = disk;
  }
  std::string error;
  ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  EXPECT_EQ(sim::Machine::BlankDisks(), (std::vector<unsigned>{0, 2}));

  // One byte anywhere, even a zero one, and the disk is no longer blank.
  sim::Machine::Teardown();
  {
    // Opening for both reading and writing keeps the existing file, where writing alone would
    // truncate it. The enclosing block closes the stream, so the byte has reached the file before
    // the next build.
    std::fstream image(machine.Path("disks/d2.img"), std::ios::in | std::ios::out);
    // Offset 3 MiB lies inside the 4 MiB image, so the size stays the same, and a zero byte reads
    // back just like a hole. Neither size nor content can tell this disk from a blank one.
    image.seekp(3 << 20);
    image.put('\0');
  }
  ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  EXPECT_EQ(sim::Machine::BlankDisks(), (std::vector<unsigned>{0}));
  sim::Machine::Teardown();
  // With no machine standing the list is empty, even though the image of disk 0 is still
  // unwritten.
  EXPECT_TRUE(sim::Machine::BlankDisks().empty());
}
