/*
 * Checks opening, reading, writing, seeking and resizing files through BFile, with the host file
 * as the witness. Tests open a system path, a folder plus name, an entry or a ref, then compare
 * returned counts and statuses with the bytes on disk. Calls that return a count or position
 * report failure as a negative status, so a short count, zero at the end of a file and an error
 * stay distinct.
 */
#include "platform/storage/File.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include "StorageFixture.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"

TEST_F(StorageTest, OpenModesCreateTruncateAndRefuseAsAsked) {
  MakeHostFile("home/old.txt", "contents");
  mkdir(Host("home/folder").c_str(), 0755);
  // The rows share old.txt and run in order, so the row that erases it has to stay last. The
  // contents are checked after each row to show that a refused open does not truncate.
  // B_FAIL_IF_EXISTS refuses an existing file even without B_CREATE_FILE.
  const struct {
    const char* path;
    uint32 mode;
    status_t status;
    const char* contentAfter;  // of old.txt
  } cases[] = {
      {"/boot/home/missing", B_READ_ONLY, B_ENTRY_NOT_FOUND, "contents"},
      {"/boot/home/missing", B_READ_WRITE, B_ENTRY_NOT_FOUND, "contents"},
      {"/boot/nofolder/x", B_WRITE_ONLY | B_CREATE_FILE, B_ENTRY_NOT_FOUND, "contents"},
      {"/boot/home/old.txt/x", B_READ_ONLY, B_NOT_A_DIRECTORY, "contents"},
      {"/boot/home/folder", B_READ_ONLY, B_IS_A_DIRECTORY, "contents"},
      {"/boot/home/old.txt", B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS,
       "contents"},
      {"/boot/home/old.txt", B_WRITE_ONLY | B_FAIL_IF_EXISTS, B_FILE_EXISTS, "contents"},
      {"/boot/home/old.txt", B_READ_WRITE | B_CREATE_FILE, B_OK, "contents"},
      {"/boot/home/old.txt", 3, B_BAD_VALUE, "contents"},
      {"/boot/home/old.txt", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, B_OK, ""},
  };
  for (const auto& c : cases) {
    BFile file(c.path, c.mode);
    EXPECT_EQ(file.InitCheck(), c.status) << c.path << " mode " << c.mode;
    EXPECT_EQ(ReadHostFile("home/old.txt"), c.contentAfter) << c.path << " mode " << c.mode;
  }

  // The exclusive mode that failed on old.txt succeeds here because new.txt does not exist yet.
  BFile created("/boot/home/new.txt", B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
  ASSERT_EQ(created.InitCheck(), B_OK);
  EXPECT_TRUE(std::filesystem::is_regular_file(Host("home/new.txt")));
  EXPECT_TRUE(created.IsWritable());
  EXPECT_FALSE(created.IsReadable());
}

TEST_F(StorageTest, ReadWriteSeekAndSizeWorkOnTheHostFile) {
  BFile file("/boot/data.bin", B_READ_WRITE | B_CREATE_FILE);
  ASSERT_EQ(file.InitCheck(), B_OK);
  EXPECT_EQ(file.Write("0123456789", 10), 10);
  EXPECT_EQ(file.Position(), 10);
  EXPECT_EQ(file.WriteAt(2, "ab", 2), 2);
  EXPECT_EQ(file.Position(), 10);  // positioned writes leave the position
  EXPECT_EQ(ReadHostFile("data.bin"), "01ab456789");

  char buffer[16] = {};
  // 16 bytes are asked for at offset 8 of a 10-byte file, so only the last 2 arrive.
  EXPECT_EQ(file.ReadAt(8, buffer, sizeof(buffer)), 2);
  EXPECT_EQ(std::string(buffer, 2), "89");
  // 10 - 4 = 6. Reading 3 bytes then moves the position to 9, and the relative seek by 1 gives 10,
  // the end.
  EXPECT_EQ(file.Seek(-4, SEEK_END), 6);
  EXPECT_EQ(file.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "678");
  EXPECT_EQ(file.Seek(1, SEEK_CUR), 10);
  // Zero means the end of the file and is not an error.
  EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0);  // at the end
  EXPECT_EQ(file.Seek(-1, SEEK_SET), B_BAD_VALUE);
  EXPECT_EQ(file.Seek(0, 7), B_BAD_VALUE);

  off_t size = 0;
  EXPECT_EQ(file.GetSize(&size), B_OK);
  EXPECT_EQ(size, 10);
  // Shrinking cuts the tail: of "01ab456789" the first four bytes remain.
  EXPECT_EQ(file.SetSize(4), B_OK);
  EXPECT_EQ(file.GetSize(&size), B_OK);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(ReadHostFile("data.bin"), "01ab");
  EXPECT_EQ(file.SetSize(-1), B_BAD_VALUE);
  EXPECT_EQ(file.Sync(), B_OK);
}

