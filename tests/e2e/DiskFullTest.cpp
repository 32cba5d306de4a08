// The audio disk runs out of room while recording, as it does when the file
// system holding its image is full: the simulated disk's fault rule refuses
// every write past a block the way such a disk refuses it. The take stops
// by itself, the LCD says the disk is full (no SCSI error for every refused
// cluster) and STOP acts.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

uint32_t Le32(std::vector<unsigned char> const& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}

std::vector<unsigned char> ReadAt(std::string const& image, uint64_t offset, size_t n) {
  std::vector<unsigned char> b(n);
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
  return b;
}

// The disk block of the first cluster that a take can get: the lowest one
// that is free or only kept for recording (both are free again at a start).
uint64_t FirstTakeBlock(std::string const& image) {
  std::vector<unsigned char> const mbr = ReadAt(image, 0, 512);
  uint64_t const part = Le32(mbr, 0x1C6);
  std::vector<unsigned char> const boot = ReadAt(image, part * 512, 512);
  uint64_t const reserved = boot[14] | boot[15] << 8;
  uint64_t const perCluster = boot[13];
  uint64_t const perFAT = Le32(boot, 36);
  uint64_t const fat = part + reserved;
  uint64_t const data = fat + 2 * perFAT;
  std::vector<unsigned char> const table = ReadAt(image, fat * 512, perFAT * 512);
  for (size_t c = 2; c * 4 + 4 <= table.size(); ++c) {
    uint32_t const v = Le32(table, c * 4) & 0x0FFFFFFF;
    if (v == 0 || v == 0x0FFFFFF3) return data + (c - 2) * perCluster;
  }
  return 0;
}

class DiskFullTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(machine.Make("e2e")); }
  void TearDown() override { machine.Remove(); }
  void Machine(std::string const& disk) {
    std::string ini = MachineIni("counter", "null");
    ini.replace(ini.find("audio0.img,8G"), 13, "audio0.img,8G" + disk);
    machine.WriteFile("home/config/settings/machine.ini", ini);
  }
  std::string Image() const { return machine.Path("disks/audio0.img"); }

  testsupport::TempMachineRoot machine;
};

TEST_F(DiskFullTest, ATakeThatFillsTheDiskStopsWithTheDiskFullMessage) {
  Machine("");
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  // Room for about four seconds of two tracks (48 kHz, 3 bytes a sample).
  uint64_t const first = FirstTakeBlock(Image());
  ASSERT_NE(first, 0u);
  uint64_t const room = 2 * 4 * 48000 * 3 / 512;
  Machine(",fault=full:" + std::to_string(first + room) + "-" +
          std::to_string((8ull << 30) / 512 - 1));
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.Arm(1, 2)) << s.Seen();
    ASSERT_TRUE(s.Record()) << s.Seen() << s.program.Output();
    // The take ends by itself, with the disk-full message of a stop.
    EXPECT_TRUE(s.panel.WaitLineHas(0, "NO DISK SPACE", seconds(30))) << s.Seen();
    EXPECT_TRUE(s.panel.WaitLineHas(1, "CAN'T RECORD", seconds(5))) << s.Seen();
    EXPECT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp) && !s.Lit(kRecordLamp); }, seconds(5)))
        << s.Seen();
    EXPECT_FALSE(s.program.Saw("SCSI ERROR ID")) << s.program.Output();
    // STOP acts at once.
    EXPECT_TRUE(s.Stop()) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
}

}  // namespace
}  // namespace e2e
