// The full-screen renderer: its layout and start, the posters of change records and
// the rendering pass.
#include "graphics/ViVarovi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <ctime>
#include <string>
#include <mutex>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "graphics/DirectScreen.h"
#include "graphics/GrafStat.h"
#include "platform/gui/SkinGlyphs.h"
#include "graphics/GrafSkin.h"
#include "iface/MorvuLink.h"
#include "engine/WaveFormCache.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/Song.h"
#include "platform/kernel/Files.h"
#include "platform/app/Message.h"
#include "platform/kernel/OS.h"
#include "platform/storage/SystemPaths.h"
#include "rembus/RemoteBusReceiver.h"

ViVarovi* theViVarovi = nullptr;

namespace {

// The drawing hooks are plain functions without an object, so they reach the frame buffer through
// this pointer. While it is null they draw nothing.
platform::gui::IndexedScreen* hookScreen = nullptr;

void Blit(int sx, int sy, int dx, int dy, int w, int h) {
  if (hookScreen != nullptr) hookScreen->Blit(sx, sy, dx, dy, w, h);
}
void Fill(int l, int t, int r, int b, uint8_t c) {
  if (hookScreen != nullptr) hookScreen->FillRect(l, t, r, b, c);
}
void Sync() {}
std::unique_lock<std::mutex> Hold(int top, int bottom) {
  if (hookScreen == nullptr) return {};
  return hookScreen->HoldRows(top, bottom);
}

constexpr int kNoAudioLarge[8] = {255, 131, 65, 43, 32, 21, 10, 5};
constexpr int kNoAudioSmall[8] = {179, 89, 44, 29, 22, 14, 7, 5};
// Lane heights by vertical zoom level. Counting in halves of the unit u lets level 7 be half a
// unit: with u = 22, level 0 gives 48 * 22 / 2 = 528 pixels and level 7 gives 11.
constexpr int kLaneUnits[8] = {24 * 2, 12 * 2, 6 * 2, 4 * 2, 3 * 2, 2 * 2, 2, 1};  // in u / 2
constexpr int kBarCentreLarge[8] = {264, 132, 66, 44, 33, 22, 11, 5};
constexpr int kBarCentreSmall[8] = {180, 90, 45, 30, 22, 15, 7, 3};

bool VModel() { return MORVU_VFlag != 0; }

}  // namespace

// The application's version globals; these stand in where it is absent.
__attribute__((weak)) int32_t MORVU_majorVer = 0;
__attribute__((weak)) int32_t MORVU_minorVer = 0;
__attribute__((weak)) int32_t MORVU_buildVer = 0;
__attribute__((weak)) int32_t MORVU_buildType = 0;
__attribute__((weak)) int32_t MORVU_devNum = 0;
// When the program file was made, seconds since 1970.
__attribute__((weak)) int64_t MORVU_bootDateTime = 0;

std::function<void()> ViVarovi::picturesWait;

void ViVarovi::Install() {
  Grafix::rendererFactory = []() -> GrafixView* { return new ViVarovi(nullptr); };
}

// quitSem starts at zero, so the splash wait in Main blocks on it until Shutdown releases it or
// the time runs out.
ViVarovi::ViVarovi(long*)
    : queue(new RTXQueue("GFX::Sync", kQueueSize)), quitSem(create_sem(0, "MORVUView quit")) {
  theViVarovi = this;
  curPosition = SampleNumber::ZeroBias();
  large = MORVU_grafixResolution == 1 ? 1 : 0;
  width = large != 0 ? 1024 : 800;
  height = large != 0 ? 768 : 600;
  std::copy(std::begin(large != 0 ? kNoAudioLarge : kNoAudioSmall),
            std::end(large != 0 ? kNoAudioLarge : kNoAudioSmall), noAudioIndex);
  ResetSoloTrackOrder();
  std::snprintf(taskLines[0], sizeof taskLines[0], "Background Task Manager Ready");
}

ViVarovi::~ViVarovi() {
  // Quit waits for the rendering thread, so it must come before the semaphores and the queue which
  // that thread uses are deleted.
  Quit();
  if (hookScreen == &screen) {
    hookScreen = nullptr;
    d_blit = nullptr;
    d_drawRect = nullptr;
    d_sync = nullptr;
    d_holdRows = nullptr;
  }
  if (accessSem >= 0) delete_sem(accessSem);
  delete_sem(quitSem);
  delete queue;
  if (theViVarovi == this) theViVarovi = nullptr;
}

