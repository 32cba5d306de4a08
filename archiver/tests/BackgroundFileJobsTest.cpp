// The background jobs on host volumes and on the simulated optical drive:
// a zip of a file list that unzip reads back, a copy and a delete that go
// on past failures, a move that takes out only what it moved, the format of a DVD-RAM (and none of
// a CD-RW) on the drive, and the clean-up of a burn's staged files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "archiver/BackgroundReporter.h"
#include "tests/support/ArchiverFixture.h"
#include "tests/support/BackgroundFixture.h"
#include "file/filelib/records/CFileManagementData.h"
#include "tests/support/VolumeFixture.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/storage/VolumeTable.h"
#include "sim/scsi/ScsiTarget.h"

namespace background_file_jobs_test {

namespace {

using Manager = BackgroundTaskManager;
using archivertest::Shell;

// Fixture for the background file jobs. Each test fills one of the file system's lists and gives
// the manager a job. Where the test calls HandleEvent itself, it reads the error, the status and
// the area's lines straight after the call, without waiting. The tests that run the image program
// schedule the manager first and poll its status.
class BackgroundFileJobsTest : public archivertest::BackgroundVolumeTest {
 protected:
  void SetUp() override {
    BackgroundVolumeTest::SetUp();
    std::filesystem::create_directories(root + "/home/out");
    // The manager is made but not scheduled here, so the tests that need it running call Schedule
    // themselves.
    MakeManager();
  }
  // A host file under home/src with bytes that tell it.
  std::string Source(std::string const& name) {
    std::string const host = root + "/home/src/" + name;
    // The size depends on the length of the name and the content on its first letter: "A.BIN" has
    // 5 characters, so it gets 1000 + 5 * 37 = 1185 bytes of 'A'. Tests that compare sizes rely on
    // this formula. The returned path is the same file under its C: name.
    std::ofstream(host, std::ios::binary) << std::string(1000 + name.size() * 37, name[0]);
    return "C:/home/src/" + name;
  }
  // The source need not exist: tests list missing files on purpose to make an entry fail. If the
  // add fails, the assertion leaves the method before the lookup, whose result is used unchecked.
  void Listed(std::string const& source, std::string const& dest, int operation) {
    ASSERT_EQ(fs->AddEntry(fs->FileCopyList(), source.c_str(), 1, operation, 0, 0, 0, 0), 0);
    // The destination is not an argument of AddEntry, so it is set on the entry afterwards, found
    // again by its source path.
    fs->GetEntry(fs->FileCopyList(), source.c_str())->DestPath(dest.c_str());
  }
  int Entries() {
    int n = 0;
    for (CFileManagementData* e = fs->FileCopyList()->peekHead(); e != nullptr;
         e = fs->FileCopyList()->next(e))
      n++;
    return n;
  }
  // The optical drive the format job uses, with the disc of the profile.
  std::shared_ptr<sim::OpticalTarget> Drive(char const* profile) {
    // The disc is 64 zeroed sectors of 2048 bytes, 131072 bytes in all. A second call in the same
    // test writes the same disc.img anew.
    std::string const image = temp + "/disc.img";
    std::ofstream(image, std::ios::binary) << std::string(2048 * 64, '\0');
    auto const* p = sim::OpticalTarget::FindProfile(profile);
    EXPECT_NE(p, nullptr);
    auto drive = std::make_shared<sim::OpticalTarget>(*p, image);
    // The path holds one drive at a time, so the former one is taken off before the new one is
    // registered. That lets a test change discs by calling this again. The scan comes last because
    // it has to find the new drive.
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kDrive));
    EXPECT_EQ(platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(kDrive), drive), B_OK);
    EXPECT_NE(SCSI::Scan(kDrive), nullptr);
    return drive;
  }
};

