// The import wizard from the IMPORT key to its progress dialog, on a whole
// recorder: a folder of files made by sox on the host volume "C:", the
// file checks and format choices, and the audio that lands on the tracks,
// compared with sox's reading of the source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialog/export/ExportDialogs.h"
#include "dialog/tests/WizardFixture.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace import_wizard_test {
namespace {

using namespace wizardtest;

constexpr unsigned kImportKey = 490;

class ImportWizard : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(Morvu("IMPORTS"));
    controller->Song()->SampleRate(48000);
    controller->Song()->AudioFormat(0);
  }
  std::string Source(std::string const& name) const { return Morvu("IMPORTS/" + name); }
  void Sox(std::string const& name, std::string const& options, double seconds) {
    std::string const out =
        archivertest::Shell("sox -n " + options + " '" + Source(name) + "' synth " +
                            std::to_string(seconds) + " sine 300-3000 vol 0.7");
    ASSERT_TRUE(std::filesystem::exists(Source(name))) << out;
  }
  // From the IMPORT key to the choice of files in the folder IMPORTS of C:.
  void ToChoice() {
    ASSERT_TRUE(OnMain());
    Key(kImportKey);
    ASSERT_EQ(Row0().substr(0, 12), "IMPORT FROM:") << Screen();
    ASSERT_NO_FATAL_FAILURE(Drive("C:"));
    Key(Buttons::ENTER);
    for (int i = 0; i < 20 && Row1().substr(0, 7) != "IMPORTS"; i++) Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(0, 7), "IMPORTS") << Screen();
    Key(Buttons::ENTER);
    ASSERT_TRUE(ScreenIs("IMPORT FILES:   |ALL FILES       ")) << Screen();
  }
  // IMPORTS holding mono 16-bit sine sweeps (name, rate, seconds) and one
  // file of the text, no audio; then the choice of its files.
  struct Sweep {
    char const* name;
    int rate;
    double seconds;
  };
  void ToChoiceOf(std::vector<Sweep> const& sweeps, std::string const& other,
                  std::string const& text) {
    for (Sweep const& w : sweeps)
      ASSERT_NO_FATAL_FAILURE(
          Sox(w.name, "-r " + std::to_string(w.rate) + " -b 16 -c 1", w.seconds));
    std::ofstream(Source(other)) << text;
    ASSERT_NO_FATAL_FAILURE(ToChoice());
  }
  // The audio of a track, region by region, as the file bytes under it.
  std::string TrackAudio(int track) {
    std::string all;
    for (Region const* r : Regions(controller->Song()->RegionList(track))) all += RegionBytes(r, 2);
    return all;
  }
  // The file of the letter shows its format and is refused at SPACE; the
  // error dismissed.
  void Refused(char letter, std::string const& row0) {
    Choose(letter);
    EXPECT_EQ(Row0(), row0) << Screen();
    Key(Buttons::SPACE);
    EXPECT_EQ(Screen(), "WAV HEADER ERROR|CANT IMPORT FILE");
    Key(Buttons::ENTER);
  }
  void RunToEnd(std::string const& closing) {
    ASSERT_TRUE(TicksUntil(closing)) << Screen() << log->Text();
    Key(Buttons::ENTER);
    ASSERT_TRUE(OnMain()) << Screen();
  }
};

TEST_F(ImportWizard, AllFilesOfAFolderLandOnTheTracksTheirNamesAskFor) {
  ASSERT_NO_FATAL_FAILURE(ToChoiceOf(
      {{"T02 kick.wav", 48000, 0.5}, {"bass-t05.wav", 48000, 0.4}, {"pad.wav", 48000, 0.3}},
      "notes.txt", "not audio\n"));
  Key(Buttons::ENTER);
  // All files share one format: it is offered as it is.
  ASSERT_TRUE(ScreenIs("PCM 48/16 FORMAT|REFORMAT  ACCEPT")) << Screen();
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(RunToEnd("IMPORT COMPLETE"));
  EXPECT_EQ(TrackAudio(1), SoxRaw(Source("T02 kick.wav"), 1, 16));
  EXPECT_EQ(TrackAudio(4), SoxRaw(Source("bass-t05.wav"), 1, 16));
  // The file without a track in its name takes the first free one.
  EXPECT_EQ(TrackAudio(0), SoxRaw(Source("pad.wav"), 1, 16));
  EXPECT_EQ(TrackAudio(0).size(), 0.3 * 48000 * 2);
  for (int t : {2, 3, 5}) EXPECT_TRUE(Regions(controller->Song()->RegionList(t)).empty()) << t;
}