// ---- layout and start ----

void ViVarovi::Layout() {
  // The right-hand column is 194 wide and starts at W - 194; the left side is A wide, 828 for W =
  // 1024. The boxes on the right take their tops from the y1 of the one above, so the order of
  // these assignments matters.
  int const W = width, H = height, A = W - 196;
  screenRect = Rect(0, 0, W, H);
  syncBox = Rect(W - 194, 0, 194, 78);
  transportBox = Rect(W - 194, syncBox.y1 + 2, 194, 78);
  counterPanel = Rect(0, 0, A, transportBox.y1);
  editBox = Rect(W - 194, transportBox.y1 + 2, 194, 48);
  marksBox = Rect(W - 194, editBox.y1 + 2, 194, 108);
  pointsPanel = Rect(W - 194, marksBox.y1 + 2, 194, H - 2 - marksBox.y1);
  trackRegion = Rect(0, counterPanel.y1 + 1, A, H - (counterPanel.y1 + 1) - 47);
  strip = Rect(0, trackRegion.y1 + 2, A, 44);
  blockPort = trackRegion;
  blockPort.XYXY(trackRegion.x0 + 140, trackRegion.y0 + 29, trackRegion.x1 - 8, trackRegion.y1 - 4);
  // S splits the hidden track page at row 2 * H into a left part, the one-column cursor at S and a
  // right part from S + 1. RedrawOwed draws the two parts separately.
  int const S = trackRegion.Width() / 2 - 140;
  trackPageLeft = Rect(0, 2 * H, S, blockPort.Height());
  cursorRect = Rect(S, 0, 1, blockPort.Height());
  trackPageRight.XYXY(S + 1, 2 * H, blockPort.Width(), blockPort.Height() + 2 * H);
  scaleStrip = blockPort;
  scaleStrip.y0 = 165;
  scaleStrip.Height(21);
  meterArea.XYXY(counterPanel.x0 + 4, counterPanel.y0 + 5, counterPanel.x1 - 4,
                 counterPanel.y1 - 59);
  pointList = pointsPanel;
  pointList.Inset(3, 3);
  pointList.y0 = static_cast<int16_t>(pointList.y0 + 40);
  // The big counter: eight big digits, three colons and the small ".00".
  int const T = 8 * 23 + 3 * 8 + 4 + 2 * 13, smpteHeight = 32;
  counterBox =
      Rect(counterPanel.CenterX() - T / 2 - 1, 134 - smpteHeight / 2, T + 6, smpteHeight + 4);

  // With the small unit, integer division rounds level 7 down to 15 / 2 = 7 pixels. maxTop stops
  // at 0 when a level shows more lanes than there are rows; it needs rowsOfLayout, which
  // Initialize sets before it calls Layout.
  int const u = large != 0 ? 22 : 15;
  for (int z = 0; z < 8; ++z) {
    laneHeight[z] = z == 7 ? u / 2 : kLaneUnits[z] * u / 2;
    barCentre[z] = large != 0 ? kBarCentreLarge[z] : kBarCentreSmall[z];
    barHeight[z] = laneHeight[z] - 2;
    maxTop[z] = std::max(0, rowsOfLayout - kLanesShown[z]);
  }
  // Colour pairs stand one column of eight bars apart, far enough that the
  // smallest bar of one pair is not overwritten by the next pair's largest.
  int column = 8;
  for (int z = 0; z < 8; ++z) column += laneHeight[z];
  // Large: the lanes add up to 1155, so column is 1163 and beats 1024 * 1.125 = 1152. Small:
  // column is only 795, and 800 * 1.125 = 900 wins.
  int const F = std::max(static_cast<int>(W * 1.125), column);
  for (int k = 0; k < 8; ++k) {
    // Bars start on page 5, two colours side by side. In the large layout the last pair starts at
    // 3840 + 3 * 1163 = 7329 and ends before 8492, clear of row 12 * 768 = 9216, where
    // TrackPageBlits reads its scrolling picture.
    int y = 5 * H + (k / 2) * F;
    for (int z = 0; z < 8; ++z) {
      barPos[k][z].x = static_cast<int16_t>(k % 2 == 0 ? 0 : 400);
      barPos[k][z].y = static_cast<int16_t>(y);
      y += laneHeight[z] + 1;
    }
  }
}

