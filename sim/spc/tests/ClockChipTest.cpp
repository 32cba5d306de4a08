// The simulated clock chip: the rate its PLL registers set, register
// read-back per board, card answers; and the install functions.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/devfs/DeviceRegistry.h"
#include "sim/spc/ClockChip.h"
#include "sim/spc/SyncCard.h"

TEST(ClockChipTest, RateFollowsTheDividerRegisters) {
  sim::spc::ClockChip chip;
  // N 546 swallow, M 3, main 157 from 3255.2 Hz: 48000.39 Hz.
  chip.Write(23, 0, 545 & 0xFF);
  chip.Write(22, 0, ((545 >> 8) & 3) << 4 | ((156 >> 8) & 0x0F));
  chip.Write(21, 0, 156 & 0xFF);
  chip.Write(20, 0, 0x01 | 0x02 | 0x04 | (2 << 4));
  EXPECT_NEAR(chip.SampleRateHz(), 48000.39, 0.01);
  chip.Write(20, 0, 0x02 | 0x04 | (2 << 4));  // insert instead of swallow
  EXPECT_NEAR(chip.SampleRateHz(), 3255.2 * 16 * 157 * 546 / 547 * 1.5 / 256, 1e-6);
  chip.Write(20, 0, 0x08);  // only the main divider, in steps of 128
  EXPECT_DOUBLE_EQ(chip.Ratio(), 128.0 * 157);
  // An outside source without a reference gives no clock at all.
  chip.Write(0, 0, 0x04);
  EXPECT_EQ(chip.Source(), 4);
  EXPECT_EQ(chip.SampleRateHz(), 0);
  chip.SetReference(4, 1000);
  EXPECT_DOUBLE_EQ(chip.SampleRateHz(), 1000 * 128.0 * 157 / 256);
  chip.Write(0, 1, 0x00);  // board 1 has its own bank: the rate is board 0's
  EXPECT_EQ(chip.Source(), 4);
}

TEST(ClockChipTest, RegistersAndCardAnswers) {
  sim::spc::ClockChip chip;
  int v = -1;
  EXPECT_EQ(chip.Write(96, 0, 1), -1);
  EXPECT_EQ(chip.Read(0, 2, &v), -1);
  chip.Write(5, 1, 0x47);
  EXPECT_EQ(chip.Read(5, 1, &v), 0);
  EXPECT_EQ(v, 0x47);
  EXPECT_EQ(chip.Read(5, 0, &v), 0);
  EXPECT_EQ(v, 0);
  chip.SetCardAnswer(0x80, 0x20);
  chip.Write(1, 0, 0x03);
  chip.Write(32, 0, 0x80);
  chip.Read(1, 0, &v);
  EXPECT_EQ(v, 0x20);  // the selected card answers in bits 4-5; no watchdog barks
  chip.SetWatchdogState(0, 2);
  chip.Write(32, 0, 0x90);
  chip.Read(1, 0, &v);
  EXPECT_EQ(v, 0x02);
  EXPECT_EQ(chip.Written(1, 0), 0x03);
}

TEST(ClockChipTest, InstallAndRemove) {
  EXPECT_EQ(sim::spc::ClockChipSampleRate(), 0);
  auto chip = sim::spc::InstallClockChip();
  EXPECT_EQ(sim::spc::InstallClockChip(), chip);  // one chip a machine
  // Until the host sets its dividers the chip sets no pace: the boards keep
  // their configured rate.
  EXPECT_EQ(sim::spc::ClockChipSampleRate(), 0);
  chip->Write(20, 0, 0);
  chip->Write(21, 0, 255);
  EXPECT_DOUBLE_EQ(sim::spc::ClockChipSampleRate(), 3255.2 * 16 * 256 / 256);
  sim::spc::RemoveClockChip();
  EXPECT_EQ(sim::spc::InstalledClockChip(), nullptr);

  auto& registry = platform::DeviceRegistry::Get();
  ASSERT_EQ(sim::spc::InstallSyncCard({.kind = 2, .madi = true}), B_OK);
  EXPECT_TRUE(registry.IsRegistered(sim::spc::SyncCard::kHn5Path));
  EXPECT_TRUE(registry.IsRegistered(sim::spc::MadiCard::kPath));
  EXPECT_FALSE(registry.IsRegistered(sim::spc::SyncCard::kSpcPath));
  EXPECT_EQ(sim::spc::InstallSyncCard({}), B_FILE_EXISTS);
  sim::spc::RemoveSyncCard();
  EXPECT_FALSE(registry.IsRegistered(sim::spc::SyncCard::kHn5Path));
  EXPECT_FALSE(registry.IsRegistered(sim::spc::MadiCard::kPath));
  ASSERT_EQ(sim::spc::InstallSyncCard({.kind = 0}), B_OK);  // nothing to install
  EXPECT_EQ(sim::spc::InstalledSyncCard(), nullptr);
}

TEST(ClockChipTest, RuvipImageHoldsItsCountAndLength) {
  std::vector<uint8_t> const image = sim::spc::MakeRuvipImage(0x1000);
  ASSERT_EQ(image.size(), 2u * 0x1001);
  EXPECT_EQ(image[0] | image[1] << 8, 0x1000);
  EXPECT_EQ(image[4] | image[5] << 8, 0x0100);  // (N + 1) x 16 bits, as the loader writes it
  EXPECT_EQ(image[6] | image[7] << 8, 0x10FF);
}

TEST(ClockChipTest, FirmwareImagesAreWrittenWhereMissing) {
  char pattern[] = "/tmp/morvu-spcfw-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string const folder = std::string(pattern) + "/drivers";
  ASSERT_TRUE(sim::spc::WriteFile(std::string(pattern) + "/keep", {1}));
  ASSERT_TRUE(sim::spc::WriteFirmwareImages(folder));
  EXPECT_EQ(std::filesystem::file_size(folder + "/ruvip.bin"), 2u * 2049);
  ASSERT_TRUE(sim::spc::WriteFile(folder + "/ruvip.bin", {1, 2}));  // a user's own image stays
  ASSERT_TRUE(sim::spc::WriteFirmwareImages(folder));
  EXPECT_EQ(std::filesystem::file_size(folder + "/ruvip.bin"), 2u);
  EXPECT_GT(std::filesystem::file_size(folder + "/madi.bin.1.0.0"), 1024u * 4);
  std::filesystem::remove_all(pattern);
}