TEST_F(ImportWizard, TheFileBrowserChecksEachFileBeforeItIsListed) {
  ASSERT_NO_FATAL_FAILURE(
      ToChoiceOf({{"a-ok.wav", 48000, 0.2}, {"b-slow.wav", 2000, 0.2}, {"c-cd.wav", 44100, 0.2}},
                 "d-text.wav", "RIFF but nothing else\n"));
  Key(Buttons::DOWN);  // SELECTED FILES
  Key(Buttons::ENTER);
  // The files are walked in the folder's order; a letter key goes to the
  // file that begins with it. The line shows the name (the folder part is
  // scrolled off to the left).
  Choose('A');
  ASSERT_TRUE(ScreenIs("PCM 48/16 TRK:  |a-ok.wav        ")) << Screen();
  Key(Buttons::LEFT);
  EXPECT_TRUE(ScreenIs("PCM 48/16 TRK:  |/a-ok.wav       ")) << Screen();
  Key(3);  // track key 3
  EXPECT_EQ(Row0(), "PCM 48/16 TRK:03") << Screen();
  // A rate the import does not take shows what it is, and is refused.
  Refused('B', "PCM  2/16 TRK:  ");
  EXPECT_EQ(Row0(), "PCM  2/16 TRK:  ") << Screen();
  Choose('C');
  Key(Buttons::PLUS);  // on the first free track
  EXPECT_EQ(Row0(), "PCM441/16 TRK:01") << Screen();
  // A file that is no audio file.
  Refused('D', "???FORMAT TRK:  ");
  for (int i = 0; i < 6 && Row0() != "END OF DIRECTORY"; i++) Key(Buttons::DOWN);
  EXPECT_EQ(Screen(), "END OF DIRECTORY|PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  // Two rates: the choice to reformat, or to go back and view the list.
  Key(Buttons::ENTER);
  ASSERT_TRUE(ScreenIs("MULTIPLE FORMATS|REFORMAT    VIEW")) << Screen();
  Choose('V');
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0().substr(10, 4), "TRK:") << Screen();  // the file step again
  EXPECT_EQ(archiver->CountFiles(-1), 2);
  // Reformatted to the project's 48 kHz and 16 bits.
  Key(Buttons::ENTER);
  Choose('R');
  Key(Buttons::ENTER);
  ASSERT_TRUE(ScreenIs("SAMPLE RATE:    |  48      KHz   ")) << Screen();
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0(), "BIT RESOLUTION: ") << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(ScreenIs("REFORMAT QUALITY|  Q1   Q2   Q3  ")) << Screen();
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(RunToEnd("IMPORT COMPLETE"));
  EXPECT_EQ(TrackAudio(2), SoxRaw(Source("a-ok.wav"), 1, 16));
  // The 44.1 kHz file arrives at 48 kHz: as long as sox makes it.
  EXPECT_NEAR(static_cast<double>(TrackAudio(0).size()),
              static_cast<double>(SoxRaw(Source("c-cd.wav"), 1, 16, "rate 48000").size()), 64);
}

TEST_F(ImportWizard, AFileThatChangesAfterItsCheckLeavesItsTrackEmpty) {
  ASSERT_NO_FATAL_FAILURE(Sox("T01 vox.wav", "-r 48000 -b 16 -c 1", 0.5));
  ASSERT_NO_FATAL_FAILURE(ToChoice());
  Key(Buttons::ENTER);
  ASSERT_TRUE(ScreenIs("PCM 48/16 FORMAT|REFORMAT  ACCEPT")) << Screen();
  // Another writer replaces the file once it has been checked.
  std::ofstream(Source("T01 vox.wav"), std::ios::trunc) << "gone";
  Key(Buttons::ENTER);
  ASSERT_TRUE(TicksUntil("CAN'T READ FILE:")) << Screen() << log->Text();
  EXPECT_EQ(Row1(), "T01 vox.wav     ");
  Key(Buttons::ENTER);
  ASSERT_TRUE(TicksUntil("IMPORT FAILED")) << Screen();
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_TRUE(Regions(controller->Song()->RegionList(0)).empty());
  EXPECT_EQ(archiver->CountFiles(-1), 0);
}

