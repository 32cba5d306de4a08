// The machine link's task "LNK:MorvuLink": this unit's role on the link
// (idle, master or slave), the master's picture of each slave, the table
// of active slaves, the configuration of the link (unit numbers, broadcast
// and solo modes, disabling), the dispatch of the frames the receiver
// completes, the 20 Hz tick that drops lost slaves and drives realignment,
// and the counter synchronisation of the units.
//
// The controller reaches it as its ControllerLink; the layers below through
// theMorvuLink (iface/MorvuLink.h), whose flags it keeps.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "RTXTask.h"
#include "control/inc/ControllerLink.h"
#include "rembus/Display.h"

class MorvuLink;
class MorvuLinkPacket;
class RTXEvent;
class RTXFunctionTimer;
class RTXQueue;
class RTXQueueTimer;
class RTXSemaphore;

// The master's copy of one slave.
class NPEData;

class MorvuLinkSlaveStatus {
 public:
  enum Mask {
    kArm,
    kRec,
    kMonitor,
    kSolo,
    kZoomSolo,
    kAudible,
    kMute,
    kValid,
    kClip,
    kEdit,
    kMasks
  };
  static constexpr int kLcd = 32;
  static constexpr int kLeds = 64;
  static constexpr int kMeters = BaseChannelMask::kTracks;

  void Reset();
  unsigned UniqueTag() const { return tag; }
  void UniqueTag(unsigned t) { tag = t & 0xFFFF; }
  unsigned Status() const { return status; }
  void Status(unsigned s) { status = s & 0xFF; }
  unsigned Flags() const { return flags; }
  void Flags(unsigned f) { flags = f & 0xFF; }
  // Tracks 1 to 24 of the slave's masks.
  uint32_t GetMask(int which) const {
    return which >= 0 && which < kMasks ? masks[which].load(std::memory_order_relaxed) : 0;
  }
  void SetMask(int which, uint32_t m) {
    if (which >= 0 && which < kMasks) masks[which].store(m & 0xFFFFFF, std::memory_order_relaxed);
  }
  uint32_t ScanCount() const { return scanCount; }
  void IncScanCount() { ++scanCount; }
  char* Lcd() { return lcd; }
  unsigned char* Led() { return led; }
  unsigned char* Levels() { return levels; }
  unsigned char* Peaks() { return peaks; }

 private:
  unsigned tag = 0;
  unsigned status = 0;
  unsigned flags = 1;
  // Each set by the link's task as a slave reports, read by the
  // controller's lamps and the engine's arming.
  std::atomic<uint32_t> masks[kMasks]{};
  uint32_t scanCount = 0;
  char lcd[kLcd + 1] = {};
  unsigned char led[kLeds] = {};
  unsigned char levels[kMeters] = {};
  unsigned char peaks[kMeters] = {};
};

class MorvuLinkTask : public RTXTask, public ControllerLink {
 public:
  static constexpr unsigned char kPriority = 60;
  static constexpr int kQueueSize = 512;
  // Link status values.
  enum { kIdle = 1, kQueued = 2, kDone = 3, kFailed = 4, kWaitDone = 5 };
  // One entry of the slave table.
  struct SlaveEntry {
    int unit = 0;
    int physical = 0;
    int logical = 0;
    int interleave = 1;
  };

  MorvuLinkTask();
  ~MorvuLinkTask() override;

  void Main() override;
  // One message of the link task's queues (type 1 a packet, 2 a tick).
  void Handle(uint32_t type, MorvuLinkPacket* packet);
  // Queues a heap packet for execution (taken over). 1 when queued.
  int QueueEvent(MorvuLinkPacket* packet, int limit);
  void Tick();
  // Executes one received command in the link task; 0 or an error code.
  int ProcessPacket(MorvuLinkPacket& packet);
  // The receiver's dispatcher of a complete good frame.
  static void Dispatch(MorvuLinkPacket& packet);
  void Process(MorvuLinkPacket& packet);

