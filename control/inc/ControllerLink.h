// What the controller asks of the serial machine link. The link stands above
// the controller (it sends the controller commands), so it installs its
// answers here; without it this unit is alone: no master, no slave, nothing
// is sent.
#pragma once

#include "ChannelMask.h"
#include "SampleNumber.h"

class ControllerLink {
 public:
  using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;
  virtual ~ControllerLink() = default;
  virtual bool IsMaster() const { return false; }
  virtual bool IsSlave() const { return false; }
  // This unit is the one soloed in the link's solo mode.
  virtual bool IsSoloed() const { return false; }
  virtual bool IsBroadcastMode() const { return false; }
  // Active logical tracks of slave 1 to 3.
  virtual int ActiveSlaveNumLogicalTracks(int slave) const {
    (void)slave;
    return 0;
  }
  // Physical tracks per logical track of slave 0 to 2.
  virtual int PhysicalToLogicalTrackCount(int slave) const {
    (void)slave;
    return 1;
  }
  // The unit that holds a logical track and its track there; 0 alone.
  virtual int WhichSlave(int track, int& slaveTrack) const {
    slaveTrack = track;
    return 0;
  }
  // Tracks 1-24 of the first three active slaves' masks written into words
  // of the two sets (each of ten masks: arm, record, monitor, solo, zoom
  // solo, audible, mute, valid, clip, edit), where the display mode puts
  // them; alone nothing is written.
  static constexpr int kSlaveMaskKinds = 10;
  virtual void GetSlaveTrackMasks(PhysMask* first, PhysMask* second) const {
    (void)first, (void)second;
  }
  // Tracks 1-24 of a slave's arm mask as its last status reported them
  // (physical channels of that unit); empty alone.
  virtual PhysMask SlaveArmMask(int unit) const {
    (void)unit;
    return PhysMask();
  }
  // Every slave's automatic punch-in is still waiting (true alone).
  virtual bool CombinedSlaveBlinkRecordFlag() const { return true; }
  // The slaves' armed and recording states, and a slave's request to cancel
  // the automatic punch.
  virtual bool CombinedSlaveTracksArmedFlag() const { return false; }
  virtual bool CombinedSlaveRecordingFlag() const { return false; }
  virtual int SlaveCancelledAutopunchFlag() const { return 0; }
  virtual void SlaveCancelledAutopunchFlag(int flag) { (void)flag; }
  // Before and after the state is saved on the master.
  virtual void SaveState() {}
  virtual void ShowDebugStatus() {}
  virtual void ResetPeaks() {}
  virtual void ScreenSaverLock(bool on) { (void)on; }
  // Shared settings for the slaves (sent only by a master in broadcast mode
  // outside a link command scope).
  virtual void SetParameter(int id, unsigned long value1, unsigned long value2, char const* text) {
    (void)id, (void)value1, (void)value2, (void)text;
  }
  virtual void SetParameterSampleNumber(int id, SampleNumber value, unsigned long value2,
                                        char const* text) {
    (void)id, (void)value, (void)value2, (void)text;
  }
  // The digital inputs and the digital routing for the slaves.
  virtual void DigitalInTracks(PhysMask tracks, int allTracks, int inLeft, int inRight, int outLeft,
                               int outRight) {
    (void)tracks, (void)allTracks, (void)inLeft, (void)inRight, (void)outLeft, (void)outRight;
  }
  virtual void DigitalRouting(int routing) { (void)routing; }
  // Sync jog and slips for the slaves; the link may move the go count.
  virtual void SyncJog(int on, int syncJog, int speed, unsigned long* goCount) {
    (void)on, (void)syncJog, (void)speed, (void)goCount;
  }
  virtual void AbortSyncJog() {}
  virtual void SlipDelta(int samples, int direction) { (void)samples, (void)direction; }
  // The slaves' least counter headroom, in counts and in runtime ticks.
  virtual int MinHeadroom() const { return 0; }
  virtual int MinHeadroomTicks() const { return 0; }
  virtual void SynchronousWind(SampleNumber at, int direction) { (void)at, (void)direction; }
  virtual void ScrubState(int mode) { (void)mode; }
  virtual void ScrubSpeed(long speed, int syncJog, unsigned long* goTime) {
    (void)speed, (void)syncJog, (void)goTime;
  }
  // Waits until every slave has worked through what was sent before: 0, or
  // 38 (time-out) or 43 (a slave failed or was lost).
  virtual int WaitForSlaves(int timeout, int flag) {
    (void)timeout, (void)flag;
    return 0;
  }
  // The synchronous transport: told before the local action, so that the
  // slaves start, stop and cue on the same sample. The stop may move the
  // caller's position, play and record the caller's start count (0xFFFFFFFF:
  // the link chooses); play and record answer 1 for a start count too close.
  virtual int SynchronousStop(SampleNumber* stop) {
    (void)stop;
    return 0;
  }
  virtual int SynchronousPlay(int direction, unsigned long* start, int flags) {
    (void)direction, (void)start, (void)flags;
    return 0;
  }
  virtual int SynchronousRecord(unsigned long* start,
                                ChannelMaskTemplate<LogicalChannelMaskType> armed) {
    (void)start, (void)armed;
    return 0;
  }
  // A track key: the link takes it (handled 1) when the track is another
  // unit's.
  virtual void TrackArm(int track, int* handled) {
    (void)track;
    if (handled != nullptr) *handled = 0;
  }
  virtual void PauseQD6(SampleNumber at, int mode) { (void)at, (void)mode; }
  virtual void StartQD6(int mode, unsigned long count) { (void)mode, (void)count; }
  virtual void CueQD6(SampleNumber at) { (void)at; }
  // The link's automatic mark-in or mark-out waiting to be sent to the
  // slaves as a locate point; the link keeps it only on a master.
  virtual int AutoMarkInOutPendingFlag() const { return 0; }
  virtual void AutoMarkInOutPendingFlag(int flag) { (void)flag; }
  virtual SampleNumber AutoMarkInOutSampleCount() const { return SampleNumber::Invalid(); }
  virtual void AutoMarkInOutSampleCount(SampleNumber at) { (void)at; }
  virtual int AutoMarkInOutLocatePointID() const { return 0; }
  virtual void AutoMarkInOutLocatePointID(int id) { (void)id; }
  // Set while a transport action is in hand: a mark made then waits for
  // its end, when the slaves can take it.
  virtual int AutoMarkInOutBlockFlag() const { return 0; }
  virtual void AutoMarkInOutBlockFlag(int flag) { (void)flag; }
  virtual void AutoMarkInOutPreOrPostAutoPunchFlag(int flag) { (void)flag; }
  virtual void MuteAudio(int mute) { (void)mute; }
  // The slaves' highest supported rate; resynchronising the units; the
  // slaves' track counts and first tracks after a rate change.
  virtual int SlaveMaxSampleRate() const { return 192000; }
  virtual void SyncReset() {}
  virtual void GetLogicalTrackCount() {}
  virtual void SetSlavesFirstTrack() {}
  // This unit's first track in the linked system, from 0.
  virtual int FirstTrack() const { return 0; }
  // The unit number of the active slave with that index (1 to 7), -1 for
  // none.
  virtual int ActiveSlave(int index) const {
    (void)index;
    return -1;
  }
  // Upper tracks of the solo, zoom-solo and edit masks for the slaves.
  virtual void TrackSolo(PhysMask mask, int empty) { (void)mask, (void)empty; }
  virtual void ZoomTrackSolo(PhysMask mask, int empty) { (void)mask, (void)empty; }
  virtual void EditMask(PhysMask mask, int unit) { (void)mask, (void)unit; }
  // The edit's source and destination tracks, of which the slaves take theirs.
  virtual void FromTracksMask(PhysMask mask) { (void)mask; }
  virtual void ToTracksMask(PhysMask mask) { (void)mask; }