TEST_F(ImportWizard, TheClipboardTakesOnlyTheProjectsRateAndWidth) {
  ASSERT_NO_FATAL_FAILURE(Sox("cd.wav", "-r 44100 -b 16 -c 1", 0.2));
  ASSERT_TRUE(OnMain());
  Key(kImportKey + 1);  // IMPORT CLIP
  ASSERT_EQ(Row0().substr(0, 12), "IMPORT FROM:") << Screen();
  ASSERT_NO_FATAL_FAILURE(Drive("C:"));
  Key(Buttons::ENTER);
  for (int i = 0; i < 20 && Row1().substr(0, 7) != "IMPORTS"; i++) Key(Buttons::DOWN);
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);  // ALL FILES
  ASSERT_TRUE(ScreenIs("PCM441/16 FORMAT|REFORMAT  ACCEPT")) << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "CAN'T IMPORT 44K|FILE TO 48K CLIP");
  Key(Buttons::ENTER);
  // Back on the format step, to reformat; a clip at another rate is refused
  // there too.
  ASSERT_TRUE(ScreenIs("PCM441/16 FORMAT|REFORMAT  ACCEPT")) << Screen();
  Choose('R');
  Key(Buttons::ENTER);
  ASSERT_TRUE(ScreenIs("SAMPLE RATE:    |  48      KHz   ")) << Screen();
  Key(Buttons::DOWN);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "CAN'T IMPORT 47K") << Screen();
  Key(Buttons::ENTER);
  Key(Buttons::UP);
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0(), "BIT RESOLUTION: ") << Screen();
  EXPECT_EQ(archiver->GetTargetSampleRate(), 48000);
}

TEST_F(ImportWizard, AnAudioDiskWithoutRoomCancelsBeforeAnythingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(Sox("T01 vox.wav", "-r 48000 -b 16 -c 1", 0.5));
  // Room for 10000 bytes beyond the space kept for recording.
  long long const reserved = static_cast<long long>(engine->ReservedDiskSpace()) * 1024;
  ASSERT_EQ(Volume()->ReserveFile("\\FILLER.BIN", Volume()->FreeBytes() - reserved - 10000), 0);
  ASSERT_NO_FATAL_FAILURE(ToChoice());
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);  // ACCEPT
  EXPECT_EQ(Row0(), "AUDIO DRIVE FULL") << Screen();
  EXPECT_EQ(Row1().substr(Row1().find(' ')), " XTRA REQ'D") << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "IMPORT CANCELLED|PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_EQ(imports->made, 0);
  EXPECT_TRUE(Regions(controller->Song()->RegionList(0)).empty());
}

// A project import is named after its folder, or, for a folder "Audio
// Files", after the folder that holds it up to its track range.
struct FolderCase {
  char const* parent;  // empty: the files lie in `folder` of IMPORTS
  char const* folder;
  char const* name;
};

class ImportProjectName : public ImportWizard, public ::testing::WithParamInterface<FolderCase> {
 protected:
  // Down the folders until the row names one, then the key.
  void Pick(std::string const& shown, unsigned key) {
    for (int i = 0; i < 20 && Row1().find(shown) == std::string::npos; i++) Key(Buttons::DOWN);
    ASSERT_NE(Row1().find(shown), std::string::npos) << Screen();
    Key(key);
  }
};