  // ---- roles ----
  bool IsMaster() const override;
  bool IsSlave() const override;
  bool IsSoloed() const override;
  bool IsUnsoloed() const;
  bool IsSoloMode() const { return soloMode.load() != 0; }
  bool IsBroadcastMode() const override { return !IsSoloMode(); }
  int UnitID() const override { return slaveFlag.load() != 0 ? unitNumber.load() : 0; }
  int SoloID() const override { return soloID.load(); }
  int TaskID() const override { return ID(); }
  static int CurrentVersion();
  int Status() const { return linkStatus.load(); }
  void Status(int s) { linkStatus.store(s); }
  int IsPolling() const { return polling.load(); }
  void Polling(int on) { polling.store(on); }
  void CommandErrorFlag(int f) { commandError.store(f); }
  int CommandErrorFlag() const { return commandError.load(); }
  int DuplicateSlaveCount() const { return duplicates.load(); }
  // The slave screen clears it once it has shown the refusal.
  void DuplicateSlaveCount(int n) { duplicates.store(n); }
  int SlaveCount() const { return slaveCount.load(); }
  int64_t MasterFixedCueMicroSecs() const { return masterFixedCue; }
  int SlaveMaxSampleRate() const override { return slaveMaxSampleRate.load(); }

  // ---- the active slaves and the slave table ----
  bool SlaveActive(int unit) const;
  void SlaveActive(int unit, bool on);
  void ResetLowestActiveSlave();
  void ResetSlaveStatus();
  void InsertActiveSlave(int unit);
  void FindLowestActiveSlave();
  int FindLowestActiveSlave(int unit) const;
  int LowestActiveSlave(int index, SlaveEntry* entry) const;
  // The first active slave whose logical track count is not known, or 0.
  int SlaveWithoutCount() const;
  int ActiveSlave(int n) const override;
  int ActiveSlaveNumPhysicalTracks(int n) const;
  int ActiveSlaveNumLogicalTracks(int n) const override;
  int CumulativeNumPhysicalSlaveTracks(int n) const;
  void StoreNumPhysicalTracksForSlave(int unit, int count, int interleave);
  void StoreNumLogicalTracksForSlave(int unit, int count);
  int PhysicalToLogicalTrackCount(int index) const override;
  int WhichSlave(int track, int& out) const override;
  void SetSlavesFirstTrack() override;
  int GetSlaveIDFromTrack(int track, int& out);
  int FirstTrack() const override { return firstTrack.load(); }
  int LinkViewableTracks() const { return viewableTracks.load(); }
  MorvuLinkSlaveStatus& SlaveStatus(int unit);
  void SlaveCompleted();
  // Whether the master shows this unit's meters (the poll asks for them).
  int MetersWanted(int unit) const;

  // ---- what the master gathers ----
  void GetSlaveTrackMasks(PhysMask* first, PhysMask* second) const override;
  PhysMask SlaveArmMask(int unit) const override;
  // This unit's own physical or logical tracks, before the slaves' in the
  // linked system's track space: as many as it shows of its own.
  static int OwnTracks(bool logical);
  bool CombinedSlaveBlinkRecordFlag() const override;
  bool CombinedSlaveRecordingFlag() const override;
  bool CombinedSlaveTracksArmedFlag() const override;
  int SlaveCancelledAutopunchFlag() const override { return slaveCancelledAutoPunch.load(); }
  void SlaveCancelledAutopunchFlag(int f) override { slaveCancelledAutoPunch.store(f); }
  int SlaveCannotFlattenFlag() const override { return slaveCannotFlatten.load(); }
  void SlaveCannotFlattenFlag(int f) override { slaveCannotFlatten.store(f); }
  void LocalLockedFlag(int locked);
  int LocalLockedFlag() const { return localLocked.load(); }

