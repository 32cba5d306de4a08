// The client against two independent real servers on loopback, pyftpdlib
// (a named user) and vsftpd (anonymous): login, whole files of every size
// up and down byte for byte in both data-connection modes, resume,
// listings parsed into file lists, file queries and remote operations, and
// the library's codes for the servers' refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "file/ftp/FtpLibrary.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/PatternFile.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/VsftpdTestServer.h"
#include "tests/support/Bytes.h"
#include "file/ftp/tests/StreamText.h"
#include "file/ftp/tests/TestConnection.h"

namespace ftp_both_servers_test {

namespace fs = std::filesystem;
using testsupport::SameBytes;
using testsupport::WritePattern;

namespace {

using testsupport::ReadAll;

// Test parameter: each TEST_P below runs once per value, and comparisons with GetParam() choose
// the expectation where the two servers differ.
enum class Server { Pyftpdlib, Vsftpd };

// These credentials go both to the pyftpdlib server when it starts and into the connection record.
// The vsftpd run uses them only as a login that must be refused.
constexpr char kUser[] = "engineer";
constexpr char kPassword[] = "Tr0ub4dor&3";

// Fixture that starts the one server named by the parameter on a fresh directory and points the
// inherited connection record at it. It does not log in; the tests call FTPOpenHost themselves, so
// they can put files in place first. Because `served` is an ordinary local directory, a test can
// check the effect of an FTP command directly on disk instead of asking the client again.
class FtpBothServers : public ::testing::TestWithParam<Server>, protected ftptest::TestClient {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before anything is created, and GoogleTest then leaves out the
    // test body but still runs TearDown. Close and Remove are therefore also reached when Ready
    // and Make have not run.
    if (GetParam() == Server::Vsftpd && !testsupport::VsftpdTestServer::Available())
      GTEST_SKIP() << "vsftpd is not installed (scripts/install-deps)";
    ASSERT_TRUE(machine.Make("ftp2"));
    served = fs::path(machine.temp) / "served";
    local = fs::path(machine.temp) / "local";
    fs::create_directories(served);
    fs::create_directories(local);
    // create_directories applies the umask, chmod does not. With 0777 a server process running
    // under another user can still store, rename and delete here.
    chmod(served.c_str(), 0777);
    // PORT mode, as the network volume has it.
    ASSERT_NO_FATAL_FAILURE(Ready());
    if (GetParam() == Server::Pyftpdlib) {
      // The server has to be running before its Port() is put into the connection record, so a
      // failed start ends SetUp here.
      ASSERT_TRUE(pyftpdlib.Start(served.string(), kUser, kPassword));
      ftptest::AddressLocalServer(&connection, pyftpdlib.Port(), kUser, kPassword);
    } else {
      ASSERT_TRUE(vsftpd.Start(served.string()));
      ftptest::AddressLocalServer(&connection, vsftpd.Port(), "anonymous");
    }
  }
  // The client is closed before its directories are removed. The server objects are still alive at
  // this point, since members are destroyed only after TearDown.
  void TearDown() override {
    Close();
    machine.Remove();
  }

  static std::string Text(FILE* f) { return ftptest::StreamText(f); }
  std::string Errors() { return Text(errors); }
  // The login directory: vsftpd without a chroot shows the host's path.
  std::string Root() const { return GetParam() == Server::Pyftpdlib ? "/" : served.string(); }
  // Path of a name in the login directory as the server reports it: "new" is "/new" on pyftpdlib
  // and the host path of `served` followed by "/new" on vsftpd.
  std::string Under(char const* name) const {
    return GetParam() == Server::Pyftpdlib ? std::string("/") + name : served.string() + "/" + name;
  }
  std::string Debug() { return Text(debug); }

