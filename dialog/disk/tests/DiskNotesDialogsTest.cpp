// The disk notes from the panel: the menu writes the document of the audio
// disk into the system files, VIEW shows it as a PDF, SAVE writes it as
// text or PDF into a folder of a host drive or into USER/Disk Info File of a
// recorder disk; an existing file is replaced only after YES. The text is
// read back from the host folder or by mtools from the image, the PDFs by
// pdftotext.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>

#include "dialog/disk/DiskDialogs.h"
#include "dialog/edit/tests/AudioDiskFixture.h"
#include "dialog/edit/tests/BlankDiscFixture.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/ValueField.h"
#include "dialog/tests/NotesSaveFixture.h"
#include "dialog/tests/PdfViewer.h"
#include "tests/support/Bytes.h"

namespace disk_notes_dialogs_test {
namespace {

using testsupport::ReadAll;

using namespace disktest;

class DiskNotesTest : public NotesSaveTest {
 protected:
  void SetUp() override {
    NotesSaveTest::SetUp();
    Current(3, "MIX");
    std::filesystem::create_directories(Notes("DISKS"));
    std::ofstream(Notes(".morvu-volume")) << "label=NOTES\n";
  }
  std::string Notes(std::string const& rel) const { return machine.Path("volumes/NOTES/" + rel); }
  std::string SystemFile(std::string const& folder, std::string const& name) {
    char letter[8], root[1024], system[1024];
    EXPECT_EQ(theFileSystem->GetSystemPath(letter, root, system, folder.c_str()), 0);
    return std::string(letter) + ":" + system + "/" + folder + "/" + name;
  }
  std::string Name() const { return controller->DiskNotesFileName(); }
  void Open() {
    Show(new DiskNotesMenuDialog(0));
    Screen("DISK NOTES:", "   VIEW  SAVE   ");
  }
  // From the menu through SAVE AS to the drive whose entry begins with
  // `entry`, and into its folder picker.
  void ToFolder(char format, std::string const& entry) {
    Open();
    Key(Letter('S'));
    Key(Buttons::ENTER);
    ASSERT_NO_FATAL_FAILURE(SaveAs(format));
    ASSERT_NO_FATAL_FAILURE(ChooseDrive(entry));
    ASSERT_EQ(typeid(*manager->CurDialog()), typeid(DiskNotesExploreDirDialog))
        << Row0() << "|" << Row1() << log->Text();
  }
  // On to the name step in the folder DISKS of the host drive NOTES.
  void ToName(char format) {
    ASSERT_NO_FATAL_FAILURE(ToFolder(format, "NOTES"));
    for (int i = 0; i < 20 && Row1().substr(0, 5) != "DISKS"; i++) Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(0, 5), "DISKS") << Row0() << "|" << Row1();
    Key(Buttons::ENTER);
    ASSERT_EQ(typeid(*manager->CurDialog()), typeid(DiskNotesNameFileDialog));
    EXPECT_EQ(Row0().substr(0, 10), "FILE NAME:");
  }
  std::string PdfText(std::string const& path) {
    platform::RunResult const text = Tool("/usr/bin/pdftotext", {"-layout", path, "-"});
    EXPECT_TRUE(text.Succeeded()) << text.errors;
    return text.output;
  }
  // Until the program is back on the main screen (the converter runs on
  // the recorder's clock).
  void UntilMain() {
    for (int i = 0; i < 400 && !OnMain(); i++) DialogTicks(1);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  }
};

TEST_F(DiskNotesTest, TheMenuWritesTheDocumentAndViewShowsItAsPdf) {
  std::string const viewer = dialogtests::FakePdfViewer(machine.root);
  Open();
  // Named after the drive's vendor and serial number.
  EXPECT_EQ(Name().rfind("MORVU_", 0), 0u) << Name();
  std::string const document = SystemFile("Disk Info File", Name() + ".TXT");
  ASSERT_TRUE(theFileSystem->IsFile(document.c_str(), 0)) << log->Text();
  // An old view is removed by the next.
  ASSERT_EQ(theFileSystem->CreateFile(SystemFile("Temp", "OLD.PDF").c_str(), 0), 0);
  Key(Buttons::ENTER);
  std::string const opened = dialogtests::ViewerOpened(viewer, [this] { StepTicks(10); });
  Screen("'CANCEL' TO EXIT", "  PDF VIEW MODE ");
  std::string const leaf = std::filesystem::path(opened).filename().string();
  EXPECT_EQ(leaf.rfind(Name() + "@", 0), 0u) << opened;
  EXPECT_EQ(leaf.size() - leaf.rfind(".PDF"), 4u) << opened;
  EXPECT_FALSE(theFileSystem->IsFile(SystemFile("Temp", "OLD.PDF").c_str(), 0));
  std::string const text = PdfText(opened);
  EXPECT_NE(text.find("SCSI ID 0:"), std::string::npos) << text;
  EXPECT_NE(text.find("Disk Map Created"), std::string::npos) << text;
  EXPECT_NE(text.find("MIX"), std::string::npos) << "the project on the disk\n" << text;
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
}

TEST_F(DiskNotesTest, SavedAsTextAndAsPdfIntoTheChosenFolder) {
  ASSERT_NO_FATAL_FAILURE(ToName('T'));
  Key(Buttons::ENTER);
  UntilMain();
  std::string const text = ReadAll(Notes("DISKS/" + Name() + ".TXT"));
  EXPECT_NE(text.find("SCSI ID 0:"), std::string::npos) << text << log->Text();
  EXPECT_NE(text.find("MIX"), std::string::npos) << text;

  ASSERT_NO_FATAL_FAILURE(ToName('P'));
  Key(Buttons::ENTER);
  UntilMain();
  std::string const pdf = Notes("DISKS/" + Name() + ".PDF");
  ASSERT_TRUE(std::filesystem::exists(pdf)) << log->Text();
  std::string const read = PdfText(pdf);
  EXPECT_NE(read.find("SCSI ID 0:"), std::string::npos) << read;
  EXPECT_NE(read.find("MIX"), std::string::npos) << read;
}

// A file that cannot be written is said so, and the name step stays (the
// folder went away after it was chosen).
TEST_F(DiskNotesTest, AFileThatCannotBeWrittenIsReported) {
  for (char const format : {'T', 'P'}) {
    std::filesystem::create_directories(Notes("DISKS"));
    ASSERT_NO_FATAL_FAILURE(ToName(format));
    std::filesystem::remove_all(Notes("DISKS"));
    Key(Buttons::ENTER);
    for (int i = 0; i < 400 && Row0() != "CANT SAVE FILE  "; i++) DialogTicks(1);
    EXPECT_EQ(Row0(), "CANT SAVE FILE  ") << format << log->Text();
    EXPECT_EQ(Row1(), "PRESS ANY BUTTON");
    Key(Buttons::ENTER);
    EXPECT_EQ(typeid(*manager->CurDialog()), typeid(DiskNotesNameFileDialog));
    Key(Buttons::CANCEL);
    EXPECT_FALSE(std::filesystem::exists(Notes("DISKS"))) << format;
    for (int i = 0; i < 10 && !OnMain(); i++) Key(Buttons::CANCEL);
  }
}

TEST_F(DiskNotesTest, AnExistingFileIsReplacedOnlyAfterYes) {
  std::filesystem::create_directories(Notes("DISKS"));
  ASSERT_NO_FATAL_FAILURE(ToName('T'));
  std::string const file = Notes("DISKS/" + Name() + ".TXT");
  std::ofstream(file) << "older notes\n";
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "OVERWRITE FILE? ");
  Key(Buttons::ENTER);  // NO: back on the name, the old file kept
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(DiskNotesNameFileDialog));
  EXPECT_EQ(ReadAll(file), "older notes\n");
  Key(Buttons::ENTER);
  Key(Letter('Y'));
  Key(Buttons::ENTER);
  UntilMain();
  EXPECT_NE(ReadAll(file).find("SCSI ID 0:"), std::string::npos);
}