TEST_F(BackgroundFileJobsTest, AZipOfTheListIsReadByUnzip) {
  // The name "-dash.WAV" is there because a leading dash could be taken for an option on a command
  // line.
  for (char const* name : {"ONE.WAV", "TWO.WAV", "-dash.WAV"})
    Listed(Source(name), "C:/home/out/x", Manager::kZip);
  Listed(Source("KEEP.TXT"), "C:/home/out/x", Manager::kCopy);  // not to zip
  // The zip is named by the second argument and lands in the folder of the entries' destination:
  // "C:/home/out/x" gives /home/out/SESSION.ZIP, with the last part, x, not used.
  EXPECT_EQ(manager->MakeZipFile(*fs->FileCopyList(), "SESSION", manager->Reporter()), 0)
      << log->Text();
  std::string const zip = root + "/home/out/SESSION.ZIP";
  std::string const test = Shell("unzip -t '" + zip + "'");
  EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
  std::string const listing = Shell("unzip -Z1 '" + zip + "'");
  // The names carry no folder, and they come in the list's sorted order, not the order of adding:
  // '-' sorts before 'O' and 'T'. KEEP.TXT is absent because its entry asks for a copy.
  EXPECT_EQ(listing, "-dash.WAV\nONE.WAV\nTWO.WAV\n") << listing;
  EXPECT_STREQ(manager->BackgroundTaskFileName(), "SESSION.ZIP");

  // 120 entries: the first 99 are packed; an earlier zip is replaced.
  fs->DelEntry(fs->FileCopyList(), nullptr, 1);
  // The three-digit numbers make the sorted order the same as the numeric one, so the first 99
  // entries are F000 to F098 and F099 is the first one left out.
  for (int i = 0; i < 120; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.BIN", i);
    Listed(Source(name), "C:/home/out/x", Manager::kZip);
  }
  EXPECT_EQ(manager->MakeZipFile(*fs->FileCopyList(), "SESSION", manager->Reporter()), 0);
  std::string const many = Shell("unzip -Z1 '" + zip + "'");
  EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 99) << many;
  EXPECT_NE(many.find("F098.BIN"), std::string::npos);
  EXPECT_EQ(many.find("F099.BIN"), std::string::npos);
  // ONE.WAV was in the first SESSION.ZIP. Had the second run added to that file, the name would
  // still be listed here.
  EXPECT_EQ(many.find("ONE.WAV"), std::string::npos);

  // Nothing to zip: no zip file, a write error.
  fs->DelEntry(fs->FileCopyList(), nullptr, 1);
  Listed(Source("ONE.WAV"), "C:/home/out/x", Manager::kCopy);
  EXPECT_EQ(manager->MakeZipFile(*fs->FileCopyList(), "NONE", manager->Reporter()), ERR_FILE_WRITE);
  EXPECT_FALSE(std::filesystem::exists(root + "/home/out/NONE.ZIP"));
}

TEST_F(BackgroundFileJobsTest, AMoveTakesOutWhatItMovedUntilAFailure) {
  // The list keeps its entries in the order of their sources.
  Listed(Source("A.BIN"), "C:/home/out/A.BIN", Manager::kMove);
  Listed("C:/home/src/B-GONE.BIN", "C:/home/out/B-GONE.BIN", Manager::kMove);
  Listed(Source("C.BIN"), "C:/home/out/C.BIN", Manager::kMove);
  // The status is shared by all jobs and keeps its last value. Setting it to kWatched before the
  // event means that the kCompleted read afterwards was set by this job.
  Manager::Status(Manager::kWatched);
  manager->HandleEvent(MorvuEvent(Manager::kMove, 0));
  // For a file job kCompleted says only that the walk over the list ended. Whether an entry failed
  // is told by Error(), so both have to be checked.
  EXPECT_EQ(Manager::Status(), Manager::kCompleted);
  EXPECT_NE(manager->Error(), 0);
  // Both files that were there moved; only the first entry left the list.
  EXPECT_TRUE(std::filesystem::exists(root + "/home/out/A.BIN"));
  EXPECT_TRUE(std::filesystem::exists(root + "/home/out/C.BIN"));
  EXPECT_FALSE(std::filesystem::exists(root + "/home/src/A.BIN"));
  EXPECT_FALSE(std::filesystem::exists(root + "/home/src/C.BIN"));
  // B-GONE.BIN and C.BIN are left. After the first failure entries are no longer taken off the
  // list, even one like C.BIN whose file did move.
  EXPECT_EQ(Entries(), 2);
  // rfind with position 0 can match only at the start of the text, so this is a prefix test. The
  // figure after "after " is left unchecked.
  EXPECT_EQ(area.lines[0].rfind("Move failed after ", 0), 0u) << area.lines[0];
  EXPECT_NE(area.lines[0].find(" with error " + std::to_string(manager->Error())),
            std::string::npos);
  EXPECT_EQ(area.lines[1], ErrorText(manager->Error()));

  // A null path with 1 as the last argument empties the list. Otherwise the two entries left from
  // the failed move would run again and the next job could not end with error 0.
  fs->DelEntry(fs->FileCopyList(), nullptr, 1);
  Listed(Source("D.BIN"), "C:/home/out/D.BIN", Manager::kMove);
  Manager::Status(Manager::kWatched);
  manager->HandleEvent(MorvuEvent(Manager::kMove, 0));
  EXPECT_EQ(manager->Error(), 0) << log->Text();
  EXPECT_EQ(area.lines[0], "Moved 1 file(s)");
  EXPECT_EQ(area.lines[1], "Complete");
  EXPECT_EQ(Entries(), 0);
}

