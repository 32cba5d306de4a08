// The full-screen renderer. No other thread draws: every task reports a
// change through the facade, which posts a 16-byte record on the render
// queue "GFX::Sync" (never waiting; a full queue drops the record). The
// rendering thread drains the queue once a pass, redraws what changed into
// the off-screen pages of the frame buffer, waits for the retrace and
// copies the changed regions to the visible page.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChannelMask.h"
#include "SampleNumber.h"
#include "graphics/GrafBmp.h"
#include "graphics/GrafRect.h"
#include "MorvuSwitches.h"
#include "iface/Grafix.h"
#include "model/RegionList.h"
#include "platform/gui/IndexedScreen.h"
#include "platform/kernel/OS.h"

class Controller;
class Prefs;
class RTXQueue;
class Song;
struct cpu_info;
class DirectScreen;
class BMessage;
class StatusItem;
class StatusBox;
class StatusField;
class StatusNumber;
class StatusSMPTE;
class StatusTach;
class StatusRoute;
class StatusProgress;
namespace platform::gui {
struct InputEvent;
}

// The change types of the render queue.
enum GrafixChange : uint32_t {
  kChangeHorzZoom = 0x2,
  kChangeTracks = 0x4,
  kChangePoints = 0x8,
  kChangeNames = 0x10,
  kChangeDebug = 0x20,
  kChangeDigital = 0x40,
  kChangeBlast = 0x80,
  kChangeScale = 0x100,
  kChangeStatus = 0x200,
  kChangeVertZoom = 0x400,
  kChangeVertScroll = 0x800,
  kChangeVertZoomSolo = 0x1000,
  kChangeFirstTrack = 0x4000,
  kChangeSyncDrift = 0x8000,
};

// Redraws owed because a lock was busy.
enum BlockedUpdate : unsigned {
  kOweCounters = 0x1,
  kOweStatus = 0x2,
  kOweTracks = 0x4,
  kOwePoints = 0x8,
  kOweNames = 0x10,
  kOweDigital = 0x40,
  kOweScale = 0x100,
};

class ViVarovi : public GrafixView {
 public:
  static constexpr int kPages = 13;
  static constexpr int kQueueSize = 512;

  explicit ViVarovi(long* status = nullptr);
  ~ViVarovi() override;
  // Makes the renderer the facade's (Grafix::Create uses it).
  static void Install();

  // ---- life ----
  void Initialize() override;
  // Asks the rendering thread to end (the facade deletes the renderer next).
  void Shutdown() override;
  // The platform's notice: the screen given (true) or taken away (false).
  void ScreenConnected(bool connected);
  // Asks the thread to end and waits for it (the window's quit).
  void Quit() override;
  void StartupComplete();
  platform::gui::IndexedScreen& Screen() { return screen; }
  // How long the splash stays after start-up (the shipped unit: 5 s).
  long long splashTime = 5000000;
  // Passes run so far.
  uint64_t Passes() const { return passes.load(); }

  // ---- the render queue's posters ----
  RTXQueue* SyncQueue() override { return queue; }
  void HorzZoom(int level) override;
  void VertZoom(int level, int force) override;
  void VertScroll(int top) override;
  void VertZoomSolo(int on) override;
  void ChangeTracks(LogicalMask tracks) override;
  void SetFirstTrack(int first, int count) override;
  void ChangePoints() override { Post(kChangePoints, 0, 0); }
  void ChangeNames() override { Post(kChangeNames, 0, 0); }
  void ChangeScale() override { Post(kChangeScale, 0, 0); }
  void ChangeStatus() override { Post(kChangeStatus, 0, 0); }
  void DebugFlag(int on) override;
  void DigitalFlag(int on) override { Post(kChangeDigital, static_cast<uint32_t>(on), 0); }
  void BlastFlag(int on) override { Post(kChangeBlast, static_cast<uint32_t>(on), 0); }
  void SyncDrift(int value) override;
  void CaptureScreenFlag(int on) override {
    if (MORVU_debugWinOnlyFlag == 0) captureFlag = on;
  }
  // The largest horizontal and vertical levels a command may ask for now.
  int HorzZoomLimit() const;
  int VertZoomLimit() const;
  // How many records a full queue turned away.
  unsigned long DroppedRecords() const { return dropped.load(); }

