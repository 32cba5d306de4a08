// The debug devices, the on-screen store, the capture ring and the assertion
// reports.
#include <atomic>

#include "DebugFixture.h"
#include "tests/support/RTXCommPortFixture.h"
#include "tests/support/RTXRuntimeFixture.h"

namespace debug_device_test {
using namespace debugtest;

namespace {

// The application's assertion hook stand-in: counts what it is called for.
std::atomic<int> M_Asserts{0};
// The hook is a plain function without an argument, so the count has to be a global. It is atomic
// because an assertion may fail on another thread than the one that reads it.
void CountAssert() { ++M_Asserts; }

// Installs the text device directly instead of through RTXDebug::Init, so these tests run without
// a log file. The base set-up goes first because it empties the store and connects the view.
class DebugDeviceTest : public DebugTest {
 protected:
  void SetUp() override {
    DebugTest::SetUp();
    RTXDebug::DebugDevice(new RTXTextDebug());
  }
  // Writes straight to the store, without tag or stamp. Numbering restarts at 0 with each call, so
  // after a single call a line's text tells how many lines came before it.
  void AddLines(int n) {
    for (int i = 0; i < n; i++) RTXTextDebug::AddDebugLine(std::to_string(i).c_str());
  }
  // The text is copied into the result while the lock is still held, so the line may be dropped
  // afterwards. An empty store gives "".
  static std::string Oldest() {
    std::lock_guard<std::mutex> lock(RTXTextDebug::StoreLock());
    DebugListString* s = RTXTextDebug::debugStringList.peekHead();
    return s != nullptr ? s->String() : "";
  }
};

}  // namespace

TEST_F(DebugDeviceTest, StoreDropsTheOldestLineBeyondItsMaximum) {
  AddLines(20000);
  // Holding exactly the maximum does not count as full; the flag rises when a line has to be
  // dropped.
  EXPECT_FALSE(RTXTextDebug::debugOnScreenFull);
  AddLines(1);
  EXPECT_EQ(RTXTextDebug::debugOnScreenLines, 20000);
  EXPECT_EQ(RTXTextDebug::debugStringList.numberOfItems(), 20000);
  EXPECT_TRUE(RTXTextDebug::debugOnScreenFull);
  // Line "0" went to make room for the new one, so "1" is now at the head.
  EXPECT_EQ(Oldest(), "1");
  RTXTextDebug::debugOnScreenFull = false;  // the display resets it; it is set only once a run
  AddLines(1);
  EXPECT_EQ(RTXTextDebug::debugOnScreenLines, 20000);
  EXPECT_EQ(Oldest(), "2");
}

TEST_F(DebugDeviceTest, ShrinkingTheStoreDeletesTheOldestAndAsksForARedraw) {
  AddLines(500);
  EXPECT_EQ(RTXTextDebug::DebugOnScreenSize(), 20000u);
  RTXTextDebug::DebugOnScreenSize(100);
  EXPECT_EQ(RTXTextDebug::DebugOnScreenSize(), 100u);
  EXPECT_EQ(RTXTextDebug::debugOnScreenLines, 100);
  // Going from 500 lines to 100 drops "0" to "399". The top line moves back by the same 400, from
  // 452 to 52, and still shows the last 48 lines.
  EXPECT_EQ(Oldest(), "400");
  EXPECT_EQ(RTXTextDebug::debugOnScreenNewLine, -1);
  EXPECT_LE(RTXTextDebug::debugOnScreenTopLine, 100 - 48);
  EXPECT_EQ(RTXTextDebug::debugOnScreenTopLine, 52);  // was 452 while following

  // Cleared by hand so that a redraw request (-1) from the next call would show.
  RTXTextDebug::debugOnScreenNewLine = 0;
  RTXTextDebug::DebugOnScreenSize(100);  // nothing changes
  EXPECT_EQ(RTXTextDebug::debugOnScreenNewLine, 0);
}

TEST_F(DebugDeviceTest, ScrollingStateFollowsNewLines) {
  // Screen not shown: follow from the 48th line on.
  AddLines(47);
  EXPECT_EQ(RTXTextDebug::debugOnScreenState, 0);
  AddLines(1);
  EXPECT_EQ(RTXTextDebug::debugOnScreenState, 1);
  EXPECT_EQ(RTXTextDebug::debugOnScreenTopLine, 0);
  AddLines(2);
  EXPECT_EQ(RTXTextDebug::debugOnScreenTopLine, 2);
  EXPECT_EQ(RTXTextDebug::debugOnScreenNewLine, 0);

  // Scrolled back by the user: nothing moves.
  RTXTextDebug::debugOnScreenState = 2;
  AddLines(5);
  EXPECT_EQ(RTXTextDebug::debugOnScreenTopLine, 2);

  // Screen shown, following: the top line keeps the newest lines visible.
  RTXTextDebug::debugOnScreenActive = true;
  RTXTextDebug::debugOnScreenState = 1;
  AddLines(3);  // 58 lines held
  EXPECT_EQ(RTXTextDebug::debugOnScreenTopLine, 58 - 48);
  EXPECT_EQ(RTXTextDebug::debugOnScreenNewLine, 3);
}

// A shown screen keeps state 0 at exactly 48 lines, where a hidden one already starts to follow.
// All 49 lines count as new because no display has taken them yet.
TEST_F(DebugDeviceTest, ActiveScreenLeavesTheFillingStateOnlyPastOneScreen) {
  RTXTextDebug::debugOnScreenActive = true;
  AddLines(48);
  EXPECT_EQ(RTXTextDebug::debugOnScreenState, 0);
  AddLines(1);
  EXPECT_EQ(RTXTextDebug::debugOnScreenState, 1);
  EXPECT_EQ(RTXTextDebug::debugOnScreenNewLine, 49);
}

TEST_F(DebugDeviceTest, InactiveViewStoresButDoesNotShow) {
  view.active = false;
  Printf("kept");
  EXPECT_TRUE(view.Strings().empty());
  EXPECT_EQ(RTXTextDebug::debugOnScreenLines, 1);
  EXPECT_EQ(Oldest(), std::string("RTX") + kStamp + ": kept");
}

TEST_F(DebugDeviceTest, TextDeviceResetsBeforeItsFirstLineAndHandsOnStatus) {
  RTXDebugDevice* text = RTXDebug::DebugDevice();
  // A new device is not yet initialised; its first output makes it reset itself, which clears the
  // view with argument 0 and sets the flag.
  EXPECT_EQ(text->InitFlag(), 0);
  RTXDebug::Newline();
  EXPECT_EQ(text->InitFlag(), 1);
  EXPECT_EQ(view.clears, std::vector<int>{0});

  PrintStatus(1, 2, "status text");  // no status view: shown as a line
  EXPECT_EQ(view.Strings().back(), "status text");
  struct NoStatus : RTXStatusView {
    void ShowStatus(int, int, char const*) override { shown++; }
    int shown = 0;
  } statusView;
  // With a status view connected, the text goes there and the list of lines must not grow.
  RTXTextDebug::SetStatusView(&statusView);
  size_t before = view.Strings().size();
  PrintStatus(1, 2, "again");
  EXPECT_EQ(view.Strings().size(), before);

  // The name is handed to the view and the view's result comes back; with no view connected the
  // result is -1.
  EXPECT_EQ(RTXTextDebug::SaveDebugLines(nullptr, "/Archive/saved.txt"), 0);
  EXPECT_EQ(view.savedAs, "/Archive/saved.txt");
  RTXTextDebug::SetDebugView(nullptr);
  EXPECT_EQ(RTXTextDebug::SaveDebugLines(nullptr, "x"), -1);
}

TEST_F(DebugDeviceTest, AssertionsLogCountAndContinue) {
  std::string expr(60, 'e');
  expr.replace(0, 5, "a > b");
  M_Asserts = 0;
  AssertFailedLine(expr.c_str(), "Edit.cpp", 321, 0);  // no hook yet: logged, not counted
  AssertionHook(&CountAssert);
  AssertFailedLine(expr.c_str(), "Edit.cpp", 322, 0);
  AfxAssertFailedLine("CPtrList.cpp", 77);
  AssertionHook(nullptr);
  // Three reports but one count: the first came before the hook was set, and AfxAssertFailedLine
  // logs without calling it.
  EXPECT_EQ(M_Asserts.load(), 1);
  auto s = view.Strings();
  ASSERT_EQ(s.size(), 3u);
  std::string prefix = std::string("RTX") + kStamp + ": ";
  // The 60-character expression is cut to its first 42 characters.
  EXPECT_EQ(s[0], prefix + "Edit.cpp(321) ASSERT! [" + expr.substr(0, 42) + "]");
  EXPECT_EQ(s[2], prefix + "Assertion Failed: file CPtrList.cpp, line 77");
}

TEST_F(DebugDeviceTest, CaptureRingKeepsTheNewestCharactersAndBrowsesByLine) {
  char buf[64];
  char* start = nullptr;
  EXPECT_EQ(RTXDebug::CaptureHead(), nullptr);  // never allocated: nothing to browse
  // Even without a ring the buffer is written, so a caller can use it as an empty string.
  EXPECT_EQ(RTXDebug::CaptureFwdLine(buf, sizeof buf, RTXDebug::CaptureTail(), &start), nullptr);
  EXPECT_STREQ(buf, "");

  // A size of 1 stands for 1024 characters, of which 1023 can hold text.
  RTXDebug::CaptureSize(1, 0);
  RTXDebug::DebugDevice(new RTXNullDebug());
  RTXDebug::DebugFlag(1);
  for (int i = 0; i < 100; i++) {  // 100 lines of 12 characters: more than the 1024 kept
    char line[16];
    snprintf(line, sizeof line, "line %06d\n", i);
    RTXDebug::CaptureAdd(line);
  }
  // Backwards from the head: the newest line first.
  char* pos = RTXDebug::CaptureHead();
  // The returned position leads to the next older line when read backwards. Read forwards, it
  // gives the line just fetched once more.
  pos = RTXDebug::CaptureBwdLine(buf, sizeof buf, pos, &start);
  EXPECT_STREQ(buf, "line 000099");
  pos = RTXDebug::CaptureBwdLine(buf, sizeof buf, pos, &start);
  EXPECT_STREQ(buf, "line 000098");
  // Forwards from there.
  char* next = RTXDebug::CaptureFwdLine(buf, sizeof buf, pos, &start);
  EXPECT_STREQ(buf, "line 000098");
  // Null means that no line follows this one; the buffer has still been filled.
  EXPECT_EQ(RTXDebug::CaptureFwdLine(buf, sizeof buf, next, &start), nullptr);  // last line
  EXPECT_STREQ(buf, "line 000099");
  EXPECT_EQ(*RTXDebug::CaptureLast(), '\n');

  // A short buffer takes size - 2 characters.
  RTXDebug::CaptureFwdLine(buf, 6, pos, &start);
  EXPECT_STREQ(buf, "line");

  // Walk all the way back: the oldest kept line is cut by the overwrite.
  int lines = 0;
  // The call that returns null has also delivered a line, the oldest one, so it is counted too.
  for (pos = RTXDebug::CaptureHead(); pos != nullptr; lines++)
    pos = RTXDebug::CaptureBwdLine(buf, sizeof buf, pos, &start);
  // 1023 = 85 * 12 + 3, which makes 85 whole lines and the last three characters of a cut one.
  EXPECT_EQ(lines, 1023 / 12 + 1);

  // Quit writes the ring, oldest first, to debug.out in the working folder.
  char cwd[1024];
  // Quit names debug.out relative to the working folder, so the test moves into its private root
  // and afterwards back to where it was.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(boot.c_str()), 0);
  testing::internal::CaptureStderr();
  RTXDebug::Quit();
  testing::internal::GetCapturedStderr();
  std::ifstream in(boot + "/debug.out");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(all.size(), 1023u);
  EXPECT_EQ(all.substr(all.size() - 12), "line 000099\n");
  EXPECT_EQ(RTXDEBUG_LoggedFlag, 1);
  // Quit has given up the ring. TearDown calls Quit again, so a repeated call has to work.
  EXPECT_EQ(RTXDebug::CaptureHead(), nullptr);
}

TEST_F(DebugDeviceTest, NullDeviceOnlyFeedsTheCaptureRing) {
  RTXDebug::CaptureSize(1, 1);
  RTXDebug::DebugDevice(new RTXNullDebug());
  PutString("abc");
  char buf[32];
  char* start;
  RTXDebug::CaptureBwdLine(buf, sizeof buf, RTXDebug::CaptureHead(), &start);
  // Searched for rather than compared, as the line may hold more than the text itself.
  EXPECT_NE(std::string(buf).find("abc"), std::string::npos);
  EXPECT_TRUE(view.Strings().empty());
  RTXDebug::CaptureReset();
  EXPECT_EQ(RTXDebug::CaptureHead(), nullptr);
}

// ---- with the runtime: tasks, sleeping and serial ports -----------------------

namespace {

class DebugRuntimeTest : public rtxtest::RuntimeTest {
 protected:
  // Uses FixWallClock and not FixClock, which would also set the virtual time back to 0 after the
  // runtime's set-up.
  void SetUp() override {
    RuntimeTest::SetUp();
    FixWallClock();
  }
};

std::atomic<int> M_Returned{0};

status_t FatalAssertBody(void*) {
  // The last argument, 1, makes the assertion fatal. The next line is reached only if the call
  // returns, and M_Returned would give that away.
  AssertFailedLine("fade.length > 0", "Fade.cpp", 88, 1);
  M_Returned = 1;
  return 0;
}

status_t StepBody(void*) {
  Step("checkpoint %d", 5);
  return 0;
}

}  // namespace

TEST_F(DebugRuntimeTest, TaskLinesCarryTheTaskTag) {
  // The part of the task's name before the colon becomes the tag of its lines.
  auto* task = rtxtest::MakeTask("CTL:Controller", [](RTXTask*) { Printf("Controller started"); });
  ASSERT_EQ(task->Schedule(), B_OK);
  Settle();
  Printf("from the system thread");
  delete task;
  EXPECT_EQ(log->Count(std::string("CTL") + kStamp + ": Controller started"), 1);
  // With the runtime up, the test's own thread logs as SYS; in the tests without a runtime it logs
  // as RTX.
  EXPECT_EQ(log->Count(std::string("SYS") + kStamp + ": from the system thread"), 1);
}

TEST_F(DebugRuntimeTest, PlainThreadLinesCarryRTX) {
  RTXSimpleThread thread(
      [](void*) -> long {
        Printf("plain");
        return 0;
      },
      "plain worker", 10, nullptr);
  thread.Start();
  Settle();
  EXPECT_EQ(log->Count(std::string("RTX") + kStamp + ": plain"), 1);
}

TEST_F(DebugRuntimeTest, FatalAssertionParksItsThreadForGood) {
  M_Asserts = 0;
  AssertionHook(&CountAssert);
  M_Returned = 0;
  thread_id t = spawn_thread(FatalAssertBody, "FAD:Fader", 10, nullptr);
  ASSERT_GE(t, 0);
  // spawn_thread leaves a new thread suspended; it starts running here.
  ASSERT_EQ(resume_thread(t), B_OK);
  Settle();
  thread_info info;
  ASSERT_EQ(get_thread_info(t, &info), B_OK);
  EXPECT_EQ(info.state, B_THREAD_SUSPENDED);
  EXPECT_EQ(log->Count("Fade.cpp(88) ASSERT! [fade.length > 0]"), 1);
  EXPECT_EQ(M_Asserts.load(), 1);
  // Resumed, it suspends itself again.
  ASSERT_EQ(resume_thread(t), B_OK);
  Settle();
  ASSERT_EQ(get_thread_info(t, &info), B_OK);
  EXPECT_EQ(info.state, B_THREAD_SUSPENDED);
  EXPECT_EQ(M_Returned.load(), 0);
  // Waking the parked thread neither logs nor counts the assertion again, it just suspends once
  // more. Such a thread does not end by itself, so it has to be killed.
  EXPECT_EQ(M_Asserts.load(), 1);
  AssertionHook(nullptr);
  kill_thread(t);
}

TEST_F(DebugRuntimeTest, StepSleepsFiveSecondsBetweenItsLines) {
  thread_id t = spawn_thread(StepBody, "stepper", 10, nullptr);
  ASSERT_EQ(resume_thread(t), B_OK);
  Settle();
  EXPECT_EQ(log->Count("checkpoint 5"), 1);
  EXPECT_EQ(log->Count("Sleep for 5 seconds."), 1);
  EXPECT_EQ(log->Count("I'm awake"), 0);
  // The sleep is counted in ticks: after 1454 of them the thread still sleeps, and the next one
  // wakes it.
  StepMicros(1454LL * RTXTask::kTickMicros);
  EXPECT_EQ(log->Count("I'm awake"), 0);
  StepMicros(RTXTask::kTickMicros);
  EXPECT_EQ(log->Count("I'm awake"), 1);
  status_t ev;
  // Waits for the thread to end before the runtime is taken down.
  wait_for_thread(t, &ev);
}

namespace {

class DebugCommTest : public commtest::CommPortTest {
 protected:
  void SetUp() override {
    CommPortTest::SetUp();
    StartPorts();
    port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(2, 16, 3, 0, 0));
    ASSERT_NE(port, nullptr);
    port->Reset();
  }
  // Empties the port's transmit buffer, so each check sees just the bytes sent since the last one.
  // The mask keeps the low eight bits of what the port returns.
  std::string Drain() {
    std::string out;
    while (port->TransmitCount() > 0) out += static_cast<char>(port->TransmitterGet() & 0xFF);
    return out;
  }
  RTXDummyPort* port = nullptr;
};

}  // namespace

