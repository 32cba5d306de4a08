// A take killed while it records, then starts that end before it is put
// back: quit or killed at "UNSAVED DATA:", RECOVER left at "SAVE TO:" or at
// "SELECT FOLDER:", RECOVER answered to its end (twice: the second zip
// written over the first), IGNORE then NO, IGNORE then YES then NO. Each
// such start keeps the crashed run's copies and leaves the disk open: the
// start after them asks again, and IGNORE, YES, YES puts the take back as
// far as the copies held it at the kill, which then plays counter-exact.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/e2e/UnclosedStart.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace interrupted_recovery_test {
namespace {

using I = Interruption;

TEST(InterruptedRecoveryTest, TheTakeOutlivesEveryStartThatEndsBeforeTheAnswer) {
  struct Case {
    char const* name;
    std::vector<Interruption> starts;
  } const cases[] = {
      {"quit, killed, RECOVER left", {I::kQuitAtQuestion, I::kKillAtQuestion, I::kRecoverAtSaveTo}},
      {"RECOVER killed, NO, YES NO", {I::kRecoverAtFolder, I::kIgnoreNo, I::kIgnoreYesNo}},
      {"RECOVER to its end twice", {I::kRecoverToTheEnd, I::kRecoverToTheEnd}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempMachineRoot machine;
    ASSERT_TRUE(machine.Make("interrupted"));
    machine.WriteFile("home/config/settings/machine.ini", MachineIni("counter", "null"));

    // The take, killed while it records.
    ASSERT_EQ(RecordAndKill(machine.root), "");
    std::map<std::string, unsigned long long> const copied = TakeInCopies(machine.root);
    unsigned long long held = 0;
    for (auto const& [name, bytes] : copied) held = std::max(held, bytes);
    ASSERT_GT(held, 3u * kRate) << "the copies hold a second of the take at least";

    for (Interruption how : c.starts) {
      SCOPED_TRACE(InterruptionName(how));
      bool asked = false;
      std::string const fault = InterruptedStart(machine.root, how, &asked);
      ASSERT_EQ(fault, "");
      EXPECT_TRUE(asked) << "the disk was let go closed";
      EXPECT_TRUE(AudioFiles(machine.Path("disks/audio0.img")).empty())
          << "the take is on the disk before the answer";
    }

    // Mounted at last: the take comes back from the crashed run's copies.
    machine.WriteFile("home/config/settings/machine.ini", MachineIni("silence", "wav:out.wav"));
    std::map<int, std::vector<int32_t>> played;
    {
      Session s(machine.root);
      bool asked = false;
      ASSERT_TRUE(s.Started()) << s.program.Output();
      ASSERT_TRUE(s.StartupCompleteMountingUnclosed(&asked)) << s.program.Output() << s.Seen();
      EXPECT_TRUE(asked);
      ASSERT_TRUE(s.panel.WaitLine(1, kMainStatus, seconds(10))) << s.Seen();
      EXPECT_TRUE(s.program.WaitFor("recorded region(s) put back on their tracks", seconds(10)))
          << s.program.Output();
      ASSERT_TRUE(s.PlayFromZero(5, seconds(20)));
      ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
      EXPECT_EQ(Faults(s.program.Output()), "");
      for (int channel = 0; channel < 2; ++channel)
        played[channel] = ReadWav24(OutputChannel(machine.root, channel));
    }
    std::map<std::string, Take> const takes =
        ReadTakes(machine.Path("disks/audio0.img"), machine.Path("copied.wav"));
    EXPECT_EQ(takes.size(), 2u);
    for (auto const& [name, take] : takes) EXPECT_EQ(take.fault, "") << name;
    for (int channel = 0; channel < 2; ++channel)
      EXPECT_GE(PlayedEnd(played[channel], channel), held / 3 - kHead)
          << "channel " << channel << " plays less of the take than the copies held";
    if (!HasFailure()) machine.Remove();
  }
}

}  // namespace
}  // namespace interrupted_recovery_test
}  // namespace e2e
