// The start-up system check and the mount procedure on the real program:
// the steps of a start in the debug log, UNMOUNT and MOUNT from the panel
// (refused while the transport runs), and disks it cannot mount.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

class MountProcedureTest : public MachineRootTest {
 protected:
  MountProcedureTest() : MachineRootTest("e2e-mount", MachineIni("counter", "null")) {}
  bool Unmount(Session& s) {
    return s.panel.Kp4(kShift.byte, kShift.bit) && s.panel.Kp4(kMount.byte, kMount.bit);
  }
  // MOUNT from the panel until the log says `loaded` and the main screen is
  // back (the record-recovery notice closed on the way).
  void MountAll(Session& s, char const* loaded) {
    size_t const from = s.program.Output().size();
    ASSERT_TRUE(s.panel.Kp4(kMount.byte, kMount.bit)) << s.Seen();
    ASSERT_TRUE(WaitUntil(
        [&] {
          s.DismissRecoveryNotice();
          return s.program.Output().find(loaded, from) != std::string::npos &&
                 s.panel.Line(1).rfind("LOC:", 0) == 0;
        },
        seconds(30)))
        << s.Seen() << s.program.Output().substr(from);
  }
};

TEST_F(MountProcedureTest, TheStartRunsTheCheckInOrderAndThePanelUnmountsAndMounts) {
  Session s(machine.root);
  ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
  // The analog I/O is set up just after the check reports its end, by the
  // same command: wait for it rather than read the output before it comes.
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::string const out = s.program.Output();
        size_t const done = out.find("SystemCheckDialog: Startup complete!");
        return done != std::string::npos &&
               out.find("***ConfigureIO Analog: installed = ", done) != std::string::npos;
      },
      seconds(10)))
      << s.program.Output();
  std::string const log = s.program.Output();
  size_t at = 0;
  for (char const* step :
       {"Init for RA2424 volumes", "Dismount attempt in progress.",
        "CFT: bVolClosed->1 bHandleCFT->1", "CFT is enabled", "System diagnostics: OK",
        "***Loaded project 1", "SystemCheckDialog: Startup complete!",
        "***ConfigureIO Analog: installed = "}) {
    size_t const found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << log;
    at = found;
  }
  // The blank disk is made a volume while the track library lets the disks
  // go, after its scan and before the mount.
  size_t const made = log.find("INIT 0: COMPLETE");
  ASSERT_NE(made, std::string::npos) << log;
  EXPECT_LT(log.find("Init for RA2424 volumes"), made) << log;
  EXPECT_LT(made, log.find("CFT: bVolClosed->1 bHandleCFT->1")) << log;

  // Not while the transport runs.
  ASSERT_TRUE(s.Arm(1, 1)) << s.Seen();
  ASSERT_TRUE(s.Record()) << s.Seen();
  ASSERT_TRUE(Unmount(s)) << s.Seen();
  EXPECT_TRUE(s.panel.WaitLine(0, "CAN'T UNMOUNT   ", seconds(10))) << s.Seen();
  EXPECT_TRUE(s.panel.WaitLine(1, "PLAY OR RECORD  ", seconds(10))) << s.Seen();
  EXPECT_TRUE(s.Lit(kRecordLamp));              // the take goes on
  ASSERT_TRUE(s.panel.Key(kStop)) << s.Seen();  // the message closes
  ASSERT_TRUE(s.Stop()) << s.Seen();
  EXPECT_TRUE(s.panel.WaitLine(1, kMainStatus, seconds(10))) << s.Seen();

  // UNMOUNT, then MOUNT: the disk comes back with its project.
  UnmountAll(s);
  if (HasFatalFailure()) return;
  MountAll(s, "***Loaded project 1");
  EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
}

// The record-recovery notice waits for its key before the main screen
// shows: "LOC:" comes only after it, once the start-up check is over, and
// the first key typed there is the user's (track 1 arms).
TEST_F(MountProcedureTest, TheNoticeComesBeforeTheMainScreenAndTheFirstKeyThereIsTheUsers) {
  Session s(machine.root);
  ASSERT_TRUE(s.Started()) << s.program.Output();
  bool noticed = false;
  std::string shownFirst;  // what row 1 held when "LOC:" came first
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::string const top = s.panel.Line(0), status = s.panel.Line(1);
        if (status.rfind("LOC:", 0) == 0) {
          if (noticed) return true;
          if (shownFirst.empty()) shownFirst = top + "|" + status;
        }
        if (top == kRecoveryNotice[0] && status == kRecoveryNotice[1]) {
          noticed = true;
          s.panel.Key(kStop);
        }
        return false;
      },
      seconds(40)))
      << s.Seen() << s.program.Output();
  EXPECT_EQ(shownFirst, "") << "the main screen came before the notice";
  EXPECT_TRUE(s.program.Saw("SystemCheckDialog: Startup complete!") ||
              s.program.WaitFor("SystemCheckDialog: Startup complete!", seconds(5)));
  EXPECT_TRUE(s.program.Saw("***Loaded project 1"));
  ASSERT_TRUE(s.Arm(1, 1)) << s.Seen();
  EXPECT_TRUE(WaitUntil([&] { return s.panel.Lamp(0, 0); }, seconds(5))) << s.Seen();
  EXPECT_EQ(s.panel.Line(1).rfind("LOC:", 0), 0u) << s.Seen();
  EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
}

