// The full-screen graphics display's one door. Its rendering thread reads
// the current song's region lists and locate points, so every change of
// them is made under the display's song semaphore ("GFX::Song"), which is
// recursive. The facade exists in every graphics mode; the renderer (the
// GrafixView that graphics/ installs) only in graphics mode, and without
// it every operation does nothing and every query answers a fixed default,
// so callers never ask whether a display exists.
#pragma once

#include "ChannelMask.h"

class BMessage;
class RTXQueue;
class RTXSemaphore;

using LogicalMask = ChannelMaskTemplate<LogicalChannelMaskType>;

struct Rect;

// A captured screen image: nothing makes one.
class GrafixImage {
 public:
  GrafixImage();
  void Capture();
  void Dump() {}
  int Write(char const*) { return 0; }
};

// What the renderer answers and does; the defaults are the facade's answers
// without a renderer.
class GrafixView {
 public:
  virtual ~GrafixView() = default;
  virtual int HorzZoom() const { return 0; }
  virtual int VertZoom() const { return 6; }
  virtual int DefaultVertZoom() { return 6; }
  virtual int CurTopTrack() const { return 0; }
  virtual void CurTopTrack(int) {}
  virtual int NumVisibleTracks() const { return 0; }
  virtual int NumViewableTracks() const { return 0; }
  virtual void NumViewableTracks(int) {}
  virtual int IsTrackOnScreen(int) { return 0; }
  virtual void ZoomSolo(int) {}
  virtual int ZoomSolo() const { return 0; }
  virtual void VertZoomSolo(int) {}
  virtual void AddSoloTrack(int) {}
  virtual void DeleteSoloTrack(int) {}
  virtual void ResetSoloTrackOrder() {}
  virtual void InsertSoloTrack(int) {}
  virtual void RemoveSoloTrack(int) {}
  virtual int IsTrackZoomSolo(int) { return 0; }
  virtual int IsSaver() const { return 0; }
  virtual int IsActive() const { return 0; }
  virtual int Visible() const { return 0; }
  virtual int DebugFlag() const { return 0; }
  virtual int DigitalFlag() const { return 0; }
  virtual int BlastFlag() const { return 0; }
  virtual Rect* BlockPortRect() const { return nullptr; }
  virtual int ScrollBack() const { return 0; }
  virtual void ScrollBack(int) {}
  virtual int ScrollAcross() const { return 0; }
  virtual void ScrollAcross(int) {}
  virtual unsigned BlockedUpdateMask() const { return 0; }
  virtual void BlockedUpdateMask(unsigned) {}
  virtual int NumSoloTracks() const { return 0; }
  virtual void HorzZoom(int) {}
  virtual void VertZoom(int, int) {}
  virtual void VertScroll(int) {}
  virtual void DebugScroll(int) {}
  virtual void RefillDebugList() {}
  virtual void ClearWinDebugList() {}
  virtual void ChangeTracks(LogicalMask) {}
  virtual void SetFirstTrack(int, int) {}
  virtual void ChangePoints() {}
  virtual void ChangeNames() {}
  virtual void ChangeScale() {}
  virtual void ChangeStatus() {}
  virtual void SetSaver() {}
  virtual void ResetSaver() {}
  virtual void DebugFlag(int) {}
  virtual void DigitalFlag(int) {}
  virtual void SyncDrift(int) {}
  virtual void BlastFlag(int) {}
  virtual void CaptureScreenFlag(int) {}
  virtual void Initialize() {}
  virtual void Shutdown() {}
  // Asks the rendering thread to end and waits for it; the view stays.
  virtual void Quit() {}
  virtual RTXQueue* SyncQueue() { return nullptr; }
  virtual void ToggleVisible(bool) {}
  virtual void SaveScreen() {}
  virtual void HandleMouseMessage(BMessage*) {}
  virtual void BackgroundTaskMsg(int, char const*) {}
  virtual void ClearBackgroundTaskMsg(int) {}
  virtual int BackgroundTaskPercent() const { return 0; }
  virtual void BackgroundTaskPercent(int) {}
  virtual int BackgroundTaskLCDOnFlag() const { return 0; }
  virtual void BackgroundTaskLCDOnFlag(int) {}
  virtual void ClockDisplayOnFlag(int) {}
};