  // ---- configuration ----
  void SelectMasterMode() override;
  void SelectSlaveMode();
  void SelectIdleMode() override;
  int ConfigureSlaves() override;
  void ConfigureBroadcastMode() override;
  int ConfigureSoloMode(int unit) override;
  void DisableMorvuLink() override;
  void TransmitIDTimeout();
  void ConfirmIDTimeout();
  void ReportDuplicateID();
  static void TransmitIDTick();
  static void ConfirmIDTick();
  void GetLogicalTrackCount() override;
  // NOTHING and WAIT_FOR_SLAVES to all units; the wait's status.
  void Nothing();
  int WaitSlaves(int seconds, int force);
  int WaitForSlaves(int timeout, int flag) override { return WaitSlaves(timeout, flag); }
  int WaitForCommandComplete(int seconds);

  // ---- the link commands the master sends (on a master in broadcast mode
  // outside a link command scope; elsewhere nothing goes out) ----
  int MinHeadroom() const override;
  int MinHeadroomTicks() const override;
  // A received start count corrected by the realign bias.
  unsigned long Realign(unsigned long count, char const* label) const;
  void ReportStart(char const* label, unsigned long count) const;
  int SynchronousStop(SampleNumber* stop) override;
  int SynchronousPlay(int direction, unsigned long* start, int flags) override;
  int SynchronousRecord(unsigned long* start,
                        ChannelMaskTemplate<LogicalChannelMaskType> armed) override;
  void SynchronousWind(SampleNumber at, int direction) override;
  void PauseQD6(SampleNumber at, int mode) override;
  void StartQD6(int mode, unsigned long count) override;
  void CueQD6(SampleNumber at) override;
  void Cue(SampleNumber at) override;
  void ScrubState(int state) override;
  void ScrubSpeed(long speed, int fine, unsigned long* change) override;
  void SyncJog(int mode, int fine, int value, unsigned long* change) override;
  void SlipDelta(int delta, int mode) override;
  void AbortSyncJog() override;
  void MoveAudio(SampleNumber offset) override;
  void SaveState() override;
  void ClearLocates();
  void ShowPllLock(int state);
  void ShowDebugStatus() override;
  void Mount(int unmount, int eject, int portable) override;
  void DigitalRouting(int enable) override;
  void ScreenSaverLock(bool lock) override;
  void ResetPeaks() override;
  void TrackArm(int track, int* handled) override;
  void MultiTrackArm(PhysMask mask, int count);
  void TrackSolo(PhysMask mask, int state) override;
  void ZoomTrackSolo(PhysMask mask, int state) override;
  void EditMask(PhysMask mask, int slave) override;
  void MuteAudio(int mute) override;
  void DigitalInTracks(PhysMask tracks, int allTracks, int inLeft, int inRight, int outLeft,
                       int outRight) override;
  void SlaveTrackName(int slave, int track, char const* name) override;
  // The slaves' track-edit lamps off (false) or back to their own (true),
  // and the lamp of one track of the linked system on the slave holding it.
  void SlaveTrackEditLights(bool normal);
  void SlaveTrackEditLightON(int track);
  void TrackNotes(int slave, int track, char const* text);
  int SlaveToMasterTrack(int slave, int track) const;
  int GetCurrentTrackName(int slave, int track);
  void GetSlaveTrackNames() override;
  int Edit(int editType, NPEData const* npe);
  void FromTracksMask(PhysMask mask) override;
  void ToTracksMask(PhysMask mask) override;
  int Undo(int redo, int operation);
  int ResetUndo(int levels);
  void SetParameter(int param, unsigned long value, unsigned long extra, char const* text) override;
  void SetParameterSampleNumber(int param, SampleNumber value, unsigned long extra,
                                char const* text) override;
  int AutoMarkInOutPendingFlag() const override { return autoMarkPending; }
  void AutoMarkInOutPendingFlag(int flag) override { autoMarkPending = flag; }
  SampleNumber AutoMarkInOutSampleCount() const override { return autoMarkAt; }
  void AutoMarkInOutSampleCount(SampleNumber at) override { autoMarkAt = at; }
  int AutoMarkInOutLocatePointID() const override { return autoMarkID; }
  void AutoMarkInOutLocatePointID(int id) override { autoMarkID = id; }
  int AutoMarkInOutBlockFlag() const override { return autoMarkBlock; }
  void AutoMarkInOutBlockFlag(int flag) override { autoMarkBlock = flag; }
  void AutoMarkInOutReset() override {
    ControllerLink::AutoMarkInOutReset();
    autoMarkPending = 0;
    autoMarkBlock = 0;
    autoMarkAt = SampleNumber::Invalid();
    autoMarkID = 0;
  }
  int NextMorvuLinkedProject(int project) override;
  void NameProject(int project, char const* name, char const* reel, char const* version) override;
  void CopyProject(int from, int to, bool withAudio) override;
  void DeleteProject(int project) override;
  void SwapProjects(int a, int b) override;
  void CanSlavesFlatten(int project, int front, int gaps) override;
  void FlattenProjectFiles(int project, int front, int gaps, int option) override;
  // The record start a master broadcast, until a pass uses it up.
  bool UnconsumedBroadcastRecord() const override {
    return IsBroadcastMode() && undoRecordStatus.load() == 1;
  }
  void ConsumeBroadcastRecord() override { undoRecordStatus.store(2); }
  int UndoRecordStatus() const { return undoRecordStatus.load(); }
  int DigitalEnableFlag() const { return digitalEnable.load(); }

