// The full-screen graphics display. Its rendering thread reads the current
// song's region lists and locate points, so every change of them is made
// under the display's song semaphore ("GFX::Song"), which is recursive.
//
// So far the display object's song and draw semaphores; drawing and the
// rendering thread come with the display itself. The application holds the
// draw semaphore until start-up is complete, and the controller's
// initialisation waits for it.
#pragma once

#include "ChannelMask.h"

class RTXSemaphore;

class Grafix {
 public:
  // The new display becomes theGrafix.
  Grafix();
  // Clears theGrafix.
  virtual ~Grafix();
  Grafix(Grafix const&) = delete;
  Grafix& operator=(Grafix const&) = delete;

  // The start-up's display object (theGrafix), its draw semaphore taken by
  // the calling thread until that thread calls PutDrawSem; Quit deletes it.
  static void Init();
  static void Quit();
  // Releases the draw semaphore that Init took; once.
  void PutDrawSem();

  RTXSemaphore* SongSem() const { return songSem; }
  RTXSemaphore* DrawSem() const { return drawSem; }

  // Redraws; the display itself does the work, this object only counts.
  virtual void ChangePoints() { pointChanges++; }
  virtual void ChangeNames() { nameChanges++; }
  virtual void ChangeStatus() { statusChanges++; }
  // The first track shown and the vertical zoom (a project load resets them).
  virtual void CurTopTrack(int track) { topTrack = track; }
  int CurTopTrack() const { return topTrack; }
  virtual int DefaultVertZoom() const { return 0; }
  virtual void VertZoom(int level, int flag) { (void)flag, vertZoom = level; }
  int VertZoom() const { return vertZoom; }
  int NameChanges() const { return nameChanges; }
  int StatusChanges() const { return statusChanges; }
  virtual void ChangeTracks(ChannelMaskTemplate<LogicalChannelMaskType> tracks) {
    changedTracks = changedTracks | tracks;
  }
  virtual void SyncDrift(int drift) { (void)drift; }
  // The screen saver on, or reset (off, timer restarted).
  virtual void SetSaver() { saverOn = 1; }
  virtual void ResetSaver() { saverOn = 0; }
  int SaverOn() const { return saverOn; }
  // The zoomed view of the zoom-soloed tracks, and its vertical zoom.
  virtual void ZoomSolo(int on) { zoomSolo = on; }
  virtual void VertZoomSolo(int on) { vertZoomSolo = on; }
  int ZoomSolo() const { return zoomSolo; }
  virtual void NumViewableTracks(int tracks) { viewableTracks = tracks; }
  int NumViewableTracks() const { return viewableTracks; }
  int VertZoomSolo() const { return vertZoomSolo; }
  int PointChanges() const { return pointChanges; }
  ChannelMaskTemplate<LogicalChannelMaskType> ChangedTracks() const { return changedTracks; }
  // Whether the screen shows the background task's LCD (an image or a burn
  // under way or just finished).
  int BackgroundTaskLCDOnFlag() const { return backgroundTaskLCDOn; }
  void BackgroundTaskLCDOnFlag(int on) { backgroundTaskLCDOn = on; }

 private:
  RTXSemaphore* songSem;
  RTXSemaphore* drawSem;
  bool drawHeld = false;
  int saverOn = 0;
  int zoomSolo = 0;
  int viewableTracks = 24;
  int vertZoomSolo = 0;
  int pointChanges = 0;
  int nameChanges = 0;
  int statusChanges = 0;
  int topTrack = 0;
  int backgroundTaskLCDOn = 0;
  int vertZoom = 0;
  ChannelMaskTemplate<LogicalChannelMaskType> changedTracks;
};

// Null while the program runs without the graphics display.
extern Grafix* theGrafix;
