// The desktop window's status strip: bands of 15 pixel rows, each showing
// the last status text sent for it. Drawn into its own pixmap as the texts
// come (a later band may cover the foot of an earlier one's text).
#pragma once

#include <atomic>
#include <memory>

#include "RTXDebug.h"
#include "platform/gui/Pixmap.h"

class WindowLock;
namespace platform::gui {
class Font;
}

class StatusView {
 public:
  static constexpr platform::gui::Color kViewColor{216, 216, 216, 255};

  StatusView(platform::gui::Rect frame, char const* name, WindowLock* lock);
  ~StatusView();
  // The band of rows 15 x (slot / 10) to that + 14 is filled and the text
  // drawn in black at x = 6 on the band's last row but one. second is unused.
  void ShowStatus(int slot, int second, char const* text);
  platform::gui::Rect Frame() const { return frame; }
  // A copy of what the strip shows.
  platform::gui::Pixmap Image();
  void Draw(platform::gui::Canvas& canvas);

 private:
  platform::gui::Rect frame;
  WindowLock* lock;
  std::unique_ptr<platform::gui::Font> font;
  platform::gui::Pixmap image;
};

class RTXRealStatusView : public RTXStatusView {
 public:
  void ShowStatus(int a, int b, char const* text) override;
};

extern std::atomic<StatusView*> g_StatusView;
extern RTXRealStatusView* g_RealStatusView;
