// The archiver task on its own thread: requests taken up through
// "Archiver::Sync", the states an operation passes, the status line and
// the messages to the user, on the simulated tape drive.
#include "tests/support/ArchiverFixture.h"

namespace archivertest {
namespace archiver_task_test {
namespace {

using Task = ArchiverTask;

TEST_F(ArchiverTest, RequestsWalkABackupThroughItsStates) {
  Tape();
  Make();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(archiver->DiskBackupFlag(), 0);  // a tape: no row matched, but type 1
  // Each request, the answer and where the task settles.
  struct Step {
    char const* name;
    std::function<int()> request;
    int result;
    int state;
    char const* status;
  };
  std::vector<Step> const steps = {
      // The blank tape is found by the poll, checked and offered for formatting.
      {"backup", [&] { return archiver->Backup(); }, 0, Task::kConfirming, "  CONFIRMING  "},
      {"second backup", [&] { return archiver->Backup(); }, -1, Task::kConfirming,
       "  CONFIRMING  "},
      {"yes", [&] { return archiver->Confirm(1); }, 0, Task::kReady, "    READY     "},
      {"backup while ready", [&] { return archiver->Backup(); }, -1, Task::kReady,
       "    READY     "},
      {"ready", [&] { return archiver->Ready(); }, 0, Task::kSet, "     SET      "},
      {"set", [&] { return archiver->Set(); }, 0, Task::kIdle, "              "},
  };
  for (auto const& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.request(), s.result);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(archiver->State(), s.state);
    EXPECT_STREQ(archiver->Status(), s.status);
    EXPECT_EQ(archiver->Mode(), Task::kBackup);
    EXPECT_EQ(archiver->ErrorCode(), 0);
  }
  EXPECT_TRUE(archiver->FormatFirstFlag());
  EXPECT_EQ(archiver->OverwritePrompt(), 0);
  EXPECT_TRUE(Logged("Archiver::Backup(): NOT IDLE!"));
}

TEST_F(ArchiverTest, AbortAndConfirmAreCarriedOutBeforeTheCallerGoesOn) {
  Tape();
  Make();
  ASSERT_TRUE(Settle());
  // Idle: the abort still runs and records "User cancelled".
  EXPECT_EQ(archiver->Abort(), 0);
  EXPECT_TRUE(Logged("Archiver::Abort(): ALREADY IDLE!"));
  EXPECT_EQ(archiver->ErrorCode(), ERR_USER_CANCELLED);
  EXPECT_EQ(archiver->State(), Task::kIdle);
  // A reset clears the error at once.
  EXPECT_EQ(archiver->Reset(), 0);
  EXPECT_EQ(archiver->ErrorCode(), 0);
  // An abort while the user is asked: back to idle with 32.
  ASSERT_EQ(archiver->Backup(), 0);
  ASSERT_TRUE(WaitForState(Task::kConfirming));
  EXPECT_EQ(archiver->Abort(), 0);
  EXPECT_EQ(archiver->State(), Task::kIdle);
  EXPECT_EQ(archiver->ErrorCode(), ERR_USER_CANCELLED);
  EXPECT_TRUE(Logged("Cancelling BACKUP operation..."));
  // A no to the tape ejects it and waits for the next, which does not come.
  ASSERT_EQ(archiver->Reset(), 0);
  ASSERT_EQ(SCSI::LockTape(kTape, 0), 0);
  ASSERT_EQ(archiver->Backup(), 0);
  ASSERT_TRUE(WaitForState(Task::kConfirming));
  EXPECT_EQ(archiver->Confirm(0), 0);
  EXPECT_NE(archiver->State(), Task::kConfirming);  // carried out before the answer returned
  ASSERT_TRUE(WaitForState(Task::kPaused));
  EXPECT_STREQ(archiver->Status(), " INSERT TAPE  ");  // the pause keeps the status line
  EXPECT_EQ(archiver->ErrorCode(), 0);
}

TEST_F(ArchiverTest, AnEmptyDrivePausesAtOnceAndAResumePollsForAboutAMinute) {
  Tape();
  Make();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(SCSI::UnlockTape(kTape, 0, 1), 0);  // the tape is unloaded
  auto issued = [] { return SCSI::GetCounters().doIssue; };
  unsigned const before = issued();
  ASSERT_EQ(archiver->Backup(), 0);
  ASSERT_TRUE(WaitForState(Task::kPaused));
  unsigned const onePoll = issued() - before;
  ASSERT_GT(onePoll, 0u);
  unsigned const resumed = issued();
  EXPECT_EQ(archiver->Resume(), 0);
  ASSERT_TRUE(WaitForState(Task::kPaused));
  EXPECT_EQ(issued() - resumed, 120 * onePoll);
  // A resume outside the pause only warns.
  archiver->Abort();
  EXPECT_EQ(archiver->Resume(), 0);
  EXPECT_TRUE(Logged("Archiver::Resume(): NOT PAUSED!"));
}

// The status line of every state, and TAPE read as DISK on a disk-like
// medium (no device chosen: disk-like).
TEST_F(ArchiverTest, EveryStateShowsItsStatusLine) {
  struct Row {
    int state;
    char const* tape;
    char const* disk;
  } const rows[] = {
      {0, "              ", "              "},  {1, "    READY     ", "    READY     "},
      {2, "     SET      ", "     SET      "},  {3, "  BACKING UP  ", "  BACKING UP  "},
      {4, "  RESTORING   ", "  RESTORING   "},  {5, "  EXPORTING   ", "  EXPORTING   "},
      {6, "  IMPORTING   ", "  IMPORTING   "},  {7, "   DELETING   ", "   DELETING   "},
      {8, "  RECOVERING  ", "  RECOVERING  "},  {10, " INSERT TAPE  ", " INSERT DISK  "},
      {11, " LOADING TAPE ", " LOADING DISK "}, {12, "   LOCATING   ", "   LOCATING   "},
      {13, "  FORMATTING  ", "  FORMATTING  "}, {14, " INITIALIZING ", " INITIALIZING "},
      {15, "CHECKING TAPE ", "CHECKING DISK "}, {16, "  CONFIRMING  ", "  CONFIRMING  "},
      {17, "  REWINDING   ", "  REWINDING   "}, {18, "  UNLOADING   ", "  UNLOADING   "},
  };
  Tape();
  Make(static_cast<int>(kTape), false);
  ArchiverTask disk;  // no device: disk-like
  for (auto const& r : rows) {
    SCOPED_TRACE(r.state);
    archiver->State(r.state);
    disk.State(r.state);
    EXPECT_STREQ(archiver->Status(), r.tape);
    EXPECT_STREQ(disk.Status(), r.disk);
    EXPECT_EQ(std::strlen(archiver->Status()), 14u);
  }
  // The pause keeps the line it had.
  archiver->State(Task::kChecking);
  archiver->State(Task::kPaused);
  EXPECT_STREQ(archiver->Status(), "CHECKING TAPE ");
  EXPECT_EQ(archiver->State(), Task::kPaused);
  EXPECT_STREQ(Task::StateLogName(12), "CHANGING_PARTITIONS");
  EXPECT_STREQ(Task::ModeName(5), "RECOVER");
}

TEST_F(ArchiverTest, MessagesAreTwoLinesInARingOfEight) {
  Tape();
  Make(static_cast<int>(kTape), false);
  ArchiverTask disk;
  // Split at the newline; a line longer than its slot is cut; TAPE reads
  // DISK on a disk-like medium only.
  archiver->Message("FTP TRANSFER: \n NO CONNECTION ");
  archiver->Message("NOT ENOUGH SPACE");
  archiver->Message("TAPE %d IS FULL!", 2);
  archiver->Message("ABCDEFGHIJKLMNOPQRSTUVWXYZ\nX");
  disk.Message("INSERT TAPE %d", 3);
  disk.Message("TAPE %d IS FULL!", 1);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"FTP TRANSFER: | NO CONNECTION ", "NOT ENOUGH SPACE|",
                                      "TAPE 2 IS FULL!|", "ABCDEFGHIJKLMNOPQRS|X"}));
  char a[20], b[20];
  disk.GetMessage(a, b);
  EXPECT_STREQ(a, "INSERT DISK 3");
  disk.GetMessage(a, b);
  EXPECT_STREQ(a, "DISK 1 IS FULL!");
  // An empty queue gives two empty lines.
  disk.GetMessage(a, b);
  EXPECT_STREQ(a, "");
  EXPECT_STREQ(b, "");
  EXPECT_TRUE(Logged("Archiver::GetMessage() NO MESSAGES!"));
  // The ninth drops the oldest.
  for (int i = 1; i <= 9; i++) archiver->Message("M%d", i);
  EXPECT_EQ(archiver->MessageCount(), 8);
  EXPECT_TRUE(Logged("Archiver::Message(): [M1] [] LOST!"));
  auto const all = Messages();
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(all.front(), "M2|");
  EXPECT_EQ(all.back(), "M9|");
  // A check condition leaves the sense as a message; other statuses none.
  SCSI::LastSenseID(0x10);
  SCSI::LastSense(3, 0x11);
  SCSI::LastSenseQualifier(0);
  archiver->CheckSense(ERR_FILE_READ);
  archiver->CheckSense(ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(Messages(), std::vector<std::string>{"SCSI ERROR ID=10|K=3H C=11H Q=00H"});
}

TEST_F(ArchiverTest, ReporterLinesFollowTheTimeLeft) {
  TapeReporter reporter;
  struct Case {
    long long seconds;
    char const* line;
  } const cases[] = {{59, "FILES   59 SEC"}, {61, "FILES 1:01 MIN"}, {600, "FILES  010 MIN"}};
  for (auto const& c : cases) {
    reporter.Report(c.seconds * 1000000);
    EXPECT_STREQ(reporter.Status2(), c.line);
  }
  reporter.TotalBlocks(4096 * 3);
  reporter.Report(0);
  EXPECT_STREQ(reporter.Status(), "FILES     6 MB");
}

}  // namespace
}  // namespace archiver_task_test
}  // namespace archivertest