void ViVarovi::Initialize() {
  rowsOfLayout = large != 0 ? BaseChannelMask::kTracks : 24;
  viewableTracks = rowsOfLayout;
  defaultVertZoom = DefaultVertZoom();
  vertZoom[0] = defaultVertZoom;
  vertZoom[1] = 1;
  numberingCount = 24;
  ResetSoloTrackOrder();
  Layout();
  direct = std::make_unique<DirectScreen>(0, 255);
  if (large != 0) {
    meterStride = 27, ledWidth = 12, meterGroup = 4, meterGap = 7;
  } else {
    meterStride = 25, ledWidth = 9, meterGroup = 4, meterGap = 0;
  }
  direct->width = width;
  direct->height = height;
  direct->ResetClipRect();
  CreateStatusItems();
  ResetSaver();
  // The semaphore starts at zero, and connectionHolds records that this side has it.
  // ScreenConnected(true) releases it once the thread is running, which lets Main get past its
  // first acquire.
  accessSem = create_sem(0, "WindowScreen Access");
  connectionHolds = true;
  if (accessSem >= 0) {
    visible = true;
    ScreenConnected(true);
  }
}

int ViVarovi::DefaultVertZoom() { return MORVU_48Flag != 0 ? 7 : 6; }

void ViVarovi::LoadPictures() {
  std::string const folder = GrafSkin::Folder();
  skin = LoadBitmap((folder + GrafSkin::SkinName(large != 0, VModel())).c_str());
  // A picture's table sets as many colours as it has (a 24-bit file none).
  if (skin != nullptr) std::copy_n(std::begin(skin->colours), skin->colourCount, skinPalette);
  std::unique_ptr<IndexedBitmap> custom;
  if (platform::files::CanRead(platform::SystemPaths::ToHost(GrafSkin::CustomSplash())))
    custom = LoadBitmap(GrafSkin::CustomSplash());
  splash = custom != nullptr ? std::move(custom)
                             : LoadBitmap((folder + GrafSkin::SplashName(VModel())).c_str());
  // The splash palette starts as the skin's, so entries the splash picture does not define keep
  // the skin's colours.
  std::copy(std::begin(skinPalette), std::end(skinPalette), splashPalette);
  if (splash != nullptr)
    std::copy_n(std::begin(splash->colours), splash->colourCount, splashPalette);
}

// accessSem decides who may use the frame buffer: the connection while the screen is away, the
// rendering thread while it draws. connectionHolds tells whether this side has it, so a repeated
// disconnect does not wait for a semaphore it already owns.
void ViVarovi::ScreenConnected(bool connected) {
  if (connected) {
    // The first time, the rendering thread makes the frame buffer before it
    // draws (its 6 MB filled page by page off the start's own path).
    if (connectedOnce && !MakeSpace()) return;
    hookScreen = &screen;
    d_blit = &Blit;
    d_drawRect = &Fill;
    d_sync = &Sync;
    d_holdRows = &Hold;
    if (!connectedOnce) {
      connectedOnce = true;
      thread = spawn_thread(&ViVarovi::Entry, "rendering thread", 100, this);
      if (thread < 0 || resume_thread(thread) != B_OK) {
        MakeSpace();
        screen.SetColors(splashPalette, 0, 256);
        Printf("MORVUView: the rendering thread did not start");
        return;
      }
    } else {
      screen.SetColors(skinPalette, 0, 256);
      CopyFromSave();
    }
    REMBUS_ConfigureMouseJog(-1, 1);
    connectionHolds = false;
    release_sem(accessSem);
  } else {
    if (!connectionHolds) {
      // This waits until the rendering thread gives the semaphore up. From then on the thread
      // stops at its next acquire, so its drawing cannot mix with the save and the fill below.
      acquire_sem(accessSem);
      connectionHolds = true;
    }
    // Pages 0 to 2 are saved anew; the rest of saveArea keeps what InitializeBuffers stored with
    // CopyToSave(kPages), and CopyFromSave writes both back together.
    CopyToSave(3);
    screen.FillRect(0, 0, width - 1, kPages * height - 1, 255);
    REMBUS_ConfigureMouseJog(-1, 0);
  }
}

// The frame buffer, all pages in colour 255.
bool ViVarovi::MakeSpace() {
  // Made in colour 255 at once: a second pass over its megabytes would
  // cost the start as much again.
  if (!screen.SetSpace(width, height, kPages, 255)) {
    Printf("MORVUView: no screen space %dx%d", width, height);
    return false;
  }
  return true;
}

