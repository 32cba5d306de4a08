// The run-time options of the remote bus and their switches, typed or given
// on the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MorvuSwitches.h"
#include "RTXRuntimeFixture.h"

namespace {

class SwitchesTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    saved = {MORVU_rbusFlag, MORVU_kp4ManlyFlag, MORVU_jogWheelFilter, MORVU_lowMemLimit,
             MORVU_remoteBaudRate.load()};
  }
  void TearDown() override {
    MORVU_rbusFlag = saved[0];
    MORVU_kp4ManlyFlag = saved[1];
    MORVU_jogWheelFilter = saved[2];
    MORVU_lowMemLimit = saved[3];
    MORVU_remoteBaudRate.store(saved[4]);
    RuntimeTest::TearDown();
  }
  std::vector<int32_t> saved;
};

TEST_F(SwitchesTest, StartValuesOfTheBusSwitches) {
  EXPECT_EQ(MORVU_kp4ManlyFlag, 1) << "a KP-4II is assumed until the remote is detected";
  EXPECT_EQ(MORVU_jogWheelFilter, 4);
  EXPECT_EQ(MORVU_rbusFlag, 0);
  EXPECT_EQ(MORVU_remoteBaudRate.load(), 0);
}

// Edits are refused only while the disks run as a mirrored pair, which
// nothing is at start.
TEST_F(SwitchesTest, EditsAreAllowedAtStart) { EXPECT_EQ(MORVU_allowEditsFlag, 1); }

TEST_F(SwitchesTest, EachOptionChangesItsSwitchAndLogsIt) {
  struct Case {
    char const* option;
    int32_t rbus, manly, jogw, lowmem, baud;
    char const* logged;
  };
  MORVU_rbusFlag = 0;
  MORVU_kp4ManlyFlag = 1;
  MORVU_jogWheelFilter = 4;
  MORVU_lowMemLimit = 0;
  MORVU_remoteBaudRate.store(0);
  // Each row starts from the one before.
  Case const cases[] = {
      {"/RBUS", 1, 1, 4, 0, 0, "MORVU_rbusFlag = 1"},
      {"/rbus", 0, 1, 4, 0, 0, "MORVU_rbusFlag = 0"},
      {"/KP4MANLY", 0, 0, 4, 0, 0, "MORVU_kp4ManlyFlag = 0"},
      {"/Kp4Manly", 0, 1, 4, 0, 0, "MORVU_kp4ManlyFlag = 1"},
      {"/RBAUD19200", 0, 1, 4, 0, 19200, "MORVU_remoteBaudRate = 19200"},
      {"/RBAUD", 0, 1, 4, 0, 0, "MORVU_remoteBaudRate = 0"},
      {"/JOGW8", 0, 1, 8, 0, 0, "MORVU_jogWheelFilter = 8"},
      {"/JOGW12X", 0, 1, 12, 0, 0, "MORVU_jogWheelFilter = 12"},
      {"/JOGWX", 0, 1, 0, 0, 0, "MORVU_jogWheelFilter = 0"},
      {"/LOWMEM2048", 0, 1, 0, 2048, 0, "MORVU_lowMemLimit = 2048"},
      // Exact options must end where their name ends; unknown text does nothing.
      {"/RBUSX", 0, 1, 0, 2048, 0, nullptr},
      {"/KP4MANLY1", 0, 1, 0, 2048, 0, nullptr},
      {"RBUS", 0, 1, 0, 2048, 0, nullptr},
      {"/NOSUCH", 0, 1, 0, 2048, 0, nullptr},
      {"", 0, 1, 0, 2048, 0, nullptr},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.option);
    log->Clear();
    MORVU_ParseOption(c.option);
    EXPECT_EQ(MORVU_rbusFlag, c.rbus);
    EXPECT_EQ(MORVU_kp4ManlyFlag, c.manly);
    EXPECT_EQ(MORVU_jogWheelFilter, c.jogw);
    EXPECT_EQ(MORVU_lowMemLimit, c.lowmem);
    EXPECT_EQ(MORVU_remoteBaudRate.load(), c.baud);
    if (c.logged != nullptr)
      EXPECT_EQ(log->Count(c.logged), 1) << log->Text();
    else
      EXPECT_EQ(log->Text(), "");
  }
  MORVU_ParseOption(nullptr);  // nothing to parse, nothing happens
}

TEST_F(SwitchesTest, ProgramArgumentsAreOptionsWhenTheyBeginWithASlash) {
  MORVU_rbusFlag = 0;
  MORVU_jogWheelFilter = 4;
  MORVU_remoteBaudRate.store(0);
  // The first argument is the program's name, even when it looks like an option.
  char const* argv[] = {"/RBUS", "/RBUS", "machine.ini", "/JOGW6", "-v", "/RBAUD115200", nullptr};
  MORVU_ParseArguments(6, argv);
  EXPECT_EQ(MORVU_rbusFlag, 1);
  EXPECT_EQ(MORVU_jogWheelFilter, 6);
  EXPECT_EQ(MORVU_remoteBaudRate.load(), 115200);
  MORVU_ParseArguments(0, nullptr);
  EXPECT_EQ(MORVU_rbusFlag, 1);
}

}  // namespace