TEST_P(ImportProjectName, TheProjectTakesTheFoldersName) {
  FolderCase const c = GetParam();
  std::string const parent = c.parent[0] != 0 ? std::string(c.parent) + "/" : "";
  std::filesystem::create_directories(Source(parent + c.folder));
  ASSERT_NO_FATAL_FAILURE(Sox(parent + c.folder + "/T01 a.wav", "-r 48000 -b 16 -c 1", 0.1));
  ASSERT_TRUE(OnMain());
  Key(kImportKey);
  ASSERT_NO_FATAL_FAILURE(Drive("C:"));
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(Pick("IMPORTS", Buttons::PLUS));
  // The row may show the end of a long name: a piece of its middle.
  if (c.parent[0] != 0) {
    ASSERT_NO_FATAL_FAILURE(Pick(std::string(c.parent).substr(4, 8), Buttons::PLUS));
  }
  ASSERT_NO_FATAL_FAILURE(Pick(std::string(c.folder).substr(4, 8), Buttons::ENTER));
  ASSERT_TRUE(ScreenIs("IMPORT FILES:   |ALL FILES       ")) << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(ScreenIs("PCM 48/16 FORMAT|REFORMAT  ACCEPT")) << Screen();
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(RunToEnd("IMPORT COMPLETE"));
  // The project the audio went to (the empty current one), under its new
  // name.
  ::Project const* p =
      controller->System()->Projects()->GetProject(controller->Prefs()->CurProject());
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->Name(), c.name);
  EXPECT_STREQ(controller->Song()->Name(), c.name);
  EXPECT_EQ(TrackAudio(0), SoxRaw(Source(parent + c.folder + "/T01 a.wav"), 1, 16));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ImportProjectName,
    ::testing::Values(FolderCase{"Mix (T1-24)", "Audio Files", "Mix "},
                      // No track range: the name stays whole.
                      FolderCase{"Live (T0-24)", "Audio Files", "Live (T0-24)"},
                      FolderCase{"", "Session Twenty Chars", "Session Twenty C"},
                      FolderCase{"Band Rehearsal Night", "Audio Files", "Band Rehearsal N"}));

// The import of all files of a recorder disk's folder enters the folder
// and walks it as one step: another task's move or restore of the disk's
// explorer waits for it. Inside the walk the remote going up a folder made
// the walk go on in the folder above; between the entry and the walk the
// disk scan's restore put the explorer at the top, which was walked. Either
// way the top's file was offered for the import, not the folder's.
TEST_F(ImportWizard, AllFilesOfARecorderDisksFolderAreWalkedAsOneStep) {
  testsupport::HeldDisk* held = nullptr;
  ASSERT_NO_FATAL_FAILURE(HeldSecondDisk(&held));
  controller->Prefs()->ArchiveDevice(4);
  MoDirExplorer* const disk = theFileSystem->SCSIExplr(4);
  disk->DeviceName("4");
  struct Case {
    char const* what;
    testsupport::Hold* at;
    std::function<void()> other;
  };
  Case const cases[] = {
      {"a move inside the walk", &held->hold, [&] { disk->OpenParentDirectory(); }},
      {"a restore between the entry and the walk", &held->enter, [&] { disk->InitRestore(held); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    log->Clear();
    ASSERT_EQ(disk->InitExplorer("", "", 0, held, 1), 0);
    ASSERT_EQ(disk->SelectFile("TAKES", MoDirExplorer::kFolderKind), 0);
    manager->PushDialog(new ImportChoiceDialog(0));
    Settle();
    ASSERT_TRUE(ScreenIs("IMPORT FILES:   |ALL FILES       ")) << Screen();
    c.at->Arm();
    // The choice goes in without waiting for the dialog task, which stops
    // in its step.
    ASSERT_EQ(manager->QueueEvent(MorvuEvent(MorvuEvent::kPress, Buttons::ENTER), 0), 1);
    ASSERT_EQ(manager->QueueEvent(MorvuEvent(MorvuEvent::kRelease, Buttons::ENTER), 0), 1);
    ASSERT_TRUE(testsupport::Eventually([&] { return c.at->Reached(); }));
    auto other = std::make_unique<testsupport::Step>(c.other);
    ASSERT_TRUE(testsupport::Eventually(
        [&] { return other->Done() || testsupport::LockAwaited(FileSystem::SyncSem()); }));
    EXPECT_FALSE(other->Done()) << "the other task's step ran inside the import's";
    c.at->Release();
    other.reset();
    Settle();
    // Each file offered is read by the archiver's check; none is audio.
    auto offered = [&](std::string const& name) {
      for (std::string const& line : log->Strings())
        if (line.find("Read from") != std::string::npos &&
            line.find("/" + name + " rc") != std::string::npos)
          return true;
      return false;
    };
    for (char const* name : {"A.TXT", "B.TXT", "C.TXT"})
      EXPECT_TRUE(offered(name)) << name << " was not offered";
    EXPECT_FALSE(offered("TOP.TXT")) << "a file of another folder was offered";
    EXPECT_TRUE(ScreenIs(" NO VALID FILES |PRESS ANY BUTTON")) << Screen();
    Key(Buttons::ENTER);
    Key(Buttons::CANCEL);
  }
}

}  // namespace

}  // namespace import_wizard_test
