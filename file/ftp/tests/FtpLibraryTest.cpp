// The library and connection records, error texts and error reports, and
// requests on a connection that is not open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "file/ftp/FtpLibrary.h"
#include "file/ftp/tests/StreamText.h"

namespace {

// Fixture with freshly initialized records and no server. The library's error reports go to a
// temporary file, so tests can compare their exact text.
class FtpRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FTPInitLibrary(&library), 0);
    ASSERT_EQ(FTPInitConnectionInfo(&library, &connection, 32768), 0);
    report = std::tmpfile();
    ASSERT_NE(report, nullptr);
    connection.errorStream = report;
  }
  // The records need no closing here, as no test opens a network connection; fclose also deletes
  // the temporary file.
  void TearDown() override { std::fclose(report); }

  std::string Report() { return ftptest::StreamText(report); }

  // The connection keeps a pointer to this record, so the library is declared first and destroyed
  // after it.
  FtpLibraryRecord library;
  FtpConnectionRecord connection;
  FILE* report = nullptr;
};

}  // namespace

TEST_F(FtpRecords, LibraryAndConnectionDefaults) {
  EXPECT_STREQ(library.magic, "LibNcFTP 3.1.8");
  EXPECT_EQ(library.initialized, 1);
  EXPECT_EQ(library.ftpServicePort, 21u);  // the service table's "ftp", or 21
  EXPECT_EQ(FTPInitLibrary(nullptr), kErrBadParameter);

  EXPECT_STREQ(connection.magic, "LibNcFTP 3.1.8");
  EXPECT_STREQ(connection.user, "anonymous");
  EXPECT_EQ(connection.port, 21u);
  EXPECT_EQ(connection.dialLimit, 3);
  EXPECT_EQ(connection.redialSpacing, 20);
  EXPECT_EQ(connection.transferTimeout, 600u);
  EXPECT_EQ(connection.connectTimeout, 30u);
  EXPECT_EQ(connection.controlTimeout, 135u);
  EXPECT_EQ(connection.dataConnectMode, kFallbackToSendPortMode);
  EXPECT_EQ(connection.bufSize, 32768u);
  EXPECT_EQ(connection.buf, nullptr);  // allocated when the connection opens
  EXPECT_EQ(connection.ownsTransferBuffer, 1);
  // -1 marks a socket that is not open; 0 would be a valid descriptor.
  EXPECT_EQ(connection.controlWriteSocket, -1);
  EXPECT_EQ(connection.dataConnSocket, -1);
  EXPECT_EQ(connection.libraryRecord, &library);

  FtpConnectionRecord untouched;
  // The fill makes any write by a refused call visible. The successful init further down also
  // starts from such a record, so it cannot count on zeroed memory.
  std::memset(&untouched, 0x5A, sizeof untouched);
  EXPECT_EQ(FTPInitConnectionInfo2(&library, &untouched, nullptr, 0), kErrBadParameter);
  EXPECT_EQ(untouched.magic[0], 0x5A);  // a size of 0 leaves the record alone
  FtpLibraryRecord stranger = {};
  // A zeroed library record lacks the magic text that FTPInitLibrary writes, so it is refused
  // before a connection is built on it.
  EXPECT_EQ(FTPInitConnectionInfo(&stranger, &untouched, 100), kErrBadMagic);
  unsigned char own[64];
  ASSERT_EQ(FTPInitConnectionInfo2(&library, &untouched, own, sizeof own), 0);
  EXPECT_EQ(untouched.buf, own);
  // With a buffer passed in, this flag is 0, and it decides whether FTPDeallocateHost releases the
  // buffer or leaves it alone.
  EXPECT_EQ(untouched.ownsTransferBuffer, 0);
  // An open clears the caller's buffer and never allocates one; closing
  // leaves it to the caller.
  std::memset(own, 0x77, sizeof own);
  EXPECT_EQ(FTPAllocateHost(&untouched), 0);
  EXPECT_EQ(untouched.buf, own);
  // The first and last of the 64 bytes, both 0x77 before, show that the clearing covers the full
  // length.
  EXPECT_EQ(own[0], 0);
  EXPECT_EQ(own[63], 0);
  FTPDeallocateHost(&untouched);
  EXPECT_EQ(untouched.buf, own);

  EXPECT_EQ(FTPAllocateHost(&connection), 0);  // the library's own
  ASSERT_NE(connection.buf, nullptr);
  FTPDeallocateHost(&connection);
  // The pointer is reset along with the release, so the record does not keep the address of freed
  // memory.
  EXPECT_EQ(connection.buf, nullptr);
}

TEST_F(FtpRecords, ErrorTexts) {
  // The sign does not matter: -138 and 138 give the same text.
  EXPECT_STREQ(FTPStrError(-138), "bad magic number in FTP library structure");
  EXPECT_STREQ(FTPStrError(138), "bad magic number in FTP library structure");
  EXPECT_STREQ(FTPStrError(-100), "gethostname() failed");
  EXPECT_STREQ(FTPStrError(-159), "not connected");
  EXPECT_STREQ(FTPStrError(-192), "directory recursion limit reached");
  EXPECT_STREQ(FTPStrError(-199), "data connection did not originate from correct port number");
  EXPECT_STREQ(FTPStrError(-1), "miscellaneous error");
  EXPECT_STREQ(FTPStrError(0), "no error");
  // The codes -100 and -199 have texts of their own, while -99 and -200 just outside them do not.
  // 0 and -1 are handled apart from that range.
  EXPECT_STREQ(FTPStrError(-200), "unrecognized error number");
  EXPECT_STREQ(FTPStrError(-99), "unrecognized error number");

  TextLineList said;
  InitLineList(&said);
  AddLine(&said, "No such file.");
  AddLine(&said, "Really.");
  char buffer[32];
  // The server's lines are joined with a blank after "Server said: ". The 32 bytes hold 31
  // characters and the terminator: 13 for the prefix, 13 for the first line, 1 blank and "Real".
  EXPECT_STREQ(FTPStrError2(&said, 550, buffer, sizeof buffer, 550),
               "Server said: No such file. Real");  // cut to the buffer
  // A negative library code gets the library's own text, even though the server's lines are passed
  // as well.
  EXPECT_STREQ(FTPStrError2(&said, -159, buffer, sizeof buffer, 550), "not connected");
  // A size of 0 leaves no room even for the terminator, so the result is null and not an empty
  // text.
  EXPECT_EQ(FTPStrError2(&said, -159, buffer, 0, 550), nullptr);
  DisposeLineListContents(&said);
}

