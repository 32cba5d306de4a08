// The export wizard from the EXPORT key to its progress dialog, on a whole
// recorder: the files it leaves on the host volume "C:" read by soxi and
// libsndfile, the request it hands the archiver, and its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXSemaphore.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/tests/WizardFixture.h"
#include "engine/QD6.h"
#include "iface/Grafix.h"
#include "model/NPEData.h"
#include "model/Prefs.h"

namespace export_wizard_test {
namespace {

using namespace wizardtest;

class ExportWizard : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(Morvu("EXPORTS"));
  }
  // From the EXPORT key to the track step: mono or stereo, the file format,
  // the host drive C: and its folder EXPORTS, the whole project.
  void ToTrackStep(char type, char format, std::string const& device = "C:") {
    ASSERT_TRUE(OnMain());
    Key(kExportKey);
    ASSERT_EQ(Row0(), "EXPORT:         ") << Screen();
    Choose(type);
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0().substr(0, 12), "FILE FORMAT:") << Screen();
    Choose(format);
    Key(Buttons::ENTER);
    if (format == 'C') {
      // A 48 kHz project becomes 44.1 kHz audio at the quality chosen.
      ASSERT_TRUE(ScreenIs("REFORMAT QUALITY|  Q1   Q2   Q3  ")) << Screen();
      Key(Buttons::ENTER);
    }
    ASSERT_EQ(Row0().substr(0, 10), "EXPORT TO:") << Screen();
    ASSERT_NO_FATAL_FAILURE(Drive(device));
    Key(Buttons::ENTER);
    if (device != "C:") return;
    ASSERT_EQ(Row0(), "SELECT FOLDER:  ") << Screen();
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
  int round = 0;
  for (Case const c : {Case{'W', false}, Case{'B', true}}) {
    SCOPED_TRACE(c.format);
    round++;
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
    // One request made one run, sized once by the wizard and held against
    // the room once by the archiver's ready step.
    EXPECT_EQ(Logged("Create Archive Dir SONG_EXPORT rc 0"), round);
    EXPECT_EQ(Logged("Total: 000000eb blocks marked vs "), round);
    EXPECT_EQ(Logged("Total: 000000eb blocks marked"), 2 * round);
    EXPECT_EQ(theGrafix->UpdateTracksSem()->Wait(-1, 0), 0);
    theGrafix->UpdateTracksSem()->Signal();
    for (int t = 0; t < 2; t++) {
      std::string const file = Audio("T0" + std::to_string(t + 1) + "-0001.WAV");
      ASSERT_NO_FATAL_FAILURE(ExpectFormat(file, 48000, 16, 1, 30000, c.bwav));
      EXPECT_TRUE(SoxData(file, 16) == takes[t]) << file;
    }
  }
}

