// Two recorders on the serial machine link, each a Morvu24 process with its
// own machine root, worked from the master's panel and terminal only: a new
// project, going to a project and its saving happen on the slave too, under
// a number free on both; an erase over tracks of both units, its UNDO and
// its REDO are carried out on both, and each unit plays its own tracks back
// as the edit left them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Includes/SampleNumber.h"
#include "sim/t31/AudioIO.h"
#include "tests/e2e/LinkSteps.h"
#include "tests/e2e/MachinesTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace link_projects_test {
namespace {

// Tracks 26 and 27 of the master: the slave's tracks 2 and 3 (a one-card
// master at 48 kHz shows 24 tracks of its own).
constexpr Kp4Key kTrack26{6, 1};
constexpr Kp4Key kTrack27{6, 2};

std::string LinkIni(std::string const& line, char const* disk) {
  return MachineIni("counter", "wav:out.wav", disk) + "[link]\nline = " + line + "\n";
}

// The end of a log, where a hang shows.
std::string Tail(std::string const& log) {
  return log.size() > 20000 ? log.substr(log.size() - 20000) : log;
}

int Count(std::string const& text, std::string const& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class LinkProjectsTest : public MachinesTest {};

// Both up (unless they are, worked alone first), the master enabled from
// its panel with the slave found and the master located to zero.
void LinkUp(Session& master, Session& slave, bool up = false) {
  if (!up) {
    ASSERT_NO_FATAL_FAILURE(BothUp(master, slave));
  }
  EnableLink(master, slave, "MVLINK: First track is 24", seconds(20), seconds(20));
  if (::testing::Test::HasFatalFailure()) return;
  LocateBoth(master, slave);
}

// The master is busy ("WORKING") while it waits for a loaded slave, and
// takes keys again on its main screen.
bool Idle(Session& s) {
  return WaitUntil(
      [&] {
        return s.panel.Line(1).rfind("LOC:", 0) == 0 &&
               s.panel.Line(0).find("WORKING") == std::string::npos;
      },
      seconds(60));
}

// The PROJECT key's screen: the current project's number and name.
void ShowsProject(Session& s, char const* number, char const* name) {
  ASSERT_TRUE(Step(s, "'", 0, std::string("PROJ:") + number)) << s.Seen();
  EXPECT_TRUE(s.panel.WaitLine(1, name, seconds(10))) << s.Seen();
  ASSERT_TRUE(Step(s, "\\", 1, "LOC:")) << s.Seen();
}

// A project chosen with the PROJECT key: the arrows step through the
// defined projects to it, ENTER loads it.
void GotoProject(Session& s, char const* number) {
  ASSERT_TRUE(Idle(s)) << s.Seen();
  ASSERT_TRUE(Step(s, "'", 0, "PROJ:")) << s.Seen();
  std::string const wanted = std::string("PROJ:") + number;
  // Down to the list's end, then up; each arrow waits for the number it
  // brings up.
  bool found = false;
  bool down = true;
  for (int i = 0; i < 30 && !found; ++i) {
    found = s.panel.Line(0).find(wanted) != std::string::npos;
    if (!found && !Arrow(s, down ? "\x1b[B" : "\x1b[A", 0)) {
      ASSERT_TRUE(down) << s.Seen();
      down = false;
    }
  }
  ASSERT_TRUE(found) << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  ASSERT_TRUE(MainScreen(s, seconds(60))) << s.Seen();
}

// The menu entry, once more from the main screen when a loaded machine
// lagged behind the arrows the first time.
bool MenuEntry(Session& s, char const* entry) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (Idle(s) && Menu(s, {"PROJECT MENU", entry})) return true;
    s.program.Type("\\\\");
    MainScreen(s);
  }
  return false;
}