TEST_F(DebugCommTest, SerialDeviceCopiesToTheTextDeviceAndSendsCRLF) {
  RTXTextDebug text;
  RecordingView view;
  RTXTextDebug::SetDebugView(&view);
  {
    // The inner block ends the serial device early, so that the test can see its destructor clear
    // theCommDebug.
    RTXCommDebug comm(port);
    EXPECT_EQ(RTXCommDebug::theCommDebug.load(), &comm);
    comm.Reset(0);
    EXPECT_EQ(comm.InitFlag(), 1);
    EXPECT_EQ(view.clears, std::vector<int>{0});
    EXPECT_EQ(Drain(), "\f\r\n");

    comm.Newline();  // at the start of a line: nothing
    comm.PutString("ab\ncd");
    comm.Newline();
    comm.PutChar('x');
    // A line feed inside the string goes out as CR LF, while the view gets the string unchanged.
    // The first Newline left no trace in either place.
    EXPECT_EQ(Drain(), "ab\r\ncd\r\nx");
    EXPECT_EQ(view.Strings(), std::vector<std::string>{"ab\ncd"});
    EXPECT_EQ(view.chars, "\nx");
  }
  EXPECT_EQ(RTXCommDebug::theCommDebug.load(), nullptr);
  // The view is a local object and must be disconnected before it goes out of scope.
  RTXTextDebug::SetDebugView(nullptr);
}