  // Plain upload of a whole file, with no append and no resume and with the source kept. It
  // returns the library's code, 0 for success; tests of resuming or of temporary names call
  // FTPPutOneF directly.
  int Put(fs::path const& from, char const* name, int type = kTypeBinary) {
    return FTPPutOneF(&connection, from.c_str(), name, type, -1, kAppendNo, nullptr, nullptr,
                      kResumeNo, kDeleteNo, nullptr);
  }
  // Counterpart of Put, with the remote name first and the local path second. The local file is
  // written from its start, even if one is already there.
  int Get(char const* name, fs::path const& to, int type = kTypeBinary) {
    return FTPGetOneF(&connection, name, to.c_str(), type, -1, -1, -1, kResumeNo, kAppendNo,
                      kDeleteNo, nullptr);
  }

  // Declared before the servers, so it is destroyed after them.
  testsupport::TempMachineRoot machine;
  testsupport::FtpTestServer pyftpdlib;
  testsupport::VsftpdTestServer vsftpd;
  fs::path served, local;
};

}  // namespace

TEST_P(FtpBothServers, OpensLogsInAndLearnsTheFeatures) {
  ASSERT_EQ(FTPOpenHost(&connection), 0) << Errors();
  EXPECT_EQ(connection.connected, 1);
  EXPECT_EQ(connection.loggedIn, 1);
  // The login directory comes from the server's answer, so it differs between the two: a virtual
  // root on one, a host path on the other.
  EXPECT_EQ(std::string(connection.loginDirectory), Root());
  EXPECT_STREQ(connection.hostAddressText, "127.0.0.1");
  EXPECT_EQ(connection.canSize, 1);
  EXPECT_EQ(connection.canMdtm, 1);
  EXPECT_EQ(connection.canRest, 1);
  // A server without MLSD is recorded as -1, not 0, so code that tests canMlsd for mere non-zero
  // would take vsftpd for a server that has it.
  EXPECT_EQ(connection.canMlsd, GetParam() == Server::Pyftpdlib ? 1 : -1);
  EXPECT_NE(Debug().find("LibNcFTP 3.1.8 (May 26, 2004) compiled for beos\n"), std::string::npos);
  // Closing ends the session but keeps the record usable: the logins below change only the user
  // and password and open it again.
  EXPECT_EQ(FTPCloseHost(&connection), 0);
  EXPECT_EQ(connection.connected, 0);

  // The other kind of login on the same record.
  if (GetParam() == Server::Pyftpdlib) {
    std::snprintf(connection.user, sizeof connection.user, "anonymous");
    connection.password[0] = '\0';
    ASSERT_EQ(FTPOpenHost(&connection), 0) << Errors();
    EXPECT_STREQ(connection.password, "morvu@");  // the default anonymous password, not hidden
    FTPCloseHost(&connection);
    // The anonymous open has written its own password into the record, so both fields are set
    // again for the named user.
    std::snprintf(connection.user, sizeof connection.user, "%s", kUser);
    std::snprintf(connection.password, sizeof connection.password, "wrong");
    // Here the user name is valid and the password is refused, which has its own code. The
    // anonymous-only server in the other branch rejects the user, hence kErrBadRemoteUser there.
    EXPECT_EQ(FTPOpenHost(&connection), kErrBadRemoteUserOrPassword);
  } else {
    std::snprintf(connection.user, sizeof connection.user, "%s",
                  kUser);  // an anonymous-only server
    std::snprintf(connection.password, sizeof connection.password, "%s", kPassword);
    EXPECT_EQ(FTPOpenHost(&connection), kErrBadRemoteUser);
  }
  // A refused login must not leave the record marked as connected, although the TCP connection to
  // the server had been made.
  EXPECT_EQ(connection.connected, 0);
  // The log of the whole test is searched. On pyftpdlib the first open did log in with this
  // password, so the check covers a password that was really sent.
  EXPECT_EQ(Debug().find(kPassword), std::string::npos);
}