// NEW PROJECT from the menu, named; `number` is what the screen offers.
// `other` is the slave, whose log tells a wrong number's story.
void NewProject(Session& s, char const* number, char const* name, Session* other = nullptr) {
  ASSERT_TRUE(MenuEntry(s, "NEW PROJECT")) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLine(0, std::string("NEW PROJ: ") + number + "   ", seconds(20)))
      << s.Seen() << Tail(s.program.Output())
      << (other != nullptr ? "\nthe slave's log:\n" + Tail(other->program.Output()) : "");
  ASSERT_TRUE(Step(s, name, 1, name)) << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  ASSERT_TRUE(MainScreen(s, seconds(60))) << s.Seen();
}

// NAME PROJECT from the menu for the current project.
void NameProject(Session& s, char const* number, char const* name) {
  ASSERT_TRUE(MenuEntry(s, "NAME PROJECT")) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLineHas(0, std::string("NAME PROJ: ") + number, seconds(10))) << s.Seen();
  ASSERT_TRUE(Step(s, name, 1, name)) << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  ASSERT_TRUE(MainScreen(s, seconds(30))) << s.Seen();
}

bool HasFile(std::string const& image, std::string const& path) {
  for (std::string const& line : Lines(ListVolume(image).out))
    if (line == path) return true;
  return false;
}

// Both hold a project 1, the slave a project 2 of its own as well; the
// master's new project takes 3, the first number free on both, and becomes
// the slave's current project under the master's name. Going to project 1
// and back is done on the slave as well, both save, and after a restart
// each unit is on project 3 again.
TEST_F(LinkProjectsTest, ANewProjectAndItsLoadingAndSavingHappenOnTheSlaveToo) {
  std::string const a = NewMachine("proj-master", LinkIni("pty", "2G"));
  std::string const b = NewMachine("proj-slave", LinkIni(a + "/run/link0", "1G"));
  {
    Session master(a), slave(b);
    ASSERT_NO_FATAL_FAILURE(BothUp(master, slave));
    NameProject(master, "001", "first");
    if (HasFatalFailure()) return;
    NameProject(slave, "001", "one");
    if (HasFatalFailure()) return;
    NewProject(slave, "002", "own");
    if (HasFatalFailure()) return;
    LinkUp(master, slave, true);
    if (HasFatalFailure()) return;

    size_t const before = slave.program.Output().size();
    NewProject(master, "003", "linked", &slave);
    if (HasFatalFailure()) return;
    auto since = [&] { return slave.program.Output().substr(before); };
    EXPECT_TRUE(WaitUntil(
        [&] { return since().find("MVLNK: Received a Project Number") != std::string::npos; },
        seconds(10)))
        << since();
    EXPECT_TRUE(WaitUntil(
        [&] {
          return since().find("***Loaded project 3") != std::string::npos &&
                 since().find("MVLNK: Received Name project 3 'linked") != std::string::npos;
        },
        seconds(30)))
        << since();

    size_t const loads = slave.program.Output().size();
    GotoProject(master, "001");
    if (HasFatalFailure()) return;
    GotoProject(master, "003");
    if (HasFatalFailure()) return;
    // The master waits for its slaves a few seconds only; a loaded slave
    // follows later, in order.
    std::regex const followed(R"(\*\*\*Loaded project 1[^]*\*\*\*Loaded project 3)");
    EXPECT_TRUE(
        WaitUntil([&] { return std::regex_search(slave.program.Output().substr(loads), followed); },
                  seconds(30)))
        << slave.program.Output().substr(loads);
    // A point marked leaves the state to save: the master's saving, once
    // its delay has passed, is repeated on the slave, into its project 3.
    size_t const saves = slave.program.Output().size();
    ASSERT_TRUE(master.program.Type("]"));
    std::regex const saved(R"(MVLNK: Received a Save State[^]*Saving 0:.PROJECTS.PROJ03\.BIN)");
    EXPECT_TRUE(
        WaitUntil([&] { return std::regex_search(slave.program.Output().substr(saves), saved); },
                  seconds(40)))
        << slave.program.Output().substr(saves);
    EXPECT_EQ(slave.program.Output().find("MVLNK: Received an Unknown"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(QuitBoth(master, slave));
  }
  // Each disk holds the linked project; the slave's own project 2 is kept.
  std::string const masterImage = a + "/disks/audio0.img";
  std::string const slaveImage = b + "/disks/audio0.img";
  for (std::string const& image : {masterImage, slaveImage})
    EXPECT_TRUE(HasFile(image, "::/PROJECTS/PROJ01.BIN")) << ListVolume(image).out;
  EXPECT_TRUE(HasFile(masterImage, "::/PROJECTS/PROJ03.BIN")) << ListVolume(masterImage).out;
  EXPECT_TRUE(HasFile(slaveImage, "::/PROJECTS/PROJ03.BIN")) << ListVolume(slaveImage).out;
  EXPECT_TRUE(HasFile(slaveImage, "::/PROJECTS/PROJ02.BIN")) << ListVolume(slaveImage).out;
  EXPECT_FALSE(HasFile(masterImage, "::/PROJECTS/PROJ02.BIN")) << ListVolume(masterImage).out;
  EXPECT_EQ(PrefsValue(a, "CurProject"), "00000003");
  EXPECT_EQ(PrefsValue(b, "CurProject"), "00000003");
  EXPECT_EQ(FsckFindings(slaveImage), std::vector<std::string>());
  {
    // Both started again: each loads the linked project, and the master,
    // which waits for the link at its start, links up again.
    Session master(a), slave(b);
    ASSERT_TRUE(master.Started() && master.StartupComplete()) << master.program.Output();
    // The slave's project 3 kept the point it saved.
    ASSERT_TRUE(slave.Up("LOC:01          ")) << slave.Seen() << slave.program.Output();
    ASSERT_TRUE(master.program.WaitFor("1 slaves configured", seconds(60)))
        << master.program.Output();
    ASSERT_TRUE(MainScreen(master, seconds(30))) << master.Seen();
    ShowsProject(master, "003", "linked          ");
    std::string const log = slave.program.Output();
    std::regex const loaded(R"(\*\*\*Loaded project ([0-9]+))");
    std::string last;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), loaded);
         it != std::sregex_iterator(); ++it)
      last = (*it)[1].str();
    EXPECT_EQ(last, "3") << log;
    EXPECT_EQ(slave.program.Quit(), 0) << slave.program.Output();
    EXPECT_EQ(master.program.Quit(), 0) << master.program.Output();
  }
}