void ViVarovi::Shutdown() {
  // The flag goes up before the semaphore is released, so that a thread woken from the splash wait
  // finds quit set and leaves Main.
  quit = true;
  release_sem(quitSem);
  screen.Close();
}

void ViVarovi::Quit() {
  if (thread < 0) return;
  Shutdown();
  // A thread blocked on accessSem could not end while the connection keeps it, and wait_for_thread
  // would hang, so it is handed over first. With thread set to -1 afterwards, a second call
  // returns at once.
  if (accessSem >= 0 && connectionHolds) {
    connectionHolds = false;
    release_sem(accessSem);
  }
  status_t rc = 0;
  wait_for_thread(thread, &rc);
  thread = -1;
}

// The save area holds colour 255 until a copy fills it. It is made when
// first used, under the access lock: when the screen is first taken away,
// so that a start does not fill its megabytes for a screen never given up.
void ViVarovi::MakeSaveArea() {
  // The size is rounded down to whole 4096-byte blocks and one block is added, so it always
  // exceeds the frame: 10000 bytes would give 8192 + 4096 = 12288.
  if (saveArea.empty())
    saveArea.assign(static_cast<size_t>(width) * kPages * height / 4096 * 4096 + 4096, 255);
}

void ViVarovi::CopyToSave(int pages) {
  if (screen.Rows() == 0) return;
  MakeSaveArea();
  size_t const n = std::min(saveArea.size(), static_cast<size_t>(width) * height * pages);
  std::memcpy(saveArea.data(), screen.FrameBuffer(), n);
}

void ViVarovi::CopyFromSave() {
  if (screen.Rows() == 0) return;
  MakeSaveArea();
  size_t const n =
      std::min(saveArea.size(), static_cast<size_t>(width) * height * static_cast<size_t>(kPages));
  std::unique_lock<std::mutex> const hold = screen.HoldRows(0, screen.Rows() - 1);
  std::memcpy(screen.FrameBuffer(), saveArea.data(), n);
}

int32_t ViVarovi::Entry(void* renderer) {
  static_cast<ViVarovi*>(renderer)->Main();
  return 0;
}

// Main calls this whether start-up went through or a quit cut it short, since the semaphores it
// waited for must be given back either way. After InitializeBuffers the skin and splash live on in
// the frame buffer's pages, so the bitmaps can go.
void ViVarovi::StartupComplete() {
  if (theGrafix != nullptr) {
    theGrafix->SongSem()->Signal();
    theGrafix->DrawSem()->Signal();
  }
  skin.reset();
  splash.reset();
}

void ViVarovi::Main() {
  // The pictures and the first connection's frame buffer, while the start
  // goes on; a screen given back meanwhile has its buffer.
  if (picturesWait) std::exchange(picturesWait, nullptr)();
  if (acquire_sem(accessSem) != B_OK) return;
  LoadPictures();
  bool const space = screen.Rows() > 0 || MakeSpace();
  if (space) screen.SetColors(splashPalette, 0, 256);
  release_sem(accessSem);
  if (!space) return;
  // The access semaphore has been given back before these waits, which can last as long as the
  // start-up, so the screen can be taken away and returned meanwhile.
  if (theGrafix != nullptr) {
    theGrafix->DrawSem()->Wait(0);
    theGrafix->SongSem()->Wait(0);
  }
  if (quit) {
    StartupComplete();
    return;
  }
  InitializeBuffers();
  StartupComplete();
  // The splash stays a while; a quit ends the wait at once.
  if (splashTime > 0) acquire_sem_etc(quitSem, 1, B_RELATIVE_TIMEOUT, splashTime);
  if (quit || acquire_sem(accessSem) != B_OK) return;
  screen.SetColors(skinPalette, 0, 256);
  screen.MoveDisplayArea(0);
  // From here the access semaphore passes from one pass to the next. RunPass returns true with it
  // held and false without it, which is why it is released after the loop only if held is still
  // true.
  bool held = true;
  while (held && !quit) held = RunPass();
  if (held) release_sem(accessSem);
}

