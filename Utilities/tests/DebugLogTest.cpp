// The log line, the log folder and file of a run, pruning, and concurrency.
#include <sys/time.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "DebugFixture.h"
#include "RTXSemaphore.h"

namespace debug_log_test {
using namespace debugtest;

namespace {

class DebugLogTest : public DebugTest {};

// The path as the logging code names it, not the place on the host. The file name follows from the
// fixed clock, so it is known before Init runs.
std::string LogPath() { return std::string(kArchiveLogs) + "/" + kLogName; }

// A line feed at the end adds no empty last line and an empty text gives no lines, so the size is
// the number of lines logged.
std::vector<std::string> Lines(std::string const& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

TEST_F(DebugLogTest, LineCarriesTagAndStampAndReachesDeviceAndFile) {
  // The archive folder has to exist before Init, which looks for it when choosing where the log
  // goes.
  MakeFolder("/Archive");
  std::string out = InitCapturingStdout();
  EXPECT_EQ(out, "Logging debug to " + LogPath() + "\n");
  EXPECT_EQ(std::string(RTXDebug::LogFilePath()), LogPath());
  RTXDebug::Reset();
  EXPECT_EQ(view.clears, std::vector<int>{0});

  Printf("Controller started");
  Printf("two lines\n");
  // The leading number is a switch: 0 drops the line, and any text after it, before it reaches
  // device or file.
  Printf(0, "switch off: %d", 1);
  Printf(1, "switch on: %d", 2);

  std::string prefix = std::string("RTX") + kStamp + ": ";
  // The device gets each line as the caller ended it; the file gets one line feed each.
  EXPECT_EQ(view.Strings(),
            (std::vector<std::string>{prefix + "Controller started", prefix + "two lines\n",
                                      prefix + "switch on: 2"}));
  EXPECT_EQ(ReadLog(),
            prefix + "Controller started\n" + prefix + "two lines\n" + prefix + "switch on: 2\n");

  // The stamp follows the clock, milliseconds from the microsecond reading.
  platform::Clock::Get().Step(3'600'000'000LL + 876'999);
  Printf("later");
  EXPECT_EQ(view.Strings().back(), "RTX[Mon:14-04h:20m:05.999s]: later");
}

TEST_F(DebugLogTest, OffFlagDropsOutputEverywhere) {
  MakeFolder("/Archive");
  InitCapturingStdout();
  RTXDebug::DebugFlag(0);
  Printf("hidden");
  PutString("hidden too");
  RTXDebug::Error("hidden %d", 3);
  RTXDebug::DebugFlag(1);
  Printf("shown");
  // Both counts are taken after the flag is back on, so one line means that the three calls before
  // it were dropped and not held back.
  EXPECT_EQ(view.Strings().size(), 1u);
  EXPECT_EQ(Lines(ReadLog()).size(), 1u);
}

TEST_F(DebugLogTest, ReportNamesPlatformStatuses) {
  // Success logs nothing and a null name becomes "Unknown". A status without a known name is
  // printed in hexadecimal as an unsigned value, so the negative B_BAD_PORT_ID appears as
  // 80001200.
  struct Case {
    int status;
    char const* where;
    char const* name;
    char const* expect;  // null: nothing logged
  } const cases[] = {
      {0, "RTXTask::Start", "x", nullptr},
      {B_BAD_VALUE, "RTXQueue::SendMessage", "CTL", "B_BAD_VALUE: RTXQueue::SendMessage [CTL]"},
      {B_TIMED_OUT, "RTXTask::Sleep", nullptr, "B_TIMED_OUT: RTXTask::Sleep [Unknown]"},
      {B_WOULD_BLOCK, "w", "n", "B_WOULD_BLOCK: w [n]"},
      {0x12345, "somewhere", nullptr, "Unknown error=12345: somewhere [Unknown]"},
      {B_BAD_PORT_ID, "p", "q", "Unknown error=80001200: p [q]"},
  };
  // A text device without Init: the reports go to the view and no log file is involved.
  RTXDebug::DebugDevice(new RTXTextDebug());
  for (auto const& c : cases) {
    SCOPED_TRACE(c.status);
    // Emptied for each case, so that the count below covers one report.
    view.strings.clear();
    RTXDebug::Report(c.status, c.where, c.name);
    if (c.expect == nullptr) {
      EXPECT_TRUE(view.Strings().empty());
    } else {
      ASSERT_EQ(view.Strings().size(), 1u);
      EXPECT_EQ(view.Strings()[0], std::string("RTX") + kStamp + ": " + c.expect);
    }
  }
}

TEST_F(DebugLogTest, TraceLogsUpToTheTraceLevel) {
  RTXSemaphore::Init();
  RTXDebug::DebugDevice(new RTXTextDebug());
  // Outside a trace block the level is 0, so a level 1 trace is dropped.
  RTXDebug::Trace(1, "deep %d", 1);
  EXPECT_TRUE(view.Strings().empty());
  {
    // Raises the level to 1 until the end of the scope: the first trace below passes and the
    // second, at level 2, does not. After the block the level is back at 0, which leaves two lines
    // in all.
    RTXTraceBlock block(1);
    RTXDebug::Trace(1, "deep %d", 2);
    RTXDebug::Trace(2, "deeper %d", 2);
  }
  RTXDebug::Trace(1, "deep %d", 3);
  RTXDebug::Trace(0, "shallow");
  ASSERT_EQ(view.Strings().size(), 2u);
  EXPECT_NE(view.Strings()[0].find("deep 2"), std::string::npos);
  EXPECT_NE(view.Strings()[1].find("shallow"), std::string::npos);
  RTXSemaphore::Quit();
}

TEST_F(DebugLogTest, ErrorAndPutStringGoToTheDeviceOnly) {
  MakeFolder("/Archive");
  InitCapturingStdout();
  RTXDebug::Error("bad %d", 7);
  PutString("plain text");
  PutString(0, "not shown");
  PutString(1, "shown");
  // Each starts a new line (a line feed to the view), then one string.
  EXPECT_EQ(view.chars, "\n\n\n");
  auto s = view.Strings();
  ASSERT_EQ(s.size(), 3u);
  // These lines carry a stamp with the time of day, and Error puts "ERR: " before its text.
  std::regex stamped(R"(^.*\[03h:20m:05\.123s\]: (ERR: bad 7|plain text|shown)$)");
  for (auto const& line : s) EXPECT_TRUE(std::regex_match(line, stamped)) << line;
  // The file is open but stays empty, as neither call writes to it.
  EXPECT_EQ(ReadLog(), "");
}

TEST_F(DebugLogTest, OverlongOutputIsCutAtTheLineBuffer) {
  MakeFolder("/Archive");
  InitCapturingStdout();
  std::string big(5000, 'x');
  Printf("%s", big.c_str());
  Printf("%s\n", big.c_str());
  // Several long arguments together must not get past the end of the buffer either.
  Printf("%s%s%s", big.c_str(), big.c_str(), big.c_str());
  auto s = view.Strings();
  ASSERT_EQ(s.size(), 3u);
  std::string prefix = std::string("RTX") + kStamp + ": ";
  // The buffer needs one byte for the terminator and the prefix takes 29 characters, so kLineSize
  // - 30 characters of text are left.
  std::string cut = prefix + std::string(RTXDebug::kLineSize - 1 - prefix.size(), 'x');
  // The second call's own line feed lay beyond the cut and is lost. The file adds one to each
  // line, so cut lines do not run together.
  for (auto const& line : s) EXPECT_EQ(line, cut);
  EXPECT_EQ(ReadLog(), cut + "\n" + cut + "\n" + cut + "\n");

  // A plain string is handed on whole; it has no line buffer to fit.
  PutString(big.c_str());
  EXPECT_EQ(view.Strings().back(), big);
}

TEST_F(DebugLogTest, NullTextsAreHarmless) {
  MakeFolder("/Archive");
  InitCapturingStdout();
  char const* none = nullptr;
  Printf(none);
  PutString(none);
  PrintStatus(1, 2, none);
  RTXDebug::Report(B_BAD_VALUE, none, none);
  AssertFailedLine(none, none, 12, 0);
  AfxAssertFailedLine(none, 13);
  auto lines = Lines(ReadLog());
  // Six calls but four lines: PutString and PrintStatus do not write to the file.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("(null)"), std::string::npos);
  // A null place prints as nothing, which leaves two spaces in a row, while a null name prints as
  // "Unknown".
  EXPECT_NE(lines[1].find("B_BAD_VALUE:  [Unknown]"), std::string::npos);
  EXPECT_NE(lines[2].find("(12) ASSERT! []"), std::string::npos);
  EXPECT_NE(lines[3].find("Assertion Failed: file ?, line 13"), std::string::npos);
}

TEST_F(DebugLogTest, InitCreatesSystemFilesAndTakesTheOldLogFolderAlong) {
  // Without a "System Files" folder, Init creates it and moves the old log folder into it as a
  // whole, so the old path is gone afterwards.
  MakeFolder("/Archive/Debug Logs");
  MakeFile("/Archive/Debug Logs/_old one.LOG", "old\n");
  InitCapturingStdout();
  EXPECT_TRUE(Exists("/Archive/System Files/Read Me - Do not delete folders"));
  EXPECT_FALSE(Exists("/Archive/Debug Logs"));
  EXPECT_EQ(ReadFile(std::string(kArchiveLogs) + "/_old one.LOG"), "old\n");
  EXPECT_TRUE(Exists(LogPath()));
}

TEST_F(DebugLogTest, LeftoverOldLogsMoveIntoTheLogFolder) {
  // "System Files" exists already, so the old folder stays and is emptied.
  MakeFolder(kArchiveLogs);
  MakeFolder("/Archive/Debug Logs");
  MakeFile("/Archive/Debug Logs/a.LOG");
  MakeFile("/Archive/Debug Logs/b.LOG");
  MakeFile("/Archive/System Files/Read Me - Do not delete folders", "stale");
  InitCapturingStdout();
  // The emptied folder must still be there, as listing a missing one would throw.
  EXPECT_EQ(CountEntries("/Archive/Debug Logs"), 0);
  EXPECT_TRUE(Exists(std::string(kArchiveLogs) + "/a.LOG"));
  EXPECT_TRUE(Exists(std::string(kArchiveLogs) + "/b.LOG"));
  // The file is written anew at each start, so its stale content is gone.
  EXPECT_EQ(ReadFile("/Archive/System Files/Read Me - Do not delete folders"), "");
}

TEST_F(DebugLogTest, BaseFolderChoiceAndFailures) {
  // Each case sets up a machine with the given folders and files, then states what Init prints and
  // which log path it ends up with.
  struct Case {
    char const* what;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::string expectStdout;
    std::string expectLog;  // "" when no log file
  };
  std::string name = kLogName;
  // An archive folder is taken first, in either spelling, and its "System Files" is created if
  // needed. The home folder serves only if its "System Files" is already there. A file in place of
  // a folder ends the search with no log, and a folder in place of the log file gives a message of
  // its own.
  std::vector<Case> const cases = {
      {"upper-case archive name",
       {"/ARCHIVE"},
       {},
       "Logging debug to /ARCHIVE/System Files/Debug Logs/" + name + "\n",
       "/ARCHIVE/System Files/Debug Logs/" + name},
      {"no archive: the home folder's system files",
       {"/boot/home/!MORVU!/System Files"},
       {},
       "Logging debug to /boot/home/!MORVU!/System Files/Debug Logs/" + name + "\n",
       "/boot/home/!MORVU!/System Files/Debug Logs/" + name},
      {"no archive and no system files",
       {"/boot/home/!MORVU!"},
       {},
       "Could not find or create Debug Log Folder\n",
       ""},
      {"system files is a file",
       {"/Archive"},
       {"/Archive/System Files"},
       "Could not find or create Debug Log Folder\n",
       ""},
      {"log folder is a file",
       {"/Archive/System Files"},
       {"/Archive/System Files/Debug Logs"},
       "Could not find or create Debug Log Folder\n",
       ""},
      {"log file name taken by a folder",
       {LogPath()},
       {},
       "Could not init debug log file " + LogPath() + "\n",
       ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Everything from the case before has to go: an archive left behind would be chosen ahead of
    // the home folder.
    std::filesystem::remove_all(boot, ec);
    std::filesystem::create_directories(boot);
    for (auto const& f : c.folders) MakeFolder(f);
    for (auto const& f : c.files) MakeFile(f);
    view.strings.clear();
    EXPECT_EQ(InitCapturingStdout(), c.expectStdout);
    EXPECT_EQ(std::string(RTXDebug::LogFilePath()), c.expectLog);
    // Logging goes on in every case.
    Printf("still logging");
    ASSERT_FALSE(view.Strings().empty());
    EXPECT_NE(view.Strings().back().find("still logging"), std::string::npos);
    if (!c.expectLog.empty()) {
      EXPECT_NE(ReadLog().find("still logging"), std::string::npos);
    }
    // Ends this case's log before its folders are deleted. In the failing cases no log is open and
    // the call must cope with that.
    RTXDebug::CloseLogFile();
  }
}

TEST_F(DebugLogTest, StartUpKeepsAtMost99OldLogs) {
  // What goes is the number present less 99, if above zero: 150 - 99 = 51. The new log then brings
  // the folder to 100 at most.
  struct Case {
    int present;
    int removed;
  } const cases[] = {{98, 0}, {99, 0}, {100, 1}, {101, 2}, {150, 51}, {300, 201}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.present);
    std::error_code ec;
    std::filesystem::remove_all(Host("/Archive"), ec);
    MakeFolder(kArchiveLogs);
    // Made in a shuffled order, so that folder order is not age order; the
    // smaller the number, the older the log.
    std::vector<int> order(c.present);
    std::iota(order.begin(), order.end(), 0);
    // Seeded with the number of files, so each run of the test creates them in the same order.
    std::shuffle(order.begin(), order.end(), std::mt19937(c.present));
    for (int i : order) {
      char leaf[32];
      snprintf(leaf, sizeof leaf, "/log%03d.LOG", i);
      std::string path = std::string(kArchiveLogs) + leaf;
      MakeFile(path);
      // Log i is dated 1000000 + 60 * i seconds, a minute after the one before. The time is set
      // after the file is written, as writing would date it to now.
      struct timeval times[2] = {{1000000 + i * 60, 0}, {1000000 + i * 60, 0}};
      ASSERT_EQ(utimes(Host(path).c_str(), times), 0);
    }
    InitCapturingStdout();
    RTXDebug::CloseLogFile();
    int left = c.present - c.removed;
    EXPECT_EQ(CountEntries(kArchiveLogs), left + 1);  // the new log makes one more
    for (int i = 0; i < c.present; i++) {
      char leaf[32];
      snprintf(leaf, sizeof leaf, "/log%03d.LOG", i);
      // Exactly the oldest must be gone: with 101 present, log000 and log001 are removed and
      // log002 stays.
      EXPECT_EQ(Exists(std::string(kArchiveLogs) + leaf), i >= c.removed) << leaf;
    }
  }
}

TEST_F(DebugLogTest, PruneReportsAMissingFolderAndSkipsUnremovableEntries) {
  char missing[] = "/Archive/nowhere";
  EXPECT_EQ(RTXDebug::PruneDebugLogDirectory(missing, 2), B_ENTRY_NOT_FOUND);

  MakeFolder("/Archive/logs/a-full-folder");  // oldest, but a folder with content
  MakeFile("/Archive/logs/a-full-folder/x");
  MakeFile("/Archive/logs/b");
  MakeFile("/Archive/logs/c");
  MakeFile("/Archive/logs/d");
  int age = 0;
  // Dated once the contents are in place, because creating a file inside the folder changes the
  // folder's own time.
  for (char const* leaf : {"a-full-folder", "b", "c", "d"}) {
    struct timeval times[2] = {{100000 + age, 0}, {100000 + age, 0}};
    ASSERT_EQ(utimes(Host(std::string("/Archive/logs/") + leaf).c_str(), times), 0);
    age += 10;
  }
  char folder[] = "/Archive/logs";
  // Two of the four entries must go. The full folder is the oldest but cannot be removed, so
  // pruning passes on to b and c and leaves the folder and d. An entry that stays put does not
  // turn the result into an error.
  EXPECT_EQ(RTXDebug::PruneDebugLogDirectory(folder, 2), B_OK);
  EXPECT_TRUE(Exists("/Archive/logs/a-full-folder"));
  EXPECT_FALSE(Exists("/Archive/logs/b"));
  EXPECT_FALSE(Exists("/Archive/logs/c"));
  EXPECT_TRUE(Exists("/Archive/logs/d"));
}

TEST_F(DebugLogTest, CloseLogFileAndQuitEndTheFile) {
  MakeFolder("/Archive");
  InitCapturingStdout();
  // Copied now, because closing the log empties the path and the file is read after that.
  std::string path = RTXDebug::LogFilePath();
  Printf("in the file");
  RTXDebug::CloseLogFile();
  EXPECT_STREQ(RTXDebug::LogFilePath(), "");
  Printf("device only");
  EXPECT_EQ(view.Strings().size(), 2u);
  EXPECT_EQ(Lines(ReadFile(path)).size(), 1u);

  RTXDebug::Quit();
  // Quit switches output off and gives up the device, so the Printf below has nowhere to go and
  // must simply return.
  EXPECT_EQ(RTXDebug::DebugFlag(), 0);
  EXPECT_EQ(RTXDebug::DebugDevice(), nullptr);
  EXPECT_EQ(RTXTextDebug::theTextDebug.load(), nullptr);
  Printf("after quit");
  EXPECT_EQ(view.Strings().size(), 2u);
}

TEST_F(DebugLogTest, SecondStartInTheSameSecondAppendsToThatLog) {
  MakeFolder("/Archive");
  InitCapturingStdout();
  Printf("first run");
  RTXDebug::CloseLogFile();
  // The virtual clock has not moved, so this start arrives at the same file name. Opening the log
  // must keep what the first run wrote.
  InitCapturingStdout();
  Printf("second run");
  auto lines = Lines(ReadLog());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("first run"), std::string::npos);
  EXPECT_NE(lines[1].find("second run"), std::string::npos);
}

// Many threads log at once: every line arrives, whole, in the file and on the
// device.
TEST_F(DebugLogTest, ConcurrentLinesAreNeverLostOrMixed) {
  MakeFolder("/Archive");
  InitCapturingStdout();
  constexpr int kThreads = 8;
  constexpr int kLines = 3000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t] {
      // The clock stands still meanwhile, so all lines carry the same stamp and one pattern fits
      // them all. The writer and line numbers make each line unique.
      for (int i = 0; i < kLines; i++)
        Printf("writer %d line %05d %s", t, i, "................................................");
    });
  }
  for (auto& th : threads) th.join();

  std::regex line(
      std::string("^RTX\\[Mon:14-03h:20m:05\\.123s\\]: writer ([0-9]) line ([0-9]{5}) "
                  "\\.{48}$"));
  // A torn or mixed line fails the pattern, a line that came twice fails the insert, and a lost
  // one leaves fewer than 8 * 3000 = 24000 pairs. The order between threads is not checked.
  auto check = [&](std::vector<std::string> const& got, char const* where) {
    SCOPED_TRACE(where);
    std::set<std::pair<int, int>> seen;
    for (auto const& l : got) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(l, m, line)) << l;
      EXPECT_TRUE(seen.insert({std::stoi(m[1]), std::stoi(m[2])}).second) << l;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
  };
  check(Lines(ReadLog()), "log file");
  check(view.Strings(), "view");
}

TEST_F(DebugLogTest, ConcurrentLinesOnStandardOutputStayWhole) {
  RTXTextDebug::SetDebugView(nullptr);  // no window: the text device writes to standard output
  MakeFolder("/Archive");
  // Init's own message goes into a capture of its own, so that it is not among the lines counted
  // below.
  InitCapturingStdout();
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([t] {
      for (int i = 0; i < 1000; i++) Printf("out %d %04d", t, i);
    });
  // All writers must have finished before the capture ends, or late lines would miss it.
  for (auto& th : threads) th.join();
  std::string out = testing::internal::GetCapturedStdout();
  auto lines = Lines(out);
  EXPECT_EQ(lines.size(), 4000u);
  std::regex line(R"(^RTX\[Mon:14-03h:20m:05\.123s\]: out [0-3] [0-9]{4}$)");
  for (auto const& l : lines) ASSERT_TRUE(std::regex_match(l, line)) << l;
}

}  // namespace debug_log_test