TEST_F(ExportWizard, AStereoPairIsOneFileInEachFormatTheStereoExportOffers) {
  std::vector<std::string> const takes = Project(3, 30000);
  controller->Prefs()->ExportLeft(2);
  controller->Prefs()->ExportRight(0);
  struct Case {
    char format;
    long rate;
    bool bwav;
  };
  for (Case const c : {Case{'W', 48000, false}, Case{'B', 48000, true}, Case{'C', 44100, false}}) {
    SCOPED_TRACE(c.format);
    std::filesystem::remove(Morvu("EXPORTS/SONG-stereo.wav"));
    ASSERT_NO_FATAL_FAILURE(ToTrackStep('S', c.format));
    // The last pair is offered (3 and 1 at first); only the right side is
    // kept, so both sides are track 2.
    ASSERT_TRUE(ScreenIs(c.format == 'W' ? "EXPORT:   TRACKS|LEFT:03 RIGHT:01"
                                         : "EXPORT:   TRACKS|LEFT:02 RIGHT:02"))
        << Screen();
    Key(Buttons::MINUS);  // no left track
    Key(Buttons::FASTFWD_FP);
    Key(Buttons::DIGIT0);
    Key(Buttons::DIGIT0 + 2);
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0().substr(0, 10), "FILE NAME:") << Screen();
    EXPECT_TRUE(ScreenIs("FILE NAME:      |SONG-stereo.wav ")) << Screen();
    Key(Buttons::ENTER);
    EXPECT_EQ(controller->Prefs()->ExportLeft(), 1);
    EXPECT_EQ(controller->Prefs()->ExportRight(), 1);
    EXPECT_EQ(archiver->ArchiveTracks(), Archiver::LogMask(2, 0));
    EXPECT_EQ(archiver->LinearMode(), 1);  // a stereo file is filled whole
    ASSERT_NO_FATAL_FAILURE(RunToEnd("EXPORT COMPLETE"));
    std::string const file = Morvu("EXPORTS/SONG-stereo.wav");
    long const frames = c.rate == 48000 ? 30000 : Soxi("-s", file);
    ASSERT_NO_FATAL_FAILURE(ExpectFormat(file, c.rate, 16, 2, frames, c.bwav));
    if (c.rate == 48000) {
      // Track 2 on both sides, sample for sample.
      std::string both;
      for (size_t i = 0; i < takes[1].size(); i += 2)
        both += takes[1].substr(i, 2) + takes[1].substr(i, 2);
      EXPECT_TRUE(SoxData(file, 16) == both);
    } else {
      EXPECT_NEAR(frames, 30000L * 44100 / 48000, 4);
      // The estimate is of the 44.1 kHz result: the 236 blocks of the pair
      // (the track on both sides) scaled by 44100/48000.
      EXPECT_EQ(Logged("Total: 000000d8 blocks marked"), 1) << log->Text();
    }
  }
}

// A stereo file of that name already in the folder: NO keeps the name
// screen and the old file, YES replaces it with the export.
TEST_F(ExportWizard, AnExistingStereoFileIsReplacedOnlyWhenTheUserSaysSo) {
  Project(2, 30000);
  std::string const file = Morvu("EXPORTS/SONG-stereo.wav");
  std::filesystem::create_directories(Morvu("EXPORTS"));
  std::ofstream(file, std::ios::binary) << "an older file";
  ASSERT_NO_FATAL_FAILURE(ToTrackStep('S', 'W'));
  Key(Buttons::ENTER);
  ASSERT_TRUE(ScreenIs("FILE NAME:      |SONG-stereo.wav ")) << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "OVERWRITE FILE? ") << Screen();
  Key(Buttons::ENTER);  // NO
  ASSERT_TRUE(ScreenIs("FILE NAME:      |SONG-stereo.wav ")) << Screen();
  EXPECT_EQ(Logged("already exists"), 1) << log->Text();
  EXPECT_EQ(std::filesystem::file_size(file), 13u);
  Key(Buttons::ENTER);
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);  // YES
  ASSERT_NO_FATAL_FAILURE(RunToEnd("EXPORT COMPLETE"));
  EXPECT_GT(std::filesystem::file_size(file), 30000u * 4);
  EXPECT_EQ(controller->Prefs()->BackupMode(), 0);
}

// A stereo file name blanked out is refused on the name step, which stays
// open, and nothing is exported.
TEST_F(ExportWizard, ABlankStereoFileNameIsRefused) {
  Project(2, 30000);
  ASSERT_NO_FATAL_FAILURE(ToTrackStep('S', 'W'));
  Key(Buttons::ENTER);
  ASSERT_TRUE(ScreenIs("FILE NAME:      |SONG-stereo.wav ")) << Screen();
  for (int i = 0; i < 16; i++) Key(Buttons::SPACE);
  Key(Buttons::ENTER);
  EXPECT_TRUE(ScreenIs("FILE NAME:      |CAN'T BE BLANK  ")) << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(NameExportFileDialog));
  Key(Buttons::CANCEL);
  EXPECT_FALSE(std::filesystem::exists(Morvu("EXPORTS")) &&
               !std::filesystem::is_empty(Morvu("EXPORTS")));
}

