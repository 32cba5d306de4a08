// The full-screen display's card: an in-memory 8-bit frame buffer as wide
// as the screen and some screen heights tall, with the card's hooks
// (screen-to-screen blit, rectangle fill, engine sync) as memmove and
// memset, a 256-entry palette, the visible page (MoveDisplayArea) and the
// vertical retrace. The retrace is a frame clock: free-running at 60 Hz on
// the platform clock, or stepped by a test. The visible page goes out
// through the palette as a 32-bit pixmap, the same with or without a window.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/gui/Pixmap.h"

namespace platform::gui {

class IndexedScreen {
 public:
  enum class FrameClock { kFree, kStepped };

  IndexedScreen();
  ~IndexedScreen();
  IndexedScreen(IndexedScreen const&) = delete;
  IndexedScreen& operator=(IndexedScreen const&) = delete;

  // An 8-bit space of width x height with a frame buffer of pages screen
  // heights, every pixel in colour; false for a size it cannot make.
  bool SetSpace(int width, int height, int pages, uint8_t colour = 0);
  int Width() const { return width; }
  int Height() const { return height; }
  int Rows() const { return rows; }
  int BytesPerRow() const { return width; }
  uint8_t* FrameBuffer() { return frame.data(); }
  uint8_t const* FrameBuffer() const { return frame.data(); }
  uint8_t At(int x, int row) const { return frame[static_cast<size_t>(row) * width + x]; }

  // The card's hooks. Blit: width and height one less than the pixel
  // counts; fill: inclusive corners. Both cut to the frame buffer.
  void Blit(int sx, int sy, int dx, int dy, int w, int h);
  void FillRect(int left, int top, int right, int bottom, uint8_t colour);
  void Sync() {}

  // Colours first to first + count - 1.
  void SetColors(Color const* colors, int first, int count);
  Color PaletteEntry(int index) const;
  // The row of the frame buffer shown at the screen's top.
  void MoveDisplayArea(int row);
  int DisplayRow() const { return displayRow.load(); }

  // Waits for the next retrace; returns false once the screen is closed.
  bool WaitRetrace();
  void SetFrameClock(FrameClock clock) { frameClock.store(clock); }
  // A screen no one looks at needs no 60 retraces a second: each wait then
  // lets `frames` frame periods (at least 1) pass, on either clock.
  void SetFramesPerRetrace(int frames) { framesPerRetrace.store(std::max(1, frames)); }
  // Frame periods the latest wait let pass (1 before the first).
  int FramesPassed() const { return framesPassed.load(); }
  // Stepped clock: lets n frame periods pass.
  void StepFrames(int n = 1);
  uint64_t Retraces() const { return retraces.load(); }
  // Threads waiting for a retrace now.
  int Waiting() const { return waiting.load(); }
  // Wakes every wait for good.
  void Close();

  // The shown page through the palette.
  Pixmap Render() const;
  // Holds the visible page still while a caller copies into or out of it.
  std::mutex& PageLock() const { return pageLock; }
  // The page lock, taken when rows top..bottom meet the visible page (the
  // scan-out reads it): for code that writes the frame buffer itself.
  std::unique_lock<std::mutex> HoldRows(int top, int bottom) const;

 private:
  int width = 0;
  int height = 0;
  int rows = 0;
  std::vector<uint8_t> frame;
  Color palette[256];
  std::atomic<int> displayRow{0};
  std::atomic<FrameClock> frameClock{FrameClock::kFree};
  std::atomic<uint64_t> retraces{0};
  std::atomic<bool> closed{false};
  std::atomic<int> waiting{0};
  std::atomic<int> framesPerRetrace{1};
  std::atomic<int> framesPassed{1};
  int32_t frameSem = -1;
  long long nextRetrace = 0;
  mutable std::mutex pageLock;
};

}  // namespace platform::gui
