// The mixer's automation files between the floppy disk and the project's
// folder \MIXER of the audio disk, both ways: what each side holds read by
// mtools, the erase question and a floppy that cannot take the files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialog/edit/tests/AudioDiskFixture.h"
#include "dialog/edit/tests/FloppyFixture.h"
#include "dialog/settings/PrefsDialogs.h"
#include "file/filelib/records/FileBuffer.h"
#include "model/Prefs.h"

namespace mix_automation_floppy_test {
namespace {

using namespace disktest;

class MixAutomationFloppyTest : public AudioDiskTest {
 protected:
  void SetUp() override {
    AudioDiskTest::SetUp();
    if (HasFatalFailure()) return;
    controller->Prefs()->CurProject(12);
    floppy = std::make_unique<floppytest::Floppy>(machine.root);
    ASSERT_NO_FATAL_FAILURE(floppy->Insert());
  }
  void TearDown() override {
    floppy.reset();
    AudioDiskTest::TearDown();
  }
  void CopyTo(char hotKey) {
    ASSERT_TRUE(OnMain());
    Show(new SelectMixerDialog(0));
    Screen("COPY FILES TO", " PROJECT  FLOPPY");
    Key(Letter(hotKey));
    Key(Buttons::ENTER);
  }
  void BackToMain() {
    Key(Buttons::ENTER);
    for (int i = 0; i < 400 && !OnMain(); i++) DialogTicks(1);
    EXPECT_TRUE(OnMain());
  }
  std::string Project(std::string const& name) {
    std::string const host = CopyOut("/MIXER/" + name);
    std::ifstream in(host, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::unique_ptr<floppytest::Floppy> floppy;
};

TEST_F(MixAutomationFloppyTest, FilesOfTheFloppyBecomeTheProjectsAndGoBack) {
  floppy->Eject();
  floppy->Put({{"AUTO.DAT", "auto data"}, {"SNAP.DAT", std::string(5000, 's')}});
  ASSERT_NO_FATAL_FAILURE(floppy->Insert());

  // Into the project: \MIXER is made, the floppy's files are named for
  // project 12, the ones it lacks are skipped.
  ASSERT_NO_FATAL_FAILURE(CopyTo('P'));
  Shown("AUTOMATION FILES", "COPIED TO PROJ");
  BackToMain();
  EXPECT_EQ(Names("/MIXER"), (std::set<std::string>{"AUTO_12.DAT", "SNAP_12.DAT"}));
  EXPECT_EQ(Project("AUTO_12.DAT"), "auto data");
  EXPECT_EQ(Project("SNAP_12.DAT"), std::string(5000, 's'));

  // Back onto the floppy: both files are there already, so the erase is
  // asked once; YES replaces them with the project's.
  ASSERT_EQ(Volume()->RemoveFile("\\MIXER\\SNAP_12.DAT"), 0);
  FileBuffer* buffer = nullptr;
  ASSERT_EQ(Volume()->FileOpen(&buffer, "\\MIXER\\EQLIB_12.DAT", 1, false, false), 0);
  int written = 0;
  ASSERT_EQ(buffer->Write("eq library", 10, &written), 0);
  ASSERT_EQ(Volume()->FileClose(buffer), 0);
  ASSERT_NO_FATAL_FAILURE(CopyTo('F'));
  Shown("ERASE OLD FILES?", "     NO YES");
  Pick('Y');
  Shown("AUTOMATION FILES", "COPIED TO FLOPPY");
  BackToMain();
  EXPECT_FALSE(theFileSystem->Volume(10)->IsMounted());
  floppy->Eject();
  // SNAP.DAT was not the project's: it stays as it was.
  std::string const names = floppy->Names();
  EXPECT_NE(names.find("::/AUTO.DAT"), std::string::npos) << names;
  EXPECT_NE(names.find("::/EQLIB.DAT"), std::string::npos) << names;
  EXPECT_NE(names.find("::/SNAP.DAT"), std::string::npos) << names;
  EXPECT_EQ(floppy->Get("AUTO.DAT"), "auto data");
  EXPECT_EQ(floppy->Get("EQLIB.DAT"), "eq library");
  EXPECT_EQ(floppy->Get("SNAP.DAT"), std::string(5000, 's'));
}

TEST_F(MixAutomationFloppyTest, NoToTheEraseOrAFullFloppyAbortsTheCopy) {
  ASSERT_EQ(Volume()->CreateDir("\\MIXER", 32, false), 0);
  FileBuffer* buffer = nullptr;
  ASSERT_EQ(Volume()->FileOpen(&buffer, "\\MIXER\\CUE_12.DAT", 1, false, false), 0);
  std::string const big(1200000, 'c');
  int written = 0;
  ASSERT_EQ(buffer->Write(big.data(), static_cast<int>(big.size()), &written), 0);
  ASSERT_EQ(Volume()->FileClose(buffer), 0);
  floppy->Eject();
  floppy->Put({{"CUE.DAT", "old cues"}, {"DYLIB.DAT", std::string(400000, 'd')}});
  ASSERT_NO_FATAL_FAILURE(floppy->Insert());

  ASSERT_NO_FATAL_FAILURE(CopyTo('F'));
  Shown("ERASE OLD FILES?", "     NO YES");
  Key(Buttons::ENTER);  // NO
  Shown("ERROR:AUTOMATION", "COPY ABORTED");
  BackToMain();

  // The new cues do not fit beside DYLIB.DAT: the floppy keeps what it had.
  ASSERT_NO_FATAL_FAILURE(CopyTo('F'));
  Shown("ERASE OLD FILES?", "     NO YES");
  Pick('Y');
  Shown("ERROR:AUTOMATION", "COPY ABORTED");
  BackToMain();
  floppy->Eject();
  EXPECT_EQ(floppy->Get("CUE.DAT"), "old cues");
  EXPECT_EQ(floppy->Get("DYLIB.DAT").size(), 400000u);
}

}  // namespace
}  // namespace mix_automation_floppy_test