TEST_F(ExportWizard, NoTrackChosenKeepsTheTrackStep) {
  Project(1, 4000);
  ASSERT_NO_FATAL_FAILURE(ToTrackStep('M', 'W'));
  Choose('T');  // TRACK ARM with no track lit
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "   NO TRACKS    |   SELECTED     ");
  DialogTicks(21);
  EXPECT_TRUE(ScreenIs("EXPORT:   TRACKS|ALL    TRACK ARM")) << Screen();
  EXPECT_FALSE(std::filesystem::exists(Morvu("EXPORTS/SONG_EXPORT")));
}

TEST_F(ExportWizard, ARangeWithoutAudioOrMarksExportsNothing) {
  Project(1, 4000);
  struct Case {
    double in, out;  // seconds; negative: not set
    char const* refusal;
  };
  // A range before the take; a range of zero length (an out mark at the in
  // mark takes the in mark away); missing marks.
  for (Case const c : {Case{0.1, 0.5, "NO AUDIO SELECTD"}, Case{0.5, 0.5, "IN NOT DEFINED  "},
                       Case{-1, 0.5, "IN NOT DEFINED  "}, Case{0.5, -1, "OUT NOT DEFINED "}}) {
    SCOPED_TRACE(c.refusal);
    controller->MarkIn(c.in < 0 ? SampleNumber::Invalid()
                                : SampleNumber(kBias + static_cast<long long>(c.in * 48000)));
    controller->MarkOut(c.out < 0 ? SampleNumber::Invalid()
                                  : SampleNumber(kBias + static_cast<long long>(c.out * 48000)));
    ASSERT_TRUE(OnMain());
    Key(kExportKey);
    Key(Buttons::ENTER);  // MONO
    Choose('W');
    Key(Buttons::ENTER);
    ASSERT_NO_FATAL_FAILURE(Drive("C:"));
    Key(Buttons::ENTER);
    for (int i = 0; i < 20 && Row1().substr(0, 7) != "EXPORTS"; i++) Key(Buttons::DOWN);
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0().substr(0, 11), "TIME RANGE:") << Screen();
    Choose('M');
    Key(Buttons::ENTER);
    if (c.in >= 0 && c.out > c.in) {
      Choose('A');
      Key(Buttons::ENTER);
      Key(Buttons::ENTER);  // the name
    }
    EXPECT_EQ(Screen(), std::string(c.refusal) + "|PRESS ANY BUTTON");
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Screen();
    EXPECT_EQ(archiver->State(), Archiver::kIdle);
    EXPECT_FALSE(std::filesystem::exists(Morvu("EXPORTS/SONG_EXPORT")));
  }
}

testsupport::AtEachTestEnd const restoreStation([] { MORVU_stationFlag = 0; });