// The renderer, or null (no graphics mode, or after Shutdown).
extern GrafixView* aViVarovi;
// aViVarovi as read by another task than the one that installs or stops it.
GrafixView* CurrentRenderer();

class Grafix {
 public:
  // The new facade becomes theGrafix.
  Grafix();
  // Clears theGrafix, deletes the three locks.
  virtual ~Grafix();
  Grafix(Grafix const&) = delete;
  Grafix& operator=(Grafix const&) = delete;

  // Start-up: the facade, the draw lock taken by the calling thread until it
  // calls PutDrawSem.
  static Grafix* Init();
  // The renderer (graphics mode only), made by the factory graphics/ installs.
  static Grafix* Create(int unused);
  static GrafixView* (*rendererFactory)();
  // The renderer's thread ended and the renderer gone; the facade stays
  // (it answers as without graphics). Before the tasks the renderer reads
  // go at shut-down.
  static void StopRenderer();
  // StopRenderer, then the facade deleted.
  static void Quit();

  // Tries (never waits); 1 when taken.
  int GetDrawSem();
  int GetSongSem();
  int PutDrawSem();
  int PutSongSem();
  RTXSemaphore* DrawSem() const { return drawSem; }
  RTXSemaphore* SongSem() const { return songSem; }
  RTXSemaphore* UpdateTracksSem() const { return updateTracksSem; }
  RTXQueue* SyncQueue() { return View().SyncQueue(); }
  int SavePCX(char const*) { return 0; }

  // ---- forwarded, in the renderer's slot order ----
  virtual int HorzZoom() const { return View().HorzZoom(); }
  virtual int VertZoom() const { return View().VertZoom(); }
  virtual int DefaultVertZoom() { return View().DefaultVertZoom(); }
  virtual int CurTopTrack() const { return View().CurTopTrack(); }
  virtual void CurTopTrack(int track) { View().CurTopTrack(track); }
  virtual int NumVisibleTracks() const { return View().NumVisibleTracks(); }
  virtual int NumViewableTracks() const { return View().NumViewableTracks(); }
  virtual void NumViewableTracks(int count) { View().NumViewableTracks(count); }
  virtual int IsTrackOnScreen(int track) { return View().IsTrackOnScreen(track); }
  virtual void SetTrackZoomSolo(int, int) {}
  virtual void ZoomSolo(int on) { View().ZoomSolo(on); }
  virtual int ZoomSolo() const { return View().ZoomSolo(); }
  virtual void VertZoomSolo(int on) { View().VertZoomSolo(on); }
  virtual void AddSoloTrack(int track) { View().AddSoloTrack(track); }
  virtual void DeleteSoloTrack(int track) { View().DeleteSoloTrack(track); }
  virtual void ResetSoloTrackOrder() { View().ResetSoloTrackOrder(); }
  virtual void InsertSoloTrack(int track) { View().InsertSoloTrack(track); }
  virtual void RemoveSoloTrack(int track) { View().RemoveSoloTrack(track); }
  virtual int IsTrackZoomSolo(int track) { return View().IsTrackZoomSolo(track); }
  virtual int IsSaver() const { return View().IsSaver(); }
  virtual int IsActive() const { return View().IsActive(); }
  virtual int Visible() const { return View().Visible() & 0xFF; }
  virtual int DebugFlag() const { return View().DebugFlag(); }
  virtual int DigitalFlag() const { return View().DigitalFlag(); }
  virtual int BlastFlag() const { return View().BlastFlag(); }
  virtual Rect* BlockPortRect() const { return View().BlockPortRect(); }
  virtual int ScrollBack() const { return View().ScrollBack(); }
  virtual void ScrollBack(int lines) { View().ScrollBack(lines); }
  virtual int ScrollAcross() const { return View().ScrollAcross(); }
  virtual void ScrollAcross(int offset) { View().ScrollAcross(offset); }
  virtual void CustomSaverPCX(unsigned char*, unsigned long) {}
  virtual unsigned char* CustomSaverPCX() const { return nullptr; }
  virtual unsigned long CustomSaverPCXSize() const { return 0; }
  virtual unsigned BlockedUpdateMask() const { return View().BlockedUpdateMask(); }
  virtual void BlockedUpdateMask(unsigned mask) { View().BlockedUpdateMask(mask); }
  virtual int NumSoloTracks() const { return View().NumSoloTracks(); }
  virtual GrafixImage* ScreenImage() const { return nullptr; }
  virtual void Animate() {}
  virtual void HorzZoom(int level) { View().HorzZoom(level); }
  virtual void VertZoom(int level, int force) { View().VertZoom(level, force); }
  virtual void VertScroll(int top) { View().VertScroll(top); }
  virtual void DebugScroll(int lines) { View().DebugScroll(lines); }
  virtual void RefillDebugList() { View().RefillDebugList(); }
  virtual void ClearWinDebugList() { View().ClearWinDebugList(); }
  virtual void ChangeTracks(LogicalMask tracks) { View().ChangeTracks(tracks); }
  virtual void SetFirstTrack(int first, int count) { View().SetFirstTrack(first, count); }
  virtual void ChangePoints() { View().ChangePoints(); }
  virtual void ChangeNames() { View().ChangeNames(); }
  virtual void ChangeScale() { View().ChangeScale(); }
  virtual void ChangeStatus() { View().ChangeStatus(); }
  virtual void ChangeOrder() {}
  virtual void SetSaver() { View().SetSaver(); }
  virtual void ResetSaver() { View().ResetSaver(); }
  virtual void DebugFlag(int on) { View().DebugFlag(on); }
  virtual void DigitalFlag(int on) { View().DigitalFlag(on); }
  virtual void SyncDrift(int value) { View().SyncDrift(value); }
  virtual void BlastFlag(int on) { View().BlastFlag(on); }
  virtual void CaptureScreenFlag(int on) { View().CaptureScreenFlag(on); }
  virtual void Initialize() { View().Initialize(); }
  virtual void Shutdown();

