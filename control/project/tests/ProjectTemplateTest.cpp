// Project templates checked before a project is made from one: folders of
// "Project Templates" on the system disk (the boot volume), each holding the
// backup the archiver wrote with its data set, as the explorer of the new
// project dialog stands in that folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "MorvuSwitches.h"
#include "tests/support/ProjectFixture.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/filelib/records/TextFileStream.h"
#include "model/DataSet.h"
#include "model/TrackConfig.h"
#include "platform/storage/VolumeTable.h"

namespace projecttest {
namespace {

constexpr char kTemplates[] = "/boot/home/!MORVU!/Project Templates";

class ProjectTemplateTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    savedExpert = MORVU_expertFlag;
    std::filesystem::create_directories(Host("home/!MORVU!/Project Templates"));
    fs->MountAllHostVolumes();
    ASSERT_EQ(fs->GetSystemDeviceID(), FileSystem::kBootID);
    host = fs->GetSystemDeviceBeID();
    explorer = fs->BootExplr(host);
    ASSERT_NE(explorer, nullptr);
    // Where the new project dialog puts it.
    ASSERT_EQ(explorer->InitExplorer(kTemplates, "/boot/home/!MORVU!", host,
                                     fs->Volume(FileSystem::kBootID), 1),
              0);
    explorer->DeviceID(FileSystem::kBootID);
    explorer->BeOSdeviceID(host);
    drive = Volume()->BytesPerCluster();
  }
  void TearDown() override {
    MORVU_expertFlag = savedExpert;
    ProjectTest::TearDown();
  }
  std::string Folder(std::string const& rel) {
    std::filesystem::create_directories(Host("home/!MORVU!/Project Templates/" + rel));
    return rel;
  }
  // A backup's data set, written as the archiver writes it.
  void DataSetIn(std::string const& backup, unsigned long clusterBytes) {
    Folder(backup + "/MORVU System Files");
    DataSet set;
    set.Name("TEMPLATE");
    set.Config()->ClusterSize(clusterBytes);
    std::string const path =
        std::string(kTemplates) + "/" + backup + "/MORVU System Files/DSET.TXT";
    TextFileStream stream(fs->Volume(FileSystem::kBootID), path.c_str(), kDataSetFileVersion, 1);
    ASSERT_EQ(stream.Open(), 0) << log->Text();
    ASSERT_EQ(set.Export(&stream), 0);
    ASSERT_EQ(stream.Close(), 0);
  }
  std::string Current() {
    char* path = nullptr;
    return explorer->GetCurrentDirPath(path) == 0 ? path : "<none>";
  }

  int savedExpert = 0;
  int host = -1;
  MoDirExplorer* explorer = nullptr;
  unsigned long drive = 0;
};

TEST_F(ProjectTemplateTest, TemplatesAreValidOnlyWithOneLoadableBackupOfTheDrivesClusterSize) {
  DataSetIn("GOOD/SESSION", drive);
  DataSetIn("OTHER SIZE/SESSION", 32768);
  DataSetIn("TWO/FIRST", drive);
  DataSetIn("TWO/SECOND", drive);
  Folder("EMPTY");
  Folder("NO DSET/SESSION/MORVU System Files");
  Folder("BROKEN/SESSION/MORVU System Files");
  MakeHostFile(Host("home/!MORVU!/Project Templates/BROKEN/SESSION/MORVU System Files/DSET.TXT"),
               "not a data set\r\n");
  MakeHostFile(Host("home/!MORVU!/Project Templates/A FILE"), "x");
  char mismatch[120];
  std::snprintf(mismatch, sizeof mismatch, "cluster size 32K doesn't match audio drive %dK",
                static_cast<int>(drive / 1024));
  struct Case {
    std::string path;
    bool valid;
    std::string logged;  // after "Error loading project template NAME: "
  } const cases[] = {
      {"C:/home/!MORVU!/Project Templates/DEFAULT SETTINGS", true, ""},
      {"CURRENT SETTINGS", true, ""},
      {"C:/home/!MORVU!/Project Templates/GOOD", true, ""},
      {"OTHER SIZE", false, mismatch},
      {"TWO", false, "can't select template backup"},
      {"EMPTY", false, "can't find template backup"},
      {"NO DSET", false, "can't find DSET"},
      {"BROKEN", false, "can't load DSET"},
      {"MISSING", false, "can't open template directory"},
      {"A FILE", false, "can't open template directory"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.path);
    log->Clear();
    EXPECT_EQ(controller->IsValidProjectTemplate(c.path.c_str()), c.valid) << log->Text();
    std::string const name = c.path.substr(c.path.rfind('/') + 1);
    if (!c.logged.empty()) {
      std::string const line = "Error loading project template " + name + ": " + c.logged;
      EXPECT_TRUE(log->Has(line.c_str())) << log->Text();
    } else {
      EXPECT_FALSE(log->Has("Error loading project template")) << log->Text();
    }
    EXPECT_EQ(Current(), kTemplates);  // where the dialog selects the template next
  }

  // Expert mode takes any cluster size, and nothing else.
  MORVU_expertFlag = 1;
  EXPECT_TRUE(controller->IsValidProjectTemplate("OTHER SIZE"));
  EXPECT_FALSE(controller->IsValidProjectTemplate("TWO"));

  // Without a system disk nothing is valid, not even the built-in names.
  fs->SystemDevice().beDeviceID = -1;
  EXPECT_FALSE(controller->IsValidProjectTemplate("DEFAULT SETTINGS"));
  EXPECT_FALSE(controller->IsValidProjectTemplate("GOOD"));
}

}  // namespace
}  // namespace projecttest