TEST_F(DebugCommTest, FullPortTimesOutAndDropsTheRestOfTheString) {
  RTXTextDebug text;
  RecordingView view;
  RTXTextDebug::SetDebugView(&view);
  RTXCommDebug comm(port);
  // The port takes 1024 bytes, so 1022 leave room for "a" and "b" only.
  for (int i = 0; i < 1022; i++) ASSERT_EQ(port->SendByte('f', -1), 0);
  std::atomic<bool> done{false};
  // Sending blocks once the port is full, so it runs in a task while the test's thread moves the
  // clock on.
  auto* task = rtxtest::MakeTask("DBG:Sender", [&](RTXTask*) {
    comm.PutString("abcd");
    done = true;
  });
  ASSERT_EQ(task->Schedule(), B_OK);
  Settle();
  EXPECT_FALSE(done.load());  // waiting for room for "c"
  Ticks(40);                  // the 36-tick time-out runs out
  EXPECT_TRUE(done.load());
  delete task;
  std::string sent = Drain();
  EXPECT_EQ(sent.size(), 1024u);
  EXPECT_EQ(sent.substr(1022), "ab");
  EXPECT_EQ(view.Strings(), std::vector<std::string>{"abcd"});  // the text device got it all
  RTXTextDebug::SetDebugView(nullptr);
}

}  // namespace debug_device_test