std::string ViVarovi::VersionText(int line) {
  int const type = MORVU_buildType;
  if (type < 0 || type > 4) return "";
  char text[96] = "";
  if (line == 0) {
    static char const* const kWords[5] = {"Development", "Alpha", "", "Gamma", "Golden master"};
    char dev[16] = "";
    if (type == 0) std::snprintf(dev, sizeof dev, "/%d", static_cast<int>(MORVU_devNum));
    std::snprintf(text, sizeof text, "v%d.%02d.%02d %s%s", static_cast<int>(MORVU_majorVer),
                  static_cast<int>(MORVU_minorVer), static_cast<int>(MORVU_buildVer), kWords[type],
                  dev);
  } else if (type == 0 && MORVU_bootDateTime != 0) {  // no date rather than 1970
    time_t const when = static_cast<time_t>(MORVU_bootDateTime);
    tm local{};
    if (localtime_r(&when, &local) != nullptr)
      std::strftime(text, sizeof text, "%Y-%b-%d %H:%M", &local);
  }
  return text;
}

void ViVarovi::DrawVersionText() {
  // The lines land at 4 * height - 30 and 15 rows below, at the foot of page 3. The skin must
  // already be there, or its blit would cover them.
  direct->PenColor(255);
  direct->BackColor(47);
  for (int line = 0; line < 2; ++line) {
    std::string const text = VersionText(line);
    if (!text.empty())
      direct->GFXTransparentPrintf(20, 4 * height - 30 + 15 * line, "%s", text.c_str());
  }
}

// Builds the hidden pages while the splash shows: small pictures on page 1 and at the foot of page
// 2, skin on page 3, splash on page 4, bars from page 5. The access semaphore is held throughout,
// so a disconnect waits until the pages are complete.
void ViVarovi::InitializeBuffers() {
  if (acquire_sem(accessSem) != B_OK) return;
  direct->width = width;
  direct->height = height;
  direct->bytesPerRow = screen.BytesPerRow();
  direct->pageOrigin = direct->lineOrigin = 0;
  direct->frameBuffer = screen.FrameBuffer();
  direct->ResetClipRect();
  if (splash != nullptr)
    direct->DirectBlitToBackground(splash.get(), 4 * height, large != 0 ? 110 : 0,
                                   large != 0 ? 61 : 0);
  screen.MoveDisplayArea(4 * height);
  screen.SetColors(splashPalette, 0, 256);
  if (skin != nullptr) direct->DirectBlitToBackground(skin.get(), 3 * height, 0, 0);
  for (int k = 0; k < 8; ++k)
    for (int z = 0; z < 8; ++z) {
      auto bar = LoadBitmap(GrafSkin::BarPath(large != 0, k, z).c_str());
      if (bar != nullptr)
        direct->DirectBlitToBackground(bar.get(), 0, barPos[k][z].x, barPos[k][z].y);
    }
  LoadSmallPictures();
  DrawVersionText();
  direct->CreateSMPTEDisplayText();
  Redraw();
  direct->PenColor(0);
  CopyToSave(kPages);
  release_sem(accessSem);
}

void ViVarovi::LoadSmallPictures() {
  int const H = height;
  struct Place {
    char const* name;
    int x, y;
  };
  int const centsX = MORVU_48Flag != 0 ? 760 : large != 0 ? 960 : 736;
  int const centsY = MORVU_48Flag != 0 ? 140 : 80;
  Place const page1[] = {
      {"GrnPnl Font Test.bmp", 0, H + 10},
      {"GrnPnl Floater.bmp", 450, H + 10},
      {"BLACKFNT.bmp", 0, H + 54},
      {"BLCKFNTB.bmp", 0, H + 70},
      {"BLACKS.bmp", 0, H + 86},
      {"Cents.bmp", centsX, H + centsY},
      {"BackgroundTaskMsgBox.bmp", 0, H + 220},
      {"In-Out 02.bmp", 350, H + 220},
      {"In-Out 25-48.bmp", 414, H + 220},
      {"In-Out 49-72.bmp", 478, H + 220},
      {"In-Out 73-96.bmp", 542, H + 220},
      {"gfxperf.bmp", 0, H + 280},
      {"clockbkgrd.bmp", 200, H + 280},
      {"LED Nums 1-24.bmp", 0, 3 * H - 75},
      {"LED Nums 25-48.bmp", 0, 3 * H - 55},
      {"LED Nums 49-72.bmp", 0, 3 * H - 35},
      {"LED Nums 73-96.bmp", 0, 3 * H - 15},
  };
  std::string const folder = GrafSkin::Folder();
  // A picture that does not load leaves its place as it was, and the others are still placed.
  for (Place const& p : page1) {
    auto b = LoadBitmap((folder + p.name).c_str());
    if (b != nullptr) direct->DirectBlitToBackground(b.get(), 0, p.x, p.y);
  }
  for (grafglyphs::ColourStrip const& c : grafglyphs::kColourStrips) {
    auto b = LoadBitmap((folder + c.name).c_str());
    if (b != nullptr) direct->DirectBlitToBackground(b.get(), 0, 0, 3 * H - c.fromBottom);
  }
}

