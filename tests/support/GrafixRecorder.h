// A renderer for tests: installed behind the display facade for its life,
// it keeps what the facade forwarded.
#pragma once

#include "iface/Grafix.h"

// Construction puts the object into the global aViVarovi and destruction writes the earlier
// pointer back, so recorders that overlap must end in reverse order of their start. The overrides
// store into public fields that a test reads directly, and no call is passed on to the saved view.
class GrafixRecorder : public GrafixView {
 public:
  GrafixRecorder() : saved(aViVarovi) { aViVarovi = this; }
  ~GrafixRecorder() override { aViVarovi = saved; }
  GrafixRecorder(GrafixRecorder const&) = delete;
  GrafixRecorder& operator=(GrafixRecorder const&) = delete;

  void SetSaver() override { saverOn = 1; }
  void ResetSaver() override { saverOn = 0; }
  // Masks add up over calls and are not cleared here, unlike topTrack, which holds just the latest
  // value.
  void ChangeTracks(LogicalMask tracks) override { changedTracks |= tracks; }
  void ChangePoints() override { pointChanges++; }
  void ZoomSolo(int on) override { zoomSolo = on; }
  int ZoomSolo() const override { return zoomSolo; }
  void VertZoomSolo(int on) override { vertZoomSolo = on; }
  void CurTopTrack(int track) override { topTrack = track; }
  int CurTopTrack() const override { return topTrack; }
  int BackgroundTaskLCDOnFlag() const override { return taskLCDOn; }
  void BackgroundTaskLCDOnFlag(int on) override { taskLCDOn = on != 0 ? 1 : 0; }

  int saverOn = 0;
  int zoomSolo = 0;
  int vertZoomSolo = 0;
  int pointChanges = 0;
  int taskLCDOn = 0;
  int topTrack = 0;
  LogicalMask changedTracks;

 private:
  GrafixView* saved;
};
