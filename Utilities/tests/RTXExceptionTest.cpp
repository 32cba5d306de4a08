/*
 * Pins the exception classes' codes and message texts, the conversion of platform statuses and
 * Linux error numbers into those codes, and the handler for uncaught exceptions. Two tables drive
 * most of it: one pairs each code with its text, the other each status with its code, and the
 * tests walk them row by row. The death tests run in child processes, because they end the process
 * and change its standard output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "RTXException.h"
#include "platform/kernel/Errors.h"
#include "RTXDebug.h"
#include "Utilities/tests/LogToStdout.h"

namespace {

struct CodeRow {
  long code;
  char const* text;
};

// The texts are compared letter for letter, odd wording included, so a change to a message has to
// be made here too.
std::vector<CodeRow> const kCodeTable = {
    {0, "No error"},
    {-1, "Any error"},
    {0x2000, "Invalid argument passed to function"},
    {0x2001, "Out of memory"},
    {0x2002, "Out of resources"},
    {0x2003, "Can't perform the operation. Missing proper initialization"},
    {0x2004, "Can't perform the operation"},
    {0x2005, "Invalid identifier"},
    {0x2006, "Invalid index value"},
    {0x2007, "Unsupported operative system"},
    {0x2008, "The data buffer passed to a function is too small"},
    {0x2009, "The operation created a timeout error"},
    {0x3000, "Illegal file operation"},
    {0x3001, "File or directory name too long"},
    {0x3002, "Entry could not be found"},
    {0x3003, "Entry does already exists"},
    {0x3004, "There is not enough space on the disk"},
    {0x3005, "The directory is invalid"},
    {0x3006, "File operation on a directory"},
    {0x3007, "An attempt was made to move the file pointer before the beginning of the file"},
    {0x3008, "EOF was reached"},
    {0x3009, "Link error in the file system"},
    {0x300A, "File or directory is locked"},
    {0x300B, "File is corrupted"},
    {0x300C, "Entry name is invalid"},
    {0x300D, "Invalid access mode"},
    {0x4000, "Access denied"},
    {0x5000, "The Socket was interrupted"},
    {0x5001, "The Socket would block"},
    {0x5002, "Socket is closed"},
    {0x5003, "Network interface is busy"},
    {0x5004, "The socket is already connected"},
    {0x5005, "The listener rejected the connection"},
};

TEST(RTXException, EveryCodeCarriesItsTableText) {
  // Guards the table itself: a row dropped by mistake would otherwise just go untested.
  ASSERT_EQ(kCodeTable.size(), 33u);
  for (CodeRow const& r : kCodeTable) {
    RTXException e(r.code);
    EXPECT_EQ(e.code, r.code);
    EXPECT_EQ(std::string(e.what()), r.text) << std::hex << r.code;
  }
}

TEST(RTXException, CodesOutsideTheTableHaveAnEmptyMessage) {
  // Mostly the first values past each range: 0x200A follows 0x2009, 0x300E follows 0x300D, and -2
  // and 1 lie beside -1 and 0. The code is kept even though it has no text.
  for (long code : {0x1234L, 0x200AL, 0x300EL, 0x4001L, 0x5006L, -2L, 1L}) {
    RTXException e(code);
    EXPECT_EQ(e.code, code);
    EXPECT_STREQ(e.what(), "") << std::hex << code;
  }
}

TEST(RTXException, TextsNeedNoStartUp) {
  // Thrown before the runtime's start-up: the text is there all the same.
  EXPECT_STREQ(RTXMemoryException(0x2001).what(), "Out of memory");
}

TEST(RTXException, FileExceptionNamesTheFile) {
  RTXFileException e(0x3002, "PREFS.TXT");
  EXPECT_EQ(e.code, 0x3002);
  EXPECT_STREQ(e.what(), "Entry could not be found ('PREFS.TXT')");
  EXPECT_EQ(e.fileName, "PREFS.TXT");

  RTXFileException unknown(0x1234, "");
  // The code adds no text, but the name part is still appended, so the message begins with a
  // space.
  EXPECT_STREQ(unknown.what(), " ('')");
}

// The value is written in fixed notation with six decimals, even for whole numbers and for 1e20.
TEST(RTXException, BoundsExceptionShowsTheValue) {
  struct Case {
    long code;
    double value;
    char const* message;
  } const cases[] = {
      {0x2006, 2.5, "Invalid index value (2.500000)"},
      {0x2006, -1.0, "Invalid index value (-1.000000)"},
      {0x2000, 0.0, "Invalid argument passed to function (0.000000)"},
      {0x2006, 1e20, "Invalid index value (100000000000000000000.000000)"},
  };
  for (Case const& c : cases) {
    RTXBoundsException e(c.code, c.value);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.value, c.value);
    EXPECT_STREQ(e.what(), c.message);
  }
  // A huge value is written whole, not cut.
  RTXBoundsException huge(0x2006, 1e300);
  // 1e300 has 301 digits before the point, then come the point with six decimals (7) and the
  // closing bracket (1). A fixed buffer sized for ordinary values would not hold it.
  EXPECT_EQ(std::string(huge.what()).size(),
            std::string("Invalid index value (").size() + 301 + 7 + 1);
}

TEST(RTXException, EventExceptionIsAnyErrorWithItsEvent) {
  // A made-up address: the test only compares the pointer and never follows it.
  RTXEvent* ev = reinterpret_cast<RTXEvent*>(0x1000);
  RTXEventException e(ev);
  EXPECT_EQ(e.code, -1);
  EXPECT_STREQ(e.what(), "Any error");
  EXPECT_EQ(e.event, ev);
}

// Throws E itself and catches it by reference to the base. The dynamic_cast then proves that the
// object is still a whole E; a class not publicly derived from RTXException would not be caught
// here at all.
template <typename E>
void ExpectPlain(char const* name) {
  try {
    throw E(0x2002);
  } catch (RTXException const& e) {
    EXPECT_EQ(e.code, 0x2002) << name;
    EXPECT_STREQ(e.what(), "Out of resources") << name;
    EXPECT_NE(dynamic_cast<E const*>(&e), nullptr) << name;
  }
}

TEST(RTXException, EverySubclassIsCaughtAsTheBase) {
  ExpectPlain<RTXKeyException>("Key");
  ExpectPlain<RTXMemoryException>("Memory");
  ExpectPlain<RTXResourceException>("Resource");
  ExpectPlain<RTXSoundException>("Sound");
  ExpectPlain<RTXSystemException>("System");
  ExpectPlain<RTXNetworkException>("Network");
  ExpectPlain<RTXUserException>("User");
  try {
    // Caught one level higher, as std::exception: the full message, file name included, has to
    // come through the virtual what().
    throw RTXFileException(0x3003, "A:\\X.TXT");
  } catch (std::exception const& e) {
    EXPECT_STREQ(e.what(), "Entry does already exists ('A:\\X.TXT')");
  }
}

TEST(RTXException, CopiesKeepCodeAndMessage) {
  RTXFileException original(0x3001, "LONGNAME");
  RTXFileException copy(original);
  EXPECT_EQ(copy.code, 0x3001);
  EXPECT_STREQ(copy.what(), original.what());
  // With shared storage, a copy that outlives the original would point at freed text.
  EXPECT_NE(copy.what(), original.what());  // its own storage
  RTXException base = original;             // sliced: code and message stay
  EXPECT_EQ(base.code, 0x3001);
  // The file name survives slicing because the finished message is kept in the base part; what()
  // does not put it together from the derived class's fileName.
  EXPECT_STREQ(base.what(), "File or directory name too long ('LONGNAME')");
}

struct StatusRow {
  status_t status;
  unsigned long value;  // the platform value, as the documents give it
  long code;
};

// Several statuses share one code, for example a bad value, a bad thread id and a bad team id all
// give 0x2000, so a code cannot be turned back into its status.
std::vector<StatusRow> const kStatusTable = {
    {B_OK, 0x0, 0},
    {B_NO_MEMORY, 0x80000000, 0x2001},
    {B_PERMISSION_DENIED, 0x80000002, 0x4000},
    {B_BAD_INDEX, 0x80000003, 0x2006},
    {B_BAD_VALUE, 0x80000005, 0x2000},
    {B_INTERRUPTED, 0x8000000A, 0x5000},
    {B_WOULD_BLOCK, 0x8000000B, 0x5001},
    {B_NO_INIT, 0x8000000D, 0x2003},
    {B_BUSY, 0x8000000E, 0x300A},
    {B_NOT_ALLOWED, 0x8000000F, 0x2004},
    {B_BAD_THREAD_ID, 0x80001100, 0x2000},
    {B_NO_MORE_THREADS, 0x80001101, 0x2002},
    {B_BAD_THREAD_STATE, 0x80001102, 0x2004},
    {B_BAD_TEAM_ID, 0x80001103, 0x2000},
    {B_BAD_IMAGE_ID, 0x80001300, 0x2005},
    {B_FILE_ERROR, 0x80006000, 0x3000},
    {B_FILE_EXISTS, 0x80006002, 0x3003},
    {B_ENTRY_NOT_FOUND, 0x80006003, 0x3002},
    {B_NAME_TOO_LONG, 0x80006004, 0x3001},
    {B_NOT_A_DIRECTORY, 0x80006005, 0x3005},
    {B_DEVICE_FULL, 0x80006007, 0x3004},
    {B_NO_MORE_FDS, 0x8000600A, 0x2002},
    {B_LINK_LIMIT, 0x8000600C, 0x3009},
    {B_POSIX_EADDRINUSE, 0x80007016, 0x5003},
    {B_POSIX_ENETUNREACH, 0x80007019, 0x5003},
    {B_POSIX_ECONNRESET, 0x8000701C, 0x5002},
    {B_POSIX_EISCONN, 0x8000701D, 0x5004},
    {B_POSIX_ENOTCONN, 0x8000701E, 0x5002},
    {B_POSIX_ECONNREFUSED, 0x80007020, 0x5005},
};

TEST(ConvertOSError, EveryPlatformStatusOfTheTable) {
  for (StatusRow const& r : kStatusTable) {
    // Checked first, so that a platform constant with another value is reported as such and not as
    // a wrong conversion.
    ASSERT_EQ(static_cast<uint32_t>(r.status), r.value)
        << "platform value of " << std::hex << r.value;
    // As the documented value, and as a status_t variable widened by a caller.
    EXPECT_EQ(ConvertOSError(r.value), r.code) << std::hex << r.value;
    // status_t is signed, so widening it to a 64-bit unsigned long fills the upper half with ones:
    // 0x80006003 arrives as 0xFFFFFFFF80006003. Both forms must give the same code.
    EXPECT_EQ(ConvertOSError(r.status), r.code) << std::hex << r.value;
  }
}

TEST(ConvertOSError, AnyOtherStatusIsAnyError) {
  // The upper half must not simply be cut off: 0x180006003 would then turn into 0x80006003 and be
  // taken for "entry not found", and 0x180000000 for "out of memory".
  unsigned long const others[] = {
      0x80000001,  // B_IO_ERROR
      static_cast<uint32_t>(B_TIMED_OUT),
      static_cast<uint32_t>(B_BAD_SEM_ID),
      static_cast<uint32_t>(B_BAD_PORT_ID),
      static_cast<uint32_t>(B_DIRECTORY_NOT_EMPTY),
      static_cast<uint32_t>(B_POSIX_ENOMEM),
      static_cast<uint32_t>(B_POSIX_EPIPE),
      static_cast<uint32_t>(B_DEV_NOT_READY),
      0xFFFFFFFF,
      0x7FFFFFFF,
      0x12345,
      0x180006003ul,  // not a 32-bit status at all
      0x0000000180000000ul,
  };
  for (unsigned long s : others) EXPECT_EQ(ConvertOSError(s), -1) << std::hex << s;
  EXPECT_EQ(ConvertOSError(static_cast<unsigned long>(-1L)), -1);  // B_ERROR
}

TEST(ConvertOSError, LinuxErrorNumbersByMeaning) {
  // Error numbers are small positive values, so they cannot be confused with the statuses, which
  // have the top bit of their 32 set. Those with a matching status get the same code, such as
  // ENOMEM and B_NO_MEMORY with 0x2001; EIO, ETIMEDOUT and EPIPE have none and give -1.
  struct Row {
    int err;
    long code;
  } const rows[] = {
      {ENOMEM, 0x2001},       {EACCES, 0x4000},
      {EINVAL, 0x2000},       {EINTR, 0x5000},
      {EAGAIN, 0x5001},       {EWOULDBLOCK, 0x5001},
      {EBUSY, 0x300A},        {EPERM, 0x2004},
      {EEXIST, 0x3003},       {ENOENT, 0x3002},
      {ENAMETOOLONG, 0x3001}, {ENOTDIR, 0x3005},
      {ENOSPC, 0x3004},       {EMFILE, 0x2002},
      {ELOOP, 0x3009},        {EADDRINUSE, 0x5003},
      {ENETUNREACH, 0x5003},  {ECONNRESET, 0x5002},
      {EISCONN, 0x5004},      {ENOTCONN, 0x5002},
      {ECONNREFUSED, 0x5005}, {EIO, -1},
      {ETIMEDOUT, -1},        {EPIPE, -1},
  };
  for (auto const& r : rows) EXPECT_EQ(ConvertOSError(r.err), r.code) << "errno " << r.err;
}

// The termination handler's lines go to the log (standard output here);
// the death test watches standard error, so the log is sent there.
TEST(RTXExceptionDeathTest, TerminateLogsThreeLinesAndEnds) {
  // The block runs in the child, so neither the redirected output nor the installed handler
  // reaches the other tests. dup2 must come before terminate, or the handler's lines would miss
  // the stream that is matched. The pattern wants a line of stars, the error and stars again, in
  // that order.
  EXPECT_DEATH(
      {
        LogToStdout const log;
        dup2(2, 1);
        RTXException::Init();
        std::terminate();
      },
      "\\*\\*\\*\\*\\*(.|\n)*ERROR: Unexpected Exception!(.|\n)*\\*\\*\\*\\*\\*");
}

TEST(RTXExceptionDeathTest, UncaughtExceptionReachesTheHandler) {
  // The child starts a thread: a child that is forked from a process
  // already running threads is not always able to (the thread sanitizer
  // refuses), a child that runs the program afresh is.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An exception that leaves a thread's function calls std::terminate on that thread. Init ran on
  // another one, so this shows that the handler holds for the whole process; join does not get to
  // return.
  EXPECT_DEATH(
      {
        LogToStdout const log;
        dup2(2, 1);
        RTXException::Init();
        std::thread([] { throw RTXNetworkException(0x5002); }).join();
      },
      "ERROR: Unexpected Exception!");
}

}  // namespace
