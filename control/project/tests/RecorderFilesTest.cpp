// The macro and key-log record files on a FAT volume made by mkfs.vfat,
// read back with mtools; the managers' records are stood in for.
#include <gtest/gtest.h>

#include <string>

#include "ErrorCodes.h"
#include "control/inc/ControllerRecorders.h"
#include "control/inc/ProjectFiles.h"
#include "tests/support/ProjectFixture.h"
#include "file/filelib/records/BinaryFileStream.h"
#include "file/filelib/records/FileStream.h"

namespace recorder_files_test {
using projecttest::ProjectTest;

namespace {

class Records : public ControllerRecorders {
 public:
  int ReadMacros(FileStream* s) override {
    reads++;
    int count = -1;
    int const status = s->ReadHeader("Macro");
    if (status == 0) s->Read(&count, "MacroEventCounter", -1);
    lastCount = count;
    return status;
  }
  int WriteMacros(FileStream* s) override {
    int status = s->WriteHeader("Macro");
    if (status == 0) status = s->Write(count, "MacroEventCounter");
    return status;
  }
  int StampKeylog(FileStream* s) override {
    int status = s->WriteHeader("Enable Keylog");
    if (status == 0) status = s->Write("2026-Dec-15 10:00:00", "Time");
    return status != 0 ? status : s->WriteHeader("");
  }
  int WriteKeylog(FileStream* s) override {
    int status = s->WriteHeader("MacroEvent");
    if (status == 0) status = s->Write("ENTER", "ButtonName");
    return status != 0 ? status : s->WriteHeader("");
  }
  void DisableKeylog() override { disabled++; }
  int count = 4, reads = 0, lastCount = -2, disabled = 0;
};

class RecorderFilesTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    ControllerRecorders::Install(&records);
  }
  void TearDown() override {
    ControllerRecorders::Install(nullptr);
    ProjectTest::TearDown();
  }
  Records records;
};

TEST_F(RecorderFilesTest, MacrosAreSavedInOneFormAndLoadedFromEither) {
  EXPECT_EQ(controller->LoadMacros(), 0) << "nothing to load is no error";
  EXPECT_EQ(log->Count("No macros loaded."), 1);
  EXPECT_EQ(records.reads, 0);

  ASSERT_EQ(controller->SaveMacros(0), 0) << log->Text();
  EXPECT_NE(Extract("MACROS.BIN"), "<none>");
  ASSERT_EQ(controller->SaveMacros(1), 0);
  EXPECT_EQ(Extract("MACROS.BIN"), "<none>") << "the text form replaces the binary one";
  std::string const text = Extract("MACROS.TXT");
  EXPECT_NE(text.find("VersionNumber=00000003"), std::string::npos) << text;
  EXPECT_NE(text.find("BEGIN=Macro\r\nMacroEventCounter=00000004\r\nEND=Macro"), std::string::npos);
  ASSERT_EQ(controller->LoadMacros(), 0);
  EXPECT_EQ(records.lastCount, 4);
  EXPECT_EQ(log->Count("Loaded "), 1);
}

// The macro recorder runs on its own task: its loads and saves leave the
// controller's shared name buffers as the controller filled them.
TEST_F(RecorderFilesTest, MacroFilesLeaveTheControllersNameBuffersAlone) {
  M_SetPrefsFnames();
  ASSERT_EQ(controller->SaveMacros(1), 0) << log->Text();
  ASSERT_EQ(controller->LoadMacros(), 0);
  EXPECT_STREQ(M_TmpPath, "PREFS.TMP");
  EXPECT_STREQ(M_TxtPath, "PREFS.TXT");
  EXPECT_STREQ(M_BinPath, "PREFS.BIN");
  EXPECT_EQ(records.lastCount, 4);
}

TEST_F(RecorderFilesTest, MacroFileOfAnotherVersionIsNotLoaded) {
  BinaryFileStream old(Volume(), "\\MACROS.BIN", 2, 1);
  ASSERT_EQ(old.Open(), 0);
  old.WriteHeader("Macro");
  old.Write(9, "MacroEventCounter");
  ASSERT_EQ(old.Close(), 0);
  EXPECT_EQ(controller->LoadMacros(), 0);
  EXPECT_EQ(records.reads, 0);
  EXPECT_EQ(log->Count("Different version of software, Macros not loaded!!"), 1);
  EXPECT_EQ(log->Count("No macros loaded."), 1);
  EXPECT_NE(Extract("MACROS.BIN"), "<none>") << "left as it was";
}

TEST_F(RecorderFilesTest, KeyLogIsMadeStampedAndAppendedTo) {
  ASSERT_EQ(controller->AppendKeylog(), 0) << log->Text();  // no log yet: made first
  ASSERT_EQ(controller->TimeStampKeylog(), 0) << log->Text();
  ASSERT_EQ(controller->AppendKeylog(), 0);
  std::string const text = Extract("KEYLOG.TXT");
  std::string const event = "BEGIN=MacroEvent\r\nButtonName=ENTER\r\nEND=MacroEvent\r\n";
  EXPECT_EQ(text, "\r\nBEGIN=VersionRecord\r\nVersionNumber=00000000\r\nEND=VersionRecord\r\n\r\n" +
                      event +
                      "\r\nBEGIN=Enable Keylog\r\nTime=2026-Dec-15 10:00:00\r\nEND=Enable "
                      "Keylog\r\n\r\n" +
                      event);
  EXPECT_EQ(controller->DumpKeylog(), 0);
  EXPECT_EQ(log->Count("Time=2026-Dec-15 10:00:00"), 1) << "dumped to the debug log";
  ASSERT_EQ(controller->NewKeylog(), 0);
  EXPECT_EQ(Extract("KEYLOG.TXT"),
            "\r\nBEGIN=VersionRecord\r\nVersionNumber=00000000\r\nEND=VersionRecord\r\n");
  EXPECT_EQ(records.disabled, 0);
  // No floppy in this machine: checked before anything is copied.
  EXPECT_EQ(controller->CopyKeylogToFloppy("KEYLOG.TXT"), ERR_NO_VOLUME);
  EXPECT_EQ(log->Count("Controller::CopyKeylogToFloppy:Invalid volume!"), 1);
}

}  // namespace

}  // namespace recorder_files_test