TEST_P(FtpBothServers, WholeFilesGoUpAndComeBackByteForByte) {
  ASSERT_EQ(FTPOpenHost(&connection), 0) << Errors();
  // Sizes 32767, 32768 and 32769 lie just below, at and just above a 32 KiB block, 0 and 1 are the
  // smallest files, and 1000003 is 30 such blocks plus 16963 bytes. The largest, 100LL << 20, is
  // 104857600 bytes.
  struct Case {
    long long size;
    int mode;
  } const cases[] = {
      {0, kSendPortMode},           {1, kPassiveMode},      {32767, kSendPortMode},
      {32768, kPassiveMode},        {32769, kSendPortMode}, {1000003, kPassiveMode},
      {100LL << 20, kSendPortMode},  // 100 MB over the network volume's active mode
  };
  int n = 0;
  // One login serves all the cases, so the data-connection mode also changes between transfers on
  // an open control connection.
  for (Case const& k : cases) {
    SCOPED_TRACE(k.size);
    connection.dataConnectMode = k.mode;
    // The name takes the old value of n and WritePattern the new one: the first case is file0.bin
    // with 1 passed to WritePattern. After the seven cases n is 7, which the transfer counters are
    // compared with.
    std::string const name = "file" + std::to_string(n++) + ".bin";
    fs::path const source = local / ("up-" + name);
    fs::path const back = local / ("down-" + name);
    WritePattern(source, k.size, n);
    ASSERT_EQ(Put(source, name.c_str()), 0) << Errors();
    // The stored copy is compared before the download. Comparing only the two local files would
    // miss damage on the way up that the way down undoes.
    ASSERT_TRUE(SameBytes(source, served / name));
    ASSERT_EQ(Get(name.c_str(), back), 0) << Errors();
    EXPECT_TRUE(SameBytes(source, back));
    // A different value here would mean that the library had switched to the other mode, and the
    // case would no longer test the mode it names.
    EXPECT_EQ(connection.dataConnectMode, k.mode);
    fs::remove(source);
    fs::remove(back);
    fs::remove(served / name);
  }
  // The counters run over the whole connection, so they are read before the further transfers
  // below add to them.
  EXPECT_EQ(connection.uploadCount, n);
  EXPECT_EQ(connection.downloadCount, n);

  // Text in ASCII type comes back as it went, whatever the server stores.
  std::string const text = "line one\nline two\n\nno end";
  // The temporary stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before Put reads it. The text holds an empty line and a last line without a line
  // feed, the places where line-end conversion is easily wrong.
  std::ofstream(local / "notes.txt", std::ios::binary) << text;
  ASSERT_EQ(Put(local / "notes.txt", "notes.txt", kTypeAscii), 0) << Errors();
  ASSERT_EQ(Get("notes.txt", local / "back.txt", kTypeAscii), 0) << Errors();
  EXPECT_EQ(ReadAll(local / "back.txt"), text);

  // From memory; a download takes the remote file's time.
  ASSERT_EQ(FTPPutFileFromMemory(&connection, "memory.bin", "from memory", 11, kAppendNo), 0);
  // Appending adds to the stored file instead of replacing it: 11 bytes and then 1 give the 12
  // bytes compared below.
  ASSERT_EQ(FTPPutFileFromMemory(&connection, "memory.bin", "!", 1, kAppendYes), 0);
  EXPECT_EQ(ReadAll(served / "memory.bin"), "from memory!");
  ASSERT_EQ(Get("memory.bin", local / "memory.bin"), 0);
  struct stat a, b;
  ASSERT_EQ(stat((served / "memory.bin").c_str(), &a), 0);
  ASSERT_EQ(stat((local / "memory.bin").c_str(), &b), 0);
  EXPECT_EQ(a.st_mtime, b.st_mtime);
}