  // ---- queries ----
  int HorzZoom() const override { return hz; }
  int VertZoom() const override { return vertZoom[zoomSolo != 0 ? 1 : 0]; }
  int DefaultVertZoom() override;
  int CurTopTrack() const override;
  void CurTopTrack(int top) override;
  int NumVisibleTracks() const override { return kLanesShown[VertZoom()]; }
  int NumViewableTracks() const override { return viewableTracks; }
  void NumViewableTracks(int count) override;
  int IsTrackOnScreen(int track) override;
  void ZoomSolo(int on) override { zoomSolo = on; }
  int ZoomSolo() const override { return zoomSolo; }
  void AddSoloTrack(int track) override;
  void DeleteSoloTrack(int track) override;
  void ResetSoloTrackOrder() override;
  void InsertSoloTrack(int track) override;
  void RemoveSoloTrack(int track) override;
  int IsTrackZoomSolo(int track) override;
  int NumSoloTracks() const override { return numSoloTracks; }
  int IsActive() const override;
  int Visible() const override { return visible ? 1 : 0; }
  int DebugFlag() const override { return displayMode == 1; }
  int DigitalFlag() const override { return displayMode == 2; }
  int BlastFlag() const override { return displayMode == 3; }
  Rect* BlockPortRect() const override { return const_cast<Rect*>(&blockPort); }
  unsigned BlockedUpdateMask() const override { return blockedUpdateMask.load(); }
  void BlockedUpdateMask(unsigned mask) override { blockedUpdateMask.store(mask); }
  void ToggleVisible(bool moveDebugList) override;
  void BackgroundTaskMsg(int line, char const* text) override;
  void ClearBackgroundTaskMsg(int pair) override;
  char const* BackgroundTaskLine(int line) const { return taskLines[line & 3]; }
  int BackgroundTaskPercent() const override { return taskPercent; }
  void BackgroundTaskPercent(int percent) override { taskPercent = percent; }
  int BackgroundTaskLCDOnFlag() const override { return taskLCDOn; }
  void BackgroundTaskLCDOnFlag(int on) override { taskLCDOn = on != 0 ? 1 : 0; }
  void ClockDisplayOnFlag(int on) override { clockDisplayOn = on != 0 ? 1 : 0; }

  // ---- layout (set by Initialize) ----
  int ScreenWidth() const { return width; }
  int ScreenHeight() const { return height; }
  Rect const& TrackRegion() const { return trackRegion; }
  Rect const& CursorRect() const { return cursorRect; }
  Rect const& ScaleStrip() const { return scaleStrip; }
  int LaneHeight(int zoom) const { return laneHeight[zoom & 7]; }
  int BarCentre(int zoom) const { return barCentre[zoom & 7]; }
  int NoAudioLevel(int zoom) const { return noAudioIndex[zoom & 7]; }
  Point BarPosition(int slot, int zoom) const { return barPos[slot & 7][zoom & 7]; }
  int XOrigin() const { return xOrigin; }
  SampleNumber FirstSample() const { return firstSample; }
  // The renderer's idea of the current position (the animation step's).
  void CurrentPosition(SampleNumber p) { curPosition = p; }

  // ---- one pass, and the drawing it calls (rendering thread) ----
  // One pass; false once the screen has closed (the thread ends).
  bool RunPass();
  void RedrawOwed();
  void CalcScreenLimits();
  void UpdateTracks(LogicalMask tracks);
  void UpdateTrack(int row);
  void UpdateList(::RegionList const* list, int y, int h, int colourOut, int colourIn, int row);
  void UpdateBlock(SampleNumber start, SampleNumber end, int y, int h, int colourOut, int colourIn,
                   int row);
  void WaveRect(Rect* r, SampleNumber start, int row, int colour);
  void DrawTracks();
  void DrawCursor();
  void Redraw();
  int RowTrack(int row) const;
  LogicalMask OwedTracks() const { return owedTracks; }

