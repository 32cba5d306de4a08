// The program's one logger and its assertion reports.
#include "RTXDebug.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "RTXCommPort.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "RTXTime.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/SystemPaths.h"

// Set to 1 by RTXDebug::CaptureQuit once the capture ring has been dumped to debug.out; stays 0 if
// there was no ring or the file could not be opened.
int32_t RTXDEBUG_LoggedFlag = 0;

// ---- class-wide state ----------------------------------------------------------

std::atomic<int32_t> RTXDebug::debugFlag{1};
// Both stamps are on at the start. VPrintf and NewlinePrefix read them for each line, so a change
// takes effect with the next line.
int32_t RTXDebug::taskstampFlag = 1;
int32_t RTXDebug::timestampFlag = 1;
std::atomic<int32_t> RTXDebug::traceLevel{0};
// These two pointers are swapped out before their objects are destroyed. A thread must be counted
// in M_InFlight before it loads either one, or the destroying thread would not know to wait for
// it.
std::atomic<RTXDebugDevice*> RTXDebug::debugDevice{nullptr};
std::atomic<BFile*> RTXDebug::logFile{nullptr};
char RTXDebug::logFilePath[B_PATH_NAME_LENGTH] = "";

// The capture ring: captureHead is the slot the next character goes to, captureTail the oldest
// character kept, and captureEnd lies one past the last slot. Equal head and tail mean empty, so
// one slot stays unused: a ring of 1 KB holds 1023 characters. captureLock guards all of these
// fields.
char* RTXDebug::captureBuffer = nullptr;
char* RTXDebug::captureEnd = nullptr;
char* RTXDebug::captureHead = nullptr;
char* RTXDebug::captureTail = nullptr;
unsigned int RTXDebug::captureSize = 0;
int RTXDebug::captureDOS = 0;
std::mutex RTXDebug::captureLock;

std::atomic<RTXTextDebug*> RTXTextDebug::theTextDebug{nullptr};
std::atomic<RTXDebugView*> RTXTextDebug::debugView{nullptr};
std::atomic<RTXStatusView*> RTXTextDebug::statusView{nullptr};
// Guards the stored lines and the counters below that AddDebugLine and DebugOnScreenSize change
// together.
std::mutex RTXTextDebug::storeLock;
CDList<DebugListString> RTXTextDebug::debugStringList;
int32_t RTXTextDebug::debugOnScreenLines = 0;
uint32_t RTXTextDebug::debugOnScreenMaxLines = 20000;
int32_t RTXTextDebug::debugOnScreenVisibleLines = 48;
int32_t RTXTextDebug::debugOnScreenTopLine = 0;
int32_t RTXTextDebug::debugOnScreenNewLine = 0;
int32_t RTXTextDebug::debugOnScreenState = 0;
bool RTXTextDebug::debugOnScreenActive = false;
bool RTXTextDebug::debugOnScreenFull = false;
int32_t RTXTextDebug::debugOnScreenRedraw = 0;
int32_t RTXTextDebug::debugOnScreenXOffset = 0;
int32_t RTXTextDebug::debugOnScreenLost = 0;

std::atomic<RTXCommDebug*> RTXCommDebug::theCommDebug{nullptr};