TEST_P(FtpBothServers, TransfersResumeWhereTheyStopped) {
  ASSERT_EQ(FTPOpenHost(&connection), 0) << Errors();
  // Both files are made by the same WritePattern call with different lengths, so the shorter one
  // is a true beginning of the longer. A resumed transfer could not give equal files otherwise.
  WritePattern(served / "take.wav", 1000000);
  WritePattern(local / "take.wav", 300000);  // the first part of it
  ASSERT_EQ(FTPGetOneF(&connection, "take.wav", (local / "take.wav").c_str(), kTypeBinary, -1, -1,
                       -1, kResumeYes, kAppendNo, kDeleteNo, nullptr),
            0)
      << Errors();
  EXPECT_TRUE(SameBytes(served / "take.wav", local / "take.wav"));
  // Equal files alone would not prove a resume, since a full download gives them too. The logged
  // REST offset shows that the transfer started at the local file's length.
  EXPECT_NE(Debug().find("Cmd: REST 300000\n"), std::string::npos);
  // Only the bytes moved by this transfer count: 1000000 - 300000 = 700000.
  EXPECT_EQ(connection.bytesDone, 700000);

  // The same in the other direction: the server holds the first 250000 of 800000 bytes, so 550000
  // remain to be sent.
  WritePattern(local / "up.wav", 800000);
  WritePattern(served / "up.wav", 250000);
  ASSERT_EQ(FTPPutOneF(&connection, (local / "up.wav").c_str(), "up.wav", kTypeBinary, -1,
                       kAppendNo, nullptr, nullptr, kResumeYes, kDeleteNo, nullptr),
            0)
      << Errors();
  EXPECT_TRUE(SameBytes(local / "up.wav", served / "up.wav"));
  // The log still holds the download's commands. The two offsets differ, so this search cannot
  // match the earlier REST 300000.
  EXPECT_NE(Debug().find("Cmd: REST 250000\n"), std::string::npos);

  // A temporary remote name while it moves, the final one after.
  ASSERT_EQ(FTPPutOneF(&connection, (local / "up.wav").c_str(), "final.wav", kTypeBinary, -1,
                       kAppendNo, nullptr, ".part", kResumeNo, kDeleteNo, nullptr),
            0)
      << Errors();
  // The ".part" is added to the end of the final name, so the data goes to final.wav.part and
  // final.wav appears only through a rename afterwards.
  EXPECT_TRUE(SameBytes(local / "up.wav", served / "final.wav"));
  EXPECT_FALSE(fs::exists(served / "final.wav.part"));
  // Storing straight to final.wav would pass both file checks above; only the logged STOR shows
  // that the temporary name was used.
  EXPECT_NE(Debug().find("Cmd: STOR final.wav.part\n"), std::string::npos);
}

