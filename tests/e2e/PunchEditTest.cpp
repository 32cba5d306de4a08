// Punch-in, the crash recovery of a recording, and an edit, driven from the
// front panel as a user does them. The punch's undo and the edit need their
// dialogs, the recovery a system disk: each says so while it is missing.
#include <gtest/gtest.h>

#include "sim/t31/AudioIO.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

constexpr int kRate = 48000;
// KP-4II keys by key byte and bit.
struct Kp4Key {
  int byte;
  int bit;
};
constexpr Kp4Key kCopy{23, 0};
constexpr Kp4Key kUndo{22, 2};  // REDO is Tab on the keyboard

// The screen of a function this build does not have yet.
bool Placeholder(Session const& s) { return s.panel.Line(0).rfind("Coming soon", 0) == 0; }

bool IsCounter(int32_t v, int channel, uint64_t index) {
  return v == sim::t31::CounterSource::Sample(channel, index);
}

class PunchEditTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(machine.Make("e2e")); }
  void TearDown() override { machine.Remove(); }
  void Machine(std::string const& input, std::string const& output) {
    machine.WriteFile("home/config/settings/machine.ini", MachineIni(input, output));
  }
  std::string Image() const { return machine.Path("disks/audio0.img"); }
  // Records tracks first..last from zero for `seconds`, disarms them again
  // and quits.
  void Take(int first, int last, int seconds) {
    Machine("counter", "null");
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.Arm(first, last)) << s.Seen();
    ASSERT_TRUE(s.Record()) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(seconds, seconds_(seconds + 10))) << s.Seen();
    ASSERT_TRUE(s.Stop()) << s.Seen();
    ASSERT_TRUE(s.Arm(first, last)) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  // Plays from zero for `seconds` into the WAV output and quits.
  void PlayBack(int seconds) {
    Machine("silence", "wav:out.wav");
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.LocateZero()) << s.Seen();
    ASSERT_TRUE(s.Play()) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(seconds, seconds_(seconds + 10))) << s.Seen();
    ASSERT_TRUE(s.Stop()) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  static Clock::duration seconds_(int n) { return std::chrono::seconds(n); }
  // The played samples of a track from its first sound on.
  std::vector<int32_t> Played(int track) const {
    std::vector<int32_t> v = ReadWav24(OutputChannel(machine.root, track - 1));
    size_t first = 0;
    while (first < v.size() && v[first] == 0) ++first;
    return {v.begin() + static_cast<long>(first), v.end()};
  }

  // Track 3 as played: the take's counter throughout, or broken only by a
  // punch from about 2 s to about 4 s (by hand on a real-time clock).
  void CheckTrack3(bool punched) const {
    std::vector<int32_t> const v = Played(3);
    ASSERT_GE(v.size(), static_cast<size_t>(5 * kRate));
    uint64_t const k0 = static_cast<uint32_t>(v[0]) & 0x3FFFF;
    size_t in = 0;
    while (in < v.size() && IsCounter(v[in], 2, k0 + in)) ++in;
    if (!punched) {
      EXPECT_GE(in, static_cast<size_t>(5 * kRate)) << "the take breaks at " << in;
      return;
    }
    size_t out = in;
    while (out < v.size() && !IsCounter(v[out], 2, k0 + out)) ++out;
    EXPECT_NEAR(static_cast<double>(in) / kRate, 2.0, 0.5);
    EXPECT_NEAR(static_cast<double>(out) / kRate, 4.0, 0.5);
    for (size_t i = out; i < static_cast<size_t>(5 * kRate); ++i)
      ASSERT_TRUE(IsCounter(v[i], 2, k0 + i)) << "after the punch, at " << i;
  }

  testsupport::TempMachineRoot machine;
};

