// The screen saver and the screen shot. The saver lives inside the render
// pass: the pass counts it down, starts, steps and stops it; other tasks
// only restart the countdown or start it at once.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "file/filelib/records/FileSystem.h"
#include "graphics/DirectScreen.h"
#include "graphics/GrafSkin.h"
#include "graphics/ViVarovi.h"
#include "model/Prefs.h"
#include "platform/kernel/OS.h"
#include "platform/storage/SystemPaths.h"

int ViVarovi::saverType = 6;

namespace {

bool SaverLocked() { return theController != nullptr && theController->ScreenSaverLock() != 0; }

}  // namespace

void ViVarovi::ResetSaver() {
  if (MORVU_debugWinOnlyFlag != 0 || SaverLocked()) return;
  ::Prefs const* prefs = theController != nullptr ? theController->Prefs() : nullptr;
  int const delay = prefs != nullptr ? prefs->ScreenSaverDelay() : 60;
  saverCountdown.store(std::max(0, delay) * 60);
}

void ViVarovi::SetSaver() {
  if (MORVU_debugWinOnlyFlag == 0) saverCountdown.store(0);
}

void ViVarovi::SaverPass() {
  if (saverShowing) {
    if (saverCountdown.load() != 0)
      DisableSaver();
    else
      SaverTick();
    return;
  }
  int const left = saverCountdown.load();
  if (left > 0) {
    // Counted in frame periods, so that the delay is the same time when the
    // screen, unseen, is drawn less often.
    saverCountdown.store(std::max(0, left - screen.FramesPassed()));
    Refresh();
  } else {
    EnableSaver();
  }
}

void ViVarovi::EnableSaver() {
  if (saverShowing) return;
  saverShowing = true;
  int const W = width, H = height;
  screen.MoveDisplayArea(4 * H);
  screen.SetColors(splashPalette, 0, 256);
  randomState = static_cast<unsigned>(system_time());
  if (saverType == 7) saverType = 0;
  lensTable.clear();
  if (saverType != 3) MakeRoundLens(kLensRadius, kLensRadius);
  unsigned const rx = static_cast<unsigned>(std::max(1, W - 1 - 2 * kLensRadius - kLensBorder - 2));
  unsigned const ry = static_cast<unsigned>(std::max(1, H - 1 - 2 * kLensRadius - kLensBorder - 2));
  lensX = static_cast<int>(rand_r(&randomState) % rx);
  lensY = static_cast<int>(rand_r(&randomState) % ry);
  lensDX = lensDY = -5;
  saverSteps = 0;
  uint8_t const* fb = screen.FrameBuffer();
  picture.assign(fb + static_cast<size_t>(4 * H) * width, fb + static_cast<size_t>(5 * H) * width);
  lensBitmap.assign(static_cast<size_t>(kLensSize) * kLensSize, 0);
}

void ViVarovi::DisableSaver() {
  if (!saverShowing || SaverLocked()) return;
  ++saverType;
  saverShowing = false;
  lensTable.clear();
  ResetSaver();
  screen.SetColors(skinPalette, 0, 256);
  screen.MoveDisplayArea(0);
  lensBitmap.clear();
  if (!picture.empty()) {
    std::unique_lock<std::mutex> const hold = screen.HoldRows(4 * height, 5 * height - 1);
    std::memcpy(screen.FrameBuffer() + static_cast<size_t>(4 * height) * width, picture.data(),
                picture.size());
  }
  picture.clear();
}

void ViVarovi::SaverTick() {
  ::Prefs const* prefs = theController != nullptr ? theController->Prefs() : nullptr;
  if (prefs != nullptr && prefs->ScreenSaverEffectsFlag() == 0) return;
  ++saverSteps;
  if ((saverSteps & 1) == 0) return;
  MoveLens();
  if (saverType == 3)
    ReflectDraw();
  else
    PlainDraw();
}

void ViVarovi::MoveLens() {
  int const r = kLensRadius, b = kLensBorder;
  if (lensX + 2 * r + 2 * b >= width - 1 - b) lensDX = -std::abs(lensDX);
  if (lensX <= b) lensDX = std::abs(lensDX);
  if (lensY + 2 * r + 2 * b >= height - 1 - b) lensDY = -std::abs(lensDY);
  if (lensY <= b) lensDY = std::abs(lensDY);
  lensX += lensDX;
  lensY += lensDY;
}

