// The notes of a project written and read from the panel: the notes menu,
// the line editor with its track sheet, their refusals at the ends, and the
// notes kept by the project on the disk over a save and a reload.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>

#include "dialog/edit/tests/AudioDiskFixture.h"
#include "dialog/edit/ProjNotesDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "model/Project.h"
#include "model/System.h"

namespace {

using namespace disktest;

constexpr unsigned kProjNotes = 418;

class ProjNotesTest : public AudioDiskTest {
 protected:
  void SetUp() override {
    AudioDiskTest::SetUp();
    Current(3, "MIX");
    controller->TraceFlag(1);
  }
  std::string TempFile(std::string const& name) {
    char letter[8], root[1024], system[1024];
    EXPECT_EQ(theFileSystem->GetSystemPath(letter, root, system, "Temp"), 0);
    return std::string(letter) + ":" + system + "/Temp/" + name;
  }
  ::Song* Song() const { return controller->Song(); }
};

TEST_F(ProjNotesTest, LinesAndTrackNotesTypedOnThePanelStayWithTheProject) {
  // A document of an earlier opening is replaced.
  ASSERT_EQ(theFileSystem->CreateFile(TempFile("OLD.TXT").c_str(), 0), 0);
  Key(kProjNotes);
  Screen("PROJECT NOTES:", "VIEW  EDIT  SAVE");
  EXPECT_FALSE(theFileSystem->IsFile(TempFile("OLD.TXT").c_str(), 0));
  std::string const name = controller->ProjNotesFileName();
  EXPECT_EQ(name, "MIX_01-48_P003");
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
  std::string const viewer = machine.root + "/home/morvu/MorvuPDF";
  std::filesystem::create_directories(machine.root + "/home/morvu");
  std::ofstream(viewer) << "#!/bin/sh\necho \"$1\" > \"$0.opened.tmp\" && mv \"$0.opened.tmp\" "
                           "\"$0.opened\"\n";
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  Key(kProjNotes);
  Screen("PROJECT NOTES:", "VIEW  EDIT  SAVE");
  Key(Buttons::ENTER);
  // The converter and the viewer are processes of their own, and the writer
  // waits a while on the recorder's clock after its converter: the clock
  // goes on until the viewer has been given the file.
  std::string opened;
  for (int i = 0; i < 3000 && opened.empty(); i++) {
    StepTicks(10);
    std::ifstream in(viewer + ".opened");
    std::getline(in, opened);
    timespec pause = {0, 10 * 1000 * 1000};
    if (opened.empty()) nanosleep(&pause, nullptr);
  }
  Screen("'CANCEL' TO EXIT", "  PDF VIEW MODE ");
  std::string const name = std::filesystem::path(opened).filename().string();
  EXPECT_EQ(name.rfind("MIX_01-48_P003@", 0), 0u) << opened;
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

}  // namespace