// With the station switch on, the track step is the choice of a whole
// project: all its installed storage tracks, and FORMAT to overwrite a SCSI
// medium that holds no export format.
TEST_F(ExportWizard, TheStationExportsAWholeProjectChosenByNumber) {
  Project(2, 4000);
  // Project 7 is the song; 3 is defined without a name, 5 is not defined.
  controller->System()->Projects()->GetProject(7)->Timestamp();
  controller->System()->Projects()->GetProject(3)->Name("    ");
  controller->System()->Projects()->GetProject(3)->Timestamp();
  controller->Prefs()->CurProject(7);
  MORVU_stationFlag = 1;
  ChannelMaskTemplate<LogicalChannelMaskType> const installed =
      controller->Physical2LogicalMask(engine->InstalledStorageTracksMask());
  ASSERT_FALSE(installed.IsZero());
  struct Case {
    int device;   // the archiver's device at the project step (4 holds no medium); -1 as left
    char choice;  // at "INCORRECT MEDIA:"
    int backupMode;
  } const cases[] = {{-1, 0, 0}, {4, 'F', 1}, {4, 'C', -1}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.device);
    controller->Prefs()->BackupMode(7);
    archiver->ArchiveTracks(ChannelMaskTemplate<LogicalChannelMaskType>());
    ASSERT_NO_FATAL_FAILURE(ToTrackStep('M', 'W'));
    ASSERT_TRUE(ScreenIs("SELECT PROJ:007 |SONG            ")) << Screen();
    Key(Buttons::DOWN);
    EXPECT_TRUE(ScreenIs("SELECT PROJ:003 |UNTITLED        ")) << Screen();
    Key(Buttons::UP);
    ASSERT_TRUE(ScreenIs("SELECT PROJ:007 |SONG            ")) << Screen();
    if (c.device >= 0) archiver->Device(c.device);
    Key(Buttons::ENTER);
    EXPECT_EQ(controller->Prefs()->CurProject(), 7);
    EXPECT_EQ(archiver->ArchiveTracks(), installed);
    if (c.device >= 0) {
      ASSERT_TRUE(ScreenIs("INCORRECT MEDIA:|CANCEL FORMAT   ")) << Screen();
      Choose(c.choice);
      Key(Buttons::ENTER);
    }
    if (c.backupMode < 0) {
      // CANCEL ends the export as the CANCEL key does, the mode untouched.
      EXPECT_TRUE(OnMain()) << Screen();
      EXPECT_EQ(controller->Prefs()->BackupMode(), 7);
    } else {
      EXPECT_EQ(Row0().substr(0, 12), "EXPORT NAME:") << Screen();
      EXPECT_EQ(controller->Prefs()->BackupMode(), c.backupMode);
    }
    for (int i = 0; i < 20 && !OnMain(); i++) Key(Buttons::CANCEL);
    ASSERT_TRUE(OnMain()) << Screen();
  }
}

TEST_F(ExportWizard, AReadOnlyVolumeIsRefusedAsTheDestination) {
  Project(1, 4000);
  std::filesystem::create_directories(Host("volumes/LOCKED"));
  MakeHostFile(Host("volumes/LOCKED/.morvu-volume"), "label=LOCKED\nreadonly=1\n");
  ASSERT_TRUE(OnMain());
  Key(kExportKey);
  Key(Buttons::ENTER);
  Choose('W');
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 10), "EXPORT TO:") << Screen();
  ASSERT_NO_FATAL_FAILURE(Drive("LOCKED"));
  int const device = archiver->Device();
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "INSERT WRITEABLE|      DISK      ");
  Key(Buttons::ENTER);
  // Back on the device choice; the archiver keeps its device.
  EXPECT_EQ(Row0().substr(0, 10), "EXPORT TO:") << Screen();
  EXPECT_EQ(archiver->Device(), device);
  EXPECT_FALSE(std::filesystem::exists(Host("volumes/LOCKED/SONG_EXPORT")));
}

