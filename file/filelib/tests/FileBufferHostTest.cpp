// Host, HFS and network file buffers, and the choice NewBuffer makes.
#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/tests/EmbeddedFileModel.h"
#include "file/filelib/tests/HostFileFixture.h"
#include "file/ftp/FtpLibrary.h"

namespace file_buffer_host_test {
using filetest::FileBufferTest;

// Every row runs against the same path and differs in mode, create flag and whether the file
// existed. Create matters for mode 2: over an existing "old" it opens and leaves an empty file,
// while without create the text "old" survives.
TEST_F(FileBufferTest, HostModesOpenCreateOrRefuse) {
  struct Case {
    int mode;
    bool create;
    bool exists;
    int status;
    // A null here marks a row whose Open must fail, and the loop then requires that the failed
    // Open left no file behind.
    char const* after;  // contents after a close, when it opened
  } const cases[] = {
      {0, false, false, ERR_FILE_OPEN, nullptr},
      {0, false, true, 0, "old"},
      {1, false, false, 0, ""},
      {1, false, true, 0, ""},  // replaced
      {2, false, false, ERR_FILE_OPEN, nullptr},
      {2, false, true, 0, "old"},
      {2, true, true, 0, ""},  // created or emptied
      {2, true, false, 0, ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << c.mode << " create " << c.create << " exists " << c.exists);
    // Rows share one host file, so the leftover of the row before has to go first. Without this
    // the fifth row, mode 2 on a missing file, would find the file the fourth row left and open
    // it.
    std::filesystem::remove(Host("home/f"));
    if (c.exists) MakeHostFile("home/f", "old");
    BeOSFileBuffer buffer("/boot/home/f", c.mode);
    EXPECT_EQ(buffer.Open(c.create), c.status);
    // Close has to answer 0 even after an Open that failed, so callers can close without tracking
    // whether the open worked.
    EXPECT_EQ(buffer.Close(), 0);
    if (c.after != nullptr)
      EXPECT_EQ(ReadHostFile("home/f"), c.after);
    else
      EXPECT_FALSE(std::filesystem::exists(Host("home/f")));
  }
}

TEST_F(FileBufferTest, HostReadsWritesAndSeeks) {
  MakeHostFile("home/data", std::string(130, 'x'));
  BeOSFileBuffer buffer("/boot/home/data", 2);
  ASSERT_EQ(buffer.Open(false), 0);
  EXPECT_EQ(buffer.FileSize(), 130);
  // Seek answers with a position instead of a status, so a nonzero result is not by itself a
  // failure.
  EXPECT_EQ(buffer.Seek(100), 100);  // the new position
  char piece[100];
  int got = -1;
  // Asking for 100 bytes at position 100 of 130 gives 30 with status 0. A short read is no error,
  // so a caller has to look at the count.
  EXPECT_EQ(buffer.Read(piece, 100, &got), 0);  // 30 before the end
  EXPECT_EQ(got, 30);
  EXPECT_EQ(buffer.CurPos(), 130u);
  // At the end of the file the status is still 0; a count of 0 is the sign that nothing is left.
  EXPECT_EQ(buffer.Read(piece, 100, &got), 0);
  EXPECT_EQ(got, 0);
  int written = -1;
  EXPECT_EQ(buffer.Write("AB", 2, &written), 0);
  EXPECT_EQ(written, 2);
  // The length given to Write16 counts bytes: the position goes 130 + 2 + 2 = 134 over this write
  // and the one before it.
  EXPECT_EQ(buffer.Write16("CD", 2, &written), 0);
  EXPECT_EQ(buffer.WriteAt(0, "z", 1, &written), 0);
  EXPECT_EQ(buffer.CurPos(), 134u);  // WriteAt leaves the position
  EXPECT_EQ(buffer.SeekToEnd(), 0);
  EXPECT_EQ(buffer.WriteLine("line"), 0);
  EXPECT_EQ(buffer.SeekToBeginning(), 0);
  EXPECT_EQ(buffer.Read32(piece, 1, &got), 0);
  EXPECT_EQ(piece[0], 'z');
  EXPECT_EQ(buffer.Truncate(), 0);  // nothing on the host
  EXPECT_EQ(buffer.Close(), 0);
  // WriteAt replaced one byte in place, which leaves 129 of the 130 x. WriteLine added the line
  // feed itself, and Truncate cut nothing off.
  EXPECT_EQ(ReadHostFile("home/data"), "z" + std::string(129, 'x') + "ABCDline\n");
}

TEST_F(FileBufferTest, HostFailuresBecomeStatuses) {
  // This buffer is never opened, so each call below has to answer with its own failure value and
  // must not depend on a valid file handle.
  BeOSFileBuffer closed("/boot/home/none", 0);
  char c = 0;
  // Starting at -1 makes the later 0 meaningful: the failed read has to store a count, not merely
  // leave the variable alone.
  int n = -1;
  EXPECT_EQ(closed.Read(&c, 1, &n), ERR_FILE_READ);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(closed.Write(&c, 1, &n), ERR_FILE_WRITE);
  EXPECT_EQ(closed.Seek(5), ERR_FILE_READ);
  EXPECT_EQ(closed.SeekToEnd(), ERR_FILE_READ);
  EXPECT_EQ(closed.WriteLine("x"), ERR_FILE_WRITE);
  // FileSize and CurPos answer 0 for a closed buffer, the same as for an empty file, so they can't
  // be used to tell whether a buffer is open.
  EXPECT_EQ(closed.FileSize(), 0);
  EXPECT_EQ(closed.CurPos(), 0u);

  MakeHostFile("home/ro", "r");
  BeOSFileBuffer reader("/boot/home/ro", 0);
  ASSERT_EQ(reader.Open(false), 0);
  EXPECT_EQ(reader.Write("w", 1, &n), ERR_FILE_WRITE);
  EXPECT_EQ(ReadHostFile("home/ro"), "r");

  // One path climbs out with "..", one is relative and one is absolute but not under /boot. Mode 2
  // with create would otherwise be allowed to make the file, so the path alone causes the refusal.
  for (char const* outside : {"/boot/../dev/zero", "etc/passwd", "/dev/null"}) {
    BeOSFileBuffer b(outside, 2);
    EXPECT_EQ(b.Open(true), ERR_FILE_OPEN) << outside;
  }
}

TEST_F(FileBufferTest, HostReportsEveryShortWrite) {
  BeOSFileBuffer buffer("/boot/home/full", 1);
  ASSERT_EQ(buffer.Open(false), 0);
  char data[300];
  std::memset(data, 'd', sizeof data);
  // All counts start at -1, so a 0 in rest below was stored by the write itself.
  int written = -1, positioned = -1, rest = -1;
  int status, positionedStatus, restStatus, lineStatus;
  {
    filetest::FileSizeLimit limit(200);
    ASSERT_TRUE(limit.Ok());
    // With a limit of 200 bytes, 250 stops after 200. The write of 100 at offset 150 then fits 50,
    // and the next write at position 200 fits nothing.
    status = buffer.Write(data, 250, &written);
    positionedStatus = buffer.WriteAt(150, data, 100, &positioned);
    restStatus = buffer.Write(data, 10, &rest);
    lineStatus = buffer.WriteLine("more");
  }
  // The results are compared after the block that holds the limit, so the checks themselves run
  // without it.
  EXPECT_EQ(status, ERR_FILE_WRITE);  // part-way: an error, with the count that went
  EXPECT_EQ(written, 200);
  EXPECT_EQ(positionedStatus, ERR_FILE_WRITE);
  EXPECT_EQ(positioned, 50);
  EXPECT_EQ(restStatus, ERR_FILE_WRITE);
  EXPECT_EQ(rest, 0);
  EXPECT_EQ(lineStatus, ERR_FILE_WRITE);
  EXPECT_EQ(buffer.Close(), 0);
  EXPECT_EQ(std::filesystem::file_size(Host("home/full")), 200u);
}

TEST_F(FileBufferTest, HostGatheredWritesKeepOrderAndReportLateFailures) {
  // Gathered pieces reach the file in order, before any read, seek or
  // positioned write, and the position counts them.
  BeOSFileBuffer buffer("/boot/home/gathered", 2);
  ASSERT_EQ(buffer.Open(true), 0);
  // From here Write may hold data back, so its status no longer proves that bytes reached the
  // host. Close, or a call that has to flush, is where that shows.
  buffer.GatherWrites();
  std::string want;
  int written = -1;
  for (int i = 0; i < 40; i++) {
    // Neighbouring pieces use different letters, a to z and then a to n, so a swapped, lost or
    // doubled piece shows in the final comparison. Together they make 400000 bytes.
    std::string const piece(10000, static_cast<char>('a' + i % 26));
    ASSERT_EQ(buffer.Write(piece.data(), static_cast<int>(piece.size()), &written), 0);
    EXPECT_EQ(written, 10000);
    want += piece;
  }
  EXPECT_EQ(buffer.CurPos(), want.size());
  // Offset 0 lies inside the gathered data. If this write reached the file ahead of the pieces,
  // the first piece of a's would cover the Z again.
  EXPECT_EQ(buffer.WriteAt(0, "Z", 1, &written), 0);
  want[0] = 'Z';
  // WriteAt did not move the position, so this lands at 400000, behind the last piece, and
  // FileSize has to count it at once: 400004.
  ASSERT_EQ(buffer.Write("tail", 4, &written), 0);
  want += "tail";
  EXPECT_EQ(buffer.FileSize(), static_cast<long long>(want.size()));
  EXPECT_EQ(buffer.SeekToBeginning(), 0);
  char first = 0;
  int got = 0;
  EXPECT_EQ(buffer.Read(&first, 1, &got), 0);
  EXPECT_EQ(first, 'Z');
  ASSERT_EQ(buffer.SeekToEnd(), 0);
  ASSERT_EQ(buffer.Write("end", 3, &written), 0);
  want += "end";
  EXPECT_EQ(buffer.Close(), 0);
  EXPECT_EQ(ReadHostFile("home/gathered"), want);

  // A host that takes fewer bytes than were gathered fails the close.
  BeOSFileBuffer full("/boot/home/full", 1);
  ASSERT_EQ(full.Open(false), 0);
  full.GatherWrites();
  char data[300];
  std::memset(data, 'd', sizeof data);
  int status, closed;
  {
    filetest::FileSizeLimit limit(200);
    ASSERT_TRUE(limit.Ok());
    // 250 bytes are more than the limit allows, yet the status is 0 because the bytes are only
    // gathered here.
    status = full.Write(data, 250, &written);
    // Close must run while the limit is still in force, since it hands the gathered bytes to the
    // host. A caller that drops its status would miss the lost data.
    closed = full.Close();
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(closed, ERR_FILE_WRITE);
  EXPECT_LT(std::filesystem::file_size(Host("home/full")), 250u);
}

// Two timeouts, a full destination and a transfer that could not start have statuses of their own.
// The other library errors listed here collapse into ERR_FTP, so the caller can't tell them apart
// by status.
TEST_F(FileBufferTest, NetworkMapsLibraryErrors) {
  struct {
    int library, status;
  } const cases[] = {{0, 0},
                     {kErrDataTimedOut, ERR_DATA_TIMEOUT},
                     {kErrControlTimedOut, ERR_FTP_TIMEOUT},
                     {kErrNoSpaceLeft, ERR_DESTINATION_FULL},
                     {kErrCouldNotStartDataTransfer, ERR_FTP_DATA_TRANSFER},
                     {kErrNotConnected, ERR_FTP},
                     {kErrTransferBufferNotAllocated, ERR_FTP},
                     {kErrGeneric, ERR_FTP}};
  for (auto const& c : cases)
    EXPECT_EQ(FTPFileBuffer::MapFtpError(c.library), c.status) << c.library;
}

TEST_F(FileBufferTest, NetworkFailsCleanlyWithoutAServer) {
  FtpLibraryRecord library;
  FtpConnectionRecord connection;
  // The library record has to be set up before the connection, which is initialised from it.
  ASSERT_EQ(FTPInitLibrary(&library), 0);
  ASSERT_EQ(FTPInitConnectionInfo(&library, &connection, 32768), 0);

  FTPFileBuffer get("/songs/a.wav", 0, &connection);
  EXPECT_EQ(get.Open(false), ERR_FTP);
  EXPECT_TRUE(log->Has("FTP: ftp get /songs/a.wav"));
  EXPECT_TRUE(log->Has("FTP: start com and open failed retVal -175"));
  char piece[16];
  int n = -1;
  EXPECT_EQ(get.Read(piece, 16, &n), ERR_FILE_READ);  // no transfer runs
  EXPECT_EQ(n, 0);
  EXPECT_EQ(get.Close(), 0);
  // An unknown size is -1 here, unlike the 0 of an unopened host buffer.
  EXPECT_EQ(get.FileSize(), -1);
  EXPECT_EQ(connection.lastErrorCode, kErrNotConnected);

  FTPFileBuffer put("/songs/b.wav", 1, &connection);
  // The overload with an argument announces the size of the coming upload: it stores 4096 in the
  // connection's expectedBytes and so belongs before Open.
  EXPECT_EQ(put.FileSize(4096), 0);
  EXPECT_EQ(connection.expectedBytes, 4096);
  EXPECT_EQ(put.Open(false), ERR_FTP);
  EXPECT_TRUE(log->Has("FTP: ftp put /songs/b.wav error -175"));
  EXPECT_EQ(put.Write("x", 1, &n), ERR_FILE_WRITE);
  // A transfer can't be repositioned, so Seek and SeekToBeginning answer -1. SeekToEnd answers 0
  // all the same.
  EXPECT_EQ(put.Seek(10), -1);
  EXPECT_EQ(put.SeekToBeginning(), -1);
  EXPECT_TRUE(log->Has("FTP: Can't seek on an FTP file buffer"));
  EXPECT_EQ(put.SeekToEnd(), 0);
  EXPECT_EQ(put.WriteLine("x"), ERR_FILE_WRITE);
  EXPECT_EQ(put.CurPos(), 0u);

  // A buffer of the caller's: the transfer gets as far as the missing
  // control connection.
  unsigned char transfer[1024];
  ASSERT_EQ(FTPInitConnectionInfo2(&library, &connection, transfer, sizeof transfer), 0);
  FTPFileBuffer again("/songs/b.wav", 1, &connection);
  // The status is ERR_FTP as before, but the logged number changes from -175 to -159. Only the log
  // separates the two causes.
  EXPECT_EQ(again.Open(false), ERR_FTP);
  EXPECT_TRUE(log->Has("FTP: ftp put /songs/b.wav error -159"));

  FTPFileBuffer none("/x", 0, nullptr);
  EXPECT_EQ(none.Open(false), ERR_FTP);
  EXPECT_TRUE(log->Has("retVal -139"));
  EXPECT_EQ(none.FileSize(), -1);
}

TEST_F(FileBufferTest, NewBufferChoosesTheKind) {
  // The model has no volume yet, which is the case the first choice below covers.
  filetest::EmbeddedFileModel file(1024, 4);
  // The recorder's own disk (no volume slot here): an audio-volume buffer.
  FileBuffer* audio = FileBuffer::NewBuffer(&file, 0, false);
  EXPECT_NE(dynamic_cast<EmbeddedFileBuffer*>(audio), nullptr);
  delete audio;
  // A null file gives a null buffer, so callers have to test the result before using or deleting
  // it.
  EXPECT_EQ(FileBuffer::NewBuffer(nullptr, 0, false), nullptr);

  Fat32Volume host(FileSystem::kBootID, 0);
  file.volume = &host;
  file.path = "/boot/home/take.wav";
  // The third argument is true, yet a file on the boot volume still gets a host buffer. That
  // argument makes a difference only for the network volume further down.
  FileBuffer* onHost = FileBuffer::NewBuffer(&file, 1, true);
  ASSERT_NE(dynamic_cast<BeOSFileBuffer*>(onHost), nullptr);
  EXPECT_EQ(static_cast<BeOSFileBuffer*>(onHost)->HostPath(), "/boot/home/take.wav");
  ASSERT_EQ(onHost->Open(false), 0);
  EXPECT_EQ(onHost->Close(), 0);
  delete onHost;
  EXPECT_TRUE(std::filesystem::exists(Host("home/take.wav")));

  Fat32Volume net(FileSystem::kNetworkID, 0);
  file.volume = &net;
  // Below /boot/mnt the host path and the remote path differ by that prefix: this one is requested
  // from the server as /songs/take.wav.
  file.path = "/boot/mnt/songs/take.wav";
  FileBuffer* viaHost = FileBuffer::NewBuffer(&file, 0, false);
  EXPECT_NE(dynamic_cast<BeOSFileBuffer*>(viaHost), nullptr);
  delete viaHost;
  FtpLibraryRecord library;
  FtpConnectionRecord connection;
  ASSERT_EQ(FTPInitLibrary(&library), 0);
  ASSERT_EQ(FTPInitConnectionInfo(&library, &connection, 32768), 0);
  // The connection is shared through a static setting, so it has to be in place before a network
  // buffer is made.
  FTPFileBuffer::SetNetworkConnection(&connection);
  FileBuffer* viaNet = FileBuffer::NewBuffer(&file, 0, true);
  ASSERT_NE(dynamic_cast<FTPFileBuffer*>(viaNet), nullptr);
  EXPECT_EQ(viaNet->Open(false), ERR_FTP);
  EXPECT_TRUE(log->Has("FTP: ftp get /songs/take.wav"));
  delete viaNet;
  // The connection is a local of this test. Leaving it set would keep a pointer to it after the
  // test returns.
  FTPFileBuffer::SetNetworkConnection(nullptr);
  file.path = "/boot/home/x";  // not below the network mount point
  EXPECT_EQ(FileBuffer::NewBuffer(&file, 0, true), nullptr);

  // Slot 3's type is kept by FileSystem itself, not by the volume object, so it outlives this
  // test's locals and is put back to kAudioFAT32 at the end.
  FileSystem::VolFileSysType(3, FileSystem::kHFS);
  Fat32Volume scsi(3, 0);
  file.volume = &scsi;
  EXPECT_EQ(FileBuffer::NewBuffer(&file, 0, false), nullptr);
  EXPECT_TRUE(log->Has("FileBuffer::NewBuffer not available on hfs volumes"));
  FileSystem::VolFileSysType(3, FileSystem::kAudioFAT32);
}

}  // namespace file_buffer_host_test