  // The scale, its scrolling and the big counter.
  void Refresh();
  void DrawScale();
  void UpdateScale();
  void UpdateSMPTE();
  void DrawSMPTE();
  char const* CounterText() const { return counterText; }
  Rect const& CounterBox() const { return counterBox; }
  // Locate points.
  void DrawPoints(int headerOnly);
  void UpdatePoint(int index, int pen, int back);
  void RefreshPoints();
  int CurrentPoint() const { return currentPoint; }
  int FirstShownPoint() const { return firstPoint; }
  Rect const& PointList() const { return pointList; }
  Rect const& PointsPanel() const { return pointsPanel; }
  // The status panel.
  void UpdateStatus();
  bool UpdateStatusRates(Controller* c, ::Song* song);
  void UpdateStatusSync(Controller* c, ::Prefs* prefs);
  void UpdateStatusSong(::Song* song, ::Prefs* prefs);
  void DrawStatus();
  void RedrawCounters();
  void InitDiskConfig();
  void UpdateDiskConfig();
  void DrawDiskConfig();
  char const* LinkText() const;
  // Track info, lights and meters.
  int MeterOffsetX(int track) const;
  void DrawLED(int track, int led, int colour);
  void DrawMeter(int track);
  void DrawLight(int track);
  void EraseLight(int row);
  void DrawMeters();
  void DrawNames();
  void UpdateTrackInfo();
  void UpdateTrackNumbering(int first, int count);
  // True when a meter changed.
  bool RefreshMeters();
  // Where an LED's rectangle starts on the visible page.
  Point LedPoint(int track, int led) const;
  // Routing.
  void UpdateDigital();
  void DrawDigital() { UpdateDigital(); }
  void DoDigitalFlag(int on);
  void DoBlastFlag(int) {}
  // The animation step and its small panels.
  void DoAnimate(int refresh);
  void DrawLCD(int);
  void DrawBackgroundTaskLCD(int);
  void EraseBackgroundTaskLCD();
  void UpdateGfxPerfPanels(int on);
  void EraseGfxPerfPanels();
  void UpdateClockBackground(int on);
  void EraseClockBackground();
  // Whether a low disk, the archiver at work, a dialog over the main one or
  // a long operation wants the LCD copy on screen (the dialog and the long
  // operation through the hook the application installs).
  static bool (*lcdWanted)();
  bool LcdWanted() const;
  // Until the pictures are on disk (a first start draws them beside the
  // start-up): waited for once, by the rendering thread before it loads them.
  static std::function<void()> picturesWait;
  // The performance display's processor load: per processor the growth of
  // its active time since the last measurement over the time between, kept
  // within 0..1; their mean is the average. The source is replaceable.
  void UpdateCPULoad();
  double AverageLoad() const { return averageLoad; }
  std::vector<double> const& CPULoads() const { return cpuLoads; }
  static status_t (*cpuInfo)(uint32 firstCPU, uint32 cpuCount, cpu_info* info);

  // The screen saver.
  int IsSaver() const override { return saverShowing ? 1 : 0; }
  void SetSaver() override;
  void ResetSaver() override;
  int SaverCountdown() const { return saverCountdown.load(); }
  static int SaverType() { return saverType; }
  // The effect order starts again as at program start (tests).
  static void RestartSaverEffects() { saverType = 6; }
  // The skin page's version text: line 0 the version and build type,
  // line 1 the build's date (development builds); empty when not shown.
  static std::string VersionText(int line);
  void EnableSaver();
  void DisableSaver();
  void SaverTick();
  int LensX() const { return lensX; }
  int LensY() const { return lensY; }
  int LensDX() const { return lensDX; }

  // Screen shots.
  void SaveScreen() override;
  std::string ScreenShotPath() const;

  // The debug list view.
  int ScrollBack() const override;
  void ScrollBack(int how) override;
  int ScrollAcross() const override;
  void ScrollAcross(int steps) override;
  // Asks the pass to bring the list up to date (any task).
  void DebugScroll(int direction) override;
  void RefillDebugList() override;
  void ClearWinDebugList() override;
  void DoDebugFlag(int on);
  // Moves the drawn lines by one (1 up, -1 down) or redraws them (0);
  // rendering thread, store lock held.
  void ScrollDebugLines(int direction);
  void PrintDebugList();
  void PrintDebugListLine(int index, int y);
  void DrawDebugViewRegion();

  // Mouse and keys of the full screen.
  void HandleMouseMessage(BMessage* message) override;
  void DispatchMessage(BMessage* message);
  void MessageReceived(BMessage* message);
  // A window's event as the platform's message.
  void DeliverInput(platform::gui::InputEvent const& event);
  void Pulse();
  // Key messages go to the remote-key emulation (installed by the
  // application); the pointer is put back through mouseWarp when set.
  static bool (*keyEmulation)(BMessage*);
  void (*mouseWarp)(int x, int y) = nullptr;
  int LastMouseX() const { return lastMouseX; }