TEST_F(DiskNotesTest, OnARecorderDiskTheNotesGoIntoDiskInfoFileUnderUser) {
  ASSERT_EQ(Volume()->CreateDir("\\USER", 0, false), 0);
  ASSERT_EQ(Volume()->Update(1), 0);
  ASSERT_NO_FATAL_FAILURE(ToFolder('T', "0:"));
  Key(Buttons::ENTER);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(DiskNotesNameFileDialog))
      << Row0() << "|" << Row1();
  Key(Buttons::ENTER);
  UntilMain();
  std::string const copy = CopyOut("USER/Disk Info File/" + Name() + ".TXT");
  ASSERT_FALSE(copy.empty()) << log->Text();
  EXPECT_NE(ReadAll(copy).find("SCSI ID 0:"), std::string::npos) << ReadAll(copy);

  // While the engine has the disk mounted as its audio volume it is refused.
  disk->mountedAudio = true;
  Open();
  Key(Letter('S'));
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  for (int i = 0; i < 400 && !Listed(); i++) DialogTicks(1);
  ASSERT_TRUE(Listed());
  for (int i = 0; i < 20 && Row1().rfind("0:", 0) != 0; i++) Key(Buttons::DOWN);
  Key(Buttons::ENTER);
  Screen(" CAN'T SAVE TO ", " A MOUNTED DISK ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
}

// A blank DVD-R in the optical drive: the disc's name is asked at once, and
// the notes staged under it are burnt onto the disc.
using DiskNotesDiscTest = BlankDiscSave<DiskNotesTest>;

TEST_F(DiskNotesDiscTest, ABlankDiscIsNamedAndTheNotesAreBurntOntoIt) {
  Open();
  ASSERT_NO_FATAL_FAILURE(ToNameDisk([&] { return Listed(); }, typeid(DiskNotesNameFileDialog)));
  Key(Buttons::ENTER);
  UntilMain();
  EXPECT_EQ(controller->ArchiveWriteMode(), 0);
  ASSERT_TRUE(disc.UntilFinished([&] { DialogTicks(1); })) << log->Text();
  std::string const notes = disc.IsoInfo("-J -x '/" + Name().substr(0, 28) + ".TXT'");
  EXPECT_NE(notes.find("SCSI ID 0:"), std::string::npos) << notes;
}

}  // namespace

}  // namespace disk_notes_dialogs_test