// The configuration check of a mount: the same disk again changes nothing;
// another disk in its place is a new configuration, whose undo levels and
// clipboard start empty.
TEST_F(MountProcedureTest, AnotherDiskInThePlaceOfTheLastIsANewConfiguration) {
  auto const start = [&](std::string* log) {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    *log = s.program.Output();
  };
  std::string first, again, other;
  start(&first);
  start(&again);
  EXPECT_EQ(again.find("Config Change!"), std::string::npos) << again;
  EXPECT_EQ(again.find("Last booted configuration has changed"), std::string::npos);
  // A blank disk in its place: initialised, a volume of its own.
  std::filesystem::remove(machine.Path("disks/audio0.img"));
  start(&other);
  EXPECT_NE(other.find("INIT 0: COMPLETE"), std::string::npos) << other;
  EXPECT_NE(other.find("ID=0 Config Change! LastID="), std::string::npos) << other;
  EXPECT_NE(other.find("Last booted configuration has changed. Resetting undo + clipboard state"),
            std::string::npos)
      << other;
}

// With mirroring marked in the preferences (bit 7 of DualDiskMirrorID) the
// next mount asks for the disk mode; SINGLE clears the mark, so the start
// after it asks no more.
TEST_F(MountProcedureTest, AMarkedMirrorAsksForTheDiskModeAtTheNextMountOnly) {
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  ASSERT_EQ(PrefsValue(machine.root, "DualDiskMirrorID"), "00000000");
  ASSERT_TRUE(SetPrefsValue(machine.root, "DualDiskMirrorID", 0x81));
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Started()) << s.program.Output();
    ASSERT_TRUE(s.panel.WaitLine(0, "CONFIG DISKS AS:", seconds(30))) << s.Seen();
    // The choice's cursor blinks on the first letter of SINGLE.
    EXPECT_TRUE(s.panel.WaitLineHas(1, "INGLE", seconds(30))) << s.Seen();
    EXPECT_TRUE(s.panel.WaitLineHas(1, "DUAL", seconds(10))) << s.Seen();
    ASSERT_TRUE(s.Answer(0)) << s.Seen();
    ASSERT_TRUE(s.StartupComplete()) << s.Seen() << s.program.Output();
    EXPECT_TRUE(s.panel.WaitLine(1, kMainStatus, seconds(10))) << s.Seen();
    EXPECT_TRUE(s.program.WaitFor("***Loaded project 1", seconds(30))) << s.program.Output();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  EXPECT_EQ(PrefsValue(machine.root, "DualDiskMirrorID"), "00000001") << "the mark cleared";
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    EXPECT_FALSE(s.program.Saw("CONFIG DISKS AS:")) << s.program.Output();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
}

// SET STARTUP PROJ (with the disks unmounted) names the project the next
// mount loads in place of the current one, for that mount only.
TEST_F(MountProcedureTest, TheStartupProjectSetInTheMenuLoadsOnceAtTheNextMount) {
  Session s(machine.root);
  ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
  // Project 1 named, then a second project, made current by the copy.
  ASSERT_TRUE(Choose(s, "PROJECT MENU", "NAME PROJECT", "NAME PROJ: 001", "song", "song"))
      << s.Seen();
  ASSERT_TRUE(s.panel.WaitLineHas(1, "LOC:", seconds(30))) << s.Seen();
  ASSERT_TRUE(Menu(s, {"PROJECT MENU", "COPY PROJECT"})) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLine(0, "COPY 001 TO 002 ", seconds(10))) << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  ASSERT_TRUE(s.panel.WaitLineHas(1, "LOC:", seconds(30))) << s.Seen();

  UnmountAll(s);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Menu(s, {"DIAGNOSTICS MENU", "SET STARTUP PROJ"})) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLine(0, "AFTER MOUNTING, ", seconds(10))) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLineHas(1, "LOAD PROJECT:00", seconds(10))) << s.Seen();
  // The cursor block stands on the units digit until LEFT moves it off.
  ASSERT_TRUE(s.program.Type("001\x1b[D"));
  ASSERT_TRUE(s.panel.WaitLineHas(1, "1", seconds(10))) << s.Seen();
  EXPECT_TRUE(s.panel.WaitLineAt(1, 15, "1")) << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  ASSERT_TRUE(s.panel.WaitLine(1, "NO DISKS MOUNTED", seconds(10))) << s.Seen();

  MountAll(s, "***Loaded project 1");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(s.program.WaitFor("FORCE Project 1 to load after mount!", seconds(30)))
      << s.program.Output();
  // The next mount takes the current project and forces nothing.
  UnmountAll(s);
  if (HasFatalFailure()) return;
  MountAll(s, "***Loaded project");
  std::string const log = s.program.Output();
  size_t const first = log.find("FORCE Project");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("FORCE Project", first + 1), std::string::npos) << "forced once only";
  EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
}