// The erase's range as a unit logs it: biased positions on the edit grid.
struct Range {
  long long from = -1, to = -1;
};
Range ErasedRange(std::string const& log) {
  Range r;
  std::smatch m;
  static std::regex const line(
      R"(ERASE: FROM\[TR=[0-9a-f]+ [0-9a-f]+ ST=([0-9a-f]+) EN=([0-9a-f]+))");
  if (std::regex_search(log, m, line)) {
    r.from = std::stoll(m[1].str(), nullptr, 16) - kBias;
    r.to = std::stoll(m[2].str(), nullptr, 16) - kBias;
  }
  return r;
}

// A track's output over all plays of a session (the monitored record pass
// and the marking's plays among them), cut where a play from zero begins:
// at the take's first sample.
std::vector<std::vector<int32_t>> Plays(std::string const& boot, int track) {
  std::vector<int32_t> const v = PlayedTrack(boot, track);
  std::vector<std::vector<int32_t>> plays;
  for (int32_t const sample : v) {
    if (sample == v.front()) plays.emplace_back();
    plays.back().push_back(sample);
  }
  return plays;
}

// One play of a track: its take's counter for `seconds`, silent over the
// range when it is erased (less the crossfades at its ends).
void CheckPlay(std::vector<int32_t> const& v, int track, Range erased, int seconds,
               char const* what) {
  SCOPED_TRACE(std::string(what) + ", track " + std::to_string(track));
  ASSERT_GE(v.size(), static_cast<size_t>(seconds * kRate));
  uint64_t const k0 = static_cast<uint32_t>(v[0]) & 0x3FFFF;
  size_t const fade = static_cast<size_t>(kRate / 50);
  size_t const from = static_cast<size_t>(erased.from), to = static_cast<size_t>(erased.to);
  for (size_t i = 0; i < static_cast<size_t>(seconds * kRate); ++i) {
    if (erased.from >= 0) {
      if (i + fade >= from && i < from + fade) continue;
      if (i + fade >= to && i < to + fade) continue;
      if (i >= from && i < to) {
        ASSERT_EQ(v[i], 0) << "the erased range sounds at " << i;
        continue;
      }
    }
    ASSERT_TRUE(IsCounter(v[i], track - 1, k0 + i)) << "the take changed at " << i;
  }
}

