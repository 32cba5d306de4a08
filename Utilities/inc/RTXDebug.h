// The program's one logger and its assertion reports.
//
// Every line goes to the current debug device and, while a log file of the
// run is open, to that file. Lines are formatted in per-thread buffers and
// handed on whole, so threads logging at once never mix their lines.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

#include "CDList.h"

class BFile;
class FileVolume;
class RTXCommPort;

void Printf(char const* format, ...) __attribute__((format(printf, 1, 2)));
void Printf(int flag, char const* format, ...) __attribute__((format(printf, 2, 3)));
void Step(char const* format, ...) __attribute__((format(printf, 1, 2)));
void PutString(char const* text);
void PutString(int flag, char const* text);
void PrintStatus(int a, int b, char const* text);

// Logs "%s(%d) ASSERT! [%.42s]", counts it, continues (or parks the thread when fatal).
void AssertFailedLine(char const* expression, char const* file, int line, int fatal);
// Called after each failed assertion is logged (the engine counts them in
// its error statistics); registered by the application. Null: none.
void AssertionHook(void (*hook)());
// The containers' report: "Assertion Failed: file %s, line %d"; the caller continues.
void AfxAssertFailedLine(char const* file, int line);

// Set when a capture ring has been written out to "debug.out".
extern int32_t RTXDEBUG_LoggedFlag;

// ---- devices -----------------------------------------------------------------

class RTXDebugDevice {
 public:
  RTXDebugDevice() = default;
  RTXDebugDevice(RTXDebugDevice const&) = delete;
  RTXDebugDevice& operator=(RTXDebugDevice const&) = delete;

  virtual void Reset(int arg) = 0;
  virtual void Newline() = 0;
  virtual void PutString(char const* text) = 0;
  virtual void PutChar(char c) = 0;
  virtual void PrintStatus(int a, int b, char const* text) = 0;
  virtual int InitFlag() const { return initFlag.load(std::memory_order_acquire); }
  virtual ~RTXDebugDevice() = default;

 protected:
  std::atomic<int32_t> initFlag{0};  // 0 until the device has been reset
};

// The desktop window's debug list, which the text device writes to.
class RTXDebugView {
 public:
  virtual ~RTXDebugView() = default;
  virtual bool IsActive() = 0;
  virtual void ClearLines(int arg) = 0;
  virtual void ShowChar(char c) = 0;
  virtual void ShowString(char const* text) = 0;
  virtual int SaveDebugLines(FileVolume* volume, char const* name) = 0;
};

// The desktop window's status line.
class RTXStatusView {
 public:
  virtual ~RTXStatusView() = default;
  virtual void ShowStatus(int a, int b, char const* text) = 0;
};

// One line of the on-screen store.
class DebugListString : public CDListNode {
 public:
  explicit DebugListString(char const* s) : text(s != nullptr ? s : "") {}
  char const* String() const { return text.c_str(); }

 private:
  std::string text;
};

// The on-screen device: the desktop window's list when there is one, else
// standard output; it keeps the recent lines for the debug screens.
class RTXTextDebug : public RTXDebugDevice {
 public:
  RTXTextDebug();
  ~RTXTextDebug() override;

  static void SetDebugView(RTXDebugView* view);
  static void SetStatusView(RTXStatusView* view);
  static RTXDebugView* DebugView() { return debugView.load(std::memory_order_acquire); }
  static RTXStatusView* StatusView() { return statusView.load(std::memory_order_acquire); }

  void Reset(int arg) override;
  void Newline() override;
  void PutString(char const* text) override;
  void PutChar(char c) override;
  void PrintStatus(int a, int b, char const* text) override;
  int InitFlag() const override { return RTXDebugDevice::InitFlag(); }

  static int SaveDebugLines(FileVolume* volume, char const* name);

  static unsigned int DebugOnScreenSize();
  static void DebugOnScreenSize(unsigned int maxLines);

  // Appends one entry to the on-screen store and moves its scrolling state.
  static void AddDebugLine(char const* text);

  // Every access to the store and its scrolling state holds this lock
  // (logging threads write it, the display threads read it).
  static std::mutex& StoreLock() { return storeLock; }

  static std::atomic<RTXTextDebug*> theTextDebug;

  // On-screen store, oldest line first.
  static CDList<DebugListString> debugStringList;
  static int32_t debugOnScreenLines;
  static uint32_t debugOnScreenMaxLines;
  static int32_t debugOnScreenVisibleLines;
  static int32_t debugOnScreenTopLine;
  static int32_t debugOnScreenNewLine;  // -1: redraw everything
  static int32_t debugOnScreenState;    // 0 filling, 1 following, 2 scrolled back by the user
  static bool debugOnScreenActive;      // the debug screen is shown
  static bool debugOnScreenFull;        // the store has dropped its first line
  // Read and reset by the graphics display's debug screen.
  static int32_t debugOnScreenRedraw;
  static int32_t debugOnScreenXOffset;
  static int32_t debugOnScreenLost;

 private:
  static std::atomic<RTXDebugView*> debugView;
  static std::atomic<RTXStatusView*> statusView;
  static std::mutex storeLock;
};

