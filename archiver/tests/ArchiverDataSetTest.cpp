// Discarding and salvaging data sets of an archive disk (a FAT image made by
// mkfs.vfat at a SCSI id), one selected set a set step, as the delete and
// recover modes run them; mtools reads the disk afterwards.
#include <gtest/gtest.h>

#include "ErrorCodes.h"
#include "archiver/ArchiverTask.h"
#include "archiver/tests/ArchiverFatTest.h"
#include "tests/support/ArchiverFixture.h"
#include "tests/support/FatFixture.h"
#include "model/DataSet.h"

namespace archiver_data_set_test {

namespace {

using Task = ArchiverTask;

class ArchiverDataSetTest : public archivertest::FatTasksTest {
 protected:
  void SetUp() override {
    FatTasksTest::SetUp();
    ASSERT_NE(MountImage(MakeImage(32, 40 * 1024)), nullptr);
    archiver = std::make_unique<ArchiverTask>();
    archiver->SaveVolume(&save);
    archiver->Device(static_cast<int>(kId));
    ASSERT_EQ(archiver->GetFormat(), Task::kFAT32Disk);
    // A good set and one whose backup failed.
    ::DataSet good, failed;
    good.Name("Good Session");
    failed.Name("Broken Run");
    archiver->DataSetNumber(0);
    ASSERT_EQ(archiver->UpdateCatalog(&good, ".TMP", 2), 0) << log->Text();
    archiver->DataSetNumber(1);
    ASSERT_EQ(archiver->UpdateCatalog(&failed, ".TMP", 3), 0) << log->Text();
  }
  void TearDown() override {
    archiver.reset();
    FatTasksTest::TearDown();
  }
  std::string Listing(std::string const& folder) {
    return Tool("/usr/bin/mdir", {"-i", path, "::/" + folder}).output;
  }
  // Through the mounted volume, which caches its folders.
  void RemoveFolder(std::string const& folder) {
    std::string const p = std::string(1, FileSystem::VolumeToLetter(kId)) + ":/" + folder;
    ASSERT_EQ(fs->RemoveDir(p.c_str(), 1, true), 0) << log->Text();
    ASSERT_EQ(Listing(folder).find("DSET"), std::string::npos);
  }
  // The catalogue as the mode reads it, with set i selected.
  void Select(int mode, int i) {
    archiver->Mode(mode);
    archiver->Catalog()->Reset();
    ASSERT_EQ(archiver->ReadCatalog(), 0) << log->Text();
    ASSERT_GT(archiver->Catalog()->SetCount(), i);
    archiver->Catalog()->DataSet(i)->SelectedFlag(1);
  }

  archivertest::SaveVolume save;
  std::unique_ptr<ArchiverTask> archiver;
};

TEST_F(ArchiverDataSetTest, DiscardRemovesTheSelectedSetsFolderAndEndsWhenNoneIsLeft) {
  ASSERT_NO_FATAL_FAILURE(Select(Task::kDelete, 0));
  ASSERT_STREQ(archiver->Catalog()->SetDirName(0), "DSET00");
  archiver->StepDataSets();
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_TRUE(log->Has("Discarding 3:DSET00 'Good Session'")) << log->Text();
  EXPECT_EQ(archiver->State(), Task::kSet);
  EXPECT_EQ(archiver->Catalog()->DataSet(0)->SelectedFlag(), 0);
  EXPECT_EQ(Listing("DSET00").find("TXT"), std::string::npos);
  EXPECT_NE(Listing("DSET01").find("BYE"), std::string::npos);  // the other set stays
  // The next set step finds nothing selected: the operation ends.
  archiver->StepDataSets();
  EXPECT_EQ(archiver->State(), Task::kIdle);
}

TEST_F(ArchiverDataSetTest, DiscardOfAMissingFolderFails) {
  ASSERT_NO_FATAL_FAILURE(Select(Task::kDelete, 0));
  ASSERT_NO_FATAL_FAILURE(RemoveFolder("DSET00"));
  archiver->StepDataSets();
  EXPECT_EQ(archiver->ErrorCode(), ERR_DIR_NOT_FOUND);
  EXPECT_EQ(archivertest::TakeMessages(*archiver), std::vector<std::string>{"CANT REMOVE FILE|"});
}

TEST_F(ArchiverDataSetTest, SalvageRewritesAFailedSetsFileAsGood) {
  ASSERT_NO_FATAL_FAILURE(Select(Task::kRecover, 0));
  ASSERT_STREQ(archiver->Catalog()->DataSet(0)->Name(), "Broken Run");
  archiver->StepDataSets();
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_EQ(archiver->State(), Task::kSet);
  std::string const listing = Listing("DSET01");
  EXPECT_NE(listing.find("TXT"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("BYE"), std::string::npos) << listing;
  // Read as a good set now, with status 0.
  archiver->Mode(Task::kRestore);
  archiver->Catalog()->Reset();
  ASSERT_EQ(archiver->ReadCatalog(), 0);
  ASSERT_EQ(archiver->Catalog()->SetCount(), 2);
  EXPECT_STREQ(archiver->Catalog()->DataSet(1)->Name(), "Broken Run");
  EXPECT_EQ(archiver->Catalog()->DataSet(1)->TapeStatus(), 0);
}

TEST_F(ArchiverDataSetTest, SalvageOfAMissingFolderSaysSo) {
  ASSERT_NO_FATAL_FAILURE(Select(Task::kRecover, 0));
  ASSERT_NO_FATAL_FAILURE(RemoveFolder("DSET01"));
  archiver->StepDataSets();
  EXPECT_NE(archiver->ErrorCode(), 0);
  EXPECT_EQ(archivertest::TakeMessages(*archiver),
            std::vector<std::string>{"CANT FIND DIR|DSET01"});
}

}  // namespace

}  // namespace archiver_data_set_test
