// The run-time options of the remote bus and their switches, typed or given
// on the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "MorvuSwitches.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "RTXSystem.h"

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

// The rows whose switches this library holds: each case starts from the
// state the one before left, and names every line it must log.
TEST_F(SwitchesTest, OptionRowsToggleSetOrReadTheirValueAsTheTableSays) {
  int32_t* const touched[] = {&MORVU_checkListFlag, &MORVU_errorFlag,         &MORVU_jogA[0],
                              &MORVU_jogA[2],       &MORVU_linkCommDebugFlag, &MORVU_stressFlag,
                              &MORVU_stressSize,    &MORVU_stressTracks,      &MORVU_sonyDebugLevel,
                              &MORVU_syncResetFlag, &MORVU_syncRecoverTicks};
  std::vector<int32_t> kept;
  for (int32_t* p : touched) kept.push_back(*p);
  uint32_t const cluster = MORVU_clusterDebug;
  MORVU_checkListFlag = 1;
  MORVU_errorFlag = 0;
  MORVU_linkCommDebugFlag = 0;
  MORVU_stressFlag = 0;
  MORVU_sonyDebugLevel = 0;
  MORVU_syncResetFlag = 0;
  struct Case {
    char const* option;
    std::vector<std::string> logged;
  } const cases[] = {
      {"/errors", {"MORVU_checkListFlag = 0", "MORVU_errorFlag = 1"}},
      {"/JOGASL40", {"MORVU_jogA[ 2 ] = 40"}},
      {"/MLCDB", {"MORVU_linkCommDebugFlag = 1"}},
      {"/MLCDB7", {"MORVU_linkCommDebugFlag = 7"}},
      {"/STRESS 1F ", {"MORVU_stressFlag = 1", "MORVU_stressSize = 1fH"}},
      {"/STRESSxyz", {"MORVU_stressFlag = 0"}},
      {"/STRKS12", {"MORVU_stressFlag = 1", "MORVU_stressTracks = 12"}},
      {"/SONYDEBUG3", {"MORVU_sonyDebugLevel = 1", "MORVU_sonyDebugLevel = 3"}},
      {"/CDB5", {"MORVU_clusterDebug = 5"}},
      {"/SRT", {"MORVU_syncRecoverTicks = 0"}},
      {"/SYNCRESETX", {}},
      {"/HELP", {}},
      // Held by other subsystems, which bind them; unbound here.
      {"/CLAP", {}},
      {"/P9", {}},
      {"/DEBUG3", {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.option);
    log->Clear();
    testing::internal::CaptureStdout();
    MORVU_ParseOption(c.option);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "help only on an embedded platform";
    EXPECT_EQ(log->Strings().size(), c.logged.size()) << log->Text();
    for (std::string const& line : c.logged) EXPECT_EQ(log->Count(line), 1) << log->Text();
  }
  EXPECT_EQ(MORVU_jogA[0], kept[2]) << "/JOGASL is not /JOGAL";
  EXPECT_EQ(MORVU_jogA[2], 40);
  EXPECT_EQ(MORVU_stressSize, 0x1F);
  EXPECT_EQ(MORVU_stressTracks, 12);
  EXPECT_EQ(MORVU_syncResetFlag, 0);
  for (size_t i = 0; i < kept.size(); i++) *touched[i] = kept[i];
  MORVU_clusterDebug = cluster;
}

TEST_F(SwitchesTest, HelpListsTheOptionsInColumns) {
  testing::internal::CaptureStdout();
  RTXSystem::Help();
  std::string const text = testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t const end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 8u + 72u + 1u);
  EXPECT_EQ(lines[1], "MORVU - Multitrack Digital Audio Recorder");
  EXPECT_EQ(lines[5], "The MORVU program will parse options from the MORVU environment variable");
  EXPECT_EQ(lines[8], "/BULK        - Enables bulk munging debug messages");
  EXPECT_EQ(lines.back(), "");
  auto has = [&](std::string const& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("/MLJTICK[val]- Specifies divisor for jog ticks sent over MORVULink"));
  EXPECT_TRUE(has("/SYNCTHRESH[val] - Specifies multiplier for max sync threshold"));
  EXPECT_TRUE(has("/KEYLOG      - Enables Keylog logging"));
  for (std::string const& line : lines) EXPECT_EQ(line.find("/EXPERT"), std::string::npos);
}

TEST_F(SwitchesTest, EnvironmentWordsAreOptions) {
  MORVU_rbusFlag = 0;
  MORVU_jogWheelFilter = 4;
  setenv("MORVU_TEST_OPTIONS", "/RBUS\t/JOGW9  other", 1);
  MORVU_ParseEnv("MORVU_TEST_OPTIONS");
  unsetenv("MORVU_TEST_OPTIONS");
  EXPECT_EQ(MORVU_rbusFlag, 1);
  EXPECT_EQ(MORVU_jogWheelFilter, 9);
  MORVU_ParseEnv("MORVU_TEST_OPTIONS");  // gone: nothing
  EXPECT_EQ(MORVU_rbusFlag, 1);
}

}  // namespace