// ---- posters ----

// Commands do nothing at all in debug-window-only mode.
void ViVarovi::Post(uint32_t type, uint32_t a, uint32_t b) {
  if (MORVU_debugWinOnlyFlag == 0) PostAlways(type, a, b);
}

void ViVarovi::PostAlways(uint32_t type, uint32_t a, uint32_t b) {
  // The type travels in word 1 and its two values in words 2 and 3, where RunPass reads them. A
  // record the queue refuses is counted in dropped and not sent again.
  RTXMessage m{{0, type, a, b}};
  if (queue->SendMessage(m, -1) != 0) dropped.fetch_add(1);
}

namespace {

// The view is a shared setting of a linked master: parameter 28 carries it.
void TellLink(int item, int value) {
  if (theMorvuLink != nullptr)
    theMorvuLink->SetParameter(28, static_cast<unsigned long>(item),
                               static_cast<unsigned long>(value), nullptr);
}

int ExtraZoomLevels() {
  return theController != nullptr ? theController->VlmPlusAddZoomLevels() : 0;
}

// The smallest level whose rows hold n solo tracks (n = 0: the default).
int SoloLevel(int n, int defaultLevel) {
  if (n <= 0) return defaultLevel;
  static constexpr int kUpTo[8] = {1, 2, 4, 6, 8, 12, 24, 48};
  // Five solo tracks pass 1, 2 and 4 and stop at 6, giving level 3; more than 48 give level 7.
  for (int z = 0; z < 8; ++z)
    if (n <= kUpTo[z]) return z;
  return 7;
}

}  // namespace

int ViVarovi::HorzZoomLimit() const {
  static constexpr int kLimit[3] = {14, 8, 10};
  int const mode = counterMode >= 0 && counterMode <= 2 ? counterMode : 0;
  return kLimit[mode] + ExtraZoomLevels();
}

void ViVarovi::HorzZoom(int level) {
  if (MORVU_debugWinOnlyFlag != 0) return;
  level = std::clamp(level, 0, HorzZoomLimit());
  TellLink(0, level);
  if (level != hz) Post(kChangeHorzZoom, static_cast<uint32_t>(level), 0);
}

int ViVarovi::VertZoomLimit() const {
  return zoomSolo != 0 ? SoloLevel(numSoloTracks, defaultVertZoom) : defaultVertZoom;
}

void ViVarovi::VertZoom(int level, int force) {
  if (MORVU_debugWinOnlyFlag != 0) return;
  // The link gets the level as asked, before this display's own clamp. A nonzero force posts the
  // record even if the level stays the same.
  TellLink(6, level);
  level = std::clamp(level, 0, VertZoomLimit());
  if (level == VertZoom() && force == 0) return;
  Post(kChangeVertZoom, static_cast<uint32_t>(level), 0);
}

void ViVarovi::VertScroll(int top) {
  if (MORVU_debugWinOnlyFlag != 0) return;
  int const visibleRows = kLanesShown[VertZoom()];
  if (zoomSolo != 0) {
    // With 30 solo tracks and 24 visible rows the top may run from 0 to 6. Fewer tracks than rows
    // are handled apart, since std::clamp must not get an upper bound below the lower one.
    top = numSoloTracks < visibleRows ? 0 : std::clamp(top, 0, numSoloTracks - visibleRows);
    Printf("newtopTrck %d, visible %d, numSoloTracks %d\n", top, visibleRows, numSoloTracks);
  } else {
    top = std::clamp(top, 0, std::max(0, viewableTracks - visibleRows));
  }
  TellLink(7, top);
  if (top == FirstRow()) return;
  Post(kChangeVertScroll, static_cast<uint32_t>(top), 0);
}

void ViVarovi::VertZoomSolo(int on) {
  if (MORVU_debugWinOnlyFlag != 0) return;
  TellLink(8, on);
  // Each view keeps its own level, vertZoom[1] for solo and vertZoom[0] for the normal one.
  // Turning solo on picks a level that holds the solo tracks; turning it off posts the remembered
  // normal level.
  if (on != 0)
    Post(kChangeVertZoomSolo,
         static_cast<uint32_t>(std::max(0, SoloLevel(numSoloTracks, defaultVertZoom))), 0);
  else
    Post(kChangeVertZoom, static_cast<uint32_t>(vertZoom[0]), 0);
}

