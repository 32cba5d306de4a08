// The background task manager: copy and delete jobs on a real FAT image
// (mtools as the reader), watched or left in the background, cancelled
// before and during a job, their lines in the display's background-task
// area, and the drive-status reports.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archiver/BackgroundReporter.h"
#include "archiver/tests/ArchiverFatTest.h"
#include "tests/support/ArchiverFixture.h"
#include "tests/support/BackgroundFixture.h"
#include "file/filelib/records/CFileManagementData.h"
#include "tests/support/FatFixture.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"

namespace background_task_test {

namespace {

using Manager = BackgroundTaskManager;

// Runs real copy and delete jobs through one task manager and checks four things: its status, its
// error, the lines in the display area and the files in the image. Entries first go into the copy
// or delete list of the file system, then an event names the operation to carry out. Tests either
// queue the event after Schedule, so that the task handles it while Ended polls, or pass it to
// HandleEvent and check the outcome when that returns. The status is read and set through static
// calls, so a test sets it before it starts the next job.
class BackgroundTest : public archivertest::FatTasksTest {
 protected:
  void SetUp() override {
    FatTasksTest::SetUp();
    // The display area must exist before the global pointer is set to it, and the pointer is set
    // before the manager is made at the end of the set-up.
    display = std::make_unique<archivertest::TaskArea>();
    grafix = std::make_unique<Grafix>();
    aViVarovi = display.get();
    std::string const image = MakeImage(32, 40 * 1024);
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::SRC"}).Succeeded());
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::DST"}).Succeeded());
    for (char const* name : {"ONE.BIN", "TWO.BIN", "THREE.BIN"}) {
      std::string const host = temp + "/" + name;
      // The size depends on the name: ONE.BIN and TWO.BIN get 3007 bytes, THREE.BIN 3009. Each
      // file is filled with the first letter of its name.
      MakeHostFile(host, std::string(3000 + std::strlen(name), name[0]));
      ASSERT_TRUE(
          Tool("/usr/bin/mcopy", {"-i", image, host, std::string("::SRC/") + name}).Succeeded());
    }
    ASSERT_NE(MountImage(image), nullptr);
    // The letter is known only once the image is mounted. On() puts it before every path, so no
    // entry can be made before this point.
    letter = FileSystem::VolumeToLetter(kId);
    manager = archivertest::NewManager();
  }
  void TearDown() override {
    // The manager goes first, while the lists, the display and the mounted volume it works with
    // still exist.
    manager.reset();
    fs->DelEntry(fs->FileCopyList(), nullptr, 1);
    fs->DelEntry(fs->FileDeleteList(), nullptr, 1);
    // Cleared before the display is freed, so the global never points at a dead object.
    aViVarovi = nullptr;
    grafix.reset();
    display.reset();
    FatTasksTest::TearDown();
  }
  std::string On(std::string const& path) { return std::string(1, letter) + ":" + path; }
  // The entry is added under its source path, then looked up by that same path to receive its
  // destination. The operation stored in it decides which job picks it up.
  void ToCopy(char const* name, int operation = Manager::kCopy) {
    std::string const src = On(std::string("/SRC/") + name);
    ASSERT_EQ(fs->AddEntry(fs->FileCopyList(), src.c_str(), 1, operation, 0, 0, 0, 0), 0);
    fs->GetEntry(fs->FileCopyList(), src.c_str())
        ->DestPath(On(std::string("/DST/") + name).c_str());
  }
  void ToDelete(char const* name) {
    std::string const src = On(std::string("/SRC/") + name);
    ASSERT_EQ(fs->AddEntry(fs->FileDeleteList(), src.c_str(), 1, Manager::kDelete, 0, 0, 0, 0), 0);
  }
  // Reads the image with mdir rather than through the file system under test, so a copy counts
  // only if an outside reader sees it.
  std::string Listing(char const* folder) {
    return Tool("/usr/bin/mdir", {"-b", "-i", path, std::string("::") + folder}).output;
  }
  // Waits for the watched job's end on the running task.
  bool Ended() {
    // Gives up after 60 seconds and returns false, so a hung job fails the test instead of
    // blocking it. An end status left from an earlier job would end the wait at once, which is why
    // callers set kWatched before they queue the event.
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      int const s = Manager::Status();
      if (s == Manager::kCancelled || s == Manager::kCompleted || s == Manager::kFailed)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  bool Idle() {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      if (manager->Operation() != 0 && display->lines[1] == "Complete") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::unique_ptr<archivertest::TaskArea> display;
  std::unique_ptr<Grafix> grafix;
  std::unique_ptr<Manager> manager;
  char letter = 0;
};

TEST_F(BackgroundTest, AWatchedCopyRunsOnTheTaskAndReportsInTheArea) {
  ToCopy("ONE.BIN");
  ToCopy("TWO.BIN");
  ToCopy("THREE.BIN", Manager::kExport);  // another job's entry stays where it is
  ASSERT_EQ(manager->Schedule(), B_OK);
  // Set before the event is queued, because the task is already scheduled and may take the event
  // at once.
  Manager::Status(Manager::kWatched);
  manager->QueueEvent(MorvuEvent(Manager::kCopy, 0));
  ASSERT_TRUE(Ended()) << log->Text();
  EXPECT_EQ(Manager::Status(), Manager::kCompleted);
  EXPECT_EQ(manager->Error(), 0);
  char op[16];
  manager->OpCode(op);
  EXPECT_STREQ(op, "COPY");
  // The area showed each file, then the result.
  EXPECT_EQ(display->shown.front(), "Copying file 1 of 2");
  // The total is 2 although the list holds three entries: the kExport one is not counted for a
  // copy job.
  EXPECT_NE(std::find(display->shown.begin(), display->shown.end(), "Copying file 2 of 2"),
            display->shown.end());
  EXPECT_EQ(display->lines[0], "Copied 2 file(s)");
  EXPECT_EQ(display->lines[1], "Complete");
  EXPECT_EQ(display->percent, 100);
  // A watched job that succeeds leaves the area switched off, unlike the unwatched failure further
  // down, which leaves it on.
  EXPECT_EQ(display->on, 0);
  std::string const copied = Listing("DST");
  EXPECT_NE(copied.find("ONE.BIN"), std::string::npos) << copied;
  EXPECT_NE(copied.find("TWO.BIN"), std::string::npos);
  EXPECT_EQ(copied.find("THREE.BIN"), std::string::npos);
  EXPECT_TRUE(Fsck().Succeeded());
}

TEST_F(BackgroundTest, ACancelStopsTheJobBeforeOrWhileItRuns) {
  // Asked before the job begins: it and everything queued behind it go.
  ToCopy("ONE.BIN");
  // No task is scheduled yet, so the delete event stays in the queue while HandleEvent runs the
  // copy event here. That waiting delete is the 1 message the log reports as consumed.
  Manager::Status(Manager::kCancelRequest);
  manager->QueueEvent(MorvuEvent(Manager::kDelete, 0));
  manager->HandleEvent(MorvuEvent(Manager::kCopy, 0));
  EXPECT_EQ(Manager::Status(), Manager::kCancelled);
  EXPECT_TRUE(log->Has("ResetQueue: consume 1 messages"));
  EXPECT_EQ(Listing("DST").find("ONE.BIN"), std::string::npos);

  // Asked while the first file is on its way: the copy stops with 32.
  ToCopy("TWO.BIN");
  ToCopy("THREE.BIN");
  // The total is 3, not 2, because the job cancelled above left its ONE.BIN entry in the list. The
  // hook asks for the cancel as soon as the first file's line appears, so the request arrives
  // during the job and not before it.
  display->onLine = [](std::string const& text) {
    if (text == "Copying file 1 of 3") Manager::Status(Manager::kCancelRequest);
  };
  ASSERT_EQ(manager->Schedule(), B_OK);
  // Also replaces the kCancelled left by the first half, which would otherwise make Ended return
  // before this job has run.
  Manager::Status(Manager::kWatched);
  manager->QueueEvent(MorvuEvent(Manager::kCopy, 0));
  ASSERT_TRUE(Ended());
  EXPECT_EQ(Manager::Status(), Manager::kCancelled);
  EXPECT_EQ(manager->Error(), ERR_USER_CANCELLED);
  // rfind with position 0 tests for a prefix, so the number of files reached before the cancel is
  // left open.
  EXPECT_EQ(display->lines[0].rfind("Copy cancelled after ", 0), 0u) << display->lines[0];
  EXPECT_EQ(display->on, 0);
  std::string const copied = Listing("DST");
  EXPECT_EQ(copied.find("TWO.BIN"), std::string::npos) << copied;
  EXPECT_EQ(copied.find("THREE.BIN"), std::string::npos) << copied;
  EXPECT_TRUE(Fsck().Succeeded());
}

TEST_F(BackgroundTest, AnUnwatchedJobLeavesItsFailureOrItsSuccess) {
  // A missing source fails the job; nobody watches, so the status says so.
  std::string const missing = On("/SRC/NONE.BIN");
  // The entry is accepted although its source does not exist; the error comes up only when the job
  // runs.
  ASSERT_EQ(fs->AddEntry(fs->FileCopyList(), missing.c_str(), 1, Manager::kCopy, 0, 0, 0, 0), 0);
  fs->GetEntry(fs->FileCopyList(), missing.c_str())->DestPath(On("/DST/NONE.BIN").c_str());
  manager->HandleEvent(MorvuEvent(Manager::kCopy, 0));
  EXPECT_EQ(Manager::Status(), Manager::kFailed);
  EXPECT_NE(manager->Error(), 0);
  EXPECT_EQ(display->lines[0].rfind("Copy failed after 0 file(s) with error ", 0), 0u)
      << display->lines[0];
  EXPECT_EQ(display->on, 1);  // the failure stays shown

  // A delete left in the background succeeds quietly.
  Manager::Status(0);
  manager->Error(0);
  ToDelete("ONE.BIN");
  ToDelete("TWO.BIN");
  manager->HandleEvent(MorvuEvent(Manager::kDelete, 0));
  // An unwatched success leaves 0 here, where the watched copy ended with kCompleted.
  EXPECT_EQ(Manager::Status(), 0);
  EXPECT_EQ(manager->Error(), 0);
  EXPECT_EQ(display->lines[0], "Deleted 2 file(s)");
  std::string const left = Listing("SRC");
  EXPECT_EQ(left.find("ONE.BIN"), std::string::npos) << left;
  EXPECT_NE(left.find("THREE.BIN"), std::string::npos);
  // Finished entries leave the list, so a later delete job would not meet them again.
  EXPECT_EQ(fs->FileDeleteList()->numberOfItems(), 0);
  EXPECT_TRUE(Fsck().Succeeded());
}

TEST_F(BackgroundTest, OperationNamesQueueLimitAndPercentages) {
  // Pairs of operation code and the name OpCode writes for it. Codes without a name, here 21 and
  // 30, give four question marks.
  struct Case {
    int operation;
    char const* name;
  } const cases[] = {{0, "NONE"},    {9, " IMG"},    {10, "BURN"},   {25, "COPY"},   {26, "MOVE"},
                     {28, "DELETE"}, {32, "IMAGE"},  {33, "EXPORT"}, {34, "IMPORT"}, {36, "SAVE"},
                     {37, "ZIP"},    {38, "CONVRT"}, {39, "FORMAT"}, {21, "????"},   {30, "????"}};
  for (auto const& c : cases) {
    manager->Operation(c.operation);
    char op[16];
    manager->OpCode(op);
    EXPECT_STREQ(op, c.name) << c.operation;
  }
  // Nothing takes events out, since no task is scheduled: 127 waiting events still leave room, and
  // the 128th fills the queue.
  for (int i = 0; i < 127; i++) manager->QueueEvent(MorvuEvent(99, 0));
  EXPECT_FALSE(manager->QueueFull());
  manager->QueueEvent(MorvuEvent(99, 0));
  EXPECT_TRUE(manager->QueueFull());
  manager->ResetQueue();
  EXPECT_FALSE(manager->QueueFull());
  // The third of seven items ends at 42 percent.
  manager->Operation(Manager::kCopy);
  BackgroundReporter* r = manager->Reporter();
  r->TotalFiles(7);
  // Three of seven is 42.86 percent, and the fraction is dropped. Each finished item adds its 10
  // bytes, hence 30 in total.
  for (int i = 0; i < 3; i++) {
    r->Report("X", 10, CopyReporter::kStarting);
    r->Report("X", 10, CopyReporter::kDone);
  }
  EXPECT_EQ(display->percent, 42);
  EXPECT_EQ(r->ProcessedBytes(), 30u);
  // The log writes the event type in hexadecimal: 99 is 63.
  manager->HandleEvent(MorvuEvent(99, 0));
  EXPECT_TRUE(log->Has("Monitor found unknown event type 63"));
}

TEST_F(BackgroundTest, TheDriveStatusFollowsTheDaemon) {
  manager->HandleEvent(MorvuEvent(Manager::kDriveStatus, Manager::kNotReady));
  EXPECT_EQ(static_cast<uint32_t>(DVD_status), Manager::kNotReady);
  EXPECT_TRUE(log->Has("Handle Daemon message -> B_DEV_NOT_READY"));
  manager->HandleEvent(MorvuEvent(Manager::kDriveStatus, Manager::kNoMedia));
  // Without a medium the drive status drops to 0, while DeviceStatus keeps the code that was
  // reported.
  EXPECT_EQ(DVD_status, 0);
  EXPECT_EQ(static_cast<uint32_t>(manager->DeviceStatus()), Manager::kNoMedia);
  // A door opened with reports still waiting keeps the drive not ready.
  manager->QueueEvent(MorvuEvent(Manager::kDriveStatus, Manager::kNoMedia));
  manager->HandleEvent(MorvuEvent(Manager::kDriveStatus, Manager::kDoorOpen));
  EXPECT_EQ(static_cast<uint32_t>(DVD_status), Manager::kDoorOpen);
  EXPECT_TRUE(log->Has("waiting for 1 pending messages"));
  // With the waiting report gone, the same door-open event now brings the drive status to 0.
  manager->ResetQueue();
  manager->HandleEvent(MorvuEvent(Manager::kDriveStatus, Manager::kDoorOpen));
  EXPECT_EQ(DVD_status, 0);
}

}  // namespace

}  // namespace background_task_test