// Five files copied between host folders, the second missing and the
// fourth bound onto itself: the copy goes on past both, reports the
// fourth's error, and every entry stays on the list.
TEST_F(BackgroundFileJobsTest, ACopyGoesOnPastFailuresAndReportsTheLast) {
  // Runs a single failing entry on its own and returns its error code. The list is emptied first
  // so that the code can come from no other entry. The full run below can then tell which of its
  // two failures it reported.
  auto errorOf = [&](std::string const& source, std::string const& dest) {
    fs->DelEntry(fs->FileCopyList(), nullptr, 1);
    Listed(source, dest, Manager::kCopy);
    Manager::Status(Manager::kWatched);
    manager->HandleEvent(MorvuEvent(Manager::kCopy, 0));
    return manager->Error();
  };
  int const missing = errorOf("C:/home/src/B-GONE.BIN", "C:/home/out/B-GONE.BIN");
  // Source and destination are the same file, which exists, so this fails for another reason than
  // the missing file above.
  int const ontoItself = errorOf(Source("D.BIN"), "C:/home/src/D.BIN");
  ASSERT_NE(missing, 0);
  ASSERT_NE(ontoItself, 0);
  ASSERT_NE(missing, ontoItself) << "two failures told apart";

  fs->DelEntry(fs->FileCopyList(), nullptr, 1);
  Listed(Source("A.BIN"), "C:/home/out/A.BIN", Manager::kCopy);
  Listed("C:/home/src/B-GONE.BIN", "C:/home/out/B-GONE.BIN", Manager::kCopy);
  Listed(Source("C.BIN"), "C:/home/out/C.BIN", Manager::kCopy);
  Listed(Source("D.BIN"), "C:/home/src/D.BIN", Manager::kCopy);
  Listed(Source("E.BIN"), "C:/home/out/E.BIN", Manager::kCopy);
  Manager::Status(Manager::kWatched);
  manager->HandleEvent(MorvuEvent(Manager::kCopy, 0));
  EXPECT_EQ(Manager::Status(), Manager::kCompleted);
  // The missing file comes second and D.BIN fourth. A job that stopped at the first failure, or
  // kept the first error, would give the code of the missing file here.
  EXPECT_EQ(manager->Error(), ontoItself) << log->Text();
  EXPECT_EQ(Entries(), 5);
  for (char const* name : {"A.BIN", "C.BIN", "E.BIN"}) {
    std::string const copied = root + "/home/out/" + name;
    ASSERT_TRUE(std::filesystem::exists(copied)) << name;
    EXPECT_EQ(std::filesystem::file_size(copied), 1000 + 5 * 37u) << name;
    EXPECT_TRUE(std::filesystem::exists(root + "/home/src/" + name)) << "a copy keeps its source";
  }
  // D.BIN was both source and target. Its full 1185 bytes show that the refused copy did not cut
  // it short, as opening the target for writing first would have done.
  EXPECT_EQ(std::filesystem::file_size(root + "/home/src/D.BIN"), 1000 + 5 * 37u);
  EXPECT_EQ(area.lines[0].rfind("Copy failed after ", 0), 0u) << area.lines[0];
  EXPECT_NE(area.lines[0].find(" with error " + std::to_string(ontoItself)), std::string::npos)
      << area.lines[0];
  EXPECT_EQ(area.lines[1], ErrorText(ontoItself));
  EXPECT_EQ(area.on, 1) << "a failure stays shown";
}

