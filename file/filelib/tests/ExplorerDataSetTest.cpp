// Data sets seen through the explorer: recognising backup folders by their
// record files, finding the record file, the description the dialogs show,
// and project-template folders; on real host folders of the boot volume.
#include <gtest/gtest.h>

#include "ErrorCodes.h"
#include "file/filelib/tests/ExplorerFixture.h"

namespace explorertest {
namespace {

// A project or record file: the text, padded with blanks to `size` bytes.
std::string Padded(std::string const& text, size_t size = 200) {
  std::string s = text;
  if (s.size() < size) s.append(size - s.size(), ' ');
  return s;
}

class DataSetTest : public ExplorerTest {
 protected:
  void SetUp() override {
    ExplorerTest::SetUp();
    MakeFile("DSET3/DSET03.TXT", Padded("[DataSet]\r\nName=Record Title\r\n"));
    MakeFile("DSET07/DSET07.BYE");
    MakeFile("DSET5/DSET05.TMP");
    MakeFolder("DSET9");
    MakeFile("PROJECTS/MORVU System Files/DSET.TXT");
    MakeFolder("OTHER");
    MakeFile("song.wav");
    ASSERT_EQ(Init(), 0);
  }

  std::string Description(char const* selection, int* status) {
    EXPECT_EQ(explorer.SelectFile(selection, 0), 0) << selection;
    char buffer[MoDirExplorer::kTextSize] = {};
    char* description = buffer;
    *status = explorer.GetDataSetDesc(description);
    return buffer;
  }
};

TEST_F(DataSetTest, RecognisesDataSetsByAnyOfTheirRecordFiles) {
  struct Case {
    char const* selection;
    bool isDataSet;
  } const cases[] = {
      {"DSET3", true},   // DSET03.TXT for the folder DSET3
      {"DSET07", true},  // only the deleted record
      {"DSET5", true},   // only the partial record
      {"DSET9", false},  // no record file
      {"PROJECTS", false}, {"song.wav", false},
  };
  for (auto const& c : cases) {
    ASSERT_EQ(explorer.SelectFile(c.selection, 0), 0) << c.selection;
    EXPECT_EQ(explorer.IsDSET(), c.isDataSet) << c.selection;
  }
  // Without a volume nothing is found.
  MoDirExplorer bare;
  bare.DeviceID(FileSystem::kBootID);
  ASSERT_EQ(bare.InitExplorer(kMount, kMount, 0, nullptr, 1), 0);
  ASSERT_EQ(bare.SelectFile("DSET3", 0), 0);
  EXPECT_FALSE(bare.IsDSET());
}

TEST_F(DataSetTest, FindsTheRecordFileAndItsExtension) {
  struct Case {
    char const* selection;
    int status;
    char const* name;
    char const* extension;
  } const cases[] = {
      {"DSET3", 0, "DSET03", ".TXT"},
      {"DSET07", 0, "DSET07", ".BYE"},
      {"DSET5", 0, "DSET05", ".TMP"},
      {"PROJECTS", 0, "DSET", ".TXT"},  // in its "MORVU System Files"
      {"OTHER", ERR_FILE_NOT_FOUND, "DSET", ".BYE"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.selection);
    ASSERT_EQ(explorer.SelectFile(c.selection, 0), 0);
    char nameBuffer[16] = {};
    char extensionBuffer[8] = {};
    char* name = nameBuffer;
    char* extension = extensionBuffer;
    EXPECT_EQ(explorer.GetDataSetFileName(name, extension), c.status);
    EXPECT_STREQ(nameBuffer, c.name);
    EXPECT_STREQ(extensionBuffer, c.extension);
  }
  // The explorer now holds the boot volume that holds the sets.
  EXPECT_EQ(explorer.Volume(), fs->Volume(FileSystem::kBootID));

  MoDirExplorer unknown;
  char nameBuffer[16] = {};
  char extensionBuffer[8] = {};
  char* name = nameBuffer;
  char* extension = extensionBuffer;
  EXPECT_EQ(unknown.GetDataSetFileName(name, extension), ERR_FILE_NOT_FOUND);
  EXPECT_TRUE(log->Has("GetDataSetFileName for unknown device"));
}

TEST_F(DataSetTest, DescribesDataSetsForTheDialogs) {
  int status = -1;
  // Without project files the record file names the set.
  EXPECT_EQ(Description("DSET3", &status), "DSET3:Record Title");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Description("DSET5", &status), "DSET5:<partial backup>");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Description("DSET07", &status), "DSET07:<deleted backup>");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Description("DSET9", &status), "DSET9");
  EXPECT_EQ(status, ERR_FILE_NOT_FOUND);
  EXPECT_EQ(Description("PROJECTS", &status), "PROJECTS");
  EXPECT_EQ(status, ERR_FILE_NOT_FOUND);

  // One project file names it: at most 16 characters, up to the line end.
  MakeFile("DSET3/PROJ0001.TXT", Padded("[Project]\r\nName=Grand Finale Mix Version 2\r\n"));
  EXPECT_EQ(Description("DSET3", &status), "DSET3:Grand Finale Mix");
  EXPECT_EQ(status, 0);
  MakeFile("DSET3/PROJ0001.TXT", Padded("[Project]\nName=Short  \nNext=1\n"));
  EXPECT_EQ(Description("DSET3", &status), "DSET3:Short");
  MakeFile("DSET3/PROJ0001.TXT", Padded("[Project]\r\nName=\r\n"));
  EXPECT_EQ(Description("DSET3", &status), "DSET3:UNTITLED");
  EXPECT_EQ(status, 0);
  // Shorter than the 128 bytes read: the folder name and ":" alone.
  MakeFile("DSET3/PROJ0001.TXT", "Name=Tiny\r\n");
  EXPECT_EQ(Description("DSET3", &status), "DSET3:");
  // "Name=" must lie within the first 128 bytes.
  MakeFile("DSET3/PROJ0001.TXT", Padded(std::string(130, '#') + "Name=Late\r\n"));
  EXPECT_EQ(Description("DSET3", &status), "DSET3:");
  // Two project files: the record file is read instead.
  MakeFile("DSET3/PROJ0001.TXT", Padded("Name=First\r\n"));
  MakeFile("DSET3/PROJ0002.TXT", Padded("Name=Second\r\n"));
  EXPECT_EQ(Description("DSET3", &status), "DSET3:Record Title");

  // A record file that cannot be opened as a file.
  std::filesystem::remove_all(InMount("DSET9"));
  MakeFolder("DSET9/DSET09.TXT");
  EXPECT_EQ(Description("DSET9", &status), "DSET9");
  EXPECT_EQ(status, ERR_FILE_OPEN);

  // An explorer of no device describes the selection by its name alone.
  MoDirExplorer unknown;
  ASSERT_EQ(unknown.InitExplorer(kMount, kMount, 0, nullptr, 1), 0);
  ASSERT_EQ(unknown.SelectFile("DSET3", 0), 0);
  char buffer[MoDirExplorer::kTextSize] = {};
  char* description = buffer;
  EXPECT_EQ(unknown.GetDataSetDesc(description), 0);
  EXPECT_STREQ(buffer, "DSET3");
}