TEST_F(FtpRecords, ErrorReportsWithTheSystemText) {
  // Copied into a string because a later strerror call may reuse the buffer it returns.
  std::string const system = std::strerror(EADDRINUSE);
  errno = EADDRINUSE;
  FTPLogError(&connection, 1, "Could not bind the data socket");
  // Set again because the first report writes to a stream and may change errno.
  errno = EADDRINUSE;
  FTPLogError(&connection, 1, "Remote write failed.\n");
  FTPLogError(&connection, 0, "Plain %d.\n", 7);
  // The first message just gets ": " and the system text, with no line end added. In the second,
  // the closing ".\n" moves behind the system text. The third passes 0, so errno is left out and
  // only the format is filled in.
  EXPECT_EQ(Report(), "Could not bind the data socket: " + system +
                          "Remote write failed: " + system + ".\nPlain 7.\n");
}

TEST_F(FtpRecords, RequestsOnAConnectionThatIsNotOpen) {
  // Starts at a value that is no error mark, so the -1 below must have been written by the failed
  // call.
  long long size = 123;
  EXPECT_EQ(FTPFileSize(&connection, "/a", &size, kTypeBinary), kErrNotConnected);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(connection.lastErrorCode, kErrNotConnected);
  // With SIZE marked as not available the call ends with its own code. The matching type set next
  // matters, because a TYPE command would fail first with kErrNotConnected.
  connection.canSize = 0;
  connection.currentTypeCode = kTypeBinary;  // no TYPE to send first
  EXPECT_EQ(FTPFileSize(&connection, "/a", &size, kTypeBinary), kErrSIZENotAvailable);

  // Without the transfer buffer an open allocates, no transfer starts.
  EXPECT_EQ(FTPStartGetOneF(&connection, "/a", kTypeBinary, -1, -1, -1, 1, 0, 0, nullptr),
            kErrTransferBufferNotAllocated);
  EXPECT_EQ(FTPStartPutOneF(&connection, "/a", kTypeBinary, -1, 0, "", "", 0, 0, nullptr, 10),
            kErrTransferBufferNotAllocated);
  // Each refused start writes one line, and a refused transfer leaves its code in the record as
  // well.
  EXPECT_EQ(Report(), "Transfer buffer not allocated.\nTransfer buffer not allocated.\n");
  EXPECT_EQ(connection.lastErrorCode, kErrTransferBufferNotAllocated);

  unsigned char buffer[16];
  EXPECT_EQ(FTPGetOneFBuf(&connection, buffer, sizeof buffer), kErrSocketReadFailed);
  EXPECT_EQ(FTPWriteOneBuf(&connection, buffer, sizeof buffer), kErrSocketWriteFailed);
  // The cancel request is looked at before the socket: the same write that just failed with
  // kErrSocketWriteFailed now reports an abort.
  connection.cancelRequest = 1;
  EXPECT_EQ(FTPWriteOneBuf(&connection, buffer, sizeof buffer), kErrDataTransferAborted);
  EXPECT_EQ(FTPEndGetOneF(&connection), kErrRETRFailed);
  EXPECT_EQ(FTPEndPutOneF(&connection), kErrNotConnected);  // a library code stays
  EXPECT_EQ(connection.uploadCount, 1);                     // counted in any case

  // ownsTransferBuffer is still 1, so this stack array must not reach FTPDeallocateHost; neither
  // this test nor TearDown calls it.
  connection.buf = buffer;  // a buffer of the caller's: on to the missing control connection
  EXPECT_EQ(FTPStartGetOneF(&connection, "/a", kTypeBinary, -1, -1, -1, 1, 0, 0, nullptr),
            kErrNotConnected);
  EXPECT_EQ(connection.cancelRequest, 0);  // a new transfer clears the cancel request
}

// A null record gives kErrBadParameter and a record with wrong magic kErrBadMagic, whichever entry
// point is called here.
TEST_F(FtpRecords, RecordsAreCheckedFirst) {
  long long size = 0;
  EXPECT_EQ(FTPFileSize(nullptr, "/a", &size, kTypeBinary), kErrBadParameter);
  EXPECT_EQ(FTPStartGetOneF(nullptr, "/a", kTypeBinary, -1, -1, -1, 1, 0, 0, nullptr),
            kErrBadParameter);
  EXPECT_EQ(FTPEndPutOneF(nullptr), kErrBadParameter);
  // One wrong character is enough for the record to be refused.
  connection.magic[0] = 'X';
  EXPECT_EQ(FTPFileSize(&connection, "/a", &size, kTypeBinary), kErrBadMagic);
  EXPECT_EQ(FTPWriteOneBuf(&connection, reinterpret_cast<unsigned char const*>("x"), 1),
            kErrBadMagic);
  EXPECT_EQ(FTPEndGetOneF(&connection), kErrBadMagic);
  EXPECT_EQ(connection.lastErrorCode, 0);  // not stored in a record that is not one
}