// Deleting host files and a folder: a missing entry fails the job and stays
// listed with what followed it; a clean delete empties the list.
TEST_F(BackgroundFileJobsTest, ADeleteOfHostFilesAndFolders) {
  // The folder holds a subfolder with a file in it. A directory that is not empty cannot be
  // removed, so the delete has to clear the contents from the inside out.
  std::filesystem::create_directories(root + "/home/src/DIR/SUB");
  std::ofstream(root + "/home/src/DIR/SUB/IN.BIN") << "inside";
  Source("X.BIN");
  Source("Y.BIN");
  CDList<CFileManagementData>* list = fs->FileDeleteList();
  ASSERT_EQ(fs->AddEntry(list, "C:/home/src/X.BIN", 1, Manager::kDelete, 0, 0, 0, 0), 0);
  // The missing entry lies between the other two both as added and as sorted ('.' comes before
  // '2'), so there is one file to delete before the failure and one after it.
  ASSERT_EQ(fs->AddEntry(list, "C:/home/src/X2-GONE.BIN", 1, Manager::kDelete, 0, 0, 0, 0), 0);
  ASSERT_EQ(fs->AddEntry(list, "C:/home/src/Y.BIN", 1, Manager::kDelete, 0, 0, 0, 0), 0);
  Manager::Status(Manager::kWatched);
  manager->HandleEvent(MorvuEvent(Manager::kDelete, 0));
  EXPECT_EQ(Manager::Status(), Manager::kCompleted);
  int const error = manager->Error();
  EXPECT_NE(error, 0);
  EXPECT_FALSE(std::filesystem::exists(root + "/home/src/X.BIN"));
  EXPECT_FALSE(std::filesystem::exists(root + "/home/src/Y.BIN")) << "the walk goes on";
  // Only what was removed before the failure left the list.
  EXPECT_EQ(list->numberOfItems(), 2);
  EXPECT_EQ(area.lines[0].rfind("Delete failed after ", 0), 0u) << area.lines[0];
  EXPECT_NE(area.lines[0].find(" with error " + std::to_string(error)), std::string::npos);
  EXPECT_EQ(area.lines[1], ErrorText(error));

  // Drops X2-GONE.BIN and Y.BIN, which the failed delete left listed; they would fail again in the
  // next job.
  fs->DelEntry(list, nullptr, 1);
  ASSERT_EQ(fs->AddEntry(list, "C:/home/src/DIR", 1, Manager::kDelete, 1, 0, 0, 0), 0);
  Manager::Status(Manager::kWatched);
  manager->HandleEvent(MorvuEvent(Manager::kDelete, 0));
  EXPECT_EQ(manager->Error(), 0) << log->Text();
  EXPECT_FALSE(std::filesystem::exists(root + "/home/src/DIR"));
  EXPECT_EQ(area.lines[0].rfind("Deleted ", 0), 0u) << area.lines[0];
  EXPECT_EQ(area.lines[1], "Complete");
  EXPECT_EQ(area.percent, 100);
  EXPECT_EQ(list->numberOfItems(), 0);
}

TEST_F(BackgroundFileJobsTest, AFormatRunsOnADVDRAMAndOnNothingElse) {
  std::shared_ptr<sim::OpticalTarget> ram = Drive("dvd-ram");
  // The drive's progress while it formats, as the area shows it.
  ram->FormatProgress({6554, 32768, 65535});
  Manager::Status(Manager::kWatched);
  manager->HandleEvent(MorvuEvent(Manager::kFormat, 1));
  EXPECT_EQ(manager->Error(), 0) << log->Text();
  EXPECT_EQ(Manager::Status(), Manager::kCompleted);
  // The drive keeps the last format command it got, so this shows that the job really reached the
  // drive and did not just report success.
  EXPECT_FALSE(ram->LastFormat().empty());
  // The drive gives its progress in 65536ths and the job rounds down: 6554 * 100 / 65536 is just
  // over 10, 32768 gives 50, and 65535 gives 99, not 100. The whole sequence is compared, so a
  // repeated or missing line fails too.
  EXPECT_EQ(area.secondLines,
            (std::vector<std::string>{"0% Complete", "10% Complete", "50% Complete", "99% Complete",
                                      "Complete"}));
  EXPECT_TRUE(log->Has("Operation 50 percent complete")) << log->Text();
  EXPECT_EQ(area.lines[0], "Formatting 8:");
  EXPECT_EQ(area.percent, 100);
  EXPECT_TRUE(log->Has("Format Disk Complete"));
  EXPECT_EQ(DVD_status, 0);
  EXPECT_EQ(manager->Operation(), 0);
  EXPECT_EQ(messages.Shown(), std::vector<std::string>{"FORMAT COMPLETE |PRESS ANY BUTTON"});

  // A cancel asked while the drive formats ends the job as cancelled.
  ram->FormatProgress({6554, 32768});
  // The cancel is asked from inside the area's own update, when the 10% line is shown. It
  // therefore falls in the middle of the format on every run, with no timing involved.
  area.onLine = [](std::string const& text) {
    if (text == "10% Complete") Manager::Status(Manager::kCancelRequest);
  };
  Manager::Status(Manager::kWatched);
  manager->HandleEvent(MorvuEvent(Manager::kFormat, 1));
  // Removed before the next job, which would otherwise still have the cancel attached to its
  // lines.
  area.onLine = nullptr;
  EXPECT_EQ(manager->Error(), ERR_USER_CANCELLED);
  EXPECT_EQ(Manager::Status(), Manager::kCancelled);
  EXPECT_EQ(area.lines[0], "Format disk cancelled");
  EXPECT_EQ(area.on, 0);
  // The message of the completed format is still in the list, so only the last one belongs to this
  // job.
  EXPECT_EQ(messages.Shown().back(), "FORMAT CANCELLED|PRESS ANY BUTTON");

  // A CD-RW takes no FORMAT UNIT: the job ends with the capacities' answer.
  std::shared_ptr<sim::OpticalTarget> cd = Drive("cd-rw");
  Manager::Status(Manager::kWatched);
  manager->HandleEvent(MorvuEvent(Manager::kFormat, 1));
  // Error() is 0 here as after a real format, so it cannot tell the two apart. The empty
  // LastFormat is what shows that nothing was formatted.
  EXPECT_TRUE(cd->LastFormat().empty());
  EXPECT_EQ(manager->Error(), 0);
}