TEST_F(StorageTest, FailedReadsAndWritesReportAStatusNeverSuccess) {
  MakeHostFile("ro.txt", "keep");
  BFile readOnly("/boot/ro.txt", B_READ_ONLY);
  ASSERT_EQ(readOnly.InitCheck(), B_OK);
  // Only the sign is checked for these refusals, so the exact error code is left open; what counts
  // is that no count of bytes comes back.
  EXPECT_LT(readOnly.Write("x", 1), 0);
  EXPECT_LT(readOnly.WriteAt(0, "x", 1), 0);
  EXPECT_LT(readOnly.SetSize(0), 0);
  EXPECT_EQ(ReadHostFile("ro.txt"), "keep");

  BFile writeOnly("/boot/ro.txt", B_WRITE_ONLY);
  char c;
  EXPECT_LT(writeOnly.Read(&c, 1), 0);

  BFile closed("/boot/ro.txt", B_READ_WRITE);
  closed.Unset();
  // Once unset, each call answers B_NO_INIT, although the file had been opened for reading and
  // writing.
  EXPECT_EQ(closed.Write("x", 1), B_NO_INIT);
  EXPECT_EQ(closed.Read(&c, 1), B_NO_INIT);
  EXPECT_EQ(closed.Position(), B_NO_INIT);
  EXPECT_EQ(ReadHostFile("ro.txt"), "keep");

  // A full device: nothing written, and the status says so.
  BFile full("/dev/full", B_WRITE_ONLY);
  // On Linux /dev/full opens like any device and fails each write with "no space left", so the
  // error can only show in Write.
  ASSERT_EQ(full.InitCheck(), B_OK);
  EXPECT_EQ(full.Write("abc", 3), B_DEVICE_FULL);
}

TEST_F(StorageTest, AShortWriteReturnsTheCountWritten) {
  // The host writes only up to the file-size limit: the rest fails.
  signal(SIGXFSZ, SIG_IGN);
  // The limit holds for the whole process, so the old one is kept to be put back before the
  // results are checked.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Only the soft limit is lowered. The hard limit stays, because an ordinary process could not
  // raise it again.
  struct rlimit small = {100, old.rlim_max};
  BFile file("/boot/limited.bin", B_READ_WRITE | B_CREATE_FILE);
  ASSERT_EQ(file.InitCheck(), B_OK);
  // Set after the file is open and as the last ASSERT, so no early return can leave the small
  // limit in force.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  char data[250];
  memset(data, 'x', sizeof(data));
  // The three results are only stored here and checked once the limit is restored, as it would
  // also apply to a log file the test run writes.
  ssize_t written = file.Write(data, sizeof(data));
  ssize_t more = file.Write(data, 10);
  ssize_t positioned = file.WriteAt(90, data, 50);
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(written, 100);
  EXPECT_LT(more, 0);  // nothing at all fits: a status, not 0 or 10
  // From offset 90 only 10 of the 50 bytes fit below the limit of 100.
  EXPECT_EQ(positioned, 10);
  EXPECT_EQ(std::filesystem::file_size(Host("limited.bin")), 100u);
}

TEST_F(StorageTest, AppendModeAppendsAndRefusesPositionedWrites) {
  MakeHostFile("log.txt", "one\n");
  BFile file("/boot/log.txt", B_WRITE_ONLY | B_OPEN_AT_END);
  ASSERT_EQ(file.InitCheck(), B_OK);
  EXPECT_EQ(file.Write("two\n", 4), 4);
  // Linux's pwrite on a file opened for appending ignores the offset and writes at the end.
  // Refusing the call keeps the "X" from landing in the wrong place.
  EXPECT_EQ(file.WriteAt(0, "X", 1), B_NOT_ALLOWED);
  EXPECT_EQ(ReadHostFile("log.txt"), "one\ntwo\n");
}

TEST_F(StorageTest, FilesOpenThroughEntriesRefsAndFolders) {
  MakeHostFile("home/a.txt", "A");
  BDirectory home("/boot/home");
  ASSERT_EQ(home.InitCheck(), B_OK);
  // The name is looked up in the given folder, so this opens /boot/home/a.txt.
  BFile viaDir(&home, "a.txt", B_READ_ONLY);
  EXPECT_EQ(viaDir.InitCheck(), B_OK);
  BEntry entry("/boot/home/a.txt");
  BFile viaEntry(&entry, B_READ_ONLY);
  EXPECT_EQ(viaEntry.InitCheck(), B_OK);
  entry_ref ref;
  ASSERT_EQ(entry.GetRef(&ref), B_OK);
  BFile viaRef(&ref, B_READ_ONLY);
  char c = 0;
  // Reading the byte back shows that the ref led to the right file and not merely to some file
  // that opens.
  EXPECT_EQ(viaRef.Read(&c, 1), 1);
  EXPECT_EQ(c, 'A');
  // The cast picks the path constructor; a bare nullptr would also fit the entry and ref ones.
  BFile none((const char*)nullptr, B_READ_ONLY);
  EXPECT_EQ(none.InitCheck(), B_BAD_VALUE);
}