namespace {

// Callers inside the logger right now, so that the device and the log file
// are only destroyed once nobody writes to them any more. Counting is the
// only shared write on the logging path; nothing waits there.
std::atomic<int32_t> M_InFlight{0};
// This thread's share of M_InFlight. WaitNoOtherLogger subtracts it in effect, so that a thread
// that closes the log from inside the logger does not wait for itself.
thread_local int32_t M_OwnInFlight = 0;

// Scope guard for one stay inside the logger. It has to be constructed before the device or file
// pointer is loaded: the destroying side first clears the pointer and then reads the count, so a
// thread either finds null or is waited for. Copying is forbidden because a copy would lower the
// count twice.
struct InFlight {
  InFlight() {
    M_InFlight.fetch_add(1, std::memory_order_seq_cst);
    M_OwnInFlight++;
  }
  ~InFlight() {
    M_OwnInFlight--;
    M_InFlight.fetch_sub(1, std::memory_order_seq_cst);
  }
  InFlight(InFlight const&) = delete;
  InFlight& operator=(InFlight const&) = delete;
};

// Waits (briefly, in real time) until no other thread is inside the logger.
// False when one stayed inside, for instance a task suspended in a serial
// send: the caller then leaves the object alive rather than pull it away.
bool WaitNoOtherLogger() {
  // 20000 rounds of at least 50 microseconds each give up after one second or a little more.
  for (int i = 0; i < 20000; i++) {
    if (M_InFlight.load(std::memory_order_seq_cst) <= M_OwnInFlight) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

// Each thread formats into its own buffers, so lines of different threads
// never share memory. A few levels allow a device to log while it is
// handed a line; deeper nesting drops the inner line.
constexpr int kNesting = 4;
// Indexed by the level a Nest hands out: `line` takes the finished line with its prefix, `text`
// the formatted message before it is appended. Both are needed because the message is formatted on
// its own and then cut to the room the prefix leaves.
struct LineBuffers {
  char line[kNesting][RTXDebug::kLineSize + 1];  // + the line feed added for the file
  char text[kNesting][RTXDebug::kLineSize];
  int depth = 0;
};
thread_local LineBuffers M_Lines;

// Claims one level of this thread's buffers for a scope. The outermost call gets level 0 and a
// device that logs from within it gets 1; with levels 0 to 3 taken, the next call gets -1 and must
// not touch the buffers. The destructor gives back only a level that was really taken, which keeps
// depth balanced.
struct Nest {
  Nest() : level(M_Lines.depth < kNesting ? M_Lines.depth++ : -1) {}
  ~Nest() {
    if (level >= 0) M_Lines.depth--;
  }
  Nest(Nest const&) = delete;
  Nest& operator=(Nest const&) = delete;
  int level;
};

// Runs `write` with the debug device and this nesting's level when output is
// on, the nesting not too deep and a device installed; a device being
// removed waits for it.
template <class Write>
void ToDevice(Write write) {
  // Tested before a level or an in-flight count is taken, so that switched-off output costs only
  // this check.
  if (RTXDebug::DebugFlag() == 0) return;
  Nest nest;
  if (nest.level < 0) return;
  InFlight inFlight;
  RTXDebugDevice* device = RTXDebug::DebugDevice();
  if (device == nullptr) return;
  write(device, nest.level);
}

// Appends src to dst (holding n characters) without going past limit - 1.
int Append(char* dst, int n, int limit, char const* src) {
  while (n < limit - 1 && *src != '\0') dst[n++] = *src++;
  // Ends the string even when nothing was copied, so n must be at most limit - 1 on entry. With
  // limit 8 and n 5, appending "abcd" copies "ab" and returns 7, with the null at index 7.
  dst[n] = '\0';
  return n;
}

// Local time of the real-time clock, cached per thread for the current second.
struct StampTime {
  tm local;
  int millis;
};
// Splits one clock reading into local time and milliseconds, so the two parts belong to the same
// instant. For 1234567890 microseconds the second is 1234 and millis is 567. localtime_r runs only
// when the second differs from the cached one; the first call does so because the cache starts at
// -1.
void NowStamp(StampTime* st) {
  thread_local time_t cachedSecond = -1;
  thread_local tm cachedLocal;
  bigtime_t us = real_time_clock_usecs();
  time_t secs = static_cast<time_t>(us / 1000000);
  if (secs != cachedSecond) {
    localtime_r(&secs, &cachedLocal);
    cachedSecond = secs;
  }
  st->local = cachedLocal;
  st->millis = static_cast<int>((us / 1000) % 1000);
}

// Adds the time in a fixed form, for example 09h:05m:07.042s, cut at the limit like any other
// text.
int AppendClock(char* dst, int n, int limit, StampTime const& st) {
  char clock[32];
  snprintf(clock, sizeof clock, "%02dh:%02dm:%02d.%03ds", st.local.tm_hour, st.local.tm_min,
           st.local.tm_sec, st.millis);
  return Append(dst, n, limit, clock);
}

// The prefix of RTXDebug::Newline: the thread's full platform name and the time.
int NewlinePrefix(char* dst, int limit, int taskstamp, int timestamp) {
  // With both stamps on the result is "name[09h:05m:07.042s]: "; the colon depends on the task
  // stamp alone, so a time without a name ends at the bracket. With both off it returns 0 and an
  // empty string, which Newline uses to send nothing.
  int n = 0;
  dst[0] = '\0';
  if (taskstamp) {
    thread_info info;
    if (get_thread_info(find_thread(nullptr), &info) == B_OK) {
      info.name[sizeof info.name - 1] = '\0';
      n = Append(dst, n, limit, info.name);
    }
  }
  if (timestamp) {
    StampTime st;
    NowStamp(&st);
    n = Append(dst, n, limit, "[");
    n = AppendClock(dst, n, limit, st);
    n = Append(dst, n, limit, "]");
  }
  if (taskstamp) n = Append(dst, n, limit, ": ");
  return n;
}

// Standard output stands in for the desktop window's list when there is no
// window: one string, one line, so the terminal shows the log line by line.
std::atomic<bool> M_StdoutAtLineStart{true};

// Writes the string and its line feed under one hold of the stream lock, so strings of other
// threads cannot come between them. A text that already ends in a line feed gets no second one.
void StdoutString(char const* text) {
  size_t len = strlen(text);
  flockfile(stdout);
  fwrite(text, 1, len, stdout);
  if (len == 0 || text[len - 1] != '\n') fputc('\n', stdout);
  M_StdoutAtLineStart.store(true, std::memory_order_relaxed);
  fflush(stdout);
  funlockfile(stdout);
}

// Swallows a line feed when the output is already at the start of a line. RTXDebug::PutString
// sends a Newline before each string, and StdoutString has already ended the previous one, so
// without this test there would be a blank line between strings. Other characters stay buffered
// until a line feed flushes them.
void StdoutChar(char c) {
  flockfile(stdout);
  if (c != '\n' || !M_StdoutAtLineStart.load(std::memory_order_relaxed)) fputc(c, stdout);
  M_StdoutAtLineStart.store(c == '\n', std::memory_order_relaxed);
  if (c == '\n') fflush(stdout);
  funlockfile(stdout);
}

struct ErrorName {
  status_t status;
  char const* name;
};
// Searched in order by RTXDebug::Report; a status that is not listed is printed as a hexadecimal
// number instead.
ErrorName const M_Errors[] = {
    {B_NO_ERROR, "B_NO_ERROR"},
    {B_NO_MEMORY, "B_NO_MEMORY"},
    {B_PERMISSION_DENIED, "B_PERMISSION_DENIED"},
    {B_BAD_INDEX, "B_BAD_INDEX"},
    {B_BAD_VALUE, "B_BAD_VALUE"},
    {B_MISMATCHED_VALUES, "B_MISMATCHED_VALUES"},
    {B_BAD_TYPE, "B_BAD_TYPE"},
    {B_NAME_NOT_FOUND, "B_NAME_NOT_FOUND"},
    {B_NAME_IN_USE, "B_NAME_IN_USE"},
    {B_BUSY, "B_BUSY"},
    {B_NOT_ALLOWED, "B_NOT_ALLOWED"},
    {B_NO_INIT, "B_NO_INIT"},
    {B_TIMED_OUT, "B_TIMED_OUT"},
    {B_INTERRUPTED, "B_INTERRUPTED"},
    {B_WOULD_BLOCK, "B_WOULD_BLOCK"},
};

// The folder of the program file, as a system path; empty when the program
// lies outside the machine's name space (as it does on a development host).
std::string ApplicationFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // A link that cannot be read and a folder that cannot be mapped both give an empty string, which
  // Init takes as having no old log folder.
  if (ec) return std::string();
  std::optional<std::string> sys = platform::SystemPaths::FromHost(exe.parent_path().string());
  return sys ? *sys : std::string();
}

int ShutdownStarted() { return RTXSystem::ShutdownFlag(); }

}  // namespace

// ---- free functions ------------------------------------------------------------

void Printf(char const* format, ...) {
  va_list args;
  va_start(args, format);
  RTXDebug::VPrintf(format, args);
  va_end(args);
}

// The flag suppresses only the formatting and the output; the caller still evaluates the
// arguments, side effects included.
void Printf(int flag, char const* format, ...) {
  if (flag == 0) return;
  va_list args;
  va_start(args, format);
  RTXDebug::VPrintf(format, args);
  va_end(args);
}

void Step(char const* format, ...) {
  va_list args;
  va_start(args, format);
  RTXDebug::VStep(format, args);
  va_end(args);
}

void PutString(char const* text) { RTXDebug::PutString(text); }

void PutString(int flag, char const* text) {
  if (flag != 0) RTXDebug::PutString(text);
}

void PrintStatus(int a, int b, char const* text) { RTXDebug::PrintStatus(a, b, text); }

namespace {
std::atomic<void (*)()> M_assertionHook{nullptr};
}  // namespace

// Installs the function that AssertFailedLine calls; null removes it. The release store pairs with
// the acquire load there, so the hook sees whatever was written before it was installed.
void AssertionHook(void (*hook)()) { M_assertionHook.store(hook, std::memory_order_release); }

// Logs the failed expression, cut to 42 characters, before it calls the hook, so the line is out
// even if the hook does not return. With fatal at 0 control goes back to the caller; otherwise the
// calling thread ends in the loop below, which suspends it again whenever something resumes it.
void AssertFailedLine(char const* expression, char const* file, int line, int fatal) {
  Printf("%s(%d) ASSERT! [%.42s]", file != nullptr ? file : "?", line,
         expression != nullptr ? expression : "");
  void (*hook)() = M_assertionHook.load(std::memory_order_acquire);
  if (hook != nullptr) hook();
  if (fatal) {
    // The failing task must never run again: park it for good.
    thread_id self = find_thread(nullptr);
    for (;;) suspend_thread(self);
  }
}

void AfxAssertFailedLine(char const* file, int line) {
  Printf("Assertion Failed: file %s, line %d", file != nullptr ? file : "?", line);
}

// ---- RTXDebug: lines -----------------------------------------------------------

void RTXDebug::VPrintf(char const* format, va_list args) {
  if (debugFlag.load(std::memory_order_relaxed) == 0) return;
  Nest nest;
  if (nest.level < 0) return;
  InFlight inFlight;
  char* line = M_Lines.line[nest.level];
  char* text = M_Lines.text[nest.level];

  int n = 0;
  line[0] = '\0';
  if (taskstampFlag) {
    // The name comes from the active RTXTask here, whereas NewlinePrefix uses the platform
    // thread's name; "RTX" stands in when there is no task name.
    char const* tag = RTXTask::ActiveTaskName();
    n = Append(line, n, kLineSize, tag != nullptr ? tag : "RTX");
  }
  if (timestampFlag) {
    StampTime st;
    NowStamp(&st);
    char day[16];
    // When strftime returns 0 the contents of the buffer are unspecified, so it is emptied before
    // use.
    if (strftime(day, sizeof day, "%a:%d-", &st.local) == 0) day[0] = '\0';
    n = Append(line, n, kLineSize, "[");
    n = Append(line, n, kLineSize, day);
    n = AppendClock(line, n, kLineSize, st);
    n = Append(line, n, kLineSize, "]");
  }
  if (taskstampFlag) n = Append(line, n, kLineSize, ": ");

  if (format == nullptr) format = "(null)";
  vsnprintf(text, kLineSize, format, args);  // cuts at the buffer's end
  n = Append(line, n, kLineSize, text);

  RTXDebugDevice* device = debugDevice.load(std::memory_order_acquire);
  // The device gets the line before the line feed for the file is added, since devices end lines
  // in their own way.
  if (device != nullptr) device->PutString(line);

  if (logFile.load(std::memory_order_acquire) != nullptr) {
    if (n == 0 || line[n - 1] != '\n') {
      // Append leaves n at kLineSize - 1 at most, so the line feed lands at that index and the
      // null at kLineSize, the last element of the buffer.
      line[n++] = '\n';  // the buffer keeps one byte for this
      line[n] = '\0';
    }
    WriteLogLine(line, n);
  }
}

void RTXDebug::WriteLogLine(char const* line, int length) {
  // Loaded again because the file may have been taken away since VPrintf looked. A pointer that is
  // still found here stays valid, as the caller is counted in M_InFlight.
  BFile* file = logFile.load(std::memory_order_acquire);
  if (file == nullptr) return;
  // Opened to append: one host write per line, so lines of different
  // threads never mix. A failed write is ignored.
  (void)file->Write(line, static_cast<size_t>(length));
}

void RTXDebug::Printf(char const* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

void RTXDebug::Trace(int level, char const* format, ...) {
  // Lets a message through when its level is at or below traceLevel. With the initial 0, Trace(0,
  // ...) prints and Trace(1, ...) does not.
  if (level > traceLevel.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

// Sends a line marked "ERR: " to the device only; it does not reach the log file.
void RTXDebug::Error(char const* format, ...) {
  va_list args;
  va_start(args, format);
  // ToDevice runs the lambda at most once and before it returns, so the va_list is read at most
  // once and is still open at that point.
  ToDevice([&](RTXDebugDevice* device, int level) {
    char* line = M_Lines.line[level];
    char* text = M_Lines.text[level];
    // A device is reset when it is first used, and its Reset sets the flag tested here. The reset
    // must come before the Newline, which belongs to the fresh display.
    if (device->InitFlag() == 0) device->Reset(0);
    device->Newline();
    int n = NewlinePrefix(line, kLineSize, taskstampFlag, timestampFlag);
    n = Append(line, n, kLineSize, "ERR: ");
    vsnprintf(text, kLineSize, format != nullptr ? format : "(null)", args);
    Append(line, n, kLineSize, text);
    device->PutString(line);
  });
  va_end(args);
}

// Prints a status by name, for example "B_BUSY: where [name]", and stays silent for status 0, so
// callers can pass on any result without a test of their own.
void RTXDebug::Report(int status, char const* where, char const* name) {
  if (status == 0) return;
  if (where == nullptr) where = "";
  if (name == nullptr) name = "Unknown";
  for (ErrorName const& e : M_Errors) {
    if (e.status == status) {
      Printf("%s: %s [%s]", e.name, where, name);
      return;
    }
  }
  Printf("Unknown error=%x: %s [%s]", static_cast<unsigned int>(status), where, name);
}

void RTXDebug::Newline() {
  ToDevice([](RTXDebugDevice* device, int level) {
    if (device->InitFlag() == 0) device->Reset(0);
    device->Newline();
    char* line = M_Lines.line[level];
    // With both stamps off the prefix is empty; sending it anyway would make the device show or
    // store an empty line.
    if (NewlinePrefix(line, kLineSize, taskstampFlag, timestampFlag) > 0) device->PutString(line);
  });
}

void RTXDebug::PutString(char const* text) {
  ToDevice([text](RTXDebugDevice* device, int level) {
    char const* const shown = text != nullptr ? text : "";
    if (device->InitFlag() == 0) device->Reset(0);
    device->Newline();
    // Prefix and string go to the device as one string when they fit, so the
    // on-screen store keeps them as one line.
    char* line = M_Lines.line[level];
    int n = NewlinePrefix(line, kLineSize, taskstampFlag, timestampFlag);
    size_t len = strlen(shown);
    // The sum must stay below kLineSize so that the null, copied by the len + 1 below, still fits.
    // A longer string is sent uncut as a second piece, whereas VPrintf shortens its message.
    if (n >= 0 && static_cast<size_t>(n) + len < static_cast<size_t>(kLineSize)) {
      memcpy(line + n, shown, len + 1);
      device->PutString(line);
    } else {
      if (n > 0) device->PutString(line);
      device->PutString(shown);
    }
  });
}

void RTXDebug::PutChar(char c) {
  if (debugFlag.load(std::memory_order_relaxed) == 0) return;
  // A single character needs no line buffer, so no nesting level is taken, but the device must
  // still be kept alive during the call.
  InFlight inFlight;
  RTXDebugDevice* device = debugDevice.load(std::memory_order_acquire);
  if (device != nullptr) device->PutChar(c);
}

void RTXDebug::PrintStatus(int a, int b, char const* text) {
  if (debugFlag.load(std::memory_order_relaxed) == 0) return;
  InFlight inFlight;
  RTXDebugDevice* device = debugDevice.load(std::memory_order_acquire);
  if (device != nullptr) device->PrintStatus(a, b, text != nullptr ? text : "");
}

// Prints the message and then holds up the calling task, with a line before and after the pause.
// Only the printing depends on debugFlag: with output off the task still sleeps.
void RTXDebug::VStep(char const* format, va_list args) {
  VPrintf(format, args);
  Printf("Sleep for 5 seconds.");
  RTXTask::Sleep(1455);
  Printf("I'm awake");
}

void RTXDebug::Step(char const* format, ...) {
  va_list args;
  va_start(args, format);
  VStep(format, args);
  va_end(args);
}

void RTXDebug::DebugDevice(RTXDebugDevice* device) {
  // The previous device is not destroyed: the serial device copies to the
  // text device, which must outlive it.
  debugDevice.store(device, std::memory_order_release);
}

// ---- RTXDebug: lifecycle ----------------------------------------------------------

void RTXDebug::Init() {
  // Lets Init run a second time: the earlier log is closed first, and lines logged while the
  // folders are prepared go to the device only.
  CloseLogFile();

  // 1. The text device.
  RTXTextDebug* text = RTXTextDebug::theTextDebug.load(std::memory_order_acquire);
  // The constructor registers the object in theTextDebug, which is how a later Init finds and
  // reuses it.
  if (text == nullptr) text = new RTXTextDebug();
  DebugDevice(text);

  // 2. Nothing to mount: the machine's volumes are folders of its root,
  // present before the program starts, so the volume mounter is not run.

  // 3. The base folder: the archive volume, else the recorder's home folder.
  static char const* const M_BaseFolders[] = {"/Archive", "/ARCHIVE", "/archive"};
  std::string base;
  bool baseOpened = false;
  // Opening the folder is the test for its presence; the first name that opens wins.
  for (char const* candidate : M_BaseFolders) {
    BDirectory dir;
    if (dir.SetTo(candidate) == B_OK) {
      base = candidate;
      baseOpened = true;
      break;
    }
  }
  std::string oldLogParent;
  if (baseOpened) {
    // Old logs are looked for directly under the archive volume or, without one, beside the
    // program file.
    oldLogParent = base;
  } else {
    oldLogParent = ApplicationFolder();
    base = "/boot/home/!MORVU!";
  }
  std::string oldLogFolder = oldLogParent.empty() ? std::string() : oldLogParent + "/Debug Logs";
  std::string systemFiles = base + "/System Files";

  // 4. Create "System Files" on a base folder that lacks it, taking an old
  // log folder along.
  if (baseOpened) {
    BDirectory baseDir(base.c_str());
    // The old folder is moved whole only if "System Files" was created just now, so no log folder
    // can be in its way there. If this move fails, step 7 still brings the logs over one by one.
    if (baseDir.InitCheck() == B_OK && !baseDir.Contains("System Files") &&
        baseDir.CreateDirectory("System Files", nullptr) == B_OK) {
      BDirectory parent(oldLogParent.c_str());
      BEntry old;
      if (parent.InitCheck() == B_OK && parent.FindEntry("Debug Logs", &old) == B_OK) {
        BDirectory newSystem(systemFiles.c_str());
        if (newSystem.InitCheck() == B_OK) old.MoveTo(&newSystem);
      }
    }
  }

  // 5. and 6. The read-me note and the log folder.
  std::string logFolder = systemFiles + "/Debug Logs";
  BDirectory logDir;
  bool folderOK = false;
  {
    BDirectory systemDir;
    // Only step 4 creates "System Files". When the home folder is the base it must already contain
    // it, or Init ends at the message below.
    if (systemDir.SetTo(systemFiles.c_str()) == B_OK) {
      BFile readMe;
      // The result is ignored: whether Init goes on depends on the log folder alone.
      systemDir.CreateFile("Read Me - Do not delete folders", &readMe);
      if (logDir.SetTo(logFolder.c_str()) != B_OK) systemDir.CreateDirectory("Debug Logs", &logDir);
      folderOK = logDir.InitCheck() == B_OK;
    }
  }
  if (!folderOK) {
    printf("Could not find or create Debug Log Folder\n");
    fflush(stdout);
    // Returning here, or from the failures further down, leaves logFile null while the text device
    // stays installed, so logging goes on without a file.
    return;
  }

  // 7. Logs left in the old log folder move into the log folder.
  if (!oldLogFolder.empty() && oldLogFolder != logFolder) {
    BDirectory oldDir;
    if (oldDir.SetTo(oldLogFolder.c_str()) == B_OK) {
      BEntry entry;
      while (oldDir.GetNextEntry(&entry) == B_OK) entry.MoveTo(&logDir);
    }
  }

  // 8. Keep at most 99 old logs.
  PruneDebugLogDirectory(logFolder.data(), kMaxOldLogs);

  // 9. and 10. This run's log file, named after the start time.
  char stamp[RTXTime::kFilenameSize];
  RTXTime::Time2Filename(stamp);
  std::string path = logFolder + "/_" + stamp + ".LOG";
  BFile* file = new (std::nothrow) BFile();
  if (file == nullptr) {
    printf("Could not create debug log file %s\n", path.c_str());
    fflush(stdout);
    return;
  }
  // Appending: a second start within the same second adds to that log
  // instead of overwriting its beginning.
  if (file->SetTo(path.c_str(), B_READ_WRITE | B_CREATE_FILE | B_OPEN_AT_END) != B_OK) {
    delete file;
    printf("Could not init debug log file %s\n", path.c_str());
    fflush(stdout);
    return;
  }
  // The path is filled in before the pointer is published, so a thread that finds the file through
  // an acquire load also finds its path complete.
  snprintf(logFilePath, B_PATH_NAME_LENGTH, "%s", path.c_str());
  logFile.store(file, std::memory_order_release);
  printf("Logging debug to %s\n", path.c_str());
  fflush(stdout);
}

// Deletes the oldest entries until at most `limit` remain: with 102 entries and a limit of 99, the
// three oldest go. Returns an error only if the folder cannot be opened; entries that refuse to be
// removed do not change the result.
int RTXDebug::PruneDebugLogDirectory(char* folder, int limit) {
  BDirectory dir;
  status_t st = dir.SetTo(folder);
  if (st != B_OK) return st;

  struct Candidate {
    BEntry entry;
    time_t mtime;
  };
  std::vector<Candidate> candidates;
  int count = 0;
  BEntry entry;
  // All entries are gathered before any is deleted, so removal cannot disturb the walk through the
  // folder. One without a readable time counts toward the limit but is never a candidate for
  // deletion.
  while (dir.GetNextEntry(&entry) == B_OK) {
    count++;
    time_t mtime;
    if (entry.GetModificationTime(&mtime) == B_OK) candidates.push_back({entry, mtime});
  }
  // Oldest first; among equal times the first found goes first.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](Candidate const& a, Candidate const& b) { return a.mtime < b.mtime; });
  for (Candidate& c : candidates) {
    if (count <= limit) break;
    // A failed removal leaves the count as it is, so the next older entry is tried in its place.
    if (c.entry.Remove() == B_OK) count--;
  }
  return B_OK;
}

void RTXDebug::Reset() {
  InFlight inFlight;
  RTXDebugDevice* device = debugDevice.load(std::memory_order_acquire);
  if (device != nullptr) device->Reset(0);
}

void RTXDebug::CloseLogFile() {
  // The exchange gives the file to exactly one caller, even if two threads close at once, and
  // later lines find null.
  BFile* file = logFile.exchange(nullptr, std::memory_order_acq_rel);
  if (file == nullptr) return;
  if (WaitNoOtherLogger()) delete file;  // else left open: a writer is still inside
  logFilePath[0] = '\0';
}

// Shuts down in a fixed order: output off, device pointer cleared, writers waited for, devices
// destroyed, then the ring dumped and the log closed. The ring comes after the devices because
// they still add characters to it while a writer finishes.
void RTXDebug::Quit() {
  debugFlag.store(0, std::memory_order_relaxed);
  traceLevel.store(0, std::memory_order_relaxed);
  RTXDebugDevice* device = debugDevice.exchange(nullptr, std::memory_order_acq_rel);
  // Fetched before the deletions, since the text device's destructor clears theTextDebug.
  RTXDebugDevice* text = RTXTextDebug::theTextDebug.load(std::memory_order_acquire);
  if (WaitNoOtherLogger()) {
    // The installed device goes first because a serial device copies to the text device. When the
    // text device is itself the installed one, the comparison below prevents a second delete.
    delete device;
    if (text != nullptr && text != device) delete text;
  }
  CaptureQuit();
  CloseLogFile();
}

// ---- capture ring ------------------------------------------------------------------

void RTXDebug::CaptureSize(unsigned int kilobytes, int dosFlag) {
  std::lock_guard<std::mutex> lock(captureLock);
  if (captureBuffer != nullptr) ReleaseCapture();
  if (kilobytes == 0) return;
  size_t size = static_cast<size_t>(kilobytes) * 1024;
  char* buffer = dosFlag ? static_cast<char*>(malloc(size)) : new (std::nothrow) char[size];
  if (buffer == nullptr) return;
  memset(buffer, 0, size);
  captureBuffer = buffer;
  captureEnd = buffer + size;
  captureHead = captureTail = buffer;
  captureSize = static_cast<unsigned int>(size);
  // Remembers which allocator was used, because ReleaseCapture must pair malloc with free and
  // new[] with delete[].
  captureDOS = dosFlag;
}

void RTXDebug::CaptureReset() { CaptureSize(0, 0); }

void RTXDebug::CaptureAdd(char c) {
  std::lock_guard<std::mutex> lock(captureLock);
  if (captureBuffer == nullptr) return;
  *captureHead = c;
  // The character is written first and the head moved afterwards, wrapping at the end. If the head
  // then meets the tail, the tail steps on by one, since equal pointers would otherwise make a
  // full ring look empty.
  if (++captureHead == captureEnd) captureHead = captureBuffer;
  if (captureHead == captureTail) {  // full: the oldest character goes
    if (++captureTail == captureEnd) captureTail = captureBuffer;
  }
}

void RTXDebug::CaptureAdd(char const* text) {
  if (text == nullptr) return;
  {
    // The lock covers only this early check and must be released before the loop: CaptureAdd(char)
    // takes the same mutex, which is not recursive. Characters of two threads adding text at once
    // can therefore alternate.
    std::lock_guard<std::mutex> lock(captureLock);
    if (captureBuffer == nullptr) return;
  }
  while (*text != '\0') CaptureAdd(*text++);
}

// Points at the next slot to be written, not at a character; use CaptureLast for the newest one.
// The pointer is valid only until the ring is replaced or released.
char* RTXDebug::CaptureHead() {
  std::lock_guard<std::mutex> lock(captureLock);
  return captureHead;
}

char* RTXDebug::CaptureTail() {
  std::lock_guard<std::mutex> lock(captureLock);
  return captureTail;
}

char* RTXDebug::CaptureLast() {
  std::lock_guard<std::mutex> lock(captureLock);
  if (captureBuffer == nullptr || captureHead == captureTail) return nullptr;
  // With the head at the first slot, the newest character lies in the last slot, hence the wrap.
  return captureHead == captureBuffer ? captureEnd - 1 : captureHead - 1;
}

// Steps one slot and wraps, but does not notice the end of the captured text; the caller must
// compare with CaptureHead, or with CaptureTail when going back through CapturePrev.
char* RTXDebug::CaptureNext(char* position) {
  std::lock_guard<std::mutex> lock(captureLock);
  if (captureBuffer == nullptr || position == nullptr) return nullptr;
  return position + 1 == captureEnd ? captureBuffer : position + 1;
}

char* RTXDebug::CapturePrev(char* position) {
  std::lock_guard<std::mutex> lock(captureLock);
  if (captureBuffer == nullptr || position == nullptr) return nullptr;
  return position == captureBuffer ? captureEnd - 1 : position - 1;
}

// Shared precondition of the two line readers; the caller must hold captureLock. It empties the
// buffer first, so a refused call leaves an empty string. `stop` is the end of the text in the
// reading direction, where nothing is left to read.
bool RTXDebug::LineReadable(char* buffer, int size, char* position, char* stop) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  return captureBuffer != nullptr && position != nullptr && buffer != nullptr && size >= 2 &&
         position >= captureBuffer && position < captureEnd && position != stop;
}

// Copies text from position up to a line feed, which is consumed but not copied, and returns where
// the next line starts. For "ab\ncd" the first call gives "ab" and the address of 'c', the second
// gives "cd" and null. Null can thus come with a filled buffer, so check the buffer before
// stopping.
char* RTXDebug::CaptureFwdLine(char* buffer, int size, char* position, char** lineStart) {
  std::lock_guard<std::mutex> lock(captureLock);
  if (lineStart != nullptr) *lineStart = position;
  if (!LineReadable(buffer, size, position, captureHead)) return nullptr;
  auto next = [](char* p) { return p + 1 == captureEnd ? captureBuffer : p + 1; };
  int n = 0;
  char* p = position;
  while (p != captureHead && n < size - 2) {
    char c = *p;
    p = next(p);
    if (c == '\n') break;
    buffer[n++] = c;
  }
  buffer[n] = '\0';
  return p == captureHead ? nullptr : p;
}

// Reads the line that ends just before position and returns its start, to be passed in again for
// the line above. For "ab\ncd\n" read from the head, the first call gives "cd" and the address of
// 'c', the next "ab" and null because the tail is reached.
char* RTXDebug::CaptureBwdLine(char* buffer, int size, char* position, char** lineStart) {
  std::lock_guard<std::mutex> lock(captureLock);
  if (lineStart != nullptr) *lineStart = nullptr;
  if (!LineReadable(buffer, size, position, captureTail)) return nullptr;
  auto prev = [](char* p) { return p == captureBuffer ? captureEnd - 1 : p - 1; };
  char* end = position;  // one past the line's last character
  // Skips the line feed that closes the wanted line; otherwise the walk below would stop at once
  // with an empty line.
  if (*prev(end) == '\n') end = prev(end);
  char* start = end;
  int n = 0;
  // The tail is tested before the slot in front of it is read, since that slot holds no captured
  // text. A line longer than size - 2 characters comes out in pieces, its end first.
  while (start != captureTail && n < size - 2 && *prev(start) != '\n') {
    start = prev(start);
    n++;
  }
  char* p = start;
  // The walk back only found the start and the length; copying forward from there puts the
  // characters in reading order, across the wrap if needed.
  for (int i = 0; i < n; i++) {
    buffer[i] = *p;
    p = p + 1 == captureEnd ? captureBuffer : p + 1;
  }
  buffer[n] = '\0';
  if (lineStart != nullptr) *lineStart = start;
  return start == captureTail ? nullptr : start;
}

void RTXDebug::CaptureQuit() {
  std::lock_guard<std::mutex> lock(captureLock);
  if (captureBuffer == nullptr) return;
  BFile out("debug.out", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
  if (out.InitCheck() == B_OK) {
    // When the head has wrapped, the text is in two parts. In a ring of 1024 with the tail at 100
    // and the head at 99, that is 924 up to the end plus 99 from the beginning, 1023 in all.
    size_t total =
        captureHead >= captureTail
            ? static_cast<size_t>(captureHead - captureTail)
            : static_cast<size_t>((captureEnd - captureTail) + (captureHead - captureBuffer));
    size_t done = 0;
    char* p = captureTail;
    while (done < total) {
      // A piece never crosses the end of the buffer, so each Write gets contiguous memory; the
      // example above takes one of 924 and one of 99. An empty ring skips the loop, and with it
      // the division by total.
      size_t piece = std::min<size_t>({total - done, 32768, static_cast<size_t>(captureEnd - p)});
      out.Write(p, piece);
      done += piece;
      p += piece;
      if (p == captureEnd) p = captureBuffer;
      if (captureSize > 32768)
        fprintf(stderr, "\rdebug.out (%3d%%)\r", static_cast<int>(done * 100 / total));
    }
    fprintf(stderr, "\n");
    out.Unset();
    RTXDEBUG_LoggedFlag = 1;
  }
  ReleaseCapture();
}

// The caller must hold captureLock. Setting the pointers to null is what tells CaptureAdd and the
// readers that there is no ring.
void RTXDebug::ReleaseCapture() {
  if (captureDOS)
    free(captureBuffer);
  else
    delete[] captureBuffer;
  captureBuffer = captureEnd = captureHead = captureTail = nullptr;
  captureSize = 0;
}

// ---- RTXTextDebug -----------------------------------------------------------------

RTXTextDebug::RTXTextDebug() { theTextDebug.store(this, std::memory_order_release); }

RTXTextDebug::~RTXTextDebug() {
  // A local copy is needed because compare_exchange_strong overwrites its first argument on
  // failure. The registration is cleared only if it still names this object, so a text device
  // created later stays registered.
  RTXTextDebug* self = this;
  theTextDebug.compare_exchange_strong(self, nullptr);
}

void RTXTextDebug::SetDebugView(RTXDebugView* view) {
  debugView.store(view, std::memory_order_release);
}

void RTXTextDebug::SetStatusView(RTXStatusView* view) {
  statusView.store(view, std::memory_order_release);
}

void RTXTextDebug::Reset(int arg) {
  // Marks the device as initialised even without a view, so that the logger's reset on first use
  // is not repeated for each line.
  initFlag.store(1, std::memory_order_release);
  RTXDebugView* view = DebugView();
  if (view != nullptr) view->ClearLines(arg);
}

void RTXTextDebug::Newline() { PutChar('\n'); }

void RTXTextDebug::PutString(char const* text) {
  if (text == nullptr) return;
  RTXDebugView* view = DebugView();
  // Without a view the string goes to standard output and is not stored. With one it is always
  // stored, but shown and captured only while the view is active.
  if (view == nullptr) {
    StdoutString(text);
    return;
  }
  if (view->IsActive()) {
    view->ShowString(text);
    RTXDebug::CaptureAdd(text);
  }
  AddDebugLine(text);
}

void RTXTextDebug::PutChar(char c) {
  RTXDebugView* view = DebugView();
  if (view != nullptr)
    view->ShowChar(c);
  else
    StdoutChar(c);
  RTXDebug::CaptureAdd(c);
}

void RTXTextDebug::PrintStatus(int, int, char const* text) {
  // The status line has its own view; without one the text is shown as a line.
  if (StatusView() != nullptr) return;
  RTXDebugView* view = DebugView();
  if (view != nullptr)
    view->ShowString(text);
  else
    StdoutString(text);
}

int RTXTextDebug::SaveDebugLines(FileVolume* volume, char const* name) {
  RTXDebugView* view = DebugView();
  // Without a view there is nothing to save, which is reported as -1.
  return view != nullptr ? view->SaveDebugLines(volume, name) : -1;
}

void RTXTextDebug::AddDebugLine(char const* text) {
  // Allocated before the lock is taken, to keep the locked part short. If memory runs out the line
  // is only counted as lost, and logging goes on.
  DebugListString* entry = new (std::nothrow) DebugListString(text);
  std::lock_guard<std::mutex> lock(storeLock);
  if (entry != nullptr) {
    debugStringList.addToTail(entry);
    debugOnScreenLines++;
  } else {
    debugOnScreenLost++;
  }
  if (debugOnScreenLines > static_cast<int64_t>(debugOnScreenMaxLines)) {
    delete debugStringList.removeFromHead();
    debugOnScreenLines--;
    debugOnScreenFull = true;
  }
  if (debugOnScreenActive) {
    if (debugOnScreenState == 0) {
      if (debugOnScreenLines > debugOnScreenVisibleLines) debugOnScreenState = 1;
    } else if (debugOnScreenState == 1) {
      if (debugOnScreenLines - debugOnScreenTopLine > debugOnScreenVisibleLines)
        debugOnScreenTopLine = debugOnScreenLines - debugOnScreenVisibleLines;
    }
    debugOnScreenNewLine++;
  } else {
    if (debugOnScreenState == 0) {
      if (debugOnScreenLines >= debugOnScreenVisibleLines) debugOnScreenState = 1;
    } else if (debugOnScreenState == 1) {
      debugOnScreenTopLine++;
    }
  }
}

unsigned int RTXTextDebug::DebugOnScreenSize() {
  std::lock_guard<std::mutex> lock(storeLock);
  return debugOnScreenMaxLines;
}

// Trims the oldest lines at once when the new maximum is smaller than the store, then pulls the
// top line back into range.
void RTXTextDebug::DebugOnScreenSize(unsigned int maxLines) {
  std::lock_guard<std::mutex> lock(storeLock);
  bool changed = false;
  while (static_cast<int64_t>(debugOnScreenLines) > static_cast<int64_t>(maxLines)) {
    delete debugStringList.removeFromHead();
    debugOnScreenLines--;
    changed = true;
  }
  if (debugOnScreenMaxLines != maxLines) changed = true;
  debugOnScreenMaxLines = maxLines;
  // The highest top line that still fills the window: 20000 - 48 = 19952. A maximum of 30 would
  // give -18, which becomes 0.
  int64_t lastTop = static_cast<int64_t>(maxLines) - debugOnScreenVisibleLines;
  if (lastTop < 0) lastTop = 0;
  if (debugOnScreenTopLine > lastTop) {
    debugOnScreenTopLine = static_cast<int32_t>(lastTop);
    changed = true;
  }
  // Replaces the count of new lines that AddDebugLine raises with -1, marking a change that is not
  // just lines added at the end.
  if (changed) debugOnScreenNewLine = -1;
}

// ---- RTXCommDebug ------------------------------------------------------------------

RTXCommDebug::RTXCommDebug(RTXCommPort* p) : port(p) {
  theCommDebug.store(this, std::memory_order_release);
}

RTXCommDebug::~RTXCommDebug() {
  RTXCommDebug* self = this;
  theCommDebug.compare_exchange_strong(self, nullptr);
}

// Follows the cursor column and sends the bytes to the port, each line feed preceded by a carriage
// return. A byte that cannot be sent ends the text there, so a stuck line costs one timeout and
// not one per character.
void RTXCommDebug::Send(char const* text, size_t length) {
  int32_t col = column.load(std::memory_order_relaxed);
  // Counts characters since the last line feed, so "ab\ncd" leaves 2. This is done even without a
  // port, because Newline relies on the column.
  for (size_t i = 0; i < length; i++) col = text[i] == '\n' ? 0 : col + 1;
  column.store(col, std::memory_order_relaxed);
  if (port == nullptr) return;
  int32_t expected = 0;
  // Text that arrives while another send is running is dropped on the serial side, not queued.
  // This also stops a send that logs from calling itself.
  if (!busy.compare_exchange_strong(expected, 1)) return;  // sending already: no re-entry
  int timeout = ShutdownStarted() ? -1 : 36;
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' && port->SendByte('\r', timeout) != 0) break;
    if (port->SendByte(c, timeout) != 0) break;
  }
  // The loop leaves by break, not return, so that this line is always reached; otherwise later
  // sends would all be dropped.
  busy.store(0);
}

void RTXCommDebug::Reset(int arg) {
  // The text device is reset along with this one, because it receives a copy of the same output.
  RTXTextDebug* text = RTXTextDebug::theTextDebug.load(std::memory_order_acquire);
  if (text != nullptr) text->Reset(arg);
  column = 0;
  Send("\f\n", 2);
  initFlag.store(1, std::memory_order_release);
}

void RTXCommDebug::Newline() {
  // Sends a line feed only when something stands on the current line, which avoids blank lines
  // when Newline follows a finished one.
  if (column != 0) PutChar('\n');
}

void RTXCommDebug::PutString(char const* text) {
  if (text == nullptr) return;
  RTXTextDebug* device = RTXTextDebug::theTextDebug.load(std::memory_order_acquire);
  // The copy goes out first, so the text appears on the text device even if the serial line is
  // slow, busy or absent.
  if (device != nullptr) device->PutString(text);
  Send(text, strlen(text));
}

void RTXCommDebug::PutChar(char c) {
  RTXTextDebug* device = RTXTextDebug::theTextDebug.load(std::memory_order_acquire);
  if (device != nullptr) device->PutChar(c);
  Send(&c, 1);
}

// ---- RTXNullDebug ------------------------------------------------------------------

void RTXNullDebug::Newline() { RTXDebug::CaptureAdd('\n'); }

void RTXNullDebug::PutString(char const* text) { RTXDebug::CaptureAdd(text); }

void RTXNullDebug::PutChar(char c) { RTXDebug::CaptureAdd(c); }
