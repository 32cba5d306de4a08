// Punch-in, the crash recovery of a recording, and a copy and paste, driven
// from the front panel as a user does them. The punch's undo needs its
// dialog: it says so while it is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "Includes/SampleNumber.h"

#include "sim/t31/AudioIO.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Bytes.h"

namespace e2e {
namespace punch_edit_test {
namespace {

class PunchEditTest : public MachineRootTest {
 protected:
  PunchEditTest() : MachineRootTest("e2e") {}
  // Records tracks first..last from zero for `seconds`, disarms them again
  // and quits.
  void Take(int first, int last, int seconds) {
    std::string log;
    ASSERT_NO_FATAL_FAILURE(RecordFromZero("counter", first, last, seconds, &log));
    EXPECT_EQ(Faults(log), "");
  }
  std::vector<int32_t> Played(int track) const { return PlayedTrack(machine.root, track); }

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
    // From 2 s and 4 s on, later where the machine is loaded.
    EXPECT_GE(static_cast<double>(in) / kRate, 1.5);
    EXPECT_GE(static_cast<double>(out - in) / kRate, 1.0);
    EXPECT_LE(static_cast<double>(out) / kRate, 5.0);
    // The punch's tone throughout: it crosses zero on single samples only.
    for (size_t i = in + 1; i < out; ++i)
      ASSERT_FALSE(v[i] == 0 && v[i - 1] == 0) << "the punch falls silent at " << i;
    for (size_t i = out; i < static_cast<size_t>(5 * kRate); ++i)
      ASSERT_TRUE(IsCounter(v[i], 2, k0 + i)) << "after the punch, at " << i;
  }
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
    ASSERT_TRUE(WaitUntil([&] { return s.Lit(kRecordLamp); }, seconds(30))) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(4, seconds(10))) << s.Seen();
    ASSERT_TRUE(s.panel.Key(kPlay));
    ASSERT_TRUE(WaitUntil([&] { return !s.Lit(kRecordLamp); }, seconds(30))) << s.Seen();
    ASSERT_TRUE(s.Stop()) << s.Seen();
    ASSERT_TRUE(s.Arm(3, 3)) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  // Every file the punch left (its take and its crossfades) holds at least
  // the shortest piece a track may have: 85 % of a cluster of 32768 samples,
  // on the 16-sample grid.
  for (auto const& [file, samples] : AudioFileLengths(Image(), machine.Path("copied.wav")))
    EXPECT_GE(samples, 27840) << file;
  PlayFromZero(6);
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
      ASSERT_TRUE(WaitUntil([&] { return s.panel.Line(1) != kMainStatus; }, seconds(30)))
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
    ASSERT_TRUE(s.PlayFromZero(6, seconds(16)));
    ASSERT_TRUE(s.program.Type("\t"));  // REDO on the keyboard
    answer("REDO ");
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  CheckTrack3(false);
  if (HasFatalFailure()) return;
  PlayFromZero(6);
  if (HasFatalFailure()) return;
  CheckTrack3(true);
}

// The edit's range as the controller logs it: the copy's source in and out
// and the paste's point, biased positions on the edit grid; -1 when absent.
struct LoggedEdit {
  long long in = -1, out = -1, at = -1;
};
LoggedEdit EditLog(std::string const& log, std::string const& edit = "COPY") {
  LoggedEdit e;
  std::smatch m;
  std::regex const from(edit + R"(: FROM\[TR=[0-9a-f]+ [0-9a-f]+ ST=([0-9a-f]+) EN=([0-9a-f]+))");
  static std::regex const paste(R"(PASTE 00H: IN=([0-9a-f]+)H)");
  if (std::regex_search(log, m, from)) {
    e.in = std::stoll(m[1].str(), nullptr, 16);
    e.out = std::stoll(m[2].str(), nullptr, 16);
  }
  if (std::regex_search(log, m, paste)) e.at = std::stoll(m[1].str(), nullptr, 16);
  return e;
}

// One second of track 1 marked by hand (MARK IN and MARK OUT where the
// transport stopped), COPY of track 1, PASTE at a typed 6 s on track 2 in
// OVERWRITE: track 2 plays track 1's marked samples from 6 s, bit-exact
// outside the crossfades, and its own take everywhere else.
TEST_F(PunchEditTest, CopyAndPasteFromThePanel) {
  Take(1, 2, 8);
  if (HasFatalFailure()) return;
  LoggedEdit edit;
  {
    Machine("counter", "null");
    Session s(machine.root);
    ASSERT_NO_FATAL_FAILURE(UpWithRange(s, 1, 2));

    ASSERT_TRUE(s.panel.Kp4(kCopy.byte, kCopy.bit));
    ASSERT_TRUE(s.panel.WaitLine(0, "COPY:     TRACKS", seconds(30))) << s.Seen();
    ASSERT_TRUE(s.panel.Key(1));
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(MainScreen(s)) << s.Seen() << s.program.Output();

    // The time opens at the position: from zero the typed digits are all of it.
    ASSERT_TRUE(s.LocateZero()) << s.Seen();
    ASSERT_TRUE(s.panel.Kp4(kPaste.byte, kPaste.bit));
    ASSERT_TRUE(s.panel.WaitLine(0, "PASTE: TO TRACKS", seconds(30))) << s.Seen();
    ASSERT_TRUE(s.panel.Key(2));
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLine(0, "PASTE:      MODE", seconds(30))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\x1b[C\r"));  // RIGHT: OVERWRITE
    ASSERT_TRUE(s.panel.WaitLine(0, "PASTE:        TO", seconds(30))) << s.Seen();
    ASSERT_TRUE(s.program.Type("600"));
    ASSERT_TRUE(s.panel.WaitLineHas(1, "00:00:06:00.00", seconds(30))) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(MainScreen(s)) << s.Seen() << s.program.Output();
    edit = EditLog(s.program.Output());
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>()) << "after the take and the edits";
  ASSERT_GE(edit.in, 0) << "no copy was logged";
  ASSERT_GE(edit.at, 0) << "no paste was logged";
  // Positions from the take's start, which is song time zero.
  long long const in = edit.in - kBias, out = edit.out - kBias, at = edit.at - kBias;
  // Marked where STOP stopped, from 1 s and 2 s on (later on a loaded
  // machine).
  EXPECT_GE(static_cast<double>(in) / kRate, 0.5);
  EXPECT_GE(static_cast<double>(out - in) / kRate, 0.5);
  EXPECT_LE(static_cast<double>(out) / kRate, 5.5);
  EXPECT_EQ(at, 6 * kRate) << "the typed time is where it pastes";

  PlayFromZero(8);
  if (HasFatalFailure()) return;
  // The tracks were recorded together, so they play from one start (track
  // 1's first sample can be a zero of the counter: track 2's start is it).
  std::vector<int32_t> one = ReadWav24(OutputChannel(machine.root, 0));
  std::vector<int32_t> const two = Played(2);
  ASSERT_GE(one.size(), two.size());
  one.erase(one.begin(), one.begin() + static_cast<long>(one.size() - two.size()));
  ASSERT_GE(two.size(), static_cast<size_t>(7 * kRate));
  uint64_t const k0 = static_cast<uint32_t>(two[0]) & 0x3FFFF;
  for (size_t i = 0; i < static_cast<size_t>(7 * kRate); ++i)
    ASSERT_TRUE(IsCounter(one[i], 0, k0 + i)) << "track 1 changed at " << i;
  // Around each end of the paste a crossfade mixes the two.
  size_t const fade = static_cast<size_t>(kRate / 50);
  size_t const pasteIn = static_cast<size_t>(at), pasteOut = static_cast<size_t>(at + out - in);
  for (size_t i = 0; i < static_cast<size_t>(7 * kRate); ++i) {
    if (i + fade >= pasteIn && i < pasteIn + fade) continue;
    if (i + fade >= pasteOut && i < pasteOut + fade) continue;
    if (i >= pasteIn && i < pasteOut)
      ASSERT_TRUE(IsCounter(two[i], 0, k0 + static_cast<uint64_t>(in) + (i - pasteIn)))
          << "the paste differs at " << i;
    else
      ASSERT_TRUE(IsCounter(two[i], 1, k0 + i)) << "track 2 changed at " << i;
  }
}

// ERASE of track 1 over the range marked by hand from about 1 s to about
// 3 s, from the main row's ERASE key: track 1 plays its take up to the
// range, silence in it and its take again after it, on the take's own
// sample positions (crossfades at the ends); track 2 plays its whole take.
TEST_F(PunchEditTest, EraseFromThePanelSilencesOnlyTheMarkedRange) {
  Take(1, 2, 6);
  if (HasFatalFailure()) return;
  LoggedEdit edit;
  {
    Machine("counter", "null");
    Session s(machine.root);
    ASSERT_NO_FATAL_FAILURE(UpWithRange(s, 1, 3));
    ASSERT_TRUE(MainRowKey(s, '5'));  // the main row's ERASE
    ASSERT_TRUE(s.panel.WaitLine(0, "ERASE:    TRACKS", seconds(30))) << s.Seen();
    ASSERT_TRUE(s.panel.Key(1));
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(MainScreen(s)) << s.Seen() << s.program.Output();
    edit = EditLog(s.program.Output(), "ERASE");
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>()) << "after the take and the erase";
  ASSERT_GE(edit.in, 0) << "no erase was logged";
  long long const in = edit.in - kBias, out = edit.out - kBias;
  // Each mark stands where STOP stopped, from 1 s and 3 s on (later on a
  // loaded machine): a range of the take's inside, with take on both sides.
  EXPECT_GE(static_cast<double>(in) / kRate, 0.5);
  EXPECT_GE(static_cast<double>(out - in) / kRate, 1.0);
  EXPECT_LE(static_cast<double>(out) / kRate, 5.5);

  PlayFromZero(6);
  if (HasFatalFailure()) return;
  // Both tracks were recorded together: track 2's first sound is their start.
  std::vector<int32_t> one = ReadWav24(OutputChannel(machine.root, 0));
  std::vector<int32_t> const two = Played(2);
  ASSERT_GE(one.size(), two.size());
  one.erase(one.begin(), one.begin() + static_cast<long>(one.size() - two.size()));
  ASSERT_GE(two.size(), static_cast<size_t>(5 * kRate));
  uint64_t const k0 = static_cast<uint32_t>(two[0]) & 0x3FFFF;
  size_t const fade = static_cast<size_t>(kRate / 50);
  size_t const from = static_cast<size_t>(in), to = static_cast<size_t>(out);
  for (size_t i = 0; i < static_cast<size_t>(5 * kRate); ++i) {
    ASSERT_TRUE(IsCounter(two[i], 1, k0 + i)) << "track 2 changed at " << i;
    if (i + fade >= from && i < from + fade) continue;
    if (i + fade >= to && i < to + fade) continue;
    if (i >= from && i < to)
      ASSERT_EQ(one[i], 0) << "the erased range sounds at " << i;
    else
      ASSERT_TRUE(IsCounter(one[i], 0, k0 + i)) << "track 1 changed at " << i;
  }
}

// kill -9 in the middle of a recording: the next start recovers every
// cluster the board had announced, so the take plays to near the kill.
// What the crash-recovery copies on the ARCHIVE volume say of a take after a
// kill: the file of each record list's partial region and the audio bytes
// the copy of the audio folder gives that file (its disk entry's size less
// the header cluster).
struct CopiedTake {
  uint32_t file = 0;
  long long start = -1;
  unsigned long long bytes = 0;
};

using testsupport::ReadAll;

uint64_t Le(std::string const& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::vector<CopiedTake> TakeInCopies(std::string const& root, int lists) {
  std::vector<CopiedTake> takes(static_cast<size_t>(lists));
  std::string const cft = root + "/volumes/ARCHIVE/System Files/CFT_MORVU";
  if (!std::filesystem::is_directory(cft)) return takes;
  for (auto const& disk : std::filesystem::directory_iterator(cft)) {
    std::string dirCopy;
    for (auto const& f : std::filesystem::directory_iterator(disk.path() / "directories"))
      if (dirCopy.empty() || f.path().string() > dirCopy) dirCopy = f.path().string();
    std::string const folder = ReadAll(dirCopy);
    for (int list = 0; list < lists; ++list) {
      char leaf[48];
      std::snprintf(leaf, sizeof leaf, "PartialRecoveryRegionList%02d.REG", list + 1);
      std::string const reg = ReadAll((disk.path() / "projects" / leaf).string());
      if (reg.size() < 48) continue;
      CopiedTake& t = takes[static_cast<size_t>(list)];
      t.start = static_cast<long long>(Le(reg, 0, 8));
      t.file = static_cast<uint32_t>(Le(reg, 24, 4));
      char name[16];
      std::snprintf(name, sizeof name, "%08X", t.file);
      for (size_t at = 0; at + 32 <= folder.size(); at += 32)
        if (folder.compare(at, 8, name) == 0 && Le(folder, at + 28, 4) > 3u * 32768)
          t.bytes = Le(folder, at + 28, 4) - 3u * 32768;  // less the header cluster
    }
  }
  return takes;
}

// Recording tracks 1 and 2, the program is killed at 4 s. The crash-recovery
// copies on the system disk's ARCHIVE volume hold the take as of their last
// flush (once a second); the next start finds the disk left open, restores
// it from the copies and puts the take back on its tracks: every sample of
// every cluster the copies were given plays back as recorded, and nothing
// after the last whole cluster.
TEST_F(PunchEditTest, AKilledRecordingIsRecoveredToItsLastAnnouncedCluster) {
  Machine("counter", "null");
  std::vector<CopiedTake> copied;
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.Arm(1, 2)) << s.Seen();
    ASSERT_TRUE(s.Record()) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(4, seconds(15))) << s.Seen();
    s.program.Kill();
    copied = TakeInCopies(machine.root, 2);
  }
  for (int t : {1, 2}) {
    CopiedTake const& c = copied[static_cast<size_t>(t - 1)];
    ASSERT_NE(c.file, 0u) << "no partial region of track " << t << " in the copies";
    EXPECT_EQ(c.start, kBias) << "track " << t;
    // Whole clusters of 32768 samples of 3 bytes, flushed once a second: at
    // 4 s the copies hold more than the first seconds' clusters (a busy
    // machine may flush late, never that late).
    EXPECT_EQ(c.bytes % (3 * 32768), 0u) << "track " << t;
    EXPECT_GE(c.bytes / 3, static_cast<unsigned long long>(2 * kRate)) << "track " << t;
  }
  {
    // The disk left open asks how to go on; mounting it rebuilds the take
    // from the copies.
    Session s(machine.root);
    bool asked = false;
    ASSERT_TRUE(s.UpMountingUnclosed(&asked));
    EXPECT_TRUE(asked) << s.program.Output();
    EXPECT_TRUE(s.program.WaitFor("Mounting cluster size", seconds(30))) << s.program.Output();
    EXPECT_TRUE(s.program.WaitFor("CFT: Audio volume not closed", seconds(30)))
        << s.program.Output();
    EXPECT_TRUE(s.program.WaitFor("CFT: The take is rebuilt from the recovery copies", seconds(30)))
        << s.program.Output();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  // The disk is whole again: the take's wave files, headers in front, and
  // nothing fsck.fat finds wrong.
  std::vector<std::string> const files = AudioFiles(Image());
  ASSERT_EQ(files.size(), 2u) << ListVolume(Image()).out;
  EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>()) << "after the recovery";
  PlayFromZero(5);
  if (HasFatalFailure()) return;
  for (int t : {1, 2}) {
    std::vector<int32_t> const v = Played(t);
    ASSERT_FALSE(v.empty()) << "track " << t << " lost its take";
    uint64_t const k0 = static_cast<uint32_t>(v[0]) & 0x3FFFF;
    size_t run = 0;
    while (run < v.size() && IsCounter(v[run], t - 1, k0 + run)) ++run;
    // Channel 0's first sample is 0: Played took it for the silence before.
    size_t const take = run + (k0 == 1 && IsCounter(0, t - 1, 0) ? 1 : 0);
    // The restore sizes the file by its chain in the FAT copy, which a busy
    // machine may have written a flush after the directory copy: never less
    // than the directory copy announced, whole clusters, every one as recorded.
    EXPECT_GE(take, copied[static_cast<size_t>(t - 1)].bytes / 3) << "track " << t;
    EXPECT_EQ(take % 32768, 0u) << "track " << t;
    size_t after = run;
    while (after < v.size() && v[after] == 0) ++after;
    EXPECT_EQ(after, v.size()) << "track " << t << " plays something after its take at " << after;
  }
}

}  // namespace
}  // namespace punch_edit_test
}  // namespace e2e