TEST_P(FtpBothServers, ListingsParseIntoFileLists) {
  fs::create_directories(served / "songs");
  // The space in the name checks that the parser takes the rest of the listing line as the name
  // and does not stop at the first blank.
  WritePattern(served / "take 1.wav", 1000);
  WritePattern(served / "notes.txt", 12);
  ASSERT_EQ(FTPOpenHost(&connection), 0) << Errors();

  TextLineList lines;
  // This flag goes in as a request and comes back as the outcome. With 0 no MLSD is tried, and the
  // "-l" listing is fetched for UnLslR to parse.
  int tryMLSD = 0;
  ASSERT_EQ(FTPListToMemory2(&connection, "", &lines, "-l", 0, &tryMLSD), 0) << Errors();
  RemoteFileList list;
  // The parser returns the number of entries, here one directory and two files.
  ASSERT_EQ(UnLslR(&connection, &list, &lines, connection.serverKind), 3);
  // The map only points into `list`, so its entries are valid until DisposeFileInfoListContents
  // below.
  std::map<std::string, RemoteFileEntry const*> byName;
  for (RemoteFileEntry* e = list.first; e != nullptr; e = e->next) byName[e->relativeName] = e;
  // Two entries with the same name would fall together in the map, so a size of 3 also shows that
  // the parsed names are distinct.
  ASSERT_EQ(byName.size(), 3u);
  EXPECT_EQ(byName["songs"]->type, 'd');
  EXPECT_EQ(byName["take 1.wav"]->type, '-');
  EXPECT_EQ(byName["take 1.wav"]->size, 1000);
  EXPECT_EQ(byName["notes.txt"]->size, 12);
  struct stat st;
  stat((served / "notes.txt").c_str(), &st);
  // An "ls -l" line gives the time of a recent file only to the minute. A file written at 12:34:56
  // is listed as 12:34, which is 56 seconds off, hence the tolerance of 60.
  EXPECT_LE(std::llabs(static_cast<long long>(byName["notes.txt"]->modifyTime - st.st_mtime)), 60);
  DisposeFileInfoListContents(&list);
  DisposeLineListContents(&lines);

  // Names only.
  ASSERT_EQ(FTPListToMemory2(&connection, "", &lines, "", 0, &tryMLSD), 0);
  // The servers need not list names in the same order, so they are compared as a set.
  std::set<std::string> names;
  for (TextLine* n = lines.first; n != nullptr; n = n->next) names.insert(n->line);
  EXPECT_EQ(names, (std::set<std::string>{"songs", "take 1.wav", "notes.txt"}));
  DisposeLineListContents(&lines);

  // Machine-readable where the server has it.
  tryMLSD = 1;
  ASSERT_EQ(FTPListToMemory2(&connection, "", &lines, "", 0, &tryMLSD), 0);
  if (GetParam() == Server::Pyftpdlib) {
    // Still 1 means that the lines are in MLSD format, so they must go to UnMlsD and not to
    // UnLslR.
    EXPECT_EQ(tryMLSD, 1);
    ASSERT_EQ(UnMlsD(&connection, &list, &lines), 3);
    for (RemoteFileEntry* e = list.first; e != nullptr; e = e->next)
      if (std::strcmp(e->relativeName, "notes.txt") == 0) {
        EXPECT_EQ(e->size, 12);
        // MLSD gives the time in UTC down to the second, so it must match exactly, unlike the "-l"
        // listing above.
        EXPECT_EQ(e->modifyTime, st.st_mtime);
      }
    DisposeFileInfoListContents(&list);
  } else {
    EXPECT_EQ(tryMLSD, 0);  // no MLSD: the name listing instead
    EXPECT_EQ(lines.lineCount, 3);
  }
  DisposeLineListContents(&lines);
}

