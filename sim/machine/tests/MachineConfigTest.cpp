#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/devfs/DeviceRegistry.h"
#include "sim/machine/Machine.h"
#include "tests/support/TempMachineRoot.h"

namespace {

class MachineConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(machine.Make("machine")); }
  void TearDown() override {
    sim::Machine::Teardown();
    machine.Remove();
  }
  testsupport::TempMachineRoot machine;
};

TEST_F(MachineConfigTest, FirstRunWritesTheDefaultsWithOneSparseAudioDisk) {
  std::string error;
  ASSERT_EQ(sim::Machine::BuildFromSettings(&error), B_OK) << error;
  EXPECT_EQ(machine.ReadFile("home/config/settings/machine.ini"),
            sim::MachineConfig::DefaultText());
  struct stat st {};
  ASSERT_EQ(::stat(machine.Path("disks/audio0.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 8LL << 30);
  EXPECT_LT(st.st_blocks * 512LL, 1LL << 20);  // sparse
  EXPECT_TRUE(platform::DeviceRegistry::Get().IsRegistered(sim::ScsiTarget::Path(0)));
  ASSERT_NE(sim::Machine::Target(0), nullptr);
  EXPECT_EQ(sim::Machine::Target(1), nullptr);

  // A user's edit is kept and used on the next run; the disk keeps its data size.
  machine.WriteFile("home/config/settings/machine.ini",
                    "[scsi]\nid0 = disk:audio0.img,1G\nid3 = tape:/boot/tapes/t.tap,64M\n");
  ASSERT_EQ(sim::Machine::BuildFromSettings(&error), B_OK) << error;
  EXPECT_EQ(std::filesystem::file_size(machine.Path("disks/audio0.img")), 8ull << 30);
  EXPECT_TRUE(std::filesystem::exists(machine.Path("tapes/t.tap")));
  ASSERT_NE(sim::Machine::Target(3), nullptr);
  sim::Machine::Teardown();
  EXPECT_FALSE(platform::DeviceRegistry::Get().IsRegistered(sim::ScsiTarget::Path(0)));
}

TEST_F(MachineConfigTest, LinesAreParsedOrRefusedWithTheirLineNumber) {
  struct Case {
    char const* text;
    bool ok;
    char const* says;
  };
  Case const cases[] = {
      {"id0 = disk:a.img,2G,fault=medium:100-199:3,fault=busy:2\n", true, ""},
      {"[scsi]\nid5 = optical:disc.iso,bd-re\nid6 = sg:/dev/sg2\n", true, ""},
      {"[board]\nmodel = t31\n[panel]\npanel = sim\n", true, ""},
      {"id0 = disk:../outside.img,1G\n", false, "line 1"},
      {"id0 = disk:/etc/passwd,1G\n", false, "outside the machine root"},
      {"\nid1 = disk:a.img\n", false, "line 2"},
      {"id1 = disk:a.img,12Q\n", false, "IMAGE,SIZE"},
      {"id7 = disk:a.img,1G\n", false, "card itself"},
      {"id2 = optical:a.iso,laserdisc\n", false, "profile"},
      {"id2 = sg:/dev/sda\n", false, "/dev/sgN"},
      {"id2 = disk:a.img,1G,fault=melt\n", false, "fault"},
      {"id2 = disk:a.img,1G\nid2 = disk:b.img,1G\n", false, "twice"},
      {"[gpu]\n", false, "unknown section"},
      {"name = x\n", false, "unknown key"},
  };
  for (auto const& c : cases) {
    sim::MachineConfig config;
    std::string error;
    EXPECT_EQ(sim::MachineConfig::Parse(c.text, &config, &error), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    }
  }
  sim::MachineConfig config;
  std::string error;
  ASSERT_TRUE(sim::MachineConfig::Parse(cases[0].text, &config, &error));
  auto const& disk = config.scsi.at(0);
  EXPECT_EQ(disk.image, machine.Path("disks/a.img"));
  EXPECT_EQ(disk.size, 2LL << 30);
  ASSERT_EQ(disk.faults.size(), 2u);
  EXPECT_EQ(disk.faults[0].kind, sim::ScsiFault::kMediumError);
  EXPECT_EQ(disk.faults[0].first, 100u);
  EXPECT_EQ(disk.faults[0].last, 199u);
  EXPECT_EQ(disk.faults[0].count, 3);
  EXPECT_EQ(disk.faults[1].kind, sim::ScsiFault::kBusy);
  ASSERT_TRUE(sim::MachineConfig::Parse(cases[2].text, &config, &error));
  EXPECT_EQ(config.pending["board"]["model"], "t31");
}

TEST_F(MachineConfigTest, AFailedBuildLeavesNothingRegistered) {
  sim::MachineConfig config;
  config.scsi[0] = {sim::MachineConfig::ScsiTarget::kDisk, machine.Path("a.img"), 1 << 20, "", {}};
  config.scsi[1] = {sim::MachineConfig::ScsiTarget::kSg, "/dev/sg250", 0, "", {}};
  std::string error;
  EXPECT_NE(sim::Machine::Build(config, &error), B_OK);
  EXPECT_NE(error.find("/dev/sg250"), std::string::npos);
  EXPECT_FALSE(platform::DeviceRegistry::Get().IsRegistered(sim::ScsiTarget::Path(0)));
}

}  // namespace