  // Switching the link: master, idle, off; the slave scan (0, or the
  // status of why no slave answered); broadcast and solo modes.
  virtual void SelectMasterMode() {}
  virtual void SelectIdleMode() {}
  virtual void DisableMorvuLink() {}
  virtual int ConfigureSlaves() { return 44; }
  virtual void ConfigureBroadcastMode() {}
  virtual int ConfigureSoloMode(int unit) {
    (void)unit;
    return 0;
  }
  // This unit's link ID (0 on the master) and the soloed unit's.
  virtual int UnitID() const { return 0; }
  virtual int SoloID() const { return 0; }
  // The last realignment measured on a slave.
  virtual void RealignFlag(int flag) { (void)flag; }
  virtual void RealignCounter(unsigned long counter) { (void)counter; }
  virtual void RealignSample(int sample) { (void)sample; }
  virtual void RealignBias(int bias) { (void)bias; }
  // Whole-project and disk operations for the slaves (sent only by a master
  // in broadcast mode outside a link command scope); the slaves' track
  // names; a cue of the slaves.
  virtual void CopyProject(int from, int to, bool withAudio) {
    (void)from, (void)to, (void)withAudio;
  }
  virtual void SwapProjects(int a, int b) { (void)a, (void)b; }
  // The first project number from n on that every slave has free (n alone).
  virtual int NextMorvuLinkedProject(int n) { return n; }
  virtual void DeleteProject(int project) { (void)project; }
  virtual void NameProject(int project, char const* name, char const* reel, char const* version) {
    (void)project, (void)name, (void)reel, (void)version;
  }
  virtual void Mount(int operation, int eject, int flags) {
    (void)operation, (void)eject, (void)flags;
  }
  virtual void MoveAudio(SampleNumber delta) { (void)delta; }
  // Flattening on the slaves: whether they can (a slave that cannot sets
  // the flag), and doing it. Alone no slave refuses.
  virtual void CanSlavesFlatten(int project, int front, int gaps) {
    (void)project, (void)front, (void)gaps;
  }
  virtual int SlaveCannotFlattenFlag() const { return 0; }
  virtual void SlaveCannotFlattenFlag(int flag) { (void)flag; }
  virtual void FlattenProjectFiles(int project, int front, int gaps, int arg) {
    (void)project, (void)front, (void)gaps, (void)arg;
  }
  virtual void Cue(SampleNumber at) { (void)at; }
  virtual void GetSlaveTrackNames() {}
  virtual void SlaveTrackName(int slave, int track, char const* name) {
    (void)slave, (void)track, (void)name;
  }
  // The link task's ID, which the engine's trigger is released for.
  virtual int TaskID() const { return -1; }
  // The record start that a master broadcast, pending with its undo level
  // until a pass uses it up; alone there is none.
  virtual bool UnconsumedBroadcastRecord() const { return false; }
  virtual void ConsumeBroadcastRecord() {}
  // The transport state a stop left, kept across the stop for the automatic
  // mark-out (the engine may have set the state already while it paused);
  // -1 when none is kept. Every unit keeps it, linked or not.
  virtual int AutoMarkInOutPrevState() const { return autoMarkPrevState; }
  virtual void AutoMarkInOutPrevState(int state) { autoMarkPrevState = state; }
  virtual void AutoMarkInOutReset() { autoMarkPrevState = -1; }

  // The installed link, or the lone unit's answers; never null. Not owned.
  static ControllerLink& Get();
  static void Install(ControllerLink* link);

 private:
  int autoMarkPrevState = -1;
};