TEST_F(BackgroundFileJobsTest, OnlyTheStagedBurnFilesAreRemoved) {
  char letter[8] = {}, top[256] = {}, system[512] = {};
  ASSERT_EQ(fs->GetSystemPath(letter, top, system, nullptr), 0);
  std::string const staging = root + "/home/!MORVU!/System Files/Temp/Disk Images";
  std::filesystem::create_directories(staging + "/SET1");
  std::ofstream(staging + "/SET1.IMG") << "image";
  std::ofstream(staging + "/SET1/track.wav") << "audio";
  std::ofstream(staging + "/SET2.IMG") << "image";
  std::ofstream(root + "/home/src/OTHER.IMG") << "mine";
  // The entry's path is built from what GetSystemPath returned, while the files were made under a
  // host path written out above. The test works only while both name the same folder.
  std::string const on = std::string(letter) + ":" + system + "/Temp/Disk Images/";
  CDList<CFileManagementData>* burn = fs->FileBurnList();
  ASSERT_EQ(fs->AddEntry(burn, (on + "SET1.IMG").c_str(), 1, 35, 0, 0, 0, 0), 0);
  // OTHER.IMG is listed but lies outside the staging folder, and SET2.IMG lies inside it but is
  // not listed. Both must stay: a file is removed only if it is listed and staged.
  ASSERT_EQ(fs->AddEntry(burn, "C:/home/src/OTHER.IMG", 1, 35, 0, 0, 0, 0), 0);
  manager->DeleteTempSysFiles(*burn);
  EXPECT_FALSE(std::filesystem::exists(staging + "/SET1.IMG")) << log->Text();
  // Only SET1.IMG was listed. The folder of the same name without the extension, from which such
  // an image is made, goes with it.
  EXPECT_FALSE(std::filesystem::exists(staging + "/SET1"));
  EXPECT_TRUE(std::filesystem::exists(staging + "/SET2.IMG"));
  EXPECT_TRUE(std::filesystem::exists(root + "/home/src/OTHER.IMG"));
  fs->DelEntry(burn, nullptr, 1);
}

