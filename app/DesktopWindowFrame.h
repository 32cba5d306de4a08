// The desktop window "MORVU 24" itself: its views laid out as the recorder
// shows them, drawn by our renderer, on its own window thread when there is
// a display. Rendering is the same with and without one, so a frame drawn
// headless equals what the window shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>

#include "app/DebugView.h"
#include "app/KeyboardEmulation.h"
#include "app/LcdCopy.h"
#include "app/StatusView.h"
#include "platform/gui/Pixmap.h"

class BMessage;
namespace platform::gui {
class Font;
class SdlWindow;
struct InputEvent;
}  // namespace platform::gui

// The full-screen display, shown in a window of its own beside the desktop
// window: its visible page, and where its keys and mouse go. Called on the
// desktop window's thread.
class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual platform::gui::Pixmap Frame() const = 0;
  virtual void Input(platform::gui::InputEvent const& e) = 0;
};

class MorvuWindow {
 public:
  // The frame the application gives the window, (50, 50) to (599, 499).
  static constexpr platform::gui::Rect kWindowRect{50, 50, 599, 499};
  static constexpr int kPulseMicros = 100000;
  // The full-screen window's frames: every other retrace of 60 Hz.
  static constexpr int kScreenFrameMicros = 33333;
  static constexpr char const* kScreenTitle = "MORVUView";
  static constexpr int kMenuBarHeight = 20;
  static constexpr int kScrollBarWidth = 14;
  static constexpr char const* kTitle = "MORVU 24";
  // The status strip's lamps and meters (PanelLamps.h) from this row of
  // the strip down; the status texts' bands above.
  static constexpr int kLampAreaTop = 45;

  // Builds the views and puts the adaptors in the debug device's hands.
  explicit MorvuWindow(platform::gui::Rect frame);
  // Quits first when that has not happened.
  ~MorvuWindow();
  MorvuWindow(MorvuWindow const&) = delete;
  MorvuWindow& operator=(MorvuWindow const&) = delete;

  // Opens the window on its thread, minimised unless show; false when no
  // window can be opened (the views stay, without a screen).
  bool Open(bool show);
  // Restores (true) or minimises the open window.
  void Minimize(bool minimize);
  // Shows the full-screen display in its own window from now on (null: no
  // more); it must outlive the window or be taken back first.
  void ShowScreen(ScreenSource* source) { screenSource.store(source, std::memory_order_release); }
  // Frames of the full-screen window so far, and its X11 id (0 while none).
  int ScreenPresented() const { return screenPresented.load(std::memory_order_acquire); }
  unsigned long ScreenNativeWindow() const { return screenId.load(std::memory_order_acquire); }
  // Takes the views out of the debug device's reach and closes the window.
  // postQuit: the application is asked to quit (the window's own Quit).
  void Quit(bool postQuit);

  // The routing of a key or pulse message on the window's thread: the
  // Pause-key recognition, then the LCD copy (the focused view).
  void DispatchMessage(BMessage* msg);
  // The window's contents now.
  void Render(platform::gui::Pixmap& frame);
  // Frames shown on the screen so far.
  int Presented() const { return presented.load(std::memory_order_acquire); }
  // The X11 window id, 0 before Open or on another video driver.
  unsigned long NativeWindow() const { return nativeId.load(std::memory_order_acquire); }
  bool MenuOpen() const { return menuOpen.load(std::memory_order_acquire); }

  WindowLock& Lock() { return lock; }
  DlgMgrView& LcdCopy() { return *lcd; }
  DebugView& Debug() { return *debug; }
  StatusView& Status() { return *status; }
  platform::gui::Rect Bounds() const { return bounds; }
  // Where the lamps are drawn, in the status strip's coordinates.
  platform::gui::Rect LampArea() const;

  // How the window asks the application to quit; default: B_QUIT_REQUESTED
  // posted to be_app. Tests put their own.
  static void QuitHook(void (*hook)());

 private:
  void InitWindow();
  void Run(bool show);
  void DrawMenuBar(platform::gui::Canvas& c);
  void DrawScrollView(platform::gui::Canvas& c);
  void MouseDown(int x, int y, int buttons);
  // What either window does with a key before its own key table: Alt+Q
  // and Alt+A, the repeats dropped, the second layer. True when taken.
  bool WindowKey(platform::gui::InputEvent const& e);
  // A key with Alt held: its second-layer button (SecondLayerButton), its
  // release that button's. True when taken.
  bool AltLayer(int32_t key, bool down, bool alt);
  static void ToLcdCopy(BMessage* msg, void* self);

  platform::gui::Rect bounds;
  WindowLock lock;
  std::unique_ptr<DebugView> debug;
  std::unique_ptr<DlgMgrView> lcd;
  std::unique_ptr<StatusView> status;
  std::unique_ptr<platform::gui::Font> menuFont;
  std::unique_ptr<platform::gui::Font> lampFont;
  std::map<int32_t, uint32_t> altButtons;  // key held down with Alt: its button
  KeyDispatcher dispatcher;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<int> minimizeRequest{0};  // 1 minimise, 2 restore
  std::atomic<int> presented{0};
  std::atomic<ScreenSource*> screenSource{nullptr};
  std::atomic<int> screenPresented{0};
  std::atomic<unsigned long> screenId{0};
  std::atomic<unsigned long> nativeId{0};
  std::atomic<bool> menuOpen{false};
  std::atomic<bool> opened{false};
  std::atomic<bool> quit{false};
};

extern std::atomic<DlgMgrView*> g_DlgMgrView;