TEST_P(FtpBothServers, FileQueriesAndRemoteOperations) {
  WritePattern(served / "notes.txt", 1000);
  // Two files match the *.tmp pattern used below; connection.wav does not and has to survive it.
  for (char const* name : {"a.tmp", "b.tmp", "connection.wav"}) WritePattern(served / name, 10);
  // A file directly in songs and another two directories further down make the recursive removal
  // descend and empty the inner directories first.
  fs::create_directories(served / "songs/old/older");
  WritePattern(served / "songs/one.wav", 5);
  WritePattern(served / "songs/old/older/two.wav", 5);
  ASSERT_EQ(FTPOpenHost(&connection), 0) << Errors();

  long long size = 0;
  time_t when = 0;
  EXPECT_EQ(FTPFileSize(&connection, "notes.txt", &size, kTypeBinary), 0);
  EXPECT_EQ(size, 1000);
  EXPECT_EQ(FTPFileModificationTime(&connection, "notes.txt", &when), 0);
  struct stat st;
  stat((served / "notes.txt").c_str(), &st);
  EXPECT_EQ(when, st.st_mtime);
  // Both values are cleared so that the combined query cannot pass on what the two single queries
  // left behind.
  size = 0;
  when = 0;
  EXPECT_EQ(FTPFileSizeAndModificationTime(&connection, "notes.txt", &size, kTypeBinary, &when), 0);
  EXPECT_EQ(size, 1000);
  EXPECT_EQ(when, st.st_mtime);
  EXPECT_EQ(FTPFileExists(&connection, "notes.txt"), 0);
  EXPECT_EQ(FTPFileExists(&connection, "missing.txt"), kErrNoSuchFileOrDirectory);

  EXPECT_EQ(FTPMkdir(&connection, "new"), 0);
  EXPECT_TRUE(fs::is_directory(served / "new"));
  EXPECT_EQ(FTPChdir(&connection, "new"), 0);
  char cwd[256];
  EXPECT_EQ(FTPGetCWD(&connection, cwd, sizeof cwd), 0);
  EXPECT_EQ(std::string(cwd), Under("new"));
  // Back to the parent, because "songs" in the next call is a relative name that exists only in
  // the login directory.
  EXPECT_EQ(FTPChdir(&connection, ".."), 0);
  EXPECT_EQ(FTPChdirAndGetCWD(&connection, "songs", cwd, sizeof cwd), 0);
  EXPECT_EQ(std::string(cwd), Under("songs"));
  // The names in the rest of the test are relative to the login directory, so the session has to
  // return there first.
  EXPECT_EQ(FTPChdir(&connection, connection.loginDirectory), 0);

  EXPECT_EQ(FTPRename(&connection, "notes.txt", "renamed.txt"), 0);
  EXPECT_TRUE(fs::exists(served / "renamed.txt"));
  EXPECT_FALSE(fs::exists(served / "notes.txt"));
  EXPECT_EQ(FTPDelete(&connection, "renamed.txt", kRecursiveNo, kGlobNo), 0);
  EXPECT_FALSE(fs::exists(served / "renamed.txt"));
  // Wildcards are expanded by the server; pyftpdlib has no such expansion
  // and refuses the name listing of a pattern.
  if (GetParam() == Server::Vsftpd) {
    EXPECT_EQ(FTPDelete(&connection, "*.tmp", kRecursiveNo, kGlobYes), 0) << Errors();
    EXPECT_FALSE(fs::exists(served / "a.tmp"));
    EXPECT_FALSE(fs::exists(served / "b.tmp"));
  } else {
    EXPECT_EQ(FTPDelete(&connection, "*.tmp", kRecursiveNo, kGlobYes),
              kErrCouldNotStartDataTransfer);
    // The refusal comes while the pattern is being expanded, before any DELE is sent, so the
    // matching files are still there.
    EXPECT_TRUE(fs::exists(served / "a.tmp"));
  }
  EXPECT_TRUE(fs::exists(served / "connection.wav"));
  EXPECT_EQ(FTPRmdirRecursive(&connection, "songs"), 0) << Errors();
  EXPECT_FALSE(fs::exists(served / "songs"));
  // Without recursion this works only because "new" is empty; a directory with contents is
  // refused, as the RMD case in RefusalsBecomeTheLibrarysCodes shows.
  EXPECT_EQ(FTPRmdir(&connection, "new", kRecursiveNo, kGlobNo), 0);
  EXPECT_FALSE(fs::exists(served / "new"));
}

// The trailing flags of FTPFileExists2 say which ways of asking are allowed. In these calls the
// last one allows the name listing (NLST) and the one before it the status command (STAT).
TEST_P(FtpBothServers, ExistenceByStatusAndByNameListing) {
  ASSERT_EQ(FTPOpenHost(&connection), 0) << Errors();
  // An empty login directory: learning whether NLST tells needs a file
  // there, so the probe file is stored and removed again.
  EXPECT_EQ(FTPFileExists2(&connection, "missing.wav", 0, 0, 0, 0, 1), kErrNoSuchFileOrDirectory)
      << Errors();
  // What the probe found out is kept in the connection record.
  EXPECT_EQ(connection.NLSTfileParamWorks, 1);
  EXPECT_TRUE(fs::is_empty(served));
  EXPECT_NE(Debug().find("Cmd: STOR testfile.ftp\n"), std::string::npos);

  // Written only now, since the probe above needed an empty directory and the check after it
  // expects to find one.
  WritePattern(served / "here.wav", 10);
  EXPECT_EQ(FTPFileExists2(&connection, "here.wav", 0, 0, 0, 0, 1), 0);
  EXPECT_EQ(FTPFileExists2(&connection, "here.wav", 0, 0, 0, 1, 0), 0) << Errors();
  EXPECT_EQ(connection.STATfileParamWorks, 1);
  EXPECT_EQ(FTPFileExists2(&connection, "missing.wav", 0, 0, 0, 1, 0), kErrNoSuchFileOrDirectory);
  // With no way of asking allowed, the answer is "cannot tell" and not "no such file", though the
  // file is in fact missing.
  EXPECT_EQ(FTPFileExists2(&connection, "missing.wav", 0, 0, 0, 0, 0), kErrCantTellIfFileExists);
}

