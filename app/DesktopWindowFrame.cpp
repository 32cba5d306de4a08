// The desktop window "MORVU 24" itself: its views laid out as the recorder shows them.
#include "app/DesktopWindowFrame.h"

#include <chrono>
#include <cstring>
#include <future>

#include "app/PanelLamps.h"
#include "RTXDebug.h"
#include "platform/app/Application.h"
#include "platform/app/Message.h"
#include "platform/gui/DisplayServer.h"
#include "platform/gui/Font.h"
#include "platform/gui/GuiDefs.h"
#include "platform/gui/Keys.h"
#include "platform/input/InputFilters.h"

using platform::gui::Canvas;
using platform::gui::Color;
using platform::gui::Font;
using platform::gui::Pixmap;
namespace gui = platform::gui;

std::atomic<DlgMgrView*> g_DlgMgrView{nullptr};

namespace {

constexpr Color kPanel = DeepBevelView::kPanel;
constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kWhite = DeepBevelView::kWhite;
constexpr Color kShadow{152, 152, 152, 255};
constexpr int kMenuFontSize = 12;
constexpr int kLampFontSize = 10;
// The "Main" title in the menu bar, and its two items.
constexpr gui::Rect kMainTitle{0, 0, 44, MorvuWindow::kMenuBarHeight - 1};
constexpr gui::Rect kMenu{0, MorvuWindow::kMenuBarHeight, 120, MorvuWindow::kMenuBarHeight + 48};
constexpr gui::Rect kAboutItem{1, kMenu.top + 1, kMenu.right - 1, kMenu.top + 20};
constexpr gui::Rect kQuitItem{1, kMenu.top + 27, kMenu.right - 1, kMenu.bottom - 1};

void PostQuitToApp() {
  if (be_app != nullptr) be_app->PostMessage(B_QUIT_REQUESTED);
}
void PostAboutToApp() {
  if (be_app != nullptr) be_app->PostMessage(B_ABOUT_REQUESTED);
}
std::atomic<void (*)()> quitHook{&PostQuitToApp};

bool Inside(gui::Rect const& r, int x, int y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace

void MorvuWindow::QuitHook(void (*hook)()) {
  quitHook.store(hook != nullptr ? hook : &PostQuitToApp);
}

MorvuWindow::MorvuWindow(gui::Rect frame)
    : bounds{0, 0, frame.Width() - 1, frame.Height() - 1},
      dispatcher(&MorvuWindow::ToLcdCopy, this) {
  g_DebugView.store(nullptr);
  g_DlgMgrView.store(nullptr);
  g_StatusView.store(nullptr);
  InitWindow();
}

MorvuWindow::~MorvuWindow() { Quit(false); }

void MorvuWindow::InitWindow() {
  menuFont = std::make_unique<Font>(Font::Find(Font::kPlainFont), kMenuFontSize);
  lampFont = std::make_unique<Font>(Font::Find(Font::kPlainFont), kLampFontSize);
  gui::Rect const B = bounds;
  int const menuBottom = kMenuBarHeight - 1;
  gui::Rect const lcdFrame{B.left, menuBottom + 1, B.left + 400, menuBottom + 1 + 98};
  lcd = std::make_unique<DlgMgrView>(lcdFrame, "dlgMgrView");
  status = std::make_unique<StatusView>(
      gui::Rect{lcdFrame.right + 1, lcdFrame.top, B.right, lcdFrame.bottom}, "statusView", &lock);
  g_StatusView.store(status.get(), std::memory_order_release);
  g_RealStatusView = new RTXRealStatusView;
  RTXTextDebug::SetStatusView(g_RealStatusView);
  debug = std::make_unique<DebugView>(
      gui::Rect{B.left, lcdFrame.bottom + 2, B.right - kScrollBarWidth, B.bottom - kScrollBarWidth},
      "debugView", &lock);
  g_DebugView.store(debug.get(), std::memory_order_release);
  g_RealDebugView = new RTXRealDebugView;
  RTXTextDebug::SetDebugView(g_RealDebugView);
  g_DlgMgrView.store(lcd.get(), std::memory_order_release);
}

void MorvuWindow::ToLcdCopy(BMessage* msg, void* self) {
  static_cast<MorvuWindow*>(self)->lcd->MessageReceived(msg);
}

void MorvuWindow::DispatchMessage(BMessage* msg) {
  if (msg == nullptr) return;
  if (msg->what == B_PULSE) {
    dispatcher.Pulse();
    return;
  }
  if (dispatcher.Dispatch(msg)) return;
  if (msg->what == B_KEY_DOWN || msg->what == B_UNMAPPED_KEY_DOWN)
    lcd->KeyDown(msg);
  else if (msg->what == B_KEY_UP || msg->what == B_UNMAPPED_KEY_UP)
    lcd->KeyUp(msg);
}

void MorvuWindow::DrawMenuBar(Canvas& c) {
  gui::Rect const bar{bounds.left, 0, bounds.right, kMenuBarHeight - 1};
  c.FillRect(bar, kPanel);
  c.StrokeLine(bar.left, bar.top, bar.right, bar.top, kWhite);
  c.StrokeLine(bar.left, bar.bottom, bar.right, bar.bottom, kShadow);
  bool const open = menuOpen.load(std::memory_order_acquire);
  if (open) c.FillRect(kMainTitle.InsetBy(1, 1), kShadow);
  if (menuFont->IsValid()) c.DrawString(*menuFont, 8, 14, "Main", 4, kBlack);
  if (!open) return;
  c.FillRect(kMenu, kPanel);
  c.StrokeLine(kMenu.left, kMenu.bottom, kMenu.right, kMenu.bottom, kShadow);
  c.StrokeLine(kMenu.right, kMenu.top, kMenu.right, kMenu.bottom, kShadow);
  c.StrokeLine(kMenu.left + 4, kMenu.top + 24, kMenu.right - 4, kMenu.top + 24, kShadow);
  if (!menuFont->IsValid()) return;
  c.DrawString(*menuFont, 8, kAboutItem.bottom - 5, "About", 5, kBlack);
  c.DrawString(*menuFont, 80, kAboutItem.bottom - 5, "Alt+A", 5, kBlack);
  c.DrawString(*menuFont, 8, kQuitItem.bottom - 5, "Quit", 4, kBlack);
  c.DrawString(*menuFont, 80, kQuitItem.bottom - 5, "Alt+Q", 5, kBlack);
}

void MorvuWindow::DrawScrollView(Canvas& c) {
  gui::Rect const list = debug->Frame();
  // The fancy border: two pixels around the list and its bars.
  gui::Rect const outer{list.left - 2, list.top - 2, bounds.right + 2, bounds.bottom + 2};
  c.StrokeLine(outer.left, outer.top, outer.right, outer.top, kShadow);
  c.StrokeLine(outer.left, outer.top, outer.left, outer.bottom, kShadow);
  c.StrokeLine(outer.left + 1, outer.top + 1, outer.right - 1, outer.top + 1, kBlack);
  c.StrokeLine(outer.left + 1, outer.top + 1, outer.left + 1, outer.bottom - 1, kBlack);
  // Vertical bar with its thumb over the visible part of the list.
  gui::Rect const vbar{list.right + 1, list.top, bounds.right, list.bottom};
  gui::Rect const hbar{list.left, list.bottom + 1, list.right, bounds.bottom};
  c.FillRect(vbar, kPanel);
  c.FillRect(hbar, kPanel);
  c.FillRect({vbar.left, hbar.top, vbar.right, hbar.bottom}, kPanel);
  c.StrokeLine(vbar.left, vbar.top, vbar.left, vbar.bottom, kShadow);
  c.StrokeLine(hbar.left, hbar.top, hbar.right, hbar.top, kShadow);
  int const total = debug->CountItems() * debug->ItemHeight();
  int const visible = list.Height();
  int const track = vbar.Height() - 4;
  if (total > visible && track > 8) {
    int const length = std::max(8, track * visible / total);
    int const top = vbar.top + 2 + (track - length) * debug->ScrollTop() / (total - visible);
    c.FillRect({vbar.left + 2, top, vbar.right - 2, top + length - 1}, kShadow);
  }
}

void MorvuWindow::Render(Pixmap& frame) {
  if (frame.Width() != bounds.Width() || frame.Height() != bounds.Height())
    frame = Pixmap(bounds.Width(), bounds.Height(), kPanel);
  Canvas c(frame);
  c.FillRect(bounds, kPanel);
  // Views drawn at their frames, each clipped to its own.
  auto at = [&](gui::Rect r) {
    c.SetClip(r);
    c.SetOrigin(r.left, r.top);
  };
  if (!lock.Lock()) return;
  at(lcd->Frame());
  lcd->Draw(c, lcd->Bounds().InsetBy(3, 3));
  at(status->Frame());
  status->Draw(c);
  DrawPanelLamps(c, LampArea(), MorvuDesktop_PanelView(), *lampFont);
  at(debug->Frame());
  debug->Draw(c);
  at(bounds);
  c.SetOrigin(0, 0);
  DrawScrollView(c);
  DrawMenuBar(c);
  lock.Unlock();
}

platform::gui::Rect MorvuWindow::LampArea() const {
  gui::Rect const f = status->Frame();
  return {0, kLampAreaTop, f.Width() - 1, f.Height() - 1};
}

bool MorvuWindow::WindowKey(platform::gui::InputEvent const& e) {
  if (e.type != platform::gui::InputEvent::kKeyDown && e.type != platform::gui::InputEvent::kKeyUp)
    return false;
  bool const down = e.type == platform::gui::InputEvent::kKeyDown;
  if (down && e.alt && e.key == platform::gui::kQ) {
    Quit(true);
    return true;
  }
  if (down && e.alt && e.key == platform::gui::kA) {
    PostAboutToApp();
    return true;
  }
  // The recorder repeats held keys itself, as for the remote's.
  if (e.repeat) return true;
  return AltLayer(e.key, down, e.alt);
}

bool MorvuWindow::AltLayer(int32_t key, bool down, bool alt) {
  // A key pressed with Alt is released as what it was pressed as.
  if (!down) {
    auto const it = altButtons.find(key);
    if (it == altButtons.end()) return false;
    EmulateKP4Button(2, it->second);
    altButtons.erase(it);
    return true;
  }
  // Alt with a function key is the window manager's (Alt+F4 closes the
  // window); TRACK SHIFT (left Shift) with F1-F12 gives tracks 13-24 here.
  bool const functionKey = key >= platform::gui::kF1 && key <= platform::gui::kF12;
  uint32_t const button = alt && !functionKey ? SecondLayerButton(key) : 0;
  if (button == 0) return false;
  altButtons[key] = button;
  EmulateKP4Button(1, button);
  return true;
}

void MorvuWindow::MouseDown(int x, int y, int buttons) {
  (void)buttons;
  if (menuOpen.load()) {
    menuOpen.store(false);
    if (Inside(kQuitItem, x, y)) Quit(true);
    if (Inside(kAboutItem, x, y)) PostAboutToApp();
    return;
  }
  if (Inside(kMainTitle, x, y)) {
    menuOpen.store(true);
    return;
  }
  // A click in the list or the LCD copy only redraws them.
  if (Inside(debug->Frame(), x, y)) debug->MouseDown();
}

namespace {

// The window's mouse event as the input server hands it to its filters
// (the mouse filter add-on broadcasts it to the recorder); false when a
// filter kept it from the window.
bool PassInputFilters(uint32 what, platform::gui::InputEvent const& e) {
  BMessage m(what);
  m.AddInt64("when", system_time());
  float const where[2] = {static_cast<float>(e.x), static_cast<float>(e.y)};
  m.AddData("where", B_POINT_TYPE, where, sizeof where);
  m.AddInt32("buttons", e.buttons);
  m.AddInt32("modifiers", e.alt ? 1 : 0);
  if (what == B_MOUSE_DOWN) m.AddInt32("clicks", 1);
  return platform::input::FilterEvent(&m);
}

}  // namespace

bool MorvuWindow::Open(bool show) {
  if (thread.joinable()) return opened.load();
  std::promise<bool> ready;
  std::future<bool> result = ready.get_future();
  stop.store(false);
  // The promise goes with the thread: Open may return while it is still
  // in set_value.
  thread = std::thread([this, show, ready = std::move(ready)]() mutable {
    std::unique_ptr<platform::gui::SdlWindow> window =
        platform::gui::SdlWindow::Open(kTitle, bounds.Width(), bounds.Height());
    opened.store(window != nullptr);
    ready.set_value(window != nullptr);
    if (window == nullptr) return;
    nativeId.store(window->NativeId(), std::memory_order_release);
    platform::input::LoadFilters();
    if (!show) window->Minimize();
    using Clock = std::chrono::steady_clock;
    Pixmap frame;
    auto nextPulse = Clock::now();
    // The full-screen display's window: opened here, as SDL wants every
    // window of the process on the thread that opened the first.
    std::unique_ptr<platform::gui::SdlWindow> screen;
    ScreenSource* shown = nullptr;
    auto nextFrame = Clock::now();
    while (!stop.load(std::memory_order_acquire)) {
      if (int const m = minimizeRequest.exchange(0)) {
        if (m == 1)
          window->Minimize();
        else
          window->Restore();
      }
      ScreenSource* const source = screenSource.load(std::memory_order_acquire);
      if (source != shown) {
        screenId.store(0, std::memory_order_release);
        screen.reset();
        shown = source;
        if (source != nullptr) {
          screen = platform::gui::SdlWindow::Open(kScreenTitle, source->Width(), source->Height());
          if (screen == nullptr)
            Printf("MORVUView: no window for the full screen [%s]",
                   platform::gui::SdlWindow::LastError().c_str());
          else
            screenId.store(screen->NativeId(), std::memory_order_release);
        }
        nextFrame = Clock::now();
      }
      auto const now = Clock::now();
      if (now >= nextPulse) {
        BMessage pulse(B_PULSE);
        DispatchMessage(&pulse);
        Render(frame);
        window->Present(frame);
        presented.fetch_add(1, std::memory_order_acq_rel);
        nextPulse = now + std::chrono::microseconds(kPulseMicros);
      }
      auto next = nextPulse;
      if (screen != nullptr) {
        if (now >= nextFrame) {
          screen->Present(shown->Frame());
          screenPresented.fetch_add(1, std::memory_order_acq_rel);
          nextFrame = now + std::chrono::microseconds(kScreenFrameMicros);
        }
        next = std::min(next, nextFrame);
      }
      int const wait = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count());
      platform::gui::InputEvent e = window->NextEvent(std::max(wait, 1));
      if (screen != nullptr && e.window != 0 && e.window == screen->WindowId()) {
        // Closing the full screen's window quits, as closing this one does.
        if (e.type == platform::gui::InputEvent::kQuit)
          Quit(true);
        else if (e.type == platform::gui::InputEvent::kExposed)
          nextFrame = Clock::now();
        else if (!WindowKey(e))
          shown->Input(e);
        continue;
      }
      switch (e.type) {
        case platform::gui::InputEvent::kKeyDown:
        case platform::gui::InputEvent::kKeyUp: {
          if (WindowKey(e)) break;
          BMessage msg(e.type == platform::gui::InputEvent::kKeyDown ? B_KEY_DOWN : B_KEY_UP);
          msg.AddInt32("key", e.key);
          DispatchMessage(&msg);
          break;
        }
        case platform::gui::InputEvent::kMouseDown:
          if (PassInputFilters(B_MOUSE_DOWN, e)) MouseDown(e.x, e.y, e.buttons);
          break;
        case platform::gui::InputEvent::kMouseMoved: PassInputFilters(B_MOUSE_MOVED, e); break;
        case platform::gui::InputEvent::kQuit: Quit(true); break;
        case platform::gui::InputEvent::kFocusGained: lock.Active(true); break;
        case platform::gui::InputEvent::kFocusLost: lock.Active(false); break;
        case platform::gui::InputEvent::kExposed: nextPulse = Clock::now(); break;
        default: break;
      }
    }
    screenId.store(0, std::memory_order_release);
    screen.reset();
    // The filters serve this window's events only: they go with it, before
    // the process's globals are torn down under them.
    platform::input::UnloadFilters();
    nativeId.store(0);
  });
  return result.get();
}

void MorvuWindow::Minimize(bool minimize) { minimizeRequest.store(minimize ? 1 : 2); }

void MorvuWindow::Quit(bool postQuit) {
  bool const onWindowThread = thread.joinable() && std::this_thread::get_id() == thread.get_id();
  if (!quit.exchange(true)) {
    // Each pointer is cleared before its adaptor leaves and is deleted, so
    // a line logged in between finds no view.
    g_DlgMgrView.store(nullptr);
    g_StatusView.store(nullptr);
    RTXTextDebug::SetStatusView(nullptr);
    delete g_RealStatusView;
    g_RealStatusView = nullptr;
    g_DebugView.store(nullptr);
    RTXTextDebug::SetDebugView(nullptr);
    delete g_RealDebugView;
    g_RealDebugView = nullptr;
    BMessage quitMessage(B_QUIT_REQUESTED);
    debug->MessageReceived(&quitMessage);
    if (postQuit) quitHook.load()();
  }
  stop.store(true, std::memory_order_release);
  if (thread.joinable() && !onWindowThread) thread.join();
  if (!onWindowThread) lock.Quitting();
}
