// kill -9 in the middle of burning an image onto the simulated DVD-R,
// started from the panel of the real program. The disc keeps what was
// written, in order, and says it is unfinished; the image stays in the
// image folder. At the next start the recorder comes up, the project
// plays, and the burn screen takes the disc for no blank one: it asks for
// a new disc instead of burning onto it or calling it written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

class DiscBurnKillTest : public MachineRootTest {
 protected:
  DiscBurnKillTest()
      : MachineRootTest("e2e-burn-kill",
                        WithDrive(MachineIni("counter", "null"), "id8 = optical:dvdr.img,dvd-r"),
                        true) {}
  std::string Disc() const { return machine.Path("disks/dvdr.img"); }
  // From the main screen to the burn's question, the image chosen.
  static void ToBurn(Session& s) {
    ASSERT_TRUE(Menu(s, {"FILE MENU", "BURN DATA CD/DVD"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(0, "SELECT IMAGE:", seconds(20))) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(1, "MIX.IMG", seconds(20))) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 0, "BURN TO:")) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(1, "B:", seconds(20))) << s.Seen();
  }
};

TEST_F(DiscBurnKillTest, AKillDuringABurnLeavesAnUnfinishedDiscTheNextStartTellsAsSuch) {
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  // An image of 24 MB in the image folder of the system files: its burn
  // takes some seconds at the drive's write speed.
  std::string const folder = machine.Path("volumes/ARCHIVE/System Files/Disk Images");
  std::filesystem::create_directories(folder + "/../tree");
  {
    std::ofstream take(folder + "/../tree/TAKE.BIN", std::ios::binary);
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::vector<char> chunk(1 << 20);
    for (int i = 0; i < 24; i++) {
      random.read(chunk.data(), static_cast<long>(chunk.size()));
      take.write(chunk.data(), static_cast<long>(chunk.size()));
    }
  }
  std::string const image = folder + "/MIX.IMG";
  ToolResult const made =
      RunTool({"genisoimage", "-quiet", "-r", "-J", "-V", "MIX", "-o", image, folder + "/../tree"});
  ASSERT_EQ(made.status, 0) << made.out;
  std::filesystem::remove_all(folder + "/../tree");
  std::string const imageBytes = ReadAll(image);

  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_NO_FATAL_FAILURE(ToBurn(s));
    ASSERT_TRUE(Step(s, "\r", 1, "BURN?")) << s.Seen() << s.program.Output();
    size_t const logged = s.program.Output().size();
    ASSERT_TRUE(s.program.Type("\r"));
    // Killed once two megabytes are on the disc.
    ASSERT_TRUE(WaitUntil(
        [&] {
          return s.program.Output().find("cdrecord status:   2 of", logged) != std::string::npos;
        },
        seconds(60)))
        << s.Seen() << s.program.Output().substr(logged);
    s.program.Kill();
  }

  // The disc: what was written is the image's beginning, the rest never
  // came, and its state says a track is still open.
  std::string const written = ReadAll(Disc());
  ASSERT_GE(written.size(), 2u << 20);
  ASSERT_LT(written.size(), imageBytes.size()) << "the burn had ended before the kill";
  EXPECT_EQ(written.size() % 2048, 0u);
  EXPECT_TRUE(imageBytes.compare(0, written.size(), written) == 0) << "written out of order";
  std::string const state = ReadAll(Disc() + ".disc");
  EXPECT_NE(state.find("open"), std::string::npos) << state;
  EXPECT_EQ(state.find("closed"), std::string::npos) << state;
  // The image is kept for another try.
  EXPECT_TRUE(ReadAll(image) == imageBytes);

  {
    Session s(machine.root);
    ASSERT_TRUE(s.UpMountingUnclosed());
    ASSERT_TRUE(s.Play()) << s.Seen();
    EXPECT_TRUE(s.WaitPosition(2, seconds(30))) << s.Seen();
    ASSERT_TRUE(s.Stop()) << s.Seen();
    // The unfinished disc is no blank disc: a new one is asked for.
    ASSERT_NO_FATAL_FAILURE(ToBurn(s));
    ASSERT_TRUE(Step(s, "\r", 0, "INSERT NEW DVD-R")) << s.Seen() << s.program.Output();
    EXPECT_TRUE(s.panel.WaitLineHas(1, "OR CD-R DISK", seconds(5))) << s.Seen();
    EXPECT_EQ(s.program.Output().find("BURN COMPLETE"), std::string::npos);
    EXPECT_EQ(s.program.Output().find("cdrecord started"), std::string::npos);
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "") << s.program.Output();
  }
  EXPECT_EQ(ReadAll(Disc()), written) << "nothing more written onto the disc";
}

}  // namespace
}  // namespace e2e
