// The notes of a project written and read from the panel: the notes menu,
// the line editor with its track sheet, their refusals at the ends, and the
// notes kept by the project on the disk over a save and a reload.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>

#include "dialog/edit/tests/AudioDiskFixture.h"
#include "dialog/edit/tests/BlankDiscFixture.h"
#include "dialog/disk/tests/StudioServer.h"
#include "dialog/edit/ProjNotesDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/ValueField.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/system/NetworkDialogs.h"
#include "model/Project.h"
#include "model/System.h"
#include "platform/storage/HostPaths.h"
#include "dialog/tests/NotesSaveFixture.h"
#include "dialog/tests/PdfViewer.h"
#include "tests/support/Bytes.h"

namespace proj_notes_dialogs_test {
namespace {

using testsupport::ReadAll;

using namespace disktest;

constexpr unsigned kProjNotes = 418;

class ProjNotesTest : public NotesSaveTest {
 protected:
  void SetUp() override {
    NotesSaveTest::SetUp();
    Current(3, "MIX");
    controller->TraceFlag(1);
  }
  std::string TempFile(std::string const& name) {
    char letter[8], root[1024], system[1024];
    EXPECT_EQ(theFileSystem->GetSystemPath(letter, root, system, "Temp"), 0);
    return std::string(letter) + ":" + system + "/Temp/" + name;
  }
  ::Song* Song() const { return controller->Song(); }
  // From the main screen: PROJECT NOTES, SAVE, the format (its letter, or
  // ENTER on the one shown for 0), then the drive whose row begins with the
  // prefix chosen in SAVE TO:.
  void SaveToDrive(char format, std::string const& prefix) {
    Key(kProjNotes);
    Key(Letter('S'));
    Key(Buttons::ENTER);
    ASSERT_NO_FATAL_FAILURE(SaveAs(format));
    for (int i = 0; i < 20 && Row1().rfind(prefix, 0) != 0; i++) Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(0, prefix.size()), prefix) << Row1();
    Key(Buttons::ENTER);
  }
};

TEST_F(ProjNotesTest, LinesAndTrackNotesTypedOnThePanelStayWithTheProject) {
  // A document of an earlier opening is replaced.
  ASSERT_EQ(theFileSystem->CreateFile(TempFile("OLD.TXT").c_str(), 0), 0);
  Key(kProjNotes);
  Screen("PROJECT NOTES:", "VIEW  EDIT  SAVE");
  EXPECT_FALSE(theFileSystem->IsFile(TempFile("OLD.TXT").c_str(), 0));
  std::string const name = controller->ProjNotesFileName();
  EXPECT_EQ(name, "MIX_01-24_P003");
  EXPECT_TRUE(theFileSystem->IsFile(TempFile(name + ".TXT").c_str(), 0)) << log->Text();

  Key(Letter('E'));
  Key(Buttons::ENTER);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesEditDialog));
  Screen("NOTES    LINE:01", "");
  Type("TAKE 2");
  Screen("NOTES    LINE:01", "take 2");
  Key(Buttons::DOWN);
  Screen("NOTES    LINE:02", "");
  Type("KEEP");
  // UP past the first line: the lines typed are stored before the refusal.
  Key(Buttons::UP);
  Key(Buttons::UP);
  Screen(" NO MORE LINES  ", "PRESS ANY BUTTON");
  EXPECT_STREQ(Song()->ProjNotes(0), "take 2");
  EXPECT_STREQ(Song()->ProjNotes(1), "keep");
  Key(Buttons::ENTER);
  Screen("NOTES    LINE:01", "take 2");

  // A track key: the track sheet for it; further keys switch tracks.
  Key(3);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesTrackSheetDialog));
  Screen("NOTES FOR TRK:03", "");
  Type("GTR");
  Key(5);
  Screen("NOTES FOR TRK:05", "");
  EXPECT_STREQ(Song()->TrackNotes(2), "gtr");
  Type("VOX");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_STREQ(Song()->TrackNotes(4), "vox");
  EXPECT_GT(Commands("DirtyState"), 0);

  // Saved with the project and read back from the disk over changed notes.
  ASSERT_EQ(controller->SaveProject(3, 1, 0), 0) << log->Text();
  for (int line : {0, 1}) Song()->ProjNotes(line, "CHANGED");
  for (int track : {2, 4}) Song()->TrackNotes(track, "");
  ASSERT_EQ(controller->LoadProject(3, 1, nullptr, 1, 0), 0) << log->Text();
  EXPECT_STREQ(Song()->ProjNotes(0), "take 2");
  EXPECT_STREQ(Song()->ProjNotes(1), "keep");
  EXPECT_STREQ(Song()->TrackNotes(2), "gtr");
  EXPECT_STREQ(Song()->TrackNotes(4), "vox");

  // The editor shows what the project holds.
  Key(kProjNotes);
  Key(Letter('E'));
  Key(Buttons::ENTER);
  Screen("NOTES    LINE:01", "take 2");
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
}

