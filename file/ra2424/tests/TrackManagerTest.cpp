// The track manager's names and the backup server's idle answers.
#include <gtest/gtest.h>

#include <string>

#include "file/ra2424/TrackBackupServer.h"
#include "file/ra2424/TrackLists.h"
#include "file/ra2424/TrackManager.h"
#include "file/ra2424/tests/TlTestSupport.h"

namespace {

TEST(TrackNames, FilterCutsOnlyAFinalRunOfDigits) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (Case const& c :
       {Case{"Guitar_12", "Guitar"}, Case{"Guitar_", "Guitar_"}, Case{"Guitar_1a", "Guitar_1a"},
        Case{"Lead_2_07", "Lead_2"}, Case{"Plain", "Plain"}}) {
    char name[64];
    std::snprintf(name, sizeof name, "%s", c.in);
    FilterTrackName(name);
    EXPECT_STREQ(name, c.out) << c.in;
  }
  mxProject project("Disk:P", "P", nullptr);
  char out[80];
  unsigned long const next =
      TrackManager::GetCurrTrackSeq() >= 99999 ? 0 : TrackManager::GetCurrTrackSeq() + 1;
  GenTrackName(out, "A name much longer than twenty-six characters", &project);
  EXPECT_EQ(std::string(out), "A name much longer than tw_" + std::to_string(next));
}

struct BackupServerIdle : VirtualTimeTest {};

TEST_F(BackupServerIdle, StatusAndAbortWithNothingRunning) {
  TrackBackupServer server;
  server.Start();
  BackupStatus const s = server.GetBackupStatus();
  EXPECT_EQ(s.mInProgress, 0);
  EXPECT_EQ(s.mPercentComplete, 100.0f);
  EXPECT_EQ(s.mResult, kBackupOk);
  ::testing::internal::CaptureStderr();
  server.AbortBackups(kBackupAborted);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "No Backups Active\n");
  EXPECT_EQ(server.GetBackupStatus().mResult, kBackupOk);
  // A request for a volume that is not mounted ends without work or message.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(server.ConvertToTapeMode(new TrackQueryList, nullptr, 1000));
  while (server.BackupsInProgress()) OsInterface::Sleep(10);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(server.GetTotalBytes(), 1000);  // kept until a request completes
  server.Terminate();
  // Not running: the request is refused and its list goes with it.
  EXPECT_FALSE(server.ConvertToTapeMode(new TrackQueryList, nullptr, 5));
}

}  // namespace
