// The volume's one FTP connection, seen from the server's own protocol log
// (vsftpd): concurrent programs on the mount share one login, a folder
// wanted by two at once is listed once, and each file is fetched once
// however often it is read.
#include <gtest/gtest.h>

#include "remfold/mount/tests/MountFixture.h"
#include "remfold/server/FileCache.h"
#include "tests/support/VsftpdTestServer.h"

namespace mounttest {
namespace connection_manager_test {
namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ConnectionManagerTest : public VsftpdMountFixture {
 protected:
  void SetUp() override {
    VsftpdMountFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::create_directories(served / "Songs");
    for (const char* name : {"a", "b", "c", "d", "e"})
      WriteAll(served / (std::string(name) + ".wav"), Pattern(256 * 1024, unsigned(name[0])));
    for (const char* name : {"1", "2", "3"}) WriteAll(served / "Songs" / name, name);
    ASSERT_TRUE(ftp.Start(served.string()));
  }
  // The server's log once it holds count lines with what (it writes them
  // a little after the replies).
  std::string LogWith(const std::string& what, size_t count) {
    std::string log = ftp.Log();
    for (int i = 0; i < 1000 && Count(log, what) < count; ++i) {
      snooze(10000);
      log = ftp.Log();
    }
    return log;
  }
};

TEST_F(ConnectionManagerTest, ConcurrentProgramsShareOneConnectionAndFetchOnce) {
  platform::RunResult const mount =
      MountTool("studio", ftp.Port(), "anonymous", "guest", " interruptibledl=false");
  ASSERT_EQ(mount.exitCode, 0) << mount.errors;
  std::string const folder = points.back() + served.string();
  std::string const q = "'" + folder;
  // Each program's status is collected: wait alone would hide a failure.
  Shell("for f in a b c d; do cat " + q + "/'$f.wav > /dev/null & done; ls " + q +
        "/Songs' > /dev/null & ls " + q +
        "/Songs' > /dev/null & for j in $(jobs -p); do wait $j || exit 1; done");
  std::string log = LogWith("OK DOWNLOAD", 4);
  // One login (the other connection is the test server's readiness probe).
  EXPECT_EQ(Count(log, "OK LOGIN"), 1u) << log;
  for (const char* name : {"a", "b", "c", "d"})
    EXPECT_EQ(Count(log, "\"RETR " + served.string() + "/" + name + ".wav\""), 1u) << name;

  // Read again, and by several at once: all from the copies.
  Shell("for f in a b c d a b; do cmp " + q + "/'$f.wav '" + served.string() +
        "/'$f.wav & done; for j in $(jobs -p); do wait $j || exit 1; done");
  Shell("ls " + q + "/Songs' >/dev/null");
  // A fifth file read last marks the end: what came before it is logged.
  Shell("cat " + q + "/e.wav' >/dev/null");
  log = LogWith("OK DOWNLOAD", 5);
  EXPECT_EQ(Count(log, "\"RETR "), 5u);
  EXPECT_EQ(Count(log, "OK LOGIN"), 1u);
  EXPECT_EQ(Count(log, "\"CWD " + served.string() + "/Songs"), 1u);
}

// A download nobody needs any more stops, and the next read resumes it
// from the bytes already there; a listing wanted meanwhile goes first and
// the download resumes after it. The server sends slowly, so the close and
// the listing always come before the end.
TEST_F(ConnectionManagerTest, ADownloadLetGoOfStopsAndResumesWhereItEnded) {
  ftp = testsupport::VsftpdTestServer();
  ftp.maxRate = 1 << 20;
  std::string const big = Pattern(4 << 20, 5);
  WriteAll(served / "big.wav", big);
  ASSERT_TRUE(ftp.Start(served.string()));
  platform::RunResult const mount = MountTool("studio", ftp.Port(), "anonymous", "guest");
  ASSERT_EQ(mount.exitCode, 0) << mount.errors;
  std::string const file = points.back() + served.string() + "/big.wav";

  Shell("head -c 4096 '" + file + "' > /dev/null");
  // The client gave up the transfer and logged in again for what comes next.
  std::string log = LogWith("OK LOGIN", 2);
  ASSERT_EQ(Count(log, "OK LOGIN"), 2u) << log;

  // Read whole, resuming; a folder listed meanwhile comes first, while the
  // download waits.
  std::string const songs = points.back() + served.string() + "/Songs";
  std::string hash;
  FileCache::ComputeHashCode((served.string() + "/big.wav").c_str(), &hash);
  std::string const copy = platform::HostPaths::Map("/tmp/remfold/127.0.0.1@anonymous/" + hash);
  ASSERT_TRUE(fs::exists(copy));
  std::string const had = std::to_string(fs::file_size(copy));
  // The listing is asked for once the download is under way again.
  EXPECT_EQ(Shell("cmp '" + file + "' '" + (served / "big.wav").string() +
                  "' & reader=$!; i=0; while [ $(stat -c %s '" + copy + "') -le " + had +
                  " ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; ls '" + songs +
                  "' > /dev/null && kill -0 $reader && echo listed; wait $reader || echo differs"),
            "listed\n");
  log = LogWith("OK DOWNLOAD", 1);
  EXPECT_NE(log.find("\"CWD " + served.string() + "/Songs"), std::string::npos);
  EXPECT_GE(Count(log, "\"REST "), 2u) << log;
  size_t const rest = log.find("\"REST ");
  ASSERT_NE(rest, std::string::npos) << log;
  long long const offset = std::atoll(log.c_str() + rest + 6);
  EXPECT_GT(offset, 0);
  EXPECT_LT(offset, (long long)big.size());
}

// Closing a written file waits for its upload unless the volume says not
// to; then the close returns at once and the upload follows. The server
// takes the upload slowly, so the difference shows.
TEST_F(ConnectionManagerTest, CloseWaitsForTheUploadOnlyWhenAsked) {
  ftp = testsupport::VsftpdTestServer();
  ftp.maxRate = 1 << 20;
  ASSERT_TRUE(ftp.Start(served.string()));
  platform::RunResult const mount =
      MountTool("studio", ftp.Port(), "anonymous", "guest", " waitforwritecompletion=false");
  ASSERT_EQ(mount.exitCode, 0) << mount.errors;
  std::string const folder = points.back() + served.string();
  std::string const data = Pattern(4 << 20, 3);
  WriteAll(machine.temp + "/take.wav", data);

  Shell("cp '" + machine.temp + "/take.wav' '" + folder + "/take.wav'");
  // Back already, with the upload under way.
  EXPECT_LT(fs::exists(served / "take.wav") ? fs::file_size(served / "take.wav") : 0, data.size());
  // Being sent, it cannot be read.
  bool ok = true;
  Shell("cat '" + folder + "/take.wav' > /dev/null 2>&1", &ok);
  EXPECT_FALSE(ok);
  LogWith("OK UPLOAD", 1);
  EXPECT_TRUE(ReadAll(served / "take.wav") == data);
}

}  // namespace
}  // namespace connection_manager_test
}  // namespace mounttest