// Copies all output to the text device and sends it out of a serial port.
class RTXCommDebug : public RTXDebugDevice {
 public:
  explicit RTXCommDebug(RTXCommPort* port);
  ~RTXCommDebug() override;

  void Reset(int arg) override;
  void Newline() override;
  void PutString(char const* text) override;
  void PutChar(char c) override;
  void PrintStatus(int, int, char const*) override {}

  static std::atomic<RTXCommDebug*> theCommDebug;

 private:
  // Sends bytes until the first failure; line feeds go out as CR LF.
  void Send(char const* text, size_t length);

  RTXCommPort* port;               // not owned
  std::atomic<int32_t> column{0};  // characters since the last line feed
  std::atomic<int32_t> busy{0};
};

// Shows nothing; only feeds the capture ring.
class RTXNullDebug : public RTXDebugDevice {
 public:
  RTXNullDebug() = default;
  ~RTXNullDebug() override = default;

  void Reset(int) override { initFlag.store(1, std::memory_order_release); }
  void Newline() override;
  void PutString(char const* text) override;
  void PutChar(char c) override;
  void PrintStatus(int, int, char const*) override {}
};

// ---- the logger ----------------------------------------------------------------

class RTXDebug {
 public:
  // Longest log line (prefix and text), and longest formatted text; longer
  // output is cut.
  static constexpr int kLineSize = 300;
  static constexpr int kMaxOldLogs = 99;

  static void Init();
  static void Reset();
  static void Quit();
  static void CloseLogFile();

  static void VPrintf(char const* format, va_list args) __attribute__((format(printf, 1, 0)));
  static void Printf(char const* format, ...) __attribute__((format(printf, 1, 2)));
  static void Trace(int level, char const* format, ...) __attribute__((format(printf, 2, 3)));
  static int TraceLevel() { return traceLevel.load(std::memory_order_relaxed); }
  static void TraceLevel(int level) { traceLevel.store(level, std::memory_order_relaxed); }
  // On the device only: a new line, "ERR: " and the text.
  static void Error(char const* format, ...) __attribute__((format(printf, 1, 2)));
  // Logs a platform status by name; nothing for 0.
  static void Report(int status, char const* where, char const* name);

  static void Newline();
  static void PutString(char const* text);
  static void PutChar(char c);
  static void PrintStatus(int a, int b, char const* text);

  static void VStep(char const* format, va_list args) __attribute__((format(printf, 1, 0)));
  static void Step(char const* format, ...) __attribute__((format(printf, 1, 2)));

  static int DebugFlag() { return debugFlag.load(std::memory_order_relaxed); }
  static void DebugFlag(int flag) { debugFlag.store(flag, std::memory_order_relaxed); }

  // Makes a device current. The device it replaces is not destroyed (a
  // serial device may still copy to it); devices live until the process ends
  // unless their maker frees them after replacing them.
  static void DebugDevice(RTXDebugDevice* device);
  static RTXDebugDevice* DebugDevice() { return debugDevice.load(std::memory_order_acquire); }

  // Removes the oldest entries of a folder until at most limit remain;
  // returns the folder's status when it cannot be opened.
  static int PruneDebugLogDirectory(char* folder, int limit);
  // The path of this run's log file ("" when there is none).
  static char const* LogFilePath() { return logFilePath; }

  // Capture ring of recent characters (never allocated by this system).
  static void CaptureSize(unsigned int kilobytes, int dosFlag);
  static void CaptureReset();
  static void CaptureAdd(char c);
  static void CaptureAdd(char const* text);
  static char* CaptureHead();
  static char* CaptureTail();
  static char* CaptureLast();
  static char* CaptureNext(char* position);
  static char* CapturePrev(char* position);
  // Copies the line starting at position into buffer (at most size - 2
  // characters, the line feed ending the string); *lineStart gets the
  // position copied from. Returns the next line's position, null at the head.
  static char* CaptureFwdLine(char* buffer, int size, char* position, char** lineStart);
  // Copies the line that ends before position; returns the previous line's
  // position (also stored in *lineStart), null at the tail.
  static char* CaptureBwdLine(char* buffer, int size, char* position, char** lineStart);
  static void CaptureQuit();

 private:
  // Writes a complete line to the log file, one write per line.
  static void WriteLogLine(char const* line, int length);
  // Frees the capture ring (captureLock held) and leaves none.
  static void ReleaseCapture();
  // Empties the line buffer; whether a line can be read into it from
  // `position`, a place of the ring short of `stop` (captureLock held).
  static bool LineReadable(char* buffer, int size, char* position, char* stop);

  static std::atomic<int32_t> debugFlag;
  static int32_t taskstampFlag;
  static int32_t timestampFlag;
  static std::atomic<int32_t> traceLevel;
  static std::atomic<RTXDebugDevice*> debugDevice;
  static std::atomic<BFile*> logFile;
  static char logFilePath[];

  static char* captureBuffer;
  static char* captureEnd;
  static char* captureHead;  // where the next character goes
  static char* captureTail;  // the oldest character
  static unsigned int captureSize;
  static int captureDOS;
  static std::mutex captureLock;
};
