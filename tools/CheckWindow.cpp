// The tools' full-screen window: black, the logo, and the two lines on show in purple.
#include "tools/CheckWindow.h"

#include <chrono>
#include <cstring>
#include <future>

#include "platform/gui/DisplayServer.h"
#include "platform/gui/Font.h"
#include "platform/gui/Keys.h"
#include "platform/storage/SystemPaths.h"
#include "tools/ToolsCommon.h"

using platform::gui::Canvas;
using platform::gui::Font;
using platform::gui::Pixmap;

// Paints the logo and the current pair of lines into one frame and shows that frame in a window
// served by its own thread. The thread opens the window, then loops: draw, present, wait briefly
// for an event, pass a pressed key to keyQueue. Text comes in only through Tools_Lines, so whoever
// sets the lines need not tell the window. The destructor ends the loop and joins the thread.
CheckView::CheckView() {
  logoRead =
      logo.ReadBmp(platform::SystemPaths::ToHost("/boot/home/morvu/resources/textures/QELOGO.BMP"));
}

void CheckView::Draw(Pixmap& frame) {
  Canvas canvas(frame);
  if (!everDrawn) {
    canvas.FillRect({0, 0, frame.Width() - 1, frame.Height() - 1}, kBlack);
    everDrawn = true;
  }
  if (!logoDrawn && logoRead) {
    canvas.Blit(logo, kLogoX, kLogoY);
    logoDrawn = true;
  }
  ToolsLines const shown = Tools_Lines();
  std::string const line1 = shown.line1, line2 = shown.line2;
  // The frame keeps its pixels between calls, so an unchanged pair needs no drawing. Both
  // remembered lines start empty, so nothing is written before the first text is set.
  if (line1 == drawn1 && line2 == drawn2) return;
  drawn1 = line1;
  drawn2 = line2;
  canvas.FillRect({kMsgX, kMsgY, kMsgX + kMsgWidth, kMsgY + kMsgHeight}, kBlack);
  static Font const font(Font::Find(Font::kLcdFont), kMsgCharSize);
  if (!font.IsValid()) return;
  // The lines are placed at y = 559 + 40 = 599 and 559 + 80 + 5 = 644, both inside the area just
  // cleared, which reaches down to 654.
  canvas.DrawString(font, kMsgX, kMsgY + kMsgCharSize, line1.c_str(), int(line1.size()), kQePurple);
  canvas.DrawString(font, kMsgX, kMsgY + 2 * kMsgCharSize + kMsgCharGap, line2.c_str(),
                    int(line2.size()), kQePurple);
}

CheckWindow::~CheckWindow() {
  stop.store(true);
  if (thread.joinable()) thread.join();
}

bool CheckWindow::ShowMe() {
  if (thread.joinable()) return true;
  if (platform::gui::HeadlessDisplay()) return false;
  // The window is opened on the thread that serves it. The promise brings the outcome back, so
  // ShowMe returns only when it is known.
  std::promise<bool> opened;
  std::future<bool> result = opened.get_future();
  thread = std::thread([this, opened = std::move(opened)]() mutable {
    auto window = platform::gui::SdlWindow::Open("", kWidth, kHeight);
    opened.set_value(window != nullptr);
    if (window == nullptr) return;
    nativeId.store(window->NativeId());
    CheckView view;
    Pixmap frame(kWidth, kHeight, CheckView::kBlack);
    while (!stop.load()) {
      view.Draw(frame);
      window->Present(frame);
      // The pulse: new lines show within a tenth of a second.
      platform::gui::InputEvent const e = window->NextEvent(100);
      if (e.type == platform::gui::InputEvent::kKeyDown && !e.repeat) {
        // Tools_WaitForKey compares with a line feed, so Enter has to arrive as one.
        int32 const key = e.key == platform::gui::kEnter ? '\n' : e.key;
        write_port(keyQueue, key, nullptr, 0);
      }
    }
    nativeId.store(0);
  });
  return result.get();
}
