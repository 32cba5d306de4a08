// The desktop window's scrolling list of debug lines, which the runtime's
// text debug device writes to through its adaptor; the list can be saved
// to a text file on a volume ("DEBUGOUT.TXT" on the operating-system
// volume unless told otherwise).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "platform/gui/Pixmap.h"

class BMessage;
class FileVolume;
namespace platform::gui {
class Font;
}

// The lock of the window whose views these are. Every view operation holds
// it; once the window is quitting it cannot be taken and the operation
// does nothing.
class WindowLock {
 public:
  bool Lock();
  void Unlock() { mutex.unlock(); }
  void Quitting() { quitting.store(true, std::memory_order_release); }
  bool IsQuitting() const { return quitting.load(std::memory_order_acquire); }
  // Whether the window is the active one (has the keyboard).
  void Active(bool on) { active.store(on, std::memory_order_release); }
  bool IsActive() const { return active.load(std::memory_order_acquire); }

 private:
  std::recursive_mutex mutex;
  std::atomic<bool> quitting{false};
  std::atomic<bool> active{false};
};

class DebugView {
 public:
  static constexpr size_t kMaxLine = 255;
  // The list follows its newest line once it holds more than this many.
  static constexpr int kAutoScrollLines = 20;
  static constexpr char const* kDefaultFile = "DEBUGOUT.TXT";

  // frame: in the window; lock: the window's (not owned).
  DebugView(platform::gui::Rect frame, char const* name, WindowLock* lock);
  ~DebugView();

  // One new line; line feeds become blanks, the text is cut at 255.
  void ShowString(char const* text);
  void ShowChar(char c);
  // destroy nonzero: every line goes; 0: all but the first.
  void ClearLines(int destroy);
  // Writes every line to the file; null volume: the engine's operating-
  // system volume; null name: "DEBUGOUT.TXT". 0, even when nothing could
  // be written.
  int SaveDebugLines(FileVolume* volume, char const* name);
  // 'SAVE' and about requests are taken and ignored; a quit request closes
  // the debug log file.
  void MessageReceived(BMessage* msg);
  void MouseDown() { redraws++; }

  std::vector<std::string> Lines();
  int CountItems();
  // The top of the visible part, in pixels from the first line.
  int ScrollTop();
  int ItemHeight() const { return itemHeight; }
  platform::gui::Rect Frame() const { return frame; }
  // Draws the visible lines; the canvas origin is the view's top-left.
  void Draw(platform::gui::Canvas& canvas);

 private:
  void Append(std::string line);
  int VisibleHeight() const { return frame.Height(); }

  platform::gui::Rect frame;
  std::string name;
  WindowLock* lock;
  std::unique_ptr<platform::gui::Font> font;
  int itemHeight;
  std::vector<std::string> lines;
  int scrollTop = 0;
  int redraws = 0;
};

// The runtime's debug device sends its lines here; they reach g_DebugView
// while it is set and are dropped otherwise.
class RTXRealDebugView : public RTXDebugView {
 public:
  bool IsActive() override;
  void ClearLines(int arg) override;
  void ShowChar(char c) override;
  void ShowString(char const* text) override;
  int SaveDebugLines(FileVolume* volume, char const* name) override;
};

// Null before the window is built and after it quits.
extern std::atomic<DebugView*> g_DebugView;
extern RTXRealDebugView* g_RealDebugView;