 private:
  static constexpr int kLanesShown[8] = {1, 2, 4, 6, 8, 12, 24, 48};
  // Whether a redraw waits for the song: without its lock the part is
  // owed, to be drawn once the lock is free again.
  bool Owes(TriedSongLock const& lock, unsigned part);
  void UpdateScalePage();
  void DrawRoutes(int r, int first, int lh);
  void Post(uint32_t type, uint32_t a, uint32_t b);
  void PostAlways(uint32_t type, uint32_t a, uint32_t b);
  static int32_t Entry(void* renderer);
  void Main();
  void InitializeBuffers();
  void Layout();
  void LoadPictures();
  void LoadSmallPictures();
  // The version and build-date lines at the skin page's bottom left.
  void DrawVersionText();
  bool MakeSpace();
  void MakeSaveArea();
  void CopyToSave(int pages);
  void CopyFromSave();
  void TrackPageBlits();
  void CreateStatusItems();
  void SaverPass();
  void DebugPass();
  void GroupMinutes(StatusNumber* field, int group);
  struct ScaleRow {
    int tcMajor[4], tcMinor[4];
    int ffMajor[2], ffMinor[2];
    int bbMajor[2], bbMinor[2];
    int endFormat;
  };
  static ScaleRow ScaleRowFor(int zoom, int extra);
  struct LensEntry {
    int p = 0, q = 0;
  };
  void MakeRoundLens(int radius, int edge);
  void MoveLens();
  void PlainDraw();
  void ReflectDraw();
  void DrawLens();
  uint8_t PictureAt(int x, int y) const;
  int ShownRows() const { return kLanesShown[VertZoom()]; }
  int FirstRow() const { return topRow[zoomSolo != 0 ? 1 : 0][VertZoom()]; }

  platform::gui::IndexedScreen screen;
  RTXQueue* queue = nullptr;
  std::unique_ptr<DirectScreen> direct;
  int32_t accessSem = -1;  // "WindowScreen Access"
  int32_t quitSem = -1;
  bool connectionHolds = true;
  bool connectedOnce = false;
  std::vector<uint8_t> saveArea;
  platform::gui::Color skinPalette[256];
  platform::gui::Color splashPalette[256];
  std::unique_ptr<IndexedBitmap> skin;
  std::unique_ptr<IndexedBitmap> splash;
  int32_t thread = -1;
  std::atomic<bool> quit{false};
  std::atomic<bool> visible{false};
  std::atomic<uint64_t> passes{0};
  std::atomic<unsigned long> dropped{0};
  int captureFlag = 0;
  // The track area's view: 0 lanes, 1 debug list, 2 digital panel, 3 the
  // third view; the debug list's scroll commands read it from other tasks.
  std::atomic<int> displayMode{0};

  int width = 800;
  int height = 600;
  int large = 0;
  int rowsOfLayout = 24;
  int viewableTracks = 24;
  int hz = 5;
  int defaultVertZoom = 6;
  int counterMode = 0;
  // Set when the viewable track count changed; the meter refresh reads it.
  std::atomic<bool> metersReset{false};
  // The pass sets the zoom and the controller's task the top rows (a project
  // change scrolls the lanes), each reading the other's: atomic.
  std::atomic<int> vertZoom[2] = {5, 5};
  std::atomic<int> topRow[2][8] = {};
  int maxTop[8] = {};
  int soloOrder[BaseChannelMask::kTracks + 1] = {};
  int numSoloTracks = 0;
  std::atomic<int> zoomSolo{0};
  int numberingOffset = 0;
  int numberingCount = 24;
  int syncDrift = 0;

  Rect screenRect, syncBox, transportBox, counterPanel, editBox, marksBox, pointsPanel;
  Rect trackRegion, strip, blockPort, trackPageLeft, cursorRect, trackPageRight, scaleStrip;
  int laneHeight[8] = {};
  int barCentre[8] = {};
  int noAudioIndex[8] = {};
  Point barPos[8][8];
  int barHeight[8] = {};

  SampleNumber firstSample;
  SampleNumber endSample;
  int xOrigin = 0;
  int rightGap = 0;
  SampleNumber markIn, markOut, markRef;
  int xIn = 0, xOut = 0, xRef = 0;
  SampleNumber curPosition;

  std::atomic<unsigned> blockedUpdateMask{0};
  LogicalMask owedTracks;
  bool lanesChanged = false;
  ::RegionList::Position firstRegion[BaseChannelMask::kTracks] = {};