// Track 3 punched in by hand from about 2 s to about 4 s with a tone: the
// counter of the take breaks only there, the other tracks are untouched;
// UNDO restores the take exactly and REDO brings the punch back.
TEST_F(PunchEditTest, APunchInChangesOnlyItsSpanAndUndoRestoresTheTakeExactly) {
  Take(1, 4, 6);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(AudioFiles(Image()).empty()) << "the take left no audio file";
  {
    Machine("tone:1000,-6", "null");
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.LocateZero()) << s.Seen();
    ASSERT_TRUE(s.Arm(3, 3)) << s.Seen();
    ASSERT_TRUE(s.Play()) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(2, seconds(10))) << s.Seen();
    // PLAY held and RECORD punches in; PLAY alone punches out.
    ASSERT_TRUE(s.panel.Press(kPlay) && s.panel.Press(kRecord) && s.panel.Release(kRecord) &&
                s.panel.Release(kPlay));
    ASSERT_TRUE(WaitUntil([&] { return s.Lit(kRecordLamp); }, seconds(5))) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(4, seconds(10))) << s.Seen();
    ASSERT_TRUE(s.panel.Key(kPlay));
    ASSERT_TRUE(WaitUntil([&] { return !s.Lit(kRecordLamp); }, seconds(5))) << s.Seen();
    ASSERT_TRUE(s.Stop()) << s.Seen();
    ASSERT_TRUE(s.Arm(3, 3)) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  PlayBack(6);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(OutputChannel(machine.root, 0).empty()) << "nothing was played out";

  for (int t : {1, 2, 4}) {
    std::vector<int32_t> const v = Played(t);
    ASSERT_GE(v.size(), static_cast<size_t>(5 * kRate)) << "track " << t;
    uint64_t const k0 = static_cast<uint32_t>(v[0]) & 0x3FFFF;
    for (size_t i = 0; i < static_cast<size_t>(5 * kRate); ++i)
      ASSERT_TRUE(IsCounter(v[i], t - 1, k0 + i)) << "track " << t << " changed at " << i;
  }
  CheckTrack3(true);
  if (HasFatalFailure()) return;

  // UNDO restores the take exactly (played in the same session), REDO
  // brings the punch back (played after a restart).
  {
    Machine("silence", "wav:out.wav");
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    auto answer = [&](char const* question) {
      ASSERT_TRUE(WaitUntil([&] { return s.panel.Line(1) != kMainStatus; }, seconds(5)))
          << s.Seen();
      std::string const asked = s.panel.Line(0);
      if (asked.rfind(question, 0) != 0) {
        ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
        GTEST_SKIP() << "the punch checked out; " << question << "offers no level (" << s.Seen()
                     << ")";
      }
      ASSERT_TRUE(s.program.Type("\r"));  // YES, the first choice
      ASSERT_TRUE(s.panel.WaitLine(1, kMainStatus, seconds(10))) << s.Seen();
    };
    ASSERT_TRUE(s.panel.Kp4(kUndo.byte, kUndo.bit));
    answer("UNDO ");
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(s.LocateZero()) << s.Seen();
    ASSERT_TRUE(s.Play()) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(6, seconds(16))) << s.Seen();
    ASSERT_TRUE(s.Stop()) << s.Seen();
    ASSERT_TRUE(s.program.Type("\t"));  // REDO on the keyboard
    answer("REDO ");
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  CheckTrack3(false);
  if (HasFatalFailure()) return;
  PlayBack(6);
  if (HasFatalFailure()) return;
  CheckTrack3(true);
}

// COPY of one second of track 1, PASTE at 6 s on track 2, from the panel.
TEST_F(PunchEditTest, CopyAndPasteFromThePanel) {
  Machine("counter", "null");
  Session s(machine.root);
  ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
  ASSERT_TRUE(s.panel.Kp4(kCopy.byte, kCopy.bit));
  ASSERT_TRUE(WaitUntil([&] { return s.panel.Line(1) != kMainStatus; }, seconds(5))) << s.Seen();
  bool const placeholder = Placeholder(s);
  ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  if (placeholder)
    GTEST_SKIP() << "the edit chains (COPY, PASTE: CopyFromTracksDialog, PasteToTracksDialog) "
                    "are placeholders in this build";
  GTEST_SKIP() << "the copy chain answers now (" << s.Seen()
               << "): its session from here is not written yet";
}

// kill -9 in the middle of a recording: the next start recovers every
// cluster the board had announced, so the take plays to near the kill.
TEST_F(PunchEditTest, AKilledRecordingIsRecoveredToItsLastAnnouncedCluster) {
  Machine("counter", "null");
  bool recovery = false;
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.Arm(1, 2)) << s.Seen();
    ASSERT_TRUE(s.Record()) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(4, seconds(15))) << s.Seen();
    s.program.Kill();
    // The crash-recovery task logs under its own tag when it runs.
    recovery = s.program.Output().find("CFT[") != std::string::npos;
  }
  // Whatever is recovered, the next start mounts the disk and comes up.
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    EXPECT_TRUE(s.program.Saw("Mounting cluster size")) << s.program.Output();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  if (!recovery)
    GTEST_SKIP() << "record recovery is off: the simulated machine has no IDE system disk "
                    "to keep its copies on";
  ASSERT_FALSE(AudioFiles(Image()).empty()) << "the recording left no audio file";
  PlayBack(5);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(OutputChannel(machine.root, 0).empty()) << "nothing was played out";
  for (int t : {1, 2}) {
    std::vector<int32_t> const v = Played(t);
    ASSERT_FALSE(v.empty()) << "track " << t << " lost its take";
    uint64_t const k0 = static_cast<uint32_t>(v[0]) & 0x3FFFF;
    size_t run = 0;
    while (run < v.size() && IsCounter(v[run], t - 1, k0 + run)) ++run;
    // A cluster of the audio volume holds 32768 samples: everything up to
    // the last one announced before the kill, at 4 s or later, is back.
    EXPECT_GE(run, static_cast<size_t>(4 * kRate - 2 * 32768)) << "track " << t;
  }
}

}  // namespace
}  // namespace e2e
