// The machine link worked from the master's panel: MORVULINK enabled until
// the master has found its one slave.
#pragma once

#include <string>

#include "tests/e2e/Session.h"

namespace e2e {

// KP-4II keys MVLINK and ENTER.
constexpr Kp4Key kMvLinkKey{13, 6};
constexpr Kp4Key kEnterKey{11, 3};

// MVLINK, then ENTER on "ENABLE MORVULINK": the master configures its one
// slave, the slave logs `slaveSays` within `slaveBound`, and the master's
// main screen is back within `mainBound`.
inline void EnableLink(Session& master, Session& slave, std::string const& slaveSays,
                       Clock::duration slaveBound, Clock::duration mainBound) {
  ASSERT_TRUE(master.panel.Kp4(kMvLinkKey.byte, kMvLinkKey.bit) &&
              master.panel.WaitLine(0, "ENABLE MORVULINK", seconds(10)) &&
              master.panel.Kp4(kEnterKey.byte, kEnterKey.bit))
      << master.Seen();
  ASSERT_TRUE(master.program.WaitFor("1 slaves configured", seconds(40)))
      << master.program.Output();
  ASSERT_TRUE(slave.program.WaitFor(slaveSays, slaveBound))
      << slave.program.Output() << master.program.Output();
  ASSERT_TRUE(master.panel.WaitLine(1, kMainStatus, mainBound)) << master.Seen();
}

// Both units up on their main screens.
inline void BothUp(Session& master, Session& slave) {
  ASSERT_TRUE(master.Up()) << master.program.Output();
  ASSERT_TRUE(slave.Up()) << slave.program.Output();
}

// A locate on the master cues the slave (which takes its arming back); the
// master is busy ("WORKING") until the slave has reported the cue, and a
// loaded slave carries out the commands of the link's set-up first.
inline void LocateBoth(Session& master, Session& slave) {
  ASSERT_TRUE(master.LocateZero()) << master.Seen();
  EXPECT_TRUE(slave.program.WaitFor("MVLNK: Received a Cue", seconds(30)))
      << slave.program.Output();
  ASSERT_TRUE(master.panel.WaitLine(1, kMainStatus, seconds(30)))
      << master.Seen() << master.program.Output();
}

// Both quit, the slave first, and neither logged a fault.
inline void QuitBoth(Session& master, Session& slave) {
  ASSERT_EQ(slave.program.Quit(), 0) << slave.program.Output();
  ASSERT_EQ(master.program.Quit(), 0) << master.program.Output();
  EXPECT_EQ(Faults(master.program.Output()), "");
  EXPECT_EQ(Faults(slave.program.Output()), "");
}

}  // namespace e2e