  // Scale and counter.
  int major[5] = {};
  int minor[5] = {};
  int scaleEndFormat = 2;
  int timecodeRate = 5;
  int lastPositionIndex = 0;
  LogicalMask lastSolo, lastOffline;
  SampleNumber seenIn, seenOut, seenRef;
  Rect counterBox, meterArea, pointList, fixedRegion;
  char counterText[64] = {};
  // Points.
  int firstPoint = 0;
  int currentPoint = -1;
  bool headerChanged = false;
  // Status items.
  struct StatusFields {
    StatusField *sampleRate = nullptr, *timecodeRate = nullptr, *incomingRate = nullptr;
    StatusField *syncSource = nullptr, *chaseRef = nullptr, *wordLength = nullptr;
    StatusBox *extSync = nullptr, *chase = nullptr, *varispeedLamp = nullptr, *cycle = nullptr;
    StatusBox *autoInput = nullptr, *autoPunch = nullptr, *autoPlay = nullptr;
    StatusBox* preRollOn = nullptr;
    StatusNumber *varispeed = nullptr, *preRoll = nullptr, *postRoll = nullptr;
    StatusNumber *xfade = nullptr, *undoLevels = nullptr, *regions = nullptr;
    StatusField *undo = nullptr, *digitalIn = nullptr, *link = nullptr, *counterMode = nullptr;
    StatusTach *memory = nullptr, *dsp = nullptr, *cpu = nullptr, *outputSpeed = nullptr;
    StatusSMPTE *syncOffset = nullptr, *startTime = nullptr, *markIn = nullptr;
    StatusSMPTE *markRef = nullptr, *markOut = nullptr, *range = nullptr;
  } st;

 public:
  StatusFields const& Fields() const { return st; }
  StatusRoute const* InRoute(int t) const { return inRoute[t % BaseChannelMask::kTracks].get(); }
  StatusRoute const* OutRoute(int t) const { return outRoute[t % BaseChannelMask::kTracks].get(); }
  StatusTach const* DiskTachItem() const { return disk.tach; }
  StatusField const* DiskText() const { return disk.text; }
  int MeterLevel(int t) const { return meterLevel[t % BaseChannelMask::kTracks]; }

 private:
  struct DiskFields {
    StatusNumber* group[3] = {};
    StatusField* text = nullptr;
    StatusTach* tach = nullptr;
  } disk;
  std::vector<std::unique_ptr<StatusItem>> items;
  std::vector<std::unique_ptr<StatusItem>> diskItems;
  std::unique_ptr<StatusRoute> inRoute[BaseChannelMask::kTracks];
  std::unique_ptr<StatusRoute> outRoute[BaseChannelMask::kTracks];
  std::unique_ptr<StatusProgress> progress;
  int diskConfig = -1;
  char memoryText[24] = {};
  char speedText[24] = {};
  bool perfShown = false;
  bool centsShown = false;
  bool clockShown = false;
  // Meters.
  int meterStride = 25, ledWidth = 9, meterGroup = 4, meterGap = 0;
  uint8_t meterLevel[BaseChannelMask::kTracks] = {};
  uint8_t meterPeak[BaseChannelMask::kTracks] = {};
  int meterLamp[BaseChannelMask::kTracks] = {};
  bool metersBitmask = false;
  // Animation.
  unsigned long animatePasses = 0;
  std::vector<bigtime_t> lastActive;
  std::vector<double> cpuLoads;
  bigtime_t lastLoadTime = 0;
  double averageLoad = 0;
  SampleNumber shownPosition{-1};
  SampleNumber shownSyncOffset, lastShownOffset;
  int shownSyncDisplay = -1;
  int subframes = 1;
  bool drawnJog = false;
  int drawnSubframes = -1;
  bool lcdShown = false;
  bool taskBoxDrawn = false;
  bool dateCurrent = false;
  char lastDate[40] = {};
  // Saver.
  static constexpr int kLensRadius = 100;
  static constexpr int kLensBorder = 5;
  static constexpr int kLensSize = 2 * (kLensRadius + kLensBorder);
  static int saverType;
  std::atomic<int> saverCountdown{3600};
  bool saverShowing = false;
  std::vector<LensEntry> lensTable;
  std::vector<uint8_t> picture;
  std::vector<uint8_t> lensBitmap;
  int lensX = 0, lensY = 0, lensDX = -5, lensDY = -5;
  int saverSteps = 0;
  unsigned randomState = 1;
  // Input.
  int lastMouseX = 400;
  int pauseKeyHunt = 0;
  std::unique_ptr<BMessage> leftCtrlMessage;

  char taskLines[4][256] = {};
  // Set by the background task, drawn by the rendering thread.
  std::atomic<int> taskPercent{0};
  std::atomic<int> taskLCDOn{0};
  int clockDisplayOn = 0;
};

extern ViVarovi* theViVarovi;
