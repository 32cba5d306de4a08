// Bring-up of the driver on simulated boards from the firmware containers.
#include "tests/support/T31Fixture.h"
#include <filesystem>

#include "ErrorCodes.h"

namespace t31_boot_test {
using sim::t31::DspImage;
using sim::t31::DspProgram;
using sim::t31::KelchipImage;
using sim::t31::KelchipProgram;

TEST_F(T31Fixture, BootsStandardBoardFromTheContainers) {
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(cardCount, 1);
  EXPECT_EQ(theJR37->NumTracks(), 24);
  EXPECT_FALSE(theJR37->IsVelmorettaPlus());
  EXPECT_TRUE(Board(0).Running());
  EXPECT_TRUE(Board(0).KelchipLoaded());
  EXPECT_EQ(t31InterruptThread[0] != nullptr, true);
  EXPECT_GE(burstScsiArea, 0);
}

TEST_F(T31Fixture, TwoPlusBoardsTakeThePlusFirmware) {
  sim::t31::BoardConfig config;
  config.boards = 2;
  config.model = 1;
  // A wrong standard image proves the Plus board never asks for it.
  WriteImage("t31.bin", {1, 2, 3});
  ASSERT_EQ(Start(config), 0);
  EXPECT_EQ(cardCount, 2);
  EXPECT_TRUE(theJR37->IsVelmorettaPlus());
  EXPECT_EQ(theJR37->NumTracks(), 48);
  EXPECT_TRUE(Board(0).Running() && Board(1).Running());
  EXPECT_TRUE(Board(0).KelchipLoaded() && Board(1).KelchipLoaded());
}

TEST_F(T31Fixture, FirmwareAlreadyRunningSkipsTheDownload) {
  sim::t31::BoardConfig config;
  config.model = 1;
  config.preloaded = true;
  std::filesystem::remove_all(Drivers());
  ASSERT_EQ(Start(config), 0);
  EXPECT_EQ(theJR37->Model(), 1);
  EXPECT_EQ(cardCount, 1);
  EXPECT_EQ(burstScsiArea, -1);
}

TEST_F(T31Fixture, NoBoardAnswersTheOpenError) {
  sim::t31::BoardConfig config;
  config.boards = 0;
  EXPECT_LT(Start(config), 0);
  EXPECT_EQ(cardCount, 0);
}

struct BadImage {
  char const* name;
  char const* file;
  std::vector<uint8_t> data;
  int status;
  int cards;  // boards still counted afterwards
};

class T31BadFirmware : public T31Fixture, public ::testing::WithParamInterface<BadImage> {};

std::vector<uint8_t> Truncated(std::vector<uint8_t> v, size_t by) {
  v.resize(v.size() - by);
  return v;
}

std::vector<uint8_t> WrongMagic() {
  auto v = DspImage(DspProgram::Configuration);
  v[2] = 0x04;
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Containers, T31BadFirmware,
    ::testing::Values(
        // An unreadable file ends the load with its status; the boards stay counted.
        BadImage{"MissingConfiguration", "t31cfg.bin", {}, ERR_FILE_NOT_FOUND, 1},
        BadImage{"ConfigurationWrongMagic", "t31cfg.bin", WrongMagic(), 400, 0},
        BadImage{"ConfigurationOneByteShort", "t31cfg.bin",
                 Truncated(DspImage(DspProgram::Configuration), 1), 400, 0},
        BadImage{"MainFirmwareShort", "t31.bin", Truncated(DspImage(DspProgram::Standard), 4), 400,
                 0},
        BadImage{"MainFirmwareOfTheOtherModel", "t31.bin", DspImage(DspProgram::Plus), 400, 0},
        BadImage{"MissingKelchip", "kelchip.bin", {}, 444, 0},
        BadImage{"KelchipNoLengthWord", "kelchip.bin", {0x07}, 444, 0},
        BadImage{"KelchipIncomplete", "kelchip.bin",
                 Truncated(KelchipImage(KelchipProgram::Standard), 2), 444, 0},
        BadImage{"KelchipOfThePlusBoard", "kelchip.bin", KelchipImage(KelchipProgram::Plus), 445,
                 0}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_P(T31BadFirmware, RefusedAndLeftUnloaded) {
  BadImage const& c = GetParam();
  std::string const path = Drivers() + "/" + c.file;
  std::filesystem::remove(path);
  if (!c.data.empty()) WriteImage(c.file, c.data);
  EXPECT_EQ(Start(), c.status);
  EXPECT_EQ(cardCount, c.cards);
  EXPECT_EQ(theJR37->BoardCount(), c.cards);
  if (c.status == 444 || c.status == 445) {
    EXPECT_FALSE(Board(0).KelchipLoaded());
  } else {
    EXPECT_FALSE(Board(0).Running());
  }
  // Without boards a command addresses none and succeeds without effect.
  if (c.cards == 0) {
    EXPECT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  }
}

TEST_F(T31Fixture, ExactSizeImageIsAccepted) {
  auto image = DspImage(DspProgram::Standard, 100);
  ASSERT_EQ(image.size(), 8u + 4 * 100);
  image.insert(image.end(), {9, 9, 9});  // anything behind the program is ignored
  WriteImage("t31.bin", image);
  EXPECT_EQ(Start(), 0);
}

TEST_F(T31Fixture, KelchipLengthFormsAndAlternativeAdatImage) {
  WriteImage("kelchip.bin", KelchipImage(KelchipProgram::Standard, 70000 & 0xFFFF, true));
  ASSERT_EQ(Start(), 0);
  EXPECT_TRUE(Board(0).KelchipLoaded());
  // The long form: a 32-bit length.
  WriteImage("kelchipa2.bin", KelchipImage(KelchipProgram::StandardAltAdat, 0x10005, false));
  Observe();
  EXPECT_EQ(theJR37->ProgramKelchip(2), 0);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().words[2], 0x10005u);
  EXPECT_EQ(sent.back().words.size(), 0x10005u + 3);
  EXPECT_EQ(sent.back().words[3], static_cast<uint32_t>(KelchipProgram::StandardAltAdat) << 8);
}

TEST_F(T31Fixture, BoardWithTheSyncProcessorBecomesBoardZero) {
  for (int carrier : {0, 1, -1}) {
    SCOPED_TRACE(carrier);
    sim::t31::BoardConfig config;
    config.boards = 2;
    config.syncProcessorBoard = carrier;
    ASSERT_EQ(Start(config), 0);
    int const first = theJR37->Handle(0);
    int const second = theJR37->Handle(1);
    EXPECT_EQ(first < second, carrier != 1);
    theJR37->Shutdown();
    delete theJR37;
    sim::t31::UninstallBoards();
  }
}

}  // namespace t31_boot_test