TEST_F(ProjNotesTest, TheLastLineAndTheLengthOfALineAreBounded) {
  Show(new ProjNotesEditDialog(0));
  for (int i = 0; i < 98; i++) Key(Buttons::DOWN);
  Screen("NOTES    LINE:99", "");
  Key(Buttons::DOWN);
  Screen(" NO MORE LINES  ", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  Screen("NOTES    LINE:99", "");
  // A line takes 255 characters; what is typed past them is not kept.
  std::string typed;
  for (int i = 0; i < 262; i++) typed += static_cast<char>('A' + i % 26);
  Type(typed);
  Key(Buttons::ENTER);
  std::string lower = typed.substr(0, 255);
  for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
  EXPECT_EQ(std::string(Song()->ProjNotes(98)), lower);
  EXPECT_STREQ(Song()->ProjNotes(97), "");
}

// VIEW converts the document into a PDF of its own in Temp and shows it on
// the machine's viewer; ending the view mode closes the notes menu too.
TEST_F(ProjNotesTest, ViewShowsThePdfOfTheNotesInTheViewer) {
  Song()->ProjNotes(0, "strings overdub");
  std::string const viewer = dialogtests::FakePdfViewer(machine.root);
  Key(kProjNotes);
  Screen("PROJECT NOTES:", "VIEW  EDIT  SAVE");
  Key(Buttons::ENTER);
  // The converter and the viewer are processes of their own, and the writer
  // waits a while on the recorder's clock after its converter: the clock
  // goes on until the viewer has been given the file.
  std::string const opened = dialogtests::ViewerOpened(viewer, [this] { StepTicks(10); });
  Screen("'CANCEL' TO EXIT", "  PDF VIEW MODE ");
  std::string const name = std::filesystem::path(opened).filename().string();
  EXPECT_EQ(name.rfind("MIX_01-24_P003@", 0), 0u) << opened;
  EXPECT_EQ(name.size() - name.rfind(".PDF"), 4u) << opened;
  // The PDF holds the document, as ghostscript reads its text.
  platform::RunResult const text = Tool(
      "/usr/bin/gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite", "-sOutputFile=-", opened});
  EXPECT_TRUE(text.Succeeded()) << text.errors;
  EXPECT_NE(text.output.find("Project Notes"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("strings overdub"), std::string::npos) << text.output;
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
}

TEST_F(ProjNotesTest, SaveAsKeepsTheChosenFormatForTheSave) {
  Key(kProjNotes);
  Key(Letter('S'));
  Key(Buttons::ENTER);
  Screen("SAVE AS:", "   TXT    PDF   ");
  Key(Letter('P'));
  Key(Buttons::ENTER);
  EXPECT_EQ(controller->ProjNotesFormat(), 1);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesSaveToDialog));
  EXPECT_EQ(manager->CurDialog()->PopLevels(), 2);
}