TEST_P(FtpBothServers, RefusalsBecomeTheLibrarysCodes) {
  // One directory serves two refusals: MKD fails because "full" exists already, and RMD because it
  // is not empty.
  fs::create_directories(served / "full/inner");
  WritePattern(served / "here.txt", 3);
  ASSERT_EQ(FTPOpenHost(&connection), 0) << Errors();
  long long size;
  time_t when;
  // The calls are stored as functions, so building the table sends nothing. The loop runs them in
  // order on one connection, and `what` labels a failure.
  struct Case {
    char const* what;
    std::function<int()> call;
    int result;
  } const cases[] = {
      {"RETR", [&] { return Get("missing.wav", local / "missing.wav"); }, kErrRETRFailed},
      {"SIZE", [&] { return FTPFileSize(&connection, "missing.wav", &size, kTypeBinary); },
       kErrSIZEFailed},
      {"MDTM", [&] { return FTPFileModificationTime(&connection, "missing.wav", &when); },
       kErrMDTMFailed},
      {"CWD", [&] { return FTPChdir(&connection, "missing"); }, kErrCWDFailed},
      {"MKD", [&] { return FTPMkdir(&connection, "full"); }, kErrMKDFailed},
      {"RMD", [&] { return FTPRmdir(&connection, "full", kRecursiveNo, kGlobNo); }, kErrRMDFailed},
      {"DELE", [&] { return FTPDelete(&connection, "missing.wav", kRecursiveNo, kGlobNo); },
       kErrDELEFailed},
      {"RNFR", [&] { return FTPRename(&connection, "missing.wav", "x.wav"); }, kErrRenameFailed},
      {"STOR", [&] { return Put(local / "none", "x.wav"); }, kErrOpenFailed},
      {"type", [&] { return FTPSetTransferType(&connection, 'Q'); }, kErrBadTransferType},
      {"line break", [&] { return FTPDelete(&connection, "here.txt\r\nDELE here.txt", 0, 0); },
       kErrBadParameter},
  };
  for (Case const& k : cases) {
    EXPECT_EQ(k.call(), k.result) << k.what;
    // The returned code must also be left in the record. Neighbouring rows expect different codes,
    // so a value remaining from the row before would be noticed.
    EXPECT_EQ(connection.lastErrorCode, k.result) << k.what;
  }
  // A refused download must not leave an empty local file behind.
  EXPECT_FALSE(fs::exists(local / "missing.wav"));
  EXPECT_TRUE(fs::exists(served / "here.txt"));  // the line break reached no command
  EXPECT_TRUE(fs::is_empty(local));
  // If a refused call had left a reply unread, this SIZE would take that old reply for its own
  // answer and fail.
  EXPECT_EQ(FTPFileSize(&connection, "here.txt", &size, kTypeBinary), 0);  // still in step
  EXPECT_EQ(size, 3);
}

// The lambda gives readable test names that end in /pyftpdlib or /vsftpd instead of an index.
// GoogleTest wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, FtpBothServers,
                         ::testing::Values(Server::Pyftpdlib, Server::Vsftpd),
                         [](::testing::TestParamInfo<Server> const& info) {
                           return info.param == Server::Pyftpdlib ? "pyftpdlib" : "vsftpd";
                         });

}  // namespace ftp_both_servers_test