void ViVarovi::MakeRoundLens(int r, int e) {
  int const N = kLensSize, b = kLensBorder;
  lensTable.assign(static_cast<size_t>(N) * N, LensEntry{});
  std::unique_ptr<IndexedBitmap> logo;
  if (saverType == 6) logo = LoadBitmap((GrafSkin::Folder() + "qeoutline8.bmp").c_str());
  // Its indexes shape the lens: a picture of another depth has none.
  if (logo != nullptr && logo->bitsPerPixel != 8) logo.reset();
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) {
      LensEntry& out = lensTable[static_cast<size_t>(j) * N + i];
      out = {i, j};
      int const u = i - b, v = j - b;
      if (saverType == 5) {
        if (u < 0 || v < 0 || u >= 2 * r || v >= 2 * r) continue;
        if (std::abs(u - r) <= 50 && std::abs(v - r) <= 50) {
          out = {i + 5, j + 5};
        } else if (u < v && u < 2 * r - v) {
          out = {static_cast<int>(i * 1.23), j};
        } else if (u < v) {
          out = {i, static_cast<int>(2 * r - (2 * r - j) * 1.23)};
        } else if (u < 2 * r - v) {
          out = {i, static_cast<int>(j * 1.23)};
        } else {
          out = {static_cast<int>(2 * r - (2 * r - i) * 1.23), j};
        }
        continue;
      }
      if (saverType == 6) {
        if (logo == nullptr || u < 0 || v < 0 || u >= 2 * r || v >= 2 * r) continue;
        int const lx = std::min(logo->width - 1, u * 256 / (2 * r));
        int const ly = std::min(logo->height - 1, v * 256 / (2 * r));
        int const w = logo->At(lx, ly) >> 1;
        out = {std::min(i + w, N), std::min(j + w, N)};
        continue;
      }
      double const d = (u < 0 || v < 0) ? e : std::hypot(u - r, v - r);
      if (d >= e - 1) continue;
      double const s = e != 0 ? d / e : 0;
      if (saverType == 0) {
        double const a = 3.5 * (1 - s) * (1 - s);
        if (u == r && v == r) {
          out = {static_cast<int>(b + r + d * std::cos(a)),
                 static_cast<int>(b + r + d * std::sin(a))};
        } else {
          double const t = std::atan2(r - v, u - r);
          out = {static_cast<int>(b + r + d * std::cos(a - t)),
                 static_cast<int>(b + r + d * std::sin(a - t))};
        }
      } else {
        double m = std::sin(s * M_PI / 2);
        if (saverType == 1 && m != 0) m = 1 / m;
        if (saverType == 4) m = std::pow(m, 3.5);
        out = {static_cast<int>(b + (u - r) * m + r), static_cast<int>(b + (v - r) * m + r)};
      }
    }
}

uint8_t ViVarovi::PictureAt(int x, int y) const {
  return picture[static_cast<size_t>(y) * width + x];
}

void ViVarovi::DrawLens() {
  uint8_t* fb = screen.FrameBuffer();
  int const N = kLensSize;
  // The saver's page is the one shown: the scan-out reads it meanwhile.
  std::unique_lock<std::mutex> const hold =
      screen.HoldRows(4 * height + lensY, 4 * height + lensY + N - 1);
  for (int j = 0; j < N; ++j) {
    int const y = 4 * height + lensY + j;
    if (lensY + j < 0 || lensY + j >= height) continue;
    for (int i = 0; i < N; ++i) {
      int const x = lensX + i;
      if (x < 0 || x >= width) continue;
      fb[static_cast<size_t>(y) * width + x] = lensBitmap[static_cast<size_t>(j) * N + i];
    }
  }
}

void ViVarovi::PlainDraw() {
  if (picture.empty() || lensTable.empty()) return;
  int const N = kLensSize;
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) {
      LensEntry const& e = lensTable[static_cast<size_t>(j) * N + i];
      int const sx = lensX + e.p, sy = lensY + e.q;
      bool const on = sx >= 0 && sx <= width - 2 && sy >= 0 && sy <= height - 2;
      lensBitmap[static_cast<size_t>(j) * N + i] = on ? PictureAt(sx, sy) : 0;
    }
  DrawLens();
}

void ViVarovi::ReflectDraw() {
  if (picture.empty()) return;
  int const N = kLensSize, r = kLensRadius, c = r + kLensBorder;
  long const r2 = static_cast<long>(r) * r;
  for (int q = 0; q < N; ++q)
    for (int p = 0; p < N; ++p) {
      int const dx = p - c, dy = q - c;
      long const h = static_cast<long>(dx) * dx + static_cast<long>(dy) * dy;
      uint8_t v = 255;
      if (h > r2 || std::abs(dx) > r || std::abs(dy) > r) {
        int const sx = lensX + p, sy = lensY + q;
        v = sx >= 0 && sx < width && sy >= 0 && sy < height ? PictureAt(sx, sy) : 255;
      } else if (h != 0) {
        long const sx = c + lensX + dx * r2 / h, sy = c + lensY + dy * r2 / h;
        v = sx >= 0 && sx < width && sy >= 0 && sy < height
                ? PictureAt(static_cast<int>(sx), static_cast<int>(sy))
                : 255;
      }
      lensBitmap[static_cast<size_t>(q) * N + p] = v;
    }
  DrawLens();
}

// ---- screen shots ----

std::string ViVarovi::ScreenShotPath() const {
  char letter[8] = {}, root[FileSystem::kPathSize] = {}, system[FileSystem::kPathSize] = {};
  if (theFileSystem != nullptr &&
      theFileSystem->GetSystemPath(letter, root, system, "Screen Shot") == 0)
    return platform::SystemPaths::ToHost(std::string(system) + "/Screen Shot/ScreenShot.BMP");
  return platform::SystemPaths::ToHost("/boot/home/morvu/ScreenShot.BMP");
}

void ViVarovi::SaveScreen() {
  // Between passes: the rendering thread gives the frame buffer up while
  // it waits for the retrace.
  bool const held =
      accessSem >= 0 && acquire_sem_etc(accessSem, 1, B_RELATIVE_TIMEOUT, 1000000) == B_OK;
  IndexedBitmap shot;
  shot.width = width;
  shot.height = kPages * height;
  for (int i = 0; i < 256; ++i) shot.colours[i] = screen.PaletteEntry(i);
  shot.pixels.assign(screen.FrameBuffer(),
                     screen.FrameBuffer() + static_cast<size_t>(shot.width) * shot.height);
  if (held) release_sem(accessSem);
  std::string const path = ScreenShotPath();
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  bool const written = SaveBitmap(path.c_str(), shot);
  Printf("Save screen shot to '%s'%s\n", path.c_str(), written ? "" : " failed");
}