// The save chain from the panel onto a host volume: format, drive, folder
// and name; the files read back from the host folder (the PDF by
// ghostscript), and an existing file kept unless YES is answered.
class ProjNotesSaveTest : public ProjNotesTest {
 protected:
  void SetUp() override {
    ProjNotesTest::SetUp();
    std::filesystem::create_directories(Notes("MIXES"));
    std::ofstream(Notes(".morvu-volume")) << "label=NOTES\n";
    Song()->ProjNotes(0, "strings overdub");
    Song()->TrackNotes(1, "bass di");
  }
  std::string Notes(std::string const& rel) const { return machine.Path("volumes/NOTES/" + rel); }
  // From the main screen to the name step in the folder MIXES of NOTES.
  void ToName(char format) {
    ASSERT_TRUE(OnMain());
    Key(kProjNotes);
    Key(Letter('S'));
    Key(Buttons::ENTER);
    ASSERT_NO_FATAL_FAILURE(SaveAs(format));
    ASSERT_NO_FATAL_FAILURE(ChooseDrive("NOTES"));
    ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesExploreDirDialog))
        << Row0() << "|" << Row1();
    for (int i = 0; i < 20 && Row1().substr(0, 5) != "MIXES"; i++) Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(0, 5), "MIXES") << Row0() << "|" << Row1();
    Key(Buttons::ENTER);
    ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesNameFileDialog));
    EXPECT_EQ(Row0().substr(0, 10), "FILE NAME:");
  }
  std::string PdfText(std::string const& path) {
    platform::RunResult const text = Tool(
        "/usr/bin/gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite", "-sOutputFile=-", path});
    EXPECT_TRUE(text.Succeeded()) << text.errors;
    return text.output;
  }
};

TEST_F(ProjNotesSaveTest, TheNotesAreWrittenAsTextAndAsPdfIntoTheChosenFolder) {
  ASSERT_NO_FATAL_FAILURE(ToName('T'));
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  std::string const text = ReadAll(Notes("MIXES/MIX_01-24_P003.TXT"));
  EXPECT_NE(text.find("strings overdub"), std::string::npos) << text << log->Text();
  EXPECT_NE(text.find("bass di"), std::string::npos) << text;

  // The PDF under a name typed over the proposed one; the writer waits a
  // while on the recorder's clock after its converter.
  ASSERT_NO_FATAL_FAILURE(ToName('P'));
  Type("SESSION A");
  Screen("FILE NAME:", "session a_P003");
  Key(Buttons::ENTER);
  for (int i = 0; i < 40 && !OnMain(); i++) DialogTicks(1);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  std::string const pdf = Notes("MIXES/session a_P003.PDF");
  ASSERT_TRUE(std::filesystem::exists(pdf)) << log->Text();
  std::string const read = PdfText(pdf);
  EXPECT_NE(read.find("Project Notes"), std::string::npos) << read;
  EXPECT_NE(read.find("strings overdub"), std::string::npos) << read;
}

TEST_F(ProjNotesSaveTest, AnExistingFileIsReplacedOnlyAfterYes) {
  std::ofstream(Notes("MIXES/MIX_01-24_P003.TXT")) << "older notes\n";
  ASSERT_NO_FATAL_FAILURE(ToName('T'));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "OVERWRITE FILE? ");
  // NO (preselected): back on the name, the old file kept.
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesNameFileDialog));
  EXPECT_EQ(ReadAll(Notes("MIXES/MIX_01-24_P003.TXT")), "older notes\n");
  Key(Buttons::ENTER);
  Key(Letter('Y'));
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_NE(ReadAll(Notes("MIXES/MIX_01-24_P003.TXT")).find("strings overdub"), std::string::npos);
}

// BACKSPACE takes back the character before the cursor: the name closes up.
TEST_F(ProjNotesSaveTest, BackspaceDeletesInTheName) {
  ASSERT_NO_FATAL_FAILURE(ToName('T'));
  Type("AB");
  Key(Buttons::BACKSPACE);
  Screen("FILE NAME:", "aX_01-24_P003");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_NE(ReadAll(Notes("MIXES/aX_01-24_P003.TXT")).find("strings overdub"), std::string::npos)
      << log->Text();
}

