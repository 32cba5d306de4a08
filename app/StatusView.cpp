// The desktop window's status strip: bands of 15 pixel rows.
#include "app/StatusView.h"

#include <cstring>

#include "app/DebugView.h"
#include "platform/gui/Font.h"

using platform::gui::Canvas;
using platform::gui::Font;
namespace gui = platform::gui;

// Keeps the status strip as a pixmap that is redrawn a band at a time as texts arrive.
// RTXRealStatusView passes each text to the view in g_StatusView, if there is one; ShowStatus
// draws it under the window lock, and Draw copies the finished pixmap to the canvas.
std::atomic<StatusView*> g_StatusView{nullptr};
RTXRealStatusView* g_RealStatusView = nullptr;

namespace {
constexpr int kStatusFontSize = 11;
}

StatusView::StatusView(gui::Rect frame, char const*, WindowLock* lock)
    : frame(frame),
      lock(lock),
      font(std::make_unique<Font>(Font::Find(Font::kPlainFont), kStatusFontSize)),
      image(frame.Width(), frame.Height(), kViewColor) {}

// Defined here because the header only declares Font, and unique_ptr needs the full type to delete
// it.
StatusView::~StatusView() = default;

void StatusView::ShowStatus(int slot, int, char const* text) {
  // Without the lock the text is dropped, not kept for later.
  if (lock == nullptr || !lock->Lock()) return;
  // The slot's last digit is ignored: slot 27 gives band 2, rows 30 to 44.
  gui::Rect band = {0, 15 * (slot / 10), image.Width() - 1, 0};
  band.bottom = band.top + 14;
  Canvas c(image);
  c.FillRect(band, kViewColor);
  if (text != nullptr)
    c.DrawString(*font, 6, band.bottom - 1, text, static_cast<int>(std::strlen(text)),
                 {0, 0, 0, 255});
  lock->Unlock();
}

platform::gui::Pixmap StatusView::Image() {
  if (lock == nullptr || !lock->Lock()) return {};
  platform::gui::Pixmap copy = image;
  lock->Unlock();
  return copy;
}

void StatusView::Draw(Canvas& canvas) { canvas.Blit(image, 0, 0); }

void RTXRealStatusView::ShowStatus(int a, int b, char const* text) {
  StatusView* view = g_StatusView.load(std::memory_order_acquire);
  if (view != nullptr) view->ShowStatus(a, b, text);
}