  void ToggleVisible(bool moveDebugList) { View().ToggleVisible(moveDebugList); }
  void SaveScreen() { View().SaveScreen(); }
  // Only while the full screen is shown.
  void HandleMouseMessage(BMessage* message) {
    if (View().Visible() != 0) View().HandleMouseMessage(message);
  }
  void BackgroundTaskMsg(int line, char const* text) { View().BackgroundTaskMsg(line, text); }
  void ClearBackgroundTaskMsg(int pair) { View().ClearBackgroundTaskMsg(pair); }
  int BackgroundTaskPercent() const { return View().BackgroundTaskPercent(); }
  void BackgroundTaskPercent(int percent) { View().BackgroundTaskPercent(percent); }
  int BackgroundTaskLCDOnFlag() const { return View().BackgroundTaskLCDOnFlag(); }
  void BackgroundTaskLCDOnFlag(int on) { View().BackgroundTaskLCDOnFlag(on); }
  void ClockDisplayOnFlag(int on) { View().ClockDisplayOnFlag(on); }

 private:
  static GrafixView& View();
  // The stopped renderer, deleted by Quit.
  static GrafixView* retiredView;
  RTXSemaphore* drawSem;
  RTXSemaphore* songSem;
  RTXSemaphore* updateTracksSem;
  int drawHeld = 0;
};

// Null until Init, and after Quit.
extern Grafix* theGrafix;

// Holds the song lock for a scope only when it is free: never waits, so the
// tasks that must not block on it (the controller's tick and display
// updates, the renderer, the timecode-out timer) keep what they showed and
// try again. Without the facade there is no lock and the scope counts as
// held.
class TriedSongLock {
 public:
  TriedSongLock();
  ~TriedSongLock() { Release(); }
  TriedSongLock(TriedSongLock const&) = delete;
  TriedSongLock& operator=(TriedSongLock const&) = delete;

  bool Held() const { return held; }
  // Lets the lock go before the scope ends.
  void Release();

 private:
  RTXSemaphore* taken = nullptr;
  bool held = false;
};