// A disk the recorder cannot mount at start-up: unreadable, of another
// format, or not there. The start-up asks within its 30 s whether to pick
// another disk; NO completes it with no disk mounted, the recorder goes on
// taking keys (MOUNT asks the same again), and the image is left as it was:
// a disk the recorder does not know is never initialised.
TEST(MountProcedureDisks, ADiskItCannotMountAsksToReselectAndIsLeftAsItWas) {
  struct Case {
    char const* name;
    char const* disk;  // what stands for the disk in machine.ini ("" none)
    char const* make;  // the command that makes the image beforehand
    bool remount;      // MOUNT once more from the panel
  };
  Case const cases[] = {
      // A disk with data on it whose first blocks cannot be read.
      {"unreadable", "audio0.img,1G,fault=medium:0-4095",
       "truncate -s 1G audio0.img && echo data | dd of=audio0.img conv=notrunc 2>/dev/null", false},
      {"ext2", "audio0.img,1G", "truncate -s 1G audio0.img && /sbin/mkfs.ext2 -q -F audio0.img",
       true},
      {"plain FAT32", "audio0.img,1G",
       "truncate -s 1G audio0.img && /sbin/mkfs.fat -F 32 audio0.img >/dev/null", false},
      {"missing", "", "", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempMachineRoot machine;
    ASSERT_TRUE(machine.Make("e2e-mount-bad"));
    std::string ini = MachineIni("counter", "null");
    size_t const at = ini.find("id0 = disk:audio0.img,8G\n");
    ini.replace(at, 25, *c.disk != '\0' ? std::string("id0 = disk:") + c.disk + "\n" : "");
    machine.WriteFile("home/config/settings/machine.ini", ini);
    std::string const disks = machine.Path("disks");
    std::filesystem::create_directories(disks);
    if (*c.make != '\0') {
      ASSERT_EQ(RunTool({"sh", "-c", std::string("cd '") + disks + "' && " + c.make}).status, 0);
    }
    // The image as it was, kept beside it (sparse, as the 1 GB images are
    // mostly holes) and compared byte for byte after the session.
    std::string const image = disks + "/audio0.img";
    std::string const before = machine.Path("before.img");
    bool const made = std::filesystem::exists(image);
    if (made) {
      ASSERT_EQ(RunTool({"cp", "--sparse=always", image, before}).status, 0);
    }
    {
      Session s(machine.root);
      ASSERT_TRUE(s.Started()) << s.program.Output();
      ASSERT_TRUE(s.panel.WaitLine(0, "CAN'T MOUNT DISK", seconds(30)))
          << s.Seen() << s.program.Output();
      EXPECT_TRUE(s.panel.WaitLineAt(1, 0, "RESELECT?")) << s.Seen();
      ASSERT_TRUE(s.Answer(0)) << s.Seen();
      ASSERT_TRUE(s.StartupComplete()) << s.program.Output();
      ASSERT_TRUE(s.panel.WaitLine(1, "NO DISKS MOUNTED", seconds(10))) << s.Seen();
      if (c.remount) {
        ASSERT_TRUE(s.panel.Kp4(kMount.byte, kMount.bit)) << s.Seen();
        EXPECT_TRUE(s.panel.WaitLine(0, "CAN'T MOUNT DISK", seconds(30))) << s.Seen();
        ASSERT_TRUE(s.Answer(0)) << s.Seen();
        EXPECT_TRUE(s.panel.WaitLine(1, "NO DISKS MOUNTED", seconds(10))) << s.Seen();
      }
      EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
      EXPECT_EQ(s.program.Output().find("initializing it for audio"), std::string::npos);
    }
    if (made) {
      EXPECT_EQ(RunTool({"cmp", "-s", image, before}).status, 0) << "the image was written";
    } else {
      EXPECT_FALSE(std::filesystem::exists(image)) << "an image was made";
    }
    machine.Remove();
  }
}

}  // namespace
}  // namespace e2e