void ViVarovi::ChangeTracks(LogicalMask tracks) {
  Post(kChangeTracks, static_cast<uint32_t>(tracks.Mask(0)), static_cast<uint32_t>(tracks.Mask(1)));
}
void ViVarovi::SetFirstTrack(int first, int count) {
  // The count is packed into a byte and RunPass reads it back as int8_t, so -1 travels as 0xFF and
  // arrives as -1.
  Post(kChangeFirstTrack, static_cast<uint32_t>(first), static_cast<uint32_t>(count & 0xFF));
}
void ViVarovi::DebugFlag(int on) {
  if (MORVU_debugWinOnlyFlag != 0) return;
  TellLink(1, on);
  Post(kChangeDebug, static_cast<uint32_t>(on), 0);
}

void ViVarovi::SyncDrift(int value) { Post(kChangeSyncDrift, static_cast<uint32_t>(value), 0); }

// ---- the pass ----

bool ViVarovi::RunPass() {
  // The queue is emptied before anything is drawn, and each type handled is a single bit, so ten
  // zoom records in one pass cost one redraw with the last level. Track masks are joined instead,
  // as each record may name different tracks.
  uint32_t types = 0;
  uint32_t value[16][2] = {};
  LogicalMask tracks;
  int localHz = 0;
  RTXMessage m;
  while (queue->ReceiveMessage(m, -1) == 0) {
    uint32_t const t = m.word[1];
    types |= t;
    if (t == kChangeTracks) {
      tracks |= LogicalMask(m.word[2], m.word[3]);
      continue;
    }
    if (t == kChangeHorzZoom) {
      if (localHz < hz) std::fill(std::begin(firstRegion), std::end(firstRegion), nullptr);
      localHz = static_cast<int>(m.word[2]);
    }
    if (t == kChangeSyncDrift) syncDrift = static_cast<int>(m.word[2]);
    for (int bit = 0; bit < 16; ++bit)
      if (t == (1u << bit)) {
        value[bit][0] = m.word[2];
        value[bit][1] = m.word[3];
      }
  }
  auto val = [&](uint32_t type, int which) {
    for (int bit = 0; bit < 16; ++bit)
      if (type == (1u << bit)) return static_cast<int>(value[bit][which]);
    return 0;
  };
  direct->pageOrigin = 0;
  CalcScreenLimits();
  SaverPass();
  LogicalMask all;
  all.SetAllTracks();
  int const mode = zoomSolo != 0 ? 1 : 0;
  // Records carry values their posters clamped; they are clamped again so
  // that nothing posted on the queue can draw outside the tables.
  if (types & kChangeHorzZoom) {
    DisableSaver();
    hz = std::clamp(val(kChangeHorzZoom, 0), 0, 16);
    CalcScreenLimits();
    DrawScale();
    UpdateTracks(all);
  }
  if (types & kChangeVertZoom) {
    DisableSaver();
    vertZoom[mode] = std::clamp(val(kChangeVertZoom, 0), 0, 7);
    UpdateTrackInfo();
    UpdateTracks(all);
  }
  if (types & kChangeVertZoomSolo) {
    DisableSaver();
    vertZoom[1] = std::clamp(val(kChangeVertZoomSolo, 0), 0, 7);
    UpdateTrackInfo();
    UpdateTracks(all);
  }
  if (types & kChangeVertScroll) {
    DisableSaver();
    CurTopTrack(val(kChangeVertScroll, 0));
    UpdateTrackInfo();
    UpdateTracks(all);
  }
  if (types & kChangeTracks) {
    DisableSaver();
    UpdateTracks(tracks);
  }
  if (types & kChangeFirstTrack) {
    DisableSaver();
    UpdateTrackNumbering(val(kChangeFirstTrack, 0), static_cast<int8_t>(val(kChangeFirstTrack, 1)));
  }
  if (types & kChangePoints) {
    DisableSaver();
    CalcScreenLimits();
    DrawScale();
    DrawPoints(0);
    RefreshPoints();
    RedrawCounters();
  }
  if (types & kChangeNames) {
    DisableSaver();
    CalcScreenLimits();
    DrawNames();
  }
  if (types & kChangeStatus) {
    DisableSaver();
    CalcScreenLimits();
    DrawStatus();
  }
  if (types & kChangeDebug) {
    DisableSaver();
    CalcScreenLimits();
    DoDebugFlag(val(kChangeDebug, 0));
  }
  if (types & kChangeDigital) {
    DisableSaver();
    CalcScreenLimits();
    DoDigitalFlag(val(kChangeDigital, 0));
  }
  if (types & kChangeBlast) {
    DisableSaver();
    CalcScreenLimits();
    DoBlastFlag(val(kChangeBlast, 0));
  }
  if (types & kChangeScale) {
    DisableSaver();
    CalcScreenLimits();
    Redraw();
  }
  RedrawOwed();
  DoAnimate(1);
  captureFlag = 0;
  // Access is free during the retrace wait; this is the gap in which ScreenConnected can take the
  // screen away.
  release_sem(accessSem);
  bool const more = screen.WaitRetrace();
  if (!more || acquire_sem(accessSem) != B_OK) {
    quit = true;
    passes.fetch_add(1);
    return false;
  }
  DebugPass();
  bool debugCopy = false;
  {
    // Reading and clearing the request under one lock keeps one that arrives in between from being
    // lost.
    std::lock_guard<std::mutex> lock(RTXTextDebug::StoreLock());
    debugCopy = RTXTextDebug::debugOnScreenRedraw != 0;
    RTXTextDebug::debugOnScreenRedraw = 0;
  }
  if (lanesChanged || debugCopy) {
    TrackPageBlits();
    lanesChanged = false;
  }
  passes.fetch_add(1);
  return true;
}