  // ---- counter synchronisation ----
  void SyncReset() override;
  int SyncResetStatus();
  int SyncAllUnits();
  void ResetMorvuLinkSlaves();
  int RealignSlaves();
  void RealignFlag(int f) override { realignFlag.store(f); }
  int RealignFlag() const { return realignFlag.load(); }
  void RealignCounter(unsigned long c) override { latchedCounter.store(static_cast<long>(c)); }
  void RealignSample(int s) override { latchedSample.store(s); }
  void RealignBias(int b) override { realignBias.store(b); }
  int RealignBias() const { return realignBias.load(); }

  // ---- solo forwarding ----
  void SendButton(int kind, int button);
  void SendButtons();
  void SendHeartbeat();
  // Solo mode's panel: the master's wheel to the soloed slave, the soloed
  // slave's lamps and LCD to the master, which shows them on its panel.
  void SendWheel(int delta, int velocity, int tickCount);
  void SendDisplay();
  LED* SoloLed() { return &soloLed; }
  LCD* SoloLcd() { return &soloLcd; }

  // The packet to all units (or one) through the transmit queue.
  static void Send(MorvuLinkPacket* packet);

 private:
  void Command(int destination, int command);
  void StopRealign();
  void LostSlave(int unit);
  int ScanAllSlaves(MorvuLinkPacket& p);
  int RequestSlaveID(MorvuLinkPacket& p);
  int GrantSlaveID(MorvuLinkPacket& p);
  int DuplicateSlaveID(MorvuLinkPacket& p);
  int ConfigureMode(MorvuLinkPacket& p);
  int ModePacket(MorvuLinkPacket& p);
  int DisableLink();
  int DisablePacket();
  int SetParameter(MorvuLinkPacket& p);
  int ResetAndHold();
  void AnswerPoll(MorvuLinkPacket& p);
  void Report(int status);
  void SlaveStatusArrived(MorvuLinkPacket& p);
  void PublishTable();
  void StartTransmitTimer(int ticks);
  int ClaimTrigger();
  bool Sends() const;
  void SendLocked(MorvuLinkPacket* packet);
  int StartCount(unsigned long* start, long headroom, char const* line,
                 unsigned long* now = nullptr);
  bool LowestSlaveTakes() const;
  void MaskCommand(int command, PhysMask const& mask, int last, bool withLast);
  int Execute(MorvuLinkPacket& p);
  int TransportCommand(MorvuLinkPacket& p);
  int MountCommand(MorvuLinkPacket& p);
  int TrackCommand(MorvuLinkPacket& p);
  int EditCommand(MorvuLinkPacket& p);
  int UndoCommand(MorvuLinkPacket& p);
  int ProjectCommand(MorvuLinkPacket& p);
  int ApplyParameter(int id, MorvuLinkPacket& p);
  // Parameters 0 to 30, and 31 to 59, of ApplyParameter.
  int ApplyControlParameter(int id, unsigned long value, int extra, char const* name,
                            SampleNumber position);
  int ApplySystemParameter(int id, unsigned long value, MorvuLinkPacket& p);
  void PublishDisplayState();
  void DisplayArrived(MorvuLinkPacket& p);
  void ButtonsArrived(MorvuLinkPacket& p);
  void WheelArrived(MorvuLinkPacket& p);
  // Broadcast mode's copy of the master's settings to every slave.
  void SendSharedSettings(bool resetUndo);

