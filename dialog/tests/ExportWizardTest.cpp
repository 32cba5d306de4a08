// The export wizard from the EXPORT key to its progress dialog, on a whole
// recorder: the files it leaves on the host volume "C:" read by soxi and
// libsndfile, the request it hands the archiver, and its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RTXSemaphore.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/tests/WizardFixture.h"
#include "iface/Grafix.h"
#include "model/NPEData.h"
#include "model/Prefs.h"

namespace {

using namespace wizardtest;

class ExportWizard : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(Morvu("EXPORTS"));
  }
  void Choose(char hotKey) { Key(Buttons::LETTER_A + static_cast<unsigned>(hotKey - 'A')); }
  // The device field on the second line moved to the entry that begins so.
  void Device(std::string const& prefix) {
    for (int i = 0; i < 20 && Row1().compare(0, prefix.size(), prefix) != 0; i++)
      Key(Buttons::DOWN);
    for (int i = 0; i < 40 && Row1().compare(0, prefix.size(), prefix) != 0; i++) Key(Buttons::UP);
    ASSERT_EQ(Row1().substr(0, prefix.size()), prefix) << Screen() << log->Text();
  }
  // From the EXPORT key to the track step: mono or stereo, the file format,
  // the host drive C: and its folder EXPORTS, the whole project.
  void ToTrackStep(char type, char format) {
    ASSERT_TRUE(OnMain());
    Key(kExportKey);
    ASSERT_EQ(Row0(), "EXPORT:         ") << Screen();
    Choose(type);
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0().substr(0, 12), "FILE FORMAT:") << Screen();
    Choose(format);
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0().substr(0, 10), "EXPORT TO:") << Screen();
    ASSERT_NO_FATAL_FAILURE(Device("C:"));
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0().substr(0, 2), "C:") << Screen();
    for (int i = 0; i < 20 && Row1().substr(0, 7) != "EXPORTS"; i++) Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(0, 7), "EXPORTS") << Screen();
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0().substr(0, 11), "TIME RANGE:") << Screen();
    Key(Buttons::ENTER);
  }
  // The progress dialog followed to the closing message.
  void RunToEnd(std::string const& closing) {
    ASSERT_TRUE(TicksUntil(closing)) << Screen() << log->Text();
    Key(Buttons::ENTER);
    ASSERT_TRUE(OnMain()) << Screen();
  }
  std::string Audio(std::string const& name) const {
    return Morvu("EXPORTS/SONG_EXPORT/Audio Files/" + name);
  }
};

TEST_F(ExportWizard, MonoTracksBecomeOneFilePerTrackInEachWaveFormat) {
  std::vector<std::string> const takes = Project(2, 30000);
  struct Case {
    char format;
    bool bwav;
  };
  for (Case const c : {Case{'W', false}, Case{'B', true}}) {
    SCOPED_TRACE(c.format);
    std::filesystem::remove_all(Morvu("EXPORTS/SONG_EXPORT"));
    ASSERT_NO_FATAL_FAILURE(ToTrackStep('M', c.format));
    ASSERT_EQ(Row0(), "EXPORT:   TRACKS") << Screen();
    Choose('A');
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0().substr(0, 12), "EXPORT NAME:") << Screen();
    Key(Buttons::ENTER);
    // The request the wizard left for the archiver.
    EXPECT_EQ(archiver->WaveFormat(), c.bwav ? 1 : 0);
    EXPECT_EQ(archiver->TimeRange(), Archiver::kAll);
    EXPECT_EQ(archiver->LinearMode(), 0);
    EXPECT_EQ(archiver->ArchiveTracks(), controller->LocalValidTracks());
    EXPECT_STREQ(controller->ArchiveFileName(), "SONG");
    // The progress holds the display's track lock while it exists.
    EXPECT_NE(theGrafix->UpdateTracksSem()->Wait(-1, 0), 0);
    ASSERT_NO_FATAL_FAILURE(RunToEnd("EXPORT COMPLETE"));
    EXPECT_EQ(theGrafix->UpdateTracksSem()->Wait(-1, 0), 0);
    theGrafix->UpdateTracksSem()->Signal();
    for (int t = 0; t < 2; t++) {
      std::string const file = Audio("T0" + std::to_string(t + 1) + "-0001.WAV");
      ASSERT_NO_FATAL_FAILURE(ExpectFormat(file, 48000, 16, 1, 30000, c.bwav));
      EXPECT_TRUE(SoxData(file, 16) == takes[t]) << file;
    }
  }
}

}  // namespace