TEST_F(BackgroundFileJobsTest, TheImageMessagesDriveTheArea) {
  manager->BackgroundTaskFileName("SET1.IMG");
  manager->HandleEvent(MorvuEvent(Manager::kImageStarted, 0));
  EXPECT_EQ(area.lines[0], "Creating SET1.IMG ISO file");
  EXPECT_EQ(area.lines[1], "Compiling List...");
  // The error is already 42 at the start, before anything has failed. When the end comes with no
  // success message in between, as below, the job counts as failed.
  EXPECT_EQ(manager->Error(), 42);
  // The size comes in sectors of 2048 bytes, so 512 of them make exactly 1 MB and 511 are still
  // shown as "<1 MB".
  manager->HandleEvent(MorvuEvent(Manager::kImageSize, 511));
  EXPECT_EQ(area.lines[0], "Creating SET1.IMG ISO file <1 MB");
  manager->HandleEvent(MorvuEvent(Manager::kImageSize, 512));
  EXPECT_EQ(area.lines[0], "Creating SET1.IMG ISO file 1 MB");
  // Progress comes in hundredths of a percent: 5025 is shown as 50.25%, while the bar takes the
  // whole percent, 50.
  manager->HandleEvent(MorvuEvent(Manager::kImageProgress, 5025));
  EXPECT_EQ(area.lines[1], "Writing file  50.25% Complete");
  EXPECT_EQ(area.percent, 50);
  // Ended without the success message: "Task incomplete".
  Manager::Status(Manager::kWatched);
  manager->HandleEvent(MorvuEvent(Manager::kImageEnded, 0));
  EXPECT_EQ(Manager::Status(), Manager::kFailed);
  EXPECT_EQ(area.lines[1], "Task incomplete");
  EXPECT_STREQ(Manager::BurnErrorText(15), "Oversize audio image");
  // A watching dialog tells the failure itself: the text is logged.
  EXPECT_TRUE(log->Has("*** ERROR:  IMAGE FAILED  Task incomplete")) << log->Text();
}