// A server without a stored log-in: the save asks the user name and the
// password, mounts the server with them (stand-in ping and mount tool in
// the machine's program folder: the mount folder, linked among the volumes,
// plays the server's files) and goes on to the server's folders, where the
// notes are written.
TEST_F(ProjNotesSaveTest, AServerIsLoggedInToBeforeItsFoldersAreShown) {
  std::string const bin = machine.root + "/home/config/bin/";
  std::filesystem::create_directories(bin);
  auto tool = [&](std::string const& name, std::string const& body) {
    std::ofstream(bin + name) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(bin + name, std::filesystem::perms::owner_all);
  };
  tool("ping", "exit 0\n");
  tool("unmount", "exit 0\n");
  // Only the user typed on the panel gets in.
  // Only the user typed on the panel gets in; the server's files show in
  // the mount folder, which is the network volume.
  tool("remfold_mount",
       "cat <&\"$PASSWD_FD\" > \"$MORVU_BOOT/mount-password\"\n"
       "case \" $* \" in *\" engineer \"*) ;; *) exit 155;; esac\n"
       "mkdir -p \"$MORVU_BOOT/mnt/SHARED\"\n"
       "printf 'fs=ftp\\nshared=1\\nlabel=studio\\n' > \"$MORVU_BOOT/mnt/.morvu-volume\"\n"
       "ln -sfn \"$MORVU_BOOT/mnt\" \"$MORVU_BOOT/volumes/studio\"\n");
  std::string const served = machine.root + "/mnt";
  ASSERT_NO_FATAL_FAILURE(disktest::StudioServerWithoutLogin(controller->Prefs()));

  Key(kProjNotes);
  Key(Letter('S'));
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(SaveAs(0));
  ASSERT_NO_FATAL_FAILURE(ChooseDrive("studio"));
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ServerProjNotesUserNameDialog))
      << Row0() << "|" << Row1() << log->Text();
  Screen("USER NAME:", "");
  Type("ENGINEER");
  Key(Buttons::ENTER);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ServerProjNotesUserPasswordDialog));
  EXPECT_EQ(Row0().substr(0, 14), "USER PASSWORD:");
  Type("SECRET");
  Key(Buttons::ENTER);
  for (int i = 0; i < 100 && theLongOpBlock != nullptr; i++) DialogTicks(1);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesExploreDirDialog))
      << Row0() << "|" << Row1() << log->Text();
  EXPECT_TRUE(theFileSystem->IsNetVolumeMounted(0));
  EXPECT_EQ(ReadAll(machine.root + "/mount-password"), "secret");
  EXPECT_EQ(log->Text().find("secret"), std::string::npos) << "the password is never logged";
  for (int i = 0; i < 20 && Row1().substr(0, 6) != "SHARED"; i++) Key(Buttons::DOWN);
  ASSERT_EQ(Row1().substr(0, 6), "SHARED") << Row0() << "|" << Row1();
  // The notes land in the server's folder.
  Key(Buttons::ENTER);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesNameFileDialog));
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_NE(ReadAll(served + "/SHARED/MIX_01-24_P003.TXT").find("strings overdub"),
            std::string::npos)
      << log->Text();
}

// A file that cannot be written is said so, and the name step stays (the
// folder went away after it was chosen).
TEST_F(ProjNotesSaveTest, AFileThatCannotBeWrittenIsReported) {
  ASSERT_NO_FATAL_FAILURE(ToName('T'));
  std::filesystem::remove_all(Notes("MIXES"));
  Key(Buttons::ENTER);
  Screen("CANT SAVE FILE", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesNameFileDialog));
  Key(Buttons::CANCEL);
  EXPECT_FALSE(std::filesystem::exists(Notes("MIXES")));
}

// A name blanked out is refused on the name step, and nothing is written.
TEST_F(ProjNotesSaveTest, ABlankNameIsRefusedAndNothingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(ToName('T'));
  Type(std::string(16, ' '));
  Key(Buttons::ENTER);
  Screen("FILE NAME:", "CAN'T BE BLANK");
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesNameFileDialog));
  EXPECT_TRUE(std::filesystem::is_empty(Notes("MIXES")));
  Key(Buttons::CANCEL);
  EXPECT_TRUE(std::filesystem::is_empty(Notes("MIXES")));
}