  RTXQueue* commandQueue;
  RTXQueue* timerQueue;
  RTXEvent* slaveConfig;
  RTXFunctionTimer* transmitIDTimer;
  RTXFunctionTimer* confirmIDTimer;
  RTXSemaphore* syncSem;
  RTXEvent* commandComplete;
  RTXQueueTimer* tickTimer = nullptr;
  MorvuLink* state;

  std::atomic<int> unitNumber{1};
  std::atomic<int> slaveFlag{1};
  std::atomic<int> linkStatus{kIdle};
  std::mutex statusLock;      // a failure's hand-over to the poll answer
  bool heldWaitDone = false;  // under statusLock
  std::atomic<int> soloID{1};
  std::atomic<int> soloMode{0};
  std::atomic<unsigned> uniqueTag{0};
  std::atomic<int> idRetries{0};
  std::atomic<uint32_t> slaveActive{0};
  std::atomic<int> slaveCount{0};
  std::atomic<int> duplicates{0};
  std::atomic<int> pending{0};
  std::atomic<int> polling{0};
  std::atomic<int> commandError{0};
  std::atomic<int> masterRealignFlag{0};
  std::atomic<int> realignFlag{0};
  std::atomic<int> realignBias{0};
  std::atomic<int> realignCountdown{0};
  std::atomic<long> latchedCounter{-1};
  std::atomic<long long> latchedSample{-1};
  std::atomic<int> localLocked{1};
  int64_t masterFixedCue = 0;
  std::atomic<int> slaveMaxSampleRate{192000};
  unsigned char scanCounter = 0;
  mutable std::mutex tableLock;
  SlaveEntry table[7];
  MorvuLinkSlaveStatus records[8];
  std::mutex soloLock;
  uint16_t soloButtons[32] = {};
  int soloCount = 0;
  std::atomic<int> nextLinkedProject{0};
  std::atomic<int> slaveCancelledAutoPunch{0};
  std::atomic<int> slaveCannotFlatten{0};
  std::atomic<int> firstTrack{0};
  std::atomic<int> viewableTracks{24};
  std::atomic<int> trackNameRequest{-1};
  std::atomic<int> logicalTracksRequest{0};
  std::string slaveTrackName;
  int undoState = 2;
  // The soloed slave's panel as the master shows it.
  LED soloLed;
  LCD soloLcd;
  std::atomic<int> undoRecordStatus{0};
  // The mark held back by a transport action (on the controller task).
  int autoMarkPending = 0;
  int autoMarkBlock = 0;
  int autoMarkID = 0;
  SampleNumber autoMarkAt = SampleNumber::Invalid();
  std::atomic<int> digitalEnable{0};
  std::mutex editMaskLock;
  PhysMask fromTracks;
  PhysMask toTracks;
};

// The link task of this process; null when there is none.
extern MorvuLinkTask* theMorvuLinkTask;
