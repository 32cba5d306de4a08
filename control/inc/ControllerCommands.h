// Every public operation of the controller, once: name, parameters and the
// arguments that the command carries. Controller.h declares each operation
// and its Do method from this list; ControllerCommands.cpp makes the command
// classes and the sending bodies.
//
// X(Name, (parameters), (arguments), how): how is B, the Do method written
// out in the controller's sources (every operation's is); the catalogue
// reports it per operation.
#pragma once

using PhysMaskPtr = ChannelMaskTemplate<PhysicalChannelMaskType>*;
using LogMaskPtr = ChannelMaskTemplate<LogicalChannelMaskType>*;

// The parentheses around the parameters and arguments keep their commas inside one macro argument,
// so X gets four arguments for each entry. With an X that expands to "void name params;", the Play
// entry becomes "void Play(int a, unsigned long b);". The argument list must repeat the parameter
// names in the same order, and both stay as empty parentheses when there are none. The types are
// looked up where the list is expanded, so they must be declared by then. Each entry but the last
// needs its trailing backslash, and a // comment inside the list would swallow every entry after
// it.
#define MORVU_CONTROLLER_COMMANDS(X)                                                              \
  X(DiskConfig, (int a), (a), B)                                                                  \
  X(Tick, (), (), B)                                                                              \
  X(SyncJog, (int a, int b, unsigned long c), (a, b, c), B)                                       \
  X(SyncPlay, (int a, unsigned long b, SampleNumber* c, int d, SampleNumber* e), (a, b, c, d, e), \
    B)                                                                                            \
  X(SlipDelta, (int a, int b, unsigned short* c), (a, b, c), B)                                   \
  X(AbortSyncJog, (), (), B)                                                                      \
  X(SlaveSyncFlag, (int a), (a), B)                                                               \
  X(SlaveChaseFlag, (int a), (a), B)                                                              \
  X(RechaseMode, (int a), (a), B)                                                                 \
  X(QuickSlaveSyncFlag, (int a), (a), B)                                                          \
  X(QuickSlaveChaseFlag, (int a), (a), B)                                                         \
  X(SoloMode, (int a), (a), B)                                                                    \
  X(TrackSolo, (int a, int b), (a, b), B)                                                         \
  X(ZoomTrackSolo, (int a, int b), (a, b), B)                                                     \
  X(SetTrackSolo, (int a, int b), (a, b), B)                                                      \
  X(SetZoomTrackSolo, (int a, int b), (a, b), B)                                                  \
  X(SetSoloMask, (PhysMaskPtr a, int b), (a, b), B)                                               \
  X(SetZoomSoloMask, (PhysMaskPtr a, int b), (a, b), B)                                           \
  X(SetTrackEdit, (int a), (a), B)                                                                \
  X(SetEditMask, (LogMaskPtr a, int b), (a, b), B)                                                \
  X(SetEditFlag, (int a), (a), B)                                                                 \
  X(MuteAudio, (int a, unsigned long b), (a, b), B)                                               \
  X(MuteTracks, (LogMaskPtr a), (a), B)                                                           \
  X(ShowPllLock, (int a), (a), B)                                                                 \
  X(BiphaseRate, (int a), (a), B)                                                                 \
  X(BiphaseBus, (int a), (a), B)                                                                  \
  X(BiphaseCounter, (SampleNumber * a), (a), B)                                                   \
  X(StartTime, (SampleNumber * a), (a), B)                                                        \
  X(FreewheelFrames, (int a), (a), B)                                                             \
  X(VideoRate, (int a), (a), B)                                                                   \
  X(SyncOutput, (int a), (a), B)                                                                  \
  X(SyncFrames, (int a), (a), B)                                                                  \
  X(AudioLevel, (int a), (a), B)                                                                  \
  X(SetDigitalIO, (), (), B)                                                                      \
  X(DigitalAssign, (), (), B)                                                                     \
  X(SyncOffset, (SampleNumber * a, int b), (a, b), B)                                             \
  X(WriteVerifyFlag, (int a), (a), B)                                                             \
  X(IORouting, (), (), B)                                                                         \
  X(SetSDQFactor, (int a, int b), (a, b), B)                                                      \
  X(VariSpeedFactor, (int a), (a), B)                                                             \
  X(VariSpeedFlag, (int a), (a), B)                                                               \
  X(LiveRecord192Mode, (int a), (a), B)                                                           \
  X(AlignmentCheck, (), (), B)                                                                    \
  X(AlignmentData, (SampleNumber * a, unsigned long b), (a, b), B)                                \
  X(FootLastLoc, (), (), B)                                                                       \
  X(FootTogglePunch, (), (), B)                                                                   \
  X(FootTogglePlay, (), (), B)                                                                    \
  X(MorvuLinkFlag, (int a, int b), (a, b), B)                                                     \
  X(NetworkLinkFlag, (int a, int b), (a, b), B)                                                   \
  X(TCPNetworkLinkFlag, (int a), (a), B)                                                          \
  X(MorvuLinkSolo, (int a), (a), B)                                                               \
  X(MorvuLinkID, (int a), (a), B)                                                                 \
  X(ResetPrefs, (), (), B)                                                                        \
  X(Nothing, (), (), B)                                                                           \
  X(Stop, (), (), B)                                                                              \
  X(StopAt, (SampleNumber * a), (a), B)                                                           \
  X(Play, (int a, unsigned long b), (a, b), B)                                                    \
  X(Record, (unsigned long a), (a), B)                                                            \
  X(PauseQD6, (SampleNumber * a, int b), (a, b), B)                                               \
  X(StartQD6, (int a, unsigned long b), (a, b), B)                                                \
  X(CueQD6, (SampleNumber * a), (a), B)                                                           \
  X(Rewind, (), (), B)                                                                            \
  X(FastForward, (), (), B)                                                                       \
  X(Scrub, (int a), (a), B)                                                                       \
  X(Shuttle, (int a, unsigned int b), (a, b), B)                                                  \
  X(Jog, (int a, unsigned int b), (a, b), B)                                                      \
  X(ShuttleSpeed, (int a, int b), (a, b), B)                                                      \
  X(ShuttleToSeekSpeed, (long a, unsigned long b), (a, b), B)                                     \
  X(PlaySnippet, (int a), (a), B)                                                                 \
  X(GotoSample, (SampleNumber * a, int b), (a, b), B)                                             \
  X(GotoSampleWithSlip, (SampleNumber * a), (a), B)                                               \
  X(NextLocPoint, (SampleNumber * a, int b, int c), (a, b, c), B)                                 \
  X(Cycle, (SampleNumber * a, SampleNumber * b), (a, b), B)                                       \
  X(PreRollFlag, (int a), (a), B)                                                                 \
  X(DefineLocatePoints, (), (), B)                                                                \
  X(RemovePoint, (int a), (a), B)                                                                 \
  X(TrackArm, (int a), (a), B)                                                                    \
  X(TrackInput, (int a), (a), B)                                                                  \
  X(MonitorInputsFlag, (int a, int b), (a, b), B)                                                 \
  X(MultiTrackArm, (LogMaskPtr a, int b), (a, b), B)                                              \
  X(MultiTrackMonitor, (LogMaskPtr a, int b), (a, b), B)                                          \
  X(ArmAll, (), (), B)                                                                            \
  X(RecSafeFlag, (int a), (a), B)                                                                 \
  X(RecClear, (), (), B)                                                                          \
  X(AutoInputFlag, (int a), (a), B)                                                               \
  X(ToggleTracks49_96Flag, (int a), (a), B)                                                       \
  X(SampleRate, (long a, int b), (a, b), B)                                                       \
  X(SmpteRate, (int a), (a), B)                                                                   \
  X(AudioFormat, (int a), (a), B)                                                                 \
  X(ForceSyncReset, (), (), B)                                                                    \
  X(WaveNoiseFloor, (int a), (a), B)                                                              \
  X(StressTest, (int a), (a), B)                                                                  \
  X(SeamlessTracks, (int a), (a), B)                                                              \
  X(SuperReclaimFlag, (int a), (a), B)                                                            \
  X(PreEdit, (int a), (a), B)                                                                     \
  X(PostEdit, (), (), B)                                                                          \
  X(ResetUndo, (int a), (a), B)                                                                   \
  X(UndoNPE, (), (), B)                                                                           \
  X(UndoEdit, (), (), B)                                                                          \
  X(RedoEdit, (), (), B)                                                                          \
  X(NPECopy, (LongOpBlock * a), (a), B)                                                           \
  X(NPECut, (LongOpBlock * a), (a), B)                                                            \
  X(NPEPaste, (LongOpBlock * a), (a), B)                                                          \
  X(NPEMove, (LongOpBlock * a), (a), B)                                                           \
  X(NPELoop, (LongOpBlock * a), (a), B)                                                           \
  X(NPEErase, (LongOpBlock * a), (a), B)                                                          \
  X(NPESlide, (LongOpBlock * a), (a), B)                                                          \
  X(NPESlideStart, (LongOpBlock * a), (a), B)                                                     \
  X(NPEReverse, (LongOpBlock * a), (a), B)                                                        \
  X(NPEGainChange, (LongOpBlock * a), (a), B)                                                     \
  X(NPEInsert, (LongOpBlock * a), (a), B)                                                         \
  X(ImportEntry, (DirEntry * a, int b, SampleNumber* c, int d), (a, b, c, d), B)                  \
  X(Listen, (int a), (a), B)                                                                      \
  X(XfadeTime, (int a, int b, int c, int d), (a, b, c, d), B)                                     \
  X(MakeRA2424Project, (char const* a, char const* b, LongOpBlock* c), (a, b, c), B)              \
  X(InjectRA2424AudioFiles, (char const* a, LongOpBlock* b), (a, b), B)                           \
  X(MoveAudio, (SampleNumber * a), (a), B)                                                        \
  X(GotoProject, (int a, char const* b), (a, b), B)                                               \
  X(CopyProject, (int a, int b, bool c), (a, b, c), B)                                            \
  X(DeleteProject, (int a, int b), (a, b), B)                                                     \
  X(RepairProject, (int a, int b, ProjectErrors* c, LongOpBlock* d), (a, b, c, d), B)             \
  X(MarkProject, (int a, DataSet* b), (a, b), B)                                                  \
  X(SetProject, (int a, DataSet* b), (a, b), B)                                                   \
  X(MergeProjects, (DataSet * a, LongOpBlock * b), (a, b), B)                                     \
  X(RebuildWaves, (LongOpBlock * a), (a), B)                                                      \
  X(SwapProjects, (int a, int b), (a, b), B)                                                      \
  X(NameProject, (int a, char const* b, char const* c, char const* d), (a, b, c, d), B)           \
  X(SetPrefs, (), (), B)                                                                          \
  X(ReloadUndo, (int a), (a), B)                                                                  \
  X(AddWaveforms, (DataSet * a), (a), B)                                                          \
  X(AddFlatFiles, (int a, DataSet* b, bool c), (a, b, c), B)                                      \
  X(RefreshWaves, (), (), B)                                                                      \
  X(FlattenProjectFiles, (int a, LongOpBlock* b, int c), (a, b, c), B)                            \
  X(FlattenFilesRequiredSpace, (int a, long long* b), (a, b), B)                                  \
  X(EraseAll, (), (), B)                                                                          \
  X(MarkAllAudioFiles, (LongOpBlock * a), (a), B)                                                 \
  X(RecoverProject, (int a, LongOpBlock* b, int c), (a, b, c), B)                                 \
  X(ReclaimSpace, (int a, int* b, LongOpBlock* c, int d), (a, b, c, d), B)                        \
  X(MakePortable, (LongOpBlock * a), (a), B)                                                      \
  X(ConvertAll, (LongOpBlock * a), (a), B)                                                        \
  X(DirtyState, (unsigned int a), (a), B)                                                         \
  X(SaveState, (int a), (a), B)                                                                   \
  X(SaveAll, (int a), (a), B)                                                                     \
  X(SaveFileNameTemplate, (char const* a), (a), B)                                                \
  X(LoadFileNameTemplate, (char const* a), (a), B)                                                \
  X(MakeAllProjNotesDocs, (LongOpBlock * a), (a), B)                                              \
  X(MakeProjNotesDoc, (char const* a, int b, ::Song* c, bool d), (a, b, c, d), B)                 \
  X(MakeDiskNotesDoc, (char const* a, bool b), (a, b), B)                                         \
  X(ProjNote, (int a, int b, char const* c), (a, b, c), B)                                        \
  X(TrackNote, (int a, int b, char const* c), (a, b, c), B)                                       \
  X(Mount, (int a), (a), B)                                                                       \
  X(Unmount, (int a, int b), (a, b), B)                                                           \
  X(Shutdown, (LongOpBlock * a, int b, int c, int d), (a, b, c, d), B)