TEST_F(ExportWizard, AFullDestinationEndsTheExportWithNoFileUnderItsName) {
  Project(2, 30000);
  // A volume with room for less than the export keeps free beside a file.
  std::filesystem::create_directories(Host("volumes/SMALL"));
  MakeHostFile(Host("volumes/SMALL/.morvu-volume"), "label=SMALL\nfree=600000\n");
  ASSERT_NO_FATAL_FAILURE(ToTrackStep('M', 'W', "SMALL"));
  // The volume's top folder is the destination.
  ASSERT_EQ(Row1(), "<root directory>") << Screen();
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 11), "TIME RANGE:") << Screen();
  Key(Buttons::ENTER);
  Choose('A');
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);  // the name
  // The archiver's messages come one a tick, each dismissed here: its
  // ready step finds the estimate larger than the room and says by how
  // much, and the export does not start.
  std::vector<std::string> said;
  for (int i = 0; i < 2000 && Row0().compare(0, 13, "EXPORT FAILED") != 0; i++) {
    if (typeid(*manager->CurDialog()) == typeid(MessageDialog)) {
      said.push_back(Screen());
      Key(Buttons::ENTER);
    } else {
      DialogTicks(1);
    }
  }
  ASSERT_EQ(Row0().substr(0, 13), "EXPORT FAILED") << Screen() << log->Text();
  EXPECT_EQ(said, (std::vector<std::string>{"NOT ENOUGH SPACE|PRESS ANY BUTTON",
                                            "556KB XTRA REQ'D|PRESS ANY BUTTON"}));
  EXPECT_EQ(Screen(), "EXPORT FAILED   |PRESS ANY BUTTON");
  // The run ended on the full disk (the archiver is reset for the next).
  EXPECT_EQ(Logged("Archiver::ErrorCode() " + std::to_string(ERR_DISK_FULL) + " ["), 1)
      << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  // Nothing was left under a file's name, nor the working file.
  for (auto const& e : std::filesystem::recursive_directory_iterator(Host("volumes/SMALL"))) {
    std::string const name = e.path().filename().string();
    EXPECT_EQ(name.find(".WAV"), std::string::npos) << e.path();
    EXPECT_EQ(name.find(".TMP"), std::string::npos) << e.path();
  }
}

// Without its device neither the export nor the import starts: the screen
// names the preference's id, or says that none is set.
TEST_F(ExportWizard, ARunWithoutItsDeviceNamesTheMissingOne) {
  Project(2, 30000);
  archiver->ResetDevice();
  struct Case {
    int preference;
    char const* row1;
  } const cases[] = {{4, " ID 4 NOT FOUND "}, {0, "  PREF NOT SET  "}};
  for (Case const& c : cases) {
    controller->Prefs()->ArchiveDevice(c.preference);
    for (bool const import : {false, true}) {
      SCOPED_TRACE(std::string(import ? "import" : "export") + " " + c.row1);
      manager->PushDialog(new Opener([import]() -> Dialog* {
        if (import) return new ImportDialog("IMPORT:", 0);
        return new ExportDialog("EXPORT:", 0);
      }));
      Settle();
      Key(Buttons::ENTER);
      EXPECT_EQ(Screen(), std::string(" ARCHIVE DEVICE |") + c.row1);
      Key(Buttons::ENTER);
      EXPECT_EQ(dynamic_cast<TapeDialog*>(manager->CurDialog()), nullptr) << Screen();
      manager->PopDialogs(1);
      Settle();
    }
  }
  EXPECT_EQ(archiver->State(), Archiver::kIdle);
}

TEST_F(ExportWizard, TheSizeOrTimeIsConfirmedAndNoCancelsWithTheLabel) {
  Project(2, 30000);
  struct Case {
    int ask;
    char const* question;
  };
  // Two tracks of 60000 bytes (235 blocks); well under a minute at the
  // device's rate.
  for (Case const c : {Case{1, " 118KB REQUIRED"}, Case{2, "1 MINUTE"}}) {
    SCOPED_TRACE(c.ask);
    controller->Prefs()->ShowBackupSize(c.ask);
    ASSERT_NO_FATAL_FAILURE(ToTrackStep('M', 'W'));
    Choose('A');
    Key(Buttons::ENTER);
    Key(Buttons::ENTER);  // the name
    std::string question = c.question;
    question.resize(16, ' ');
    EXPECT_EQ(Row0(), question) << Screen();
    EXPECT_TRUE(ScreenIs(question + "|PROCEED? NO YES ")) << Screen();
    Choose('N');
    Key(Buttons::ENTER);
    EXPECT_EQ(Screen(), "EXPORT: CANCEL'D|PRESS ANY BUTTON");
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Screen();
    EXPECT_EQ(archiver->State(), Archiver::kIdle);
    EXPECT_FALSE(std::filesystem::exists(Morvu("EXPORTS/SONG_EXPORT")));
  }
}

}  // namespace

}  // namespace export_wizard_test