// The engine's audio disk is not a place for the notes.
TEST_F(ProjNotesSaveTest, TheMountedAudioDiskIsRefused) {
  disk->mountedAudio = true;
  ASSERT_NO_FATAL_FAILURE(SaveToDrive(0, "0:"));
  Screen(" CAN'T SAVE TO ", " A MOUNTED DISK ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
}

// A recorder disk that is not the engine's: the notes go into a folder of
// their own in its USER folder, read back from the image by mtools.
TEST_F(ProjNotesSaveTest, OnARecorderDiskTheNotesGoIntoTheirFolderUnderUser) {
  ASSERT_EQ(Volume()->CreateDir("\\USER", 0, false), 0);
  ASSERT_EQ(Volume()->Update(1), 0);
  ASSERT_NO_FATAL_FAILURE(SaveToDrive(0, "0:"));
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesExploreDirDialog))
      << Row0() << "|" << Row1() << log->Text();
  Key(Buttons::ENTER);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesNameFileDialog))
      << Row0() << "|" << Row1();
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  std::string const copy = CopyOut("USER/MIX_01-24_P003/MIX_01-24_P003.TXT");
  ASSERT_FALSE(copy.empty()) << log->Text();
  EXPECT_NE(ReadAll(copy).find("strings overdub"), std::string::npos) << ReadAll(copy);

  // The PDF beside it, made on the system disk and copied over.
  ASSERT_NO_FATAL_FAILURE(SaveToDrive('P', "0:"));
  Key(Buttons::ENTER);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ProjNotesNameFileDialog))
      << Row0() << "|" << Row1();
  Key(Buttons::ENTER);
  for (int i = 0; i < 40 && !OnMain(); i++) DialogTicks(1);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  std::string const pdf = CopyOut("USER/MIX_01-24_P003/MIX_01-24_P003.PDF");
  ASSERT_FALSE(pdf.empty()) << log->Text();
  EXPECT_NE(PdfText(pdf).find("strings overdub"), std::string::npos);
  // Nothing is left in Temp but the document of the menu.
  EXPECT_FALSE(theFileSystem->IsFile(TempFile("MIX_01-24_P003.PDF").c_str(), 0));
}

// A blank DVD-R in the host's optical drive as the target: the name of the
// disc is asked at once, with no folder to pick; the notes are staged in a
// folder of that name in the system disk's "Disk Images", and the image the
// background task makes of it is burnt onto the disc, where isoinfo finds
// the notes file.
using ProjNotesDiscTest = BlankDiscSave<ProjNotesTest>;

TEST_F(ProjNotesDiscTest, ABlankDiscIsNamedAndTheNotesAreBurntOntoIt) {
  // An old staging folder goes.
  std::string const staging = TempFile("Disk Images");
  std::string const hostStaging = platform::HostPaths::Map(staging.substr(2));
  std::filesystem::create_directories(hostStaging + "/OLD");
  std::ofstream(hostStaging + "/OLD/STALE.TXT") << "stale";
  Song()->ProjNotes(0, "strings overdub");
  Key(kProjNotes);
  ASSERT_NO_FATAL_FAILURE(ToNameDisk([&] { return Listed(); }, typeid(ProjNotesNameFileDialog)));
  EXPECT_FALSE(std::filesystem::exists(hostStaging + "/OLD")) << "a fresh staging folder";
  Type("SESSION A");
  Key(Buttons::ENTER);
  for (int i = 0; i < 40 && !OnMain(); i++) DialogTicks(1);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(controller->ArchiveWriteMode(), 0);
  // The image made and burnt beside the dialogs.
  ASSERT_TRUE(disc.UntilFinished([&] { DialogTicks(1); })) << log->Text();
  std::string const notes = disc.IsoInfo("-J -x '/session a_P003.TXT'");
  EXPECT_NE(notes.find("strings overdub"), std::string::npos) << notes << disc.IsoInfo("-J -l");
  EXPECT_NE(disc.IsoInfo("-d").find("Volume id: session a_P003"), std::string::npos);
}

}  // namespace

}  // namespace proj_notes_dialogs_test
