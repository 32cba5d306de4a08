// The full-screen display's card: an in-memory 8-bit frame buffer as wide as the screen.
#include "platform/gui/IndexedScreen.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/OS.h"

namespace platform::gui {

namespace {
// Keeps an 8-bit frame buffer several pages tall, shows one page of it through a palette, and
// paces its callers by a frame clock. SetSpace sizes the buffer before anything is drawn; Blit and
// FillRect then change it, and Render turns the shown page into 32-bit pixels. pageLock keeps
// Render apart from drawing on that page and from palette changes. WaitRetrace sleeps on frameSem,
// which StepFrames and Close release.
constexpr long long kFramePeriod = 16667;  // 60 Hz
}

IndexedScreen::IndexedScreen() : frameSem(create_sem(0, "IndexedScreen retrace")) {
  for (int i = 0; i < 256; ++i) {
    auto const v = static_cast<uint8_t>(i);
    palette[i] = Color{v, v, v, 255};
  }
}

IndexedScreen::~IndexedScreen() {
  Close();
  if (frameSem >= 0) delete_sem(frameSem);
}

bool IndexedScreen::SetSpace(int w, int h, int pages, uint8_t colour) {
  // These limits keep rows to at most 262144 and the buffer to 1 GiB, so the row count fits an
  // int.
  if (w <= 0 || h <= 0 || pages <= 0 || w > 4096 || h > 4096 || pages > 64) return false;
  std::lock_guard<std::mutex> lock(pageLock);
  width = w;
  height = h;
  rows = h * pages;
  frame.assign(static_cast<size_t>(w) * rows, colour);
  displayRow.store(0);
  return true;
}

std::unique_lock<std::mutex> IndexedScreen::HoldRows(int top, int bottom) const {
  int const shown = displayRow.load();
  // With height 480 and row 480 shown, rows 400 to 479 miss the page, and the caller gets a lock
  // that holds nothing. The mutex is not recursive, so a caller must not already hold PageLock.
  if (bottom >= shown && top < shown + height) return std::unique_lock<std::mutex>(pageLock);
  return std::unique_lock<std::mutex>(pageLock, std::defer_lock);
}

void IndexedScreen::Blit(int sx, int sy, int dx, int dy, int w, int h) {
  int cols = w + 1, n = h + 1;
  if (cols <= 0 || n <= 0) return;
  // Cut both rectangles to the frame buffer.
  if (sx < 0) cols += sx, dx -= sx, sx = 0;
  // Cutting one side moves the other equally, so pixels stay paired: dx -3, sx 10 and 8 columns
  // become dx 0, sx 13 and 5 columns.
  if (dx < 0) cols += dx, sx -= dx, dx = 0;
  if (sy < 0) n += sy, dy -= sy, sy = 0;
  if (dy < 0) n += dy, sy -= dy, dy = 0;
  cols = std::min({cols, width - sx, width - dx});
  n = std::min({n, rows - sy, rows - dy});
  if (cols <= 0 || n <= 0) return;
  std::unique_lock<std::mutex> const hold = HoldRows(dy, dy + n - 1);
  uint8_t* const base = frame.data();
  auto row = [&](int y) {
    std::memmove(base + static_cast<size_t>(dy + y) * width + dx,
                 base + static_cast<size_t>(sy + y) * width + sx, static_cast<size_t>(cols));
  };
  // Overlapping rows go the safe way round.
  if (dy > sy)
    for (int y = n - 1; y >= 0; --y) row(y);
  else
    for (int y = 0; y < n; ++y) row(y);
}

void IndexedScreen::FillRect(int left, int top, int right, int bottom, uint8_t colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width - 1);
  bottom = std::min(bottom, rows - 1);
  if (left > right || top > bottom) return;
  std::unique_lock<std::mutex> const hold = HoldRows(top, bottom);
  for (int y = top; y <= bottom; ++y)
    std::memset(frame.data() + static_cast<size_t>(y) * width + left, colour,
                static_cast<size_t>(right - left + 1));
}

void IndexedScreen::SetColors(Color const* colors, int first, int count) {
  std::lock_guard<std::mutex> lock(pageLock);
  // Entries outside the palette are skipped one by one: first -2 with count 4 sets entries 0 and 1
  // from colors[2] and colors[3].
  for (int i = 0; i < count && first + i < 256; ++i)
    if (first + i >= 0) palette[first + i] = colors[i];
}

Color IndexedScreen::PaletteEntry(int index) const {
  std::lock_guard<std::mutex> lock(pageLock);
  return palette[index & 0xFF];
}

void IndexedScreen::MoveDisplayArea(int row) {
  std::lock_guard<std::mutex> lock(pageLock);
  // Clamped so that Render finds a whole page below this row: with height 480 and 960 rows, 700
  // becomes 480.
  displayRow.store(std::clamp(row, 0, std::max(0, rows - height)));
}

bool IndexedScreen::WaitRetrace() {
  if (closed.load()) return false;
  int const frames = framesPerRetrace.load();
  if (frameClock.load() == FrameClock::kStepped) {
    waiting.fetch_add(1);
    // Takes all the units at once, so with three frames per retrace the wait ends only after three
    // stepped periods.
    status_t const got = acquire_sem_etc(frameSem, frames, 0, 0);
    waiting.fetch_sub(1);
    if (got != B_OK || closed.load()) return false;
  } else {
    long long const period = kFramePeriod * frames;
    long long const now = system_time();
    // A caller that comes late starts a fresh period instead of running through the missed ones.
    // One that is on time keeps the old deadline, so its waits do not drift.
    if (nextRetrace <= now) nextRetrace = now + period;
    // On the semaphore Close releases, so that a long wait of an unseen
    // screen does not hold up the close.
    waiting.fetch_add(1);
    while (acquire_sem_etc(frameSem, 1, B_ABSOLUTE_TIMEOUT, nextRetrace) == B_INTERRUPTED) {
    }
    waiting.fetch_sub(1);
    nextRetrace += period;
    if (closed.load()) return false;
  }
  framesPassed.store(frames);
  retraces.fetch_add(1);
  return !closed.load();
}

void IndexedScreen::StepFrames(int n) {
  if (n > 0) release_sem_etc(frameSem, n, 0);
}

void IndexedScreen::Close() {
  if (closed.exchange(true)) return;
  // A stepped wait may ask for many units at once, hence the large count. The flag is set first,
  // so a woken wait sees it and returns false.
  release_sem_etc(frameSem, 1 << 20, 0);
}

Pixmap IndexedScreen::Render() const {
  std::lock_guard<std::mutex> lock(pageLock);
  Pixmap out(width, height);
  if (width == 0) return out;
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = palette[i].Pixel();
  int const shown = displayRow.load();
  for (int y = 0; y < height; ++y) {
    uint8_t const* src = frame.data() + static_cast<size_t>(shown + y) * width;
    uint32_t* dst = out.Row(y);
    for (int x = 0; x < width; ++x) dst[x] = lut[src[x]];
  }
  return out;
}

}  // namespace platform::gui