// Plays from zero until the counter shows `until` seconds, on both units.
void PlayBoth(Session& master, Session& slave, int until) {
  ASSERT_TRUE(master.LocateZero()) << master.Seen();
  ASSERT_TRUE(master.Play()) << master.Seen();
  EXPECT_TRUE(WaitUntil([&] { return slave.Lit(kPlayLamp); }, seconds(10))) << slave.Seen();
  ASSERT_TRUE(master.WaitPosition(until, seconds(until + 15))) << master.Seen();
  ASSERT_TRUE(master.Stop()) << master.Seen();
  ASSERT_TRUE(WaitUntil([&] { return slave.Lit(kStopLamp); }, seconds(10))) << slave.Seen();
}

// UNDO or REDO from the master, its question answered YES.
void Answer(Session& s, char const* question) {
  ASSERT_TRUE(WaitUntil([&] { return s.panel.Line(0).rfind(question, 0) == 0; }, seconds(10)))
      << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  ASSERT_TRUE(MainScreen(s, seconds(30))) << s.Seen();
}

// Both units record tracks 2 and 3 of their own (the slave's as the
// master's 26 and 27), all from the master. An ERASE on the master's tracks
// 2 and 26 silences the range on the master's track 2 and the slave's track
// 2 only; UNDO brings both takes back whole, REDO silences them again. The
// slave edits once for each command and sends nothing back.
TEST_F(LinkProjectsTest, AnEraseOverBothUnitsIsUndoneAndRedoneOnBoth) {
  std::string const a = NewMachine("edit-master", LinkIni("pty", "2G"));
  std::string const b = NewMachine("edit-slave", LinkIni(a + "/run/link0", "1G"));
  Range masterRange, slaveRange;
  {
    Session master(a), slave(b);
    ASSERT_NO_FATAL_FAILURE(LinkUp(master, slave));
    auto arm = [&] {
      return master.Arm(2, 3) && master.panel.Kp4(kTrack26.byte, kTrack26.bit) &&
             master.panel.Kp4(kTrack27.byte, kTrack27.bit);
    };
    ASSERT_TRUE(arm()) << master.Seen();
    ASSERT_TRUE(Idle(master)) << master.Seen();
    // RECORD held, then PLAY; the linked start takes a while on a loaded
    // machine.
    ASSERT_TRUE(master.panel.Press(kRecord) && master.panel.Press(kPlay) &&
                master.panel.Release(kPlay) && master.panel.Release(kRecord));
    ASSERT_TRUE(WaitUntil([&] { return master.Lit(kRecordLamp); }, seconds(20)))
        << master.Seen() << Tail(master.program.Output());
    EXPECT_TRUE(WaitUntil([&] { return slave.Lit(kRecordLamp); }, seconds(15))) << slave.Seen();
    ASSERT_TRUE(master.WaitPosition(4, seconds(15))) << master.Seen();
    ASSERT_TRUE(master.Stop()) << master.Seen();
    ASSERT_TRUE(WaitUntil([&] { return slave.Lit(kStopLamp); }, seconds(10))) << slave.Seen();
    ASSERT_TRUE(arm()) << master.Seen();  // disarmed again: plays are of the takes

    ASSERT_TRUE(master.LocateZero()) << master.Seen();
    MarkAt(master, kMarkIn, "LOC:IN ", 1, seconds(30));
    if (HasFatalFailure()) return;
    MarkAt(master, kMarkOut, "LOC:OUT ", 2, seconds(30));
    if (HasFatalFailure()) return;

    ASSERT_TRUE(MainRowKey(master, '5'));  // the main row's ERASE
    ASSERT_TRUE(master.panel.WaitLine(0, "ERASE:    TRACKS", seconds(30))) << master.Seen();
    ASSERT_TRUE(master.panel.Key(2));
    ASSERT_TRUE(master.panel.Kp4(kTrack26.byte, kTrack26.bit));
    ASSERT_TRUE(master.program.Type("\r"));
    ASSERT_TRUE(MainScreen(master, seconds(60))) << master.Seen() << "\nthe slave's log:\n"
                                                 << Tail(slave.program.Output());
    ASSERT_TRUE(slave.program.WaitFor("ERASE: FROM", seconds(30))) << slave.program.Output();
    masterRange = ErasedRange(master.program.Output());
    slaveRange = ErasedRange(slave.program.Output());
    EXPECT_TRUE(slave.program.WaitFor("MVLNK: Slave 1 is editing tracks", seconds(30)))
        << slave.program.Output();
    PlayBoth(master, slave, 5);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(master.panel.Kp4(kUndo.byte, kUndo.bit));
    Answer(master, "UNDO ");
    if (HasFatalFailure()) return;
    PlayBoth(master, slave, 5);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(master.program.Type("\t"));  // REDO
    Answer(master, "REDO ");
    if (HasFatalFailure()) return;
    PlayBoth(master, slave, 5);
    if (HasFatalFailure()) return;

    std::string const slaveLog = slave.program.Output();
    EXPECT_EQ(Count(slaveLog, "MVLNK: Received an Edit"), 1) << slaveLog;
    EXPECT_EQ(slaveLog.find("Doesn't match master operation"), std::string::npos) << slaveLog;
    // Nothing the slave did came back to the master as a command.
    EXPECT_EQ(master.program.Output().find("MVLNK: Received an Edit"), std::string::npos);
    ASSERT_EQ(slave.program.Quit(), 0) << slave.program.Output();
    ASSERT_EQ(master.program.Quit(), 0) << master.program.Output();
    EXPECT_EQ(Faults(master.program.Output()), "");
    EXPECT_EQ(Faults(slaveLog), "");
  }
  ASSERT_GE(masterRange.from, 0) << "the master logged no erase";
  ASSERT_GE(slaveRange.from, 0) << "the slave logged no erase";
  // The slave erased the master's range: the marks where STOP stopped, from
  // about 1 s and 2 s on.
  EXPECT_EQ(slaveRange.from, masterRange.from);
  EXPECT_EQ(slaveRange.to, masterRange.to);
  EXPECT_GE(static_cast<double>(masterRange.from) / kRate, 0.5);
  EXPECT_GE(static_cast<double>(masterRange.to - masterRange.from) / kRate, 0.5);
  EXPECT_LE(static_cast<double>(masterRange.to) / kRate, 3.5);

  Range const whole;
  for (std::string const& root : {a, b}) {
    SCOPED_TRACE(root == a ? "master" : "slave");
    std::vector<std::vector<int32_t>> const two = Plays(root, 2);
    std::vector<std::vector<int32_t>> const three = Plays(root, 3);
    // The last three plays: after the erase, the undo and the redo.
    ASSERT_GE(two.size(), 3u);
    ASSERT_EQ(three.size(), two.size());
    size_t const last = two.size() - 3;
    char const* const steps[] = {"erased", "undone", "redone"};
    for (size_t k = 0; k < 3; ++k) {
      CheckPlay(two[last + k], 2, k == 1 ? whole : masterRange, 3, steps[k]);
      CheckPlay(three[last + k], 3, whole, 3, steps[k]);
    }
  }
  EXPECT_EQ(FsckFindings(a + "/disks/audio0.img"), std::vector<std::string>());
  EXPECT_EQ(FsckFindings(b + "/disks/audio0.img"), std::vector<std::string>());
}

}  // namespace
}  // namespace link_projects_test
}  // namespace e2e