TEST_F(BackgroundFileJobsTest, AnISOImageOfAFolderIsReadByIsoinfoAndXorriso) {
  std::string const stage = root + "/home/stage";
  std::filesystem::create_directories(stage + "/SET1/Audio Files");
  std::ofstream(stage + "/SET1/Audio Files/T01-0001.WAV", std::ios::binary)
      << std::string(300000, 'w');
  std::ofstream(stage + "/SET1/notes.txt") << "session notes";
  // The image program runs beside the test, so the manager has to be running to follow it to its
  // end.
  ASSERT_EQ(manager->Schedule(), B_OK);
  // Waits for either end, so the caller still has to check which one it was. After 60 seconds it
  // returns false, which turns a hung job into a failed test.
  auto ended = [] {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      int const s = Manager::Status();
      if (s == Manager::kCompleted || s == Manager::kFailed) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  Manager::Status(Manager::kWatched);
  ASSERT_EQ(manager->MakeISOImage("/boot/home/stage/SET1", "/boot/home/stage", "SET1"), 0);
  ASSERT_TRUE(ended()) << log->Text();
  EXPECT_EQ(Manager::Status(), Manager::kCompleted) << log->Text();
  EXPECT_EQ(manager->Error(), 0);
  EXPECT_STREQ(manager->BackgroundTaskFileName(), "SET1.IMG");
  EXPECT_TRUE(log->Has("ISO file size <1 MB")) << log->Text();
  EXPECT_EQ(area.lines[1], "Task complete...");
  EXPECT_EQ(area.percent, 100);
  std::string const image = stage + "/SET1.IMG";
  // With -J isoinfo reads the Joliet names, which keep the lower case of notes.txt; plain ISO 9660
  // names would not.
  std::string const joliet = Shell("isoinfo -J -l -i '" + image + "'");
  EXPECT_NE(joliet.find("300000"), std::string::npos) << joliet;
  EXPECT_NE(joliet.find("T01-0001.WAV"), std::string::npos) << joliet;
  EXPECT_NE(joliet.find("notes.txt"), std::string::npos) << joliet;
  EXPECT_NE(Shell("isoinfo -d -i '" + image + "'").find("Volume id: SET1"), std::string::npos);
  std::string const listing =
      Shell("xorriso -indev '" + image + "' -find / -type f -exec lsdl 2>/dev/null");
  EXPECT_NE(listing.find("300000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("/Audio Files/T01-0001.WAV"), std::string::npos) << listing;

  // Sizing only: the size the program gives, in whole MB, and no image.
  std::filesystem::create_directories(stage + "/BIG");
  std::ofstream(stage + "/BIG/T01-0001.WAV", std::ios::binary) << std::string(3300000, 'b');
  // The expected size is asked of genisoimage itself, since the file system's overhead adds to the
  // 1612 sectors that the file alone fills. Output that is not a number becomes 0 and fails the
  // next assertion.
  long const sectors =
      std::atol(Shell("genisoimage -quiet -print-size -r -J -V test '" + stage + "/BIG'").c_str());
  ASSERT_GT(sectors, 1024);
  // Without this the kCompleted of the first image would still stand and ended() would return at
  // once, before the sizing had run.
  Manager::Status(Manager::kWatched);
  ASSERT_EQ(manager->GetISOImageSize("/boot/home/stage/BIG", "/boot/home/stage", "test"), 0);
  ASSERT_TRUE(ended()) << log->Text();
  EXPECT_EQ(Manager::Status(), Manager::kCompleted) << log->Text();
  // The division drops the remainder, so the job has to round down to whole MB as well: 1800
  // sectors, for example, would be shown as 3 MB.
  EXPECT_EQ(area.lines[0], "Creating test.IMG ISO file " + std::to_string(sectors / 512) + " MB");
  EXPECT_TRUE(log->Has("get ISO image size from /boot/home/stage/BIG")) << log->Text();
  EXPECT_FALSE(std::filesystem::exists(stage + "/test.IMG"));

  // A folder that is not there: the program fails, the job with it.
  Manager::Status(Manager::kWatched);
  // A return of 0 means only that the job was started. The missing folder comes to light later,
  // through the status.
  ASSERT_EQ(manager->MakeISOImage("/boot/home/stage/NONE", "/boot/home/stage", "NONE"), 0);
  ASSERT_TRUE(ended()) << log->Text();
  EXPECT_EQ(Manager::Status(), Manager::kFailed);
  EXPECT_TRUE(log->Has("*** ERROR:  IMAGE FAILED  Press any button")) << log->Text();
  EXPECT_EQ(area.lines[1], "Press any button");
  EXPECT_EQ(area.percent, 0);
}

// An image program killed while it writes (a stand-in that sizes the
// image with the real one, then writes part of it and is killed): it sent
// no error, so the end is "Task incomplete", and no half image is left
// under the image's name.
TEST_F(BackgroundFileJobsTest, AKilledImageProgramLeavesNoHalfImage) {
  std::string const stage = root + "/home/stage";
  std::filesystem::create_directories(stage + "/SET2");
  std::ofstream(stage + "/SET2/T01-0001.WAV", std::ios::binary) << std::string(300000, 'w');
  std::string const bin = temp + "/bin";
  std::filesystem::create_directories(bin);
  // The script calls the real program by its full path for the sizing, as a search through PATH
  // would find the script again. For the image it takes the argument after -o, writes 100000 bytes
  // there and kills itself, so it can neither report an error nor tidy up.
  std::ofstream(bin + "/genisoimage")
      << "#!/bin/sh\n"
         "case \" $* \" in *\" -print-size \"*) exec /usr/bin/genisoimage \"$@\";; esac\n"
         "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
         "head -c 100000 /dev/zero > \"$out\"\n"
         "kill -KILL $$\n";
  // Without the execute permission the script could not be run as a program.
  std::filesystem::permissions(bin + "/genisoimage", std::filesystem::perms::owner_all);
  std::string const path = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";
  // The folder goes in front of the old PATH, so that the script is found before the real
  // genisoimage while sh and head are still found. It has to be set before the job starts the
  // program.
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  ASSERT_EQ(manager->Schedule(), B_OK);
  Manager::Status(Manager::kWatched);
  ASSERT_EQ(manager->MakeISOImage("/boot/home/stage/SET2", "/boot/home/stage", "SET2"), 0);
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Any change from kWatched ends the wait. After a timeout the status is still kWatched and the
  // check for kFailed below fails.
  while (Manager::Status() == Manager::kWatched && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The environment belongs to the whole process, so PATH is put back for whatever runs the image
  // program next.
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(Manager::Status(), Manager::kFailed) << log->Text();
  // Signal 9 is the SIGKILL that the script sends to itself.
  EXPECT_TRUE(log->Has("genisoimage killed by signal 9")) << log->Text();
  EXPECT_TRUE(log->Has("*** ERROR:  IMAGE FAILED  Task incomplete")) << log->Text();
  EXPECT_EQ(area.lines[1], "Task incomplete");
  // The script had already written 100000 bytes under this name, so the file is gone only because
  // the job removed it. The staged source, checked next, must stay.
  EXPECT_FALSE(std::filesystem::exists(stage + "/SET2.IMG"));
  EXPECT_TRUE(std::filesystem::exists(stage + "/SET2/T01-0001.WAV"));
}

}  // namespace

}  // namespace background_file_jobs_test