// Redraws owed by a busy lock, each cleared before its retry.
void ViVarovi::RedrawOwed() {
  auto owes = [&](unsigned bit) {
    // The bit goes first because a redraw that finds its lock busy again has to be able to set it
    // again; clearing it afterwards would lose that request.
    if ((blockedUpdateMask.load() & bit) == 0) return false;
    blockedUpdateMask.fetch_and(~bit);
    return true;
  };
  if (owes(kOweCounters)) RedrawCounters();
  if (owes(kOweStatus)) UpdateStatus();
  if (owes(kOweTracks)) {
    // A copy, so that both halves redraw the same tracks even if owedTracks changes on the way.
    // The clip is reset afterwards because the redraws that follow also use direct.
    LogicalMask const again = owedTracks;
    Rect left = trackPageLeft, right = trackPageRight;
    direct->ClipRect(&left);
    UpdateTracks(again);
    direct->ClipRect(&right);
    UpdateTracks(again);
    direct->ResetClipRect();
  }
  if (owes(kOwePoints)) DrawPoints(0);
  if (owes(kOweNames)) DrawNames();
  if (owes(kOweDigital)) UpdateDigital();
  if (owes(kOweScale)) UpdateScalePage();
}

void ViVarovi::TrackPageBlits() {
  // The scale strip comes from the same spot one page down, the lanes from page 2. Display mode 1
  // reads the picture at row 12 * H instead.
  Rect const& S = scaleStrip;
  Rect const& P = blockPort;
  int const H = height;
  // The screen's own hooks, past the clip: the visible page is the target.
  if (large != 0) {
    screen.Blit(S.x0, S.y0 + H, S.x0, S.y0, S.Width() - 2, S.Height() - 1);
    if (displayMode == 0)
      screen.Blit(0, 2 * H + 1, P.x0 - 1, P.y0 + 1, P.Width() - 1, P.Height() - 4);
  } else {
    screen.Blit(S.x0, S.y0 + H, S.x0, S.y0, S.Width() - 1, S.Height() - 1);
    if (displayMode == 0) screen.Blit(0, 2 * H, P.x0, P.y0, P.Width() - 1, P.Height() - 3);
  }
  if (displayMode == 1) {
    // D shifts the picture left: with D = 100, source column 104 lands at x + 4, while the narrow
    // strip at the left edge is copied from column 0 and stays put. When D is 0 one blit covers
    // both.
    int const D = ScrollAcross();
    int const x = large != 0 ? P.x0 - 1 : P.x0;
    if (D == 0) {
      screen.Blit(0, 12 * H, x, P.y0, P.Width() - 1, P.Height() - 3);
    } else {
      screen.Blit(0, 12 * H, x, P.y0, 4, P.Height() - 3);
      screen.Blit(D + 4, 12 * H, x + 4, P.y0, P.Width() - 5, P.Height() - 3);
    }
  }
}