TEST_F(DataSetTest, RecognisesProjectTemplatesAndComesBack) {
  MakeFolder("DEFAULT SETTINGS");
  MakeFolder("CURRENT SETTINGS");
  MakeFile("TEMPL/DSET1/DSET01.TXT");
  MakeFolder("EMPTY");
  MakeFolder("NODATA/SUB");

  for (char const* name : {"DEFAULT SETTINGS", "CURRENT SETTINGS"}) {
    ASSERT_EQ(explorer.SelectFile(name, 0), 0);
    EXPECT_TRUE(explorer.IsProjectTemplate()) << name;
  }
  struct Case {
    char const* selection;
    bool isTemplate;
    char const* logged;
  } const cases[] = {
      {"TEMPL", true, nullptr},
      {"EMPTY", false, "No template backup found"},
      {"NODATA", false, "No template data set found"},
      {"song.wav", false, "Can't open template folder"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.selection);
    log->Clear();
    ASSERT_EQ(explorer.SelectFile(c.selection, 0), 0);
    EXPECT_EQ(explorer.IsProjectTemplate(), c.isTemplate);
    if (c.logged != nullptr) {
      EXPECT_TRUE(log->Has(c.logged));
    }
    // Always back where it started, the folder selected again.
    EXPECT_EQ(CurrentPath(), kMount);
    EXPECT_EQ(Selection(), c.selection);
  }
}

}  // namespace
}  // namespace explorertest
