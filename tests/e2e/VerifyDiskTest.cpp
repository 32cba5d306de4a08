// VERIFY DISKS and SHOW DEFECT LIST on the real program: a small disk with
// four bad sectors planted by a fault rule is verified from the panel, the
// bad sectors are counted and reassigned by the drive, a second verify
// finds the disk clean, and the defect list shows the reassigned blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

constexpr char const* kMachine =
    "[scsi]\nid0 = disk:audio0.img,1G\n"
    "id2 = disk:spare.img,16M,fault=medium:1000-1003\n"
    "[board]\ncards = 1\nmodel = standard\npreloaded = no\nrate = 48000\n"
    "[sync]\ncard = spc\n"
    "[panel]\npanel = pty\n"
    "[ide]\nmaster = system:system0.img,2G\n"
    "[audio]\ninput = counter\noutput = null\n";

class VerifyDiskTest : public MachineRootTest {
 protected:
  VerifyDiskTest() : MachineRootTest("e2e-verify", kMachine) {}
  void SetUp() override {
    MachineRootTest::SetUp();
    if (HasFatalFailure()) return;
    // Something on the spare disk, so that the first start does not take
    // it for a new disk and initialise it.
    machine.WriteFile("disks/spare.img", "NOT A BLANK DISK");
    std::filesystem::resize_file(machine.Path("disks/spare.img"), 16 << 20);
  }
  // VERIFY DISKS on id 2, to its report.
  static void Verify(Session& s, std::string const& report) {
    ASSERT_TRUE(Menu(s, {"DIAGNOSTICS MENU", "VERIFY DISKS"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(0, "VERIFY DISK", seconds(10))) << s.Seen();
    EXPECT_TRUE(s.panel.WaitLineAt(1, 0, "ID:")) << s.Seen();
    ASSERT_TRUE(Step(s, "2", 1, "ID: 2")) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLineHas(0, report, seconds(60))) << s.Seen() << s.program.Output();
    EXPECT_TRUE(s.panel.WaitLine(1, "PRESS ANY BUTTON", seconds(10))) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 1, "LOC:")) << s.Seen();
  }
};

TEST_F(VerifyDiskTest, BadSectorsAreCountedReassignedAndListed) {
  Session s(machine.root, {"/EXPERT"});
  ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();

  ASSERT_NO_FATAL_FAILURE(Verify(s, "DISK 2:   4 ERRS"));
  for (char const* line :
       {"Verifying disk 2 ...", "0001: Sector 000003e8H, LBA=000003e8H is bad",
        "LBA=000003e8H reassigned", "0004: Sector 000003ebH, LBA=000003ebH is bad",
        "Reverifying cluster beginning at 00000380H",
        "Disk 2 verified with 4 errors in 00008000H sectors.",
        "1 disks verified with 0004H defects."})
    EXPECT_TRUE(s.program.WaitFor(line, seconds(30))) << line << "\n" << s.program.Output();

  // The spares hold: the disk is clean now.
  ASSERT_NO_FATAL_FAILURE(Verify(s, "DISK 2:   0 ERRS"));

  // The grown defect list holds the four blocks.
  ASSERT_TRUE(Menu(s, {"EXPERT MENU", "SHOW DEFECT LIST"})) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLineHas(0, "DEFECT LIST:", seconds(10))) << s.Seen();
  ASSERT_TRUE(Step(s, "2", 0, "DEFECT LIST:2")) << s.Seen();
  ASSERT_TRUE(Step(s, "\r", 0, "DISK 2 DEFECTS:")) << s.Seen();
  // The index field's cursor blinks on its last digit, under the total.
  EXPECT_TRUE(s.panel.WaitLineAt(1, 0, "TOT")) << s.Seen();
  EXPECT_TRUE(s.panel.WaitLineAt(1, 4, "L:    4 DEFS")) << s.Seen();
  ASSERT_TRUE(Step(s, "\x1b[A", 1, "0001:LBA000003e8")) << s.Seen();
  ASSERT_TRUE(Step(s, "\x1b[A\x1b[A\x1b[A", 1, "0004:LBA000003eb")) << s.Seen();
  EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
}

}  // namespace
}  // namespace e2e
