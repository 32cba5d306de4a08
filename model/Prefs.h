// The preferences of the machine: the settings that outlive a project.
//
// One plain block of exactly 2120 bytes without pointers, so that its memory
// image is its binary form (one raw write, one raw read); every field sits
// at the byte offset of that image, little-endian. The text form is the
// record "Prefs" with one key per setting (two for a channel mask).
//
// Setters store what they are given: the interpreting code (controller,
// engine, settings dialogs) owns the meaning and the ranges. Indexed
// accessors ignore an index outside their array (the getter answers 0).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ChannelMask.h"
#include "Drivers/sync/AdatParameters.h"

// Keeps the settings in one record of fixed layout: the row list below is expanded inside Prefs
// into private members, and the public accessors read and write them one at a time. The accessors
// made by MORVU_PREFS_INT pass through PrefsLoad and PrefsStore, so tasks can share those fields
// without a lock. Texts, masks, arrays and the ADAT blocks have accessors written by hand, which
// copy, check an index or hand out a pointer into the record. Whole records travel through Import
// and Export as text, or through Read and Write as raw bytes. MORVU_PREFS_IMAGE stays defined
// after the class, so that other code can expand the same rows.
class FileStream;

// The image of the record, in file order: X(type, field, array, offset).
// The members, the checks of their offsets and the key table's offsets
// all come from this one list.
#define MORVU_PREFS_IMAGE(X)                                                          \
  X(int32_t, m_CurProject, , 0)                                                       \
  X(int32_t, m_DiskConfig, , 4)                                                       \
  X(int32_t, m_SingleDiskConfigID, , 8)                                               \
  X(int32_t, m_DualDiskMirrorID, , 12)                                                \
  X(int32_t, m_EnableDiskID, [8], 16)                                                 \
  X(int32_t, m_CustomClusterSize, , 48)                                               \
  X(int32_t, m_CustomTracksPerDisk, , 52)                                             \
  X(int32_t, m_CustomGroupMask, [8], 56)                                              \
  X(uint32_t, m_LastVolumeID, [8], 88)                                                \
  X(uint32_t, m_LastSaveID, , 120)                                                    \
  X(int32_t, m_Seamless64k, , 124)                                                    \
  X(int32_t, m_LiveRecord192Mode, , 128)                                              \
  X(int32_t, m_PlaybackTracksMode, , 132)                                             \
  X(ChannelMaskTemplate<LogicalChannelMaskType>, m_PlaybackTracksMask, , 136)         \
  X(int32_t, m_StartUpSyncMode, , 144)                                                \
  X(int32_t, m_StartUpLinkMode, , 148)                                                \
  X(int32_t, m_PowerUpChaseFlag, , 152)                                               \
  X(int32_t, m_LimitWaveMemMode, , 156)                                               \
  X(int32_t, m_ConvertOnUnmount, , 160)                                               \
  X(int32_t, m_DefaultSampleRate, , 164)                                              \
  X(int32_t, m_DefaultAudioFormat, , 168)                                             \
  X(int32_t, m_DefaultTimecodeFormat, , 172)                                          \
  X(int32_t, m_DefaultSmpteRate, , 176)                                               \
  X(uint32_t, m_DefaultStartMask, , 180)                                              \
  X(uint16_t, m_DefaultWaveNoiseFloor, , 184)                                         \
  X(uint8_t, m_reserved186, [2], 186)                                                 \
  X(int32_t, m_DefaultBiphaseRate, , 188)                                             \
  X(int32_t, m_DefaultClusterFillRatio, , 192)                                        \
  X(char, m_NewProjectTemplate, [257], 196)                                           \
  X(uint8_t, m_reserved453, [3], 453)                                                 \
  X(int32_t, m_SettingsDefault, , 456)                                                \
  X(int32_t, m_SettingsAsk, , 460)                                                    \
  X(int32_t, m_NewProjectNumber, , 464)                                               \
  X(int32_t, m_RecordMode, , 468)                                                     \
  X(int32_t, m_WindRate, , 472)                                                       \
  X(int32_t, m_MaxJogRateFlag, , 476)                                                 \
  X(int32_t, m_ArmMode, , 480)                                                        \
  X(int32_t, m_MonitorMode, , 484)                                                    \
  X(int32_t, m_SoloMode, , 488)                                                       \
  X(int32_t, m_SoloZoomAudio, , 492)                                                  \
  X(int32_t, m_TrkArmGrouping, , 496)                                                 \
  X(int32_t, m_VariSpeedUnits, , 500)                                                 \
  X(int32_t, m_AutoPlayFlag, , 504)                                                   \
  X(int32_t, m_AutoPunchFlag, , 508)                                                  \
  X(int32_t, m_AutoInputFlag, , 512)                                                  \
  X(int32_t, m_AutoMarkInOutFlag, , 516)                                              \
  X(int32_t, m_RecordOnChaseFlag, , 520)                                              \
  X(int32_t, m_NewProjectPerTakeFlag, , 524)                                          \
  X(int32_t, m_PeakHoldTime, , 528)                                                   \
  X(int32_t, m_ClipHoldTime, , 532)                                                   \
  X(int32_t, m_DiskLowMinutes, , 536)                                                 \
  X(int32_t, m_DefaultField, , 540)                                                   \
  X(int32_t, m_HideSubframes, , 544)                                                  \
  X(int32_t, m_SuperReclaimFlag, , 548)                                               \
  X(int32_t, m_UndoDimension, , 552)                                                  \
  X(int32_t, m_SlideUnits, , 556)                                                     \
  X(int32_t, m_SnapMode, , 560)                                                       \
  X(int32_t, m_SaveStateDelay, , 564)                                                 \
  X(int32_t, m_ScreenSaverDelay, , 568)                                               \
  X(int32_t, m_ScreenSaverEffectsFlag, , 572)                                         \
  X(int32_t, m_ScreenSaverCustomFlag, , 576)                                          \
  X(int32_t, m_ScrollProjectLedFlag, , 580)                                           \
  X(int32_t, m_MuteIOOnStopFlag, , 584)                                               \
  X(int32_t, m_ArrowKeyLocateFlag, , 588)                                             \
  X(int32_t, m_AutoLocateAction, , 592)                                               \
  X(int32_t, m_FootSwitchAssign, [3], 596)                                            \
  X(int32_t, m_MMCLocateAssign, [8], 608)                                             \
  X(int32_t, m_SlaveSync, , 640)                                                      \
  X(int32_t, m_PosSource, , 644)                                                      \
  X(int32_t, m_SMPTERate, , 648)                                                      \
  X(int32_t, m_VideoRef, , 652)                                                       \
  X(int32_t, m_SMPTELockSpeed, , 656)                                                 \
  X(int32_t, m_FreewheelFrames, , 660)                                                \
  X(int32_t, m_BiphaseRate, , 664)                                                    \
  X(int32_t, m_BiphaseBus, , 668)                                                     \
  X(int32_t, m_RechaseFlag, , 672)                                                    \
  X(int32_t, m_ShowSyncDriftMode, , 676)                                              \
  X(int32_t, m_SyncThresholdAdjust, , 680)                                            \
  X(int32_t, m_SyncOutput, , 684)                                                     \
  X(int32_t, m_StaticSmpteOut, , 688)                                                 \
  X(int32_t, m_LostSyncRecord, , 692)                                                 \
  X(int32_t, m_AdatIn, [24], 696)                                                     \
  X(int32_t, m_AdatOut, [24], 792)                                                    \
  X(int32_t, m_EightBusMode, , 888)                                                   \
  X(int32_t, m_AudioLevel, , 892)                                                     \
  X(int32_t, m_SDQFactor96k, , 896)                                                   \
  X(int32_t, m_SDQFactor192k, , 900)                                                  \
  X(int32_t, m_DigitalFormat, , 904)                                                  \
  X(int32_t, m_DigitalInAllTracksFlag, , 908)                                         \
  X(ChannelMaskTemplate<LogicalChannelMaskType>, m_DigitalInTracksPref, , 912)        \
  X(int32_t, m_DigitalInLeft, , 920)                                                  \
  X(int32_t, m_DigitalInRight, , 924)                                                 \
  X(int32_t, m_DigitalOutLeft, , 928)                                                 \
  X(int32_t, m_DigitalOutRight, , 932)                                                \
  X(int32_t, m_AesMultiSyncChannelPair, , 936)                                        \
  X(int32_t, m_AesMultiStatusChannelPair, , 940)                                      \
  X(int32_t, m_AESFlagIgnoreMode, , 944)                                              \
  X(int32_t, m_DigitalOutEmphasis, , 948)                                             \
  X(int32_t, m_TdifSamplePoint, , 952)                                                \
  X(int32_t, m_TdifSamplePoint48, , 956)                                              \
  X(int32_t, m_TdifTrackGroup, , 960)                                                 \
  X(int32_t, m_TdifTrackGroup48, , 964)                                               \
  X(int32_t, m_TdifRephaseFlag, , 968)                                                \
  X(int32_t, m_TdifRephaseFlag48, , 972)                                              \
  X(int32_t, m_TdifClockSource, , 976)                                                \
  X(int32_t, m_AdatRouting, , 980)                                                    \
  X(AdatParameters, m_AdatParams, , 984)                                              \
  X(AdatParameters, m_AdatParams48, , 1056)                                           \
  X(int32_t, m_MADIInputStatusChannel, , 1128)                                        \
  X(int32_t, m_MADILegacy96kHzFlag, , 1132)                                           \
  X(int32_t, m_MADIInterlaceChannels, , 1136)                                         \
  X(int32_t, m_MADIOpticalIO, , 1140)                                                 \
  X(int32_t, m_MorvuLinkID, , 1144)                                                   \
  X(int32_t, m_LinkCableMode, , 1148)                                                 \
  X(int32_t, m_MachineCtrlType, , 1152)                                               \
  X(int32_t, m_SonyID, , 1156)                                                        \
  X(int32_t, m_SonyChaseMode, , 1160)                                                 \
  X(int32_t, m_SonyAutoChaseMode, , 1164)                                             \
  X(int32_t, m_SonyEditPresetMode, , 1168)                                            \
  X(int32_t, m_SonyVarispeedMode, , 1172)                                             \
  X(int32_t, m_SonyShuttleZeroMode, , 1176)                                           \
  X(int32_t, m_SonyEnableFlag, , 1180)                                                \
  X(int32_t, m_SonyFakeSmpteOutCue, , 1184)                                           \
  X(int32_t, m_SonyFakeSmpteOutCueAndGo, , 1188)                                      \
  X(int32_t, m_MidiID, , 1192)                                                        \
  X(int32_t, m_MMCEnableFlag, , 1196)                                                 \
  X(int32_t, m_ParallelMode, , 1200)                                                  \
  X(int32_t, m_WriteVerifyFlag, , 1204)                                               \
  X(int32_t, m_WriteVerifyDVDFlag, , 1208)                                            \
  X(int32_t, m_ArchiveDevice, , 1212)                                                 \
  X(int32_t, m_BeOSdevice, , 1216)                                                    \
  X(int32_t, m_BackupMode, , 1220)                                                    \
  X(int32_t, m_ShowSize, , 1224)                                                      \
  X(int32_t, m_FileNameOption, , 1228)                                                \
  X(int32_t, m_FileNameFormat, , 1232)                                                \
  X(char, m_FileNameTemplate, [257], 1236)                                            \
  X(uint8_t, m_reserved1493, [3], 1493)                                               \
  X(int32_t, m_ImportProjectStartTime, , 1496)                                        \
  X(int32_t, m_ExportFileFormat, , 1500)                                              \
  X(int32_t, m_ExportFillSilenceFormat, , 1504)                                       \
  X(int32_t, m_ExportRange, , 1508)                                                   \
  X(int32_t, m_ExportType, , 1512)                                                    \
  X(int32_t, m_ExportLeft, , 1516)                                                    \
  X(int32_t, m_ExportRight, , 1520)                                                   \
  X(int32_t, m_ImportDestination, , 1524)                                             \
  X(int32_t, m_RateConvertMode, , 1528)                                               \
  X(int32_t, m_ResampleAudioQualitySetting, , 1532)                                   \
  X(int32_t, m_DVDBurnMode, , 1536)                                                   \
  X(int32_t, m_DVDBurnSpeed, , 1540)                                                  \
  X(int32_t, m_NetworkInterfaceConfigFlag, , 1544)                                    \
  X(int32_t, m_NetworkServerConfiguredFlag, , 1548)                                   \
  X(char, m_NetworkMachineName, [17], 1552)                                           \
  X(char, m_NetworkServer0IP, [17], 1569)                                             \
  X(char, m_NetworkServer0Name, [64], 1586)                                           \
  X(char, m_NetworkServer0Share, [64], 1650)                                          \
  X(char, m_NetworkServer0ClientWorkgroup, [64], 1714)                                \
  X(char, m_NetworkPingIP, [17], 1778)                                                \
  X(uint8_t, m_reserved1795, [1], 1795)                                               \
  X(int32_t, m_NetworkControlFlag, , 1796)                                            \
  X(int32_t, m_TCPClientServerFlag, , 1800)                                           \
  X(int32_t, m_NetworkTransferProtocolFlag, , 1804)                                   \
  X(char, m_SupportEmail, [128], 1808)                                                \
  X(char, m_SalesEmail, [128], 1936)                                                  \
  X(int32_t, m_ZeroMode, , 2064)                                                      \
  X(int32_t, m_SyncFrames, , 2068)                                                    \
  X(int32_t, m_DefaultFFOAOffset, , 2072)                                             \
  X(int32_t, m_FrameCalcMode, , 2076)                                                 \
  X(int32_t, m_StartCount, , 2080)                                                    \
  X(int32_t, m_SyncMarkTriggerAllTracksFlag, , 2084)                                  \
  X(ChannelMaskTemplate<LogicalChannelMaskType>, m_SyncMarkTriggerTracksPref, , 2088) \
  X(int32_t, m_SyncMarkTriggerLevel, , 2096)                                          \
  X(int32_t, m_SyncMarkTriggerMode, , 2100)                                           \
  X(int32_t, m_DamselMode, , 2104)                                                    \
  X(int32_t, m_ClockMode, , 2108)                                                     \
  X(int32_t, m_CustomKeymap, , 2112)                                                  \
  X(int32_t, m_ShowRecoveryWarning, , 2116)

// The dialog task and the controller's task set preferences, and the
// prefs' import writes them, while the controller's tick, the engine's timer
// thread and the animation task read them: each is read and written whole
// (the fields stay plain, as the image's table reads and writes them).
template <class T>
T PrefsLoad(T const& field) {
  // atomic_ref is built on a non-const object here, so the cast is what lets a const getter use
  // it; the field is only read. Relaxed order promises a whole value but no order between fields:
  // a reader that already sees a new SlaveSync may still see the old PosSource. Settings that must
  // change together need more than two calls of these helpers.
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
// T is deduced from the field alone, and the new value always arrives as an int. The field must be
// aligned for atomic_ref, which holds for the int32_t rows because their offsets are multiples of
// 4.
template <class T>
void PrefsStore(T& field, int value) {
  // The cast turns the int into the field's own type. For the int32_t fields used with
  // MORVU_PREFS_INT it changes nothing, while a narrower field would lose the upper bits.
  std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}

// Makes a getter and a setter that share one name; the call picks by its argument, so SnapMode()
// reads and SnapMode(2) stores. The value is neither clamped nor reduced to 0 or 1:
// AutoPlayFlag(5) reads back as 5. Each use expands to complete function bodies, which is why the
// lines below carry no semicolon. Accessor and field names are given separately because they
// sometimes differ.
#define MORVU_PREFS_INT(Name, field)            \
  int Name() const { return PrefsLoad(field); } \
  void Name(int value) { PrefsStore(field, value); }

// The object's memory is the raw image, so the layout is part of the file format. A virtual
// function, a member outside the row list or a pointer among the fields would shift the offsets or
// put an address into the file. The reserved rows fill the gaps in front of aligned fields by
// name: the 2 bytes at 184 are followed by m_reserved186, so that the next int32_t starts at 188.
class Prefs {
 public:
  // The last row starts at 2116 and takes 4 bytes, which gives 2120. That is a multiple of 8 as
  // well as of 4, so neither alignment adds padding at the end. A row added or widened changes
  // this number and the form of every stored image.
  static constexpr int kImageSize = 2120;
  // Room for 256 characters and the terminator. The row list spells the same 257 out for both
  // templates, so the two places must change together, and with them the 3 reserved bytes behind
  // each template: 196 + 257 = 453, and 3 more reach 456.
  static constexpr int kTemplateSize = 257;
  // These constants are static and therefore take no bytes in the image.
  static constexpr char const* kDefaultSettings = "DEFAULT SETTINGS";
  static constexpr char const* kCurrentSettings = "CURRENT SETTINGS";

  // The rows declare their members without initial values, so a newly added field has no defined
  // content until the constructor gives it one.
  Prefs();
  ~Prefs();
  // A memberwise copy is complete, since no field points outside the record. It reads the members
  // directly and not through PrefsLoad, so it needs a source that no other task is writing at that
  // moment.
  Prefs(Prefs const&) = default;
  // Assignment replaces the whole record, identifiers such as CurProject and LastSaveID included.
  // The object stays at its address, so pointers obtained earlier from AdatParams() or a text
  // getter remain valid and show the new content.
  Prefs& operator=(Prefs const&) = default;

  // Every field to its default, "FileNameTemplate" excepted; a burn mode
  // other than 0 goes back to the normal mode (DMA) and is logged.
  void Reset();

  // Takes the text form, not the raw image; a stream written by Write belongs to Read. Since the
  // key table draws its offsets from the row list, a field that moves there moves for its key too.
  int Import(FileStream* stream);
  // Const, because filing the settings as text leaves the record as it is. The text form does not
  // depend on byte offsets in the file, unlike the image that Write produces.
  int Export(FileStream* stream) const;
  // The 2120-byte image in one raw read or write. A read that fails leaves
  // the record as it was.
  int Read(FileStream* stream);
  // The counterpart of Read: the bytes go out in member order, reserved ones included, without any
  // conversion. The result can therefore be read back only by code with the same row list and the
  // same byte order.
  int Write(FileStream* stream) const;

  // The rows of this block differ only in name and field. Where the two names part, the second
  // argument tells which stored setting is meant: ShowBackupSize works on m_ShowSize,
  // ResampleAudioQualityFormat on m_ResampleAudioQualitySetting, and RecoveryWarningEnabledFlag on
  // m_ShowRecoveryWarning. Swapping two fields of the same type here would still compile, so a new
  // line needs a check by eye.
  MORVU_PREFS_INT(CurProject, m_CurProject)
  MORVU_PREFS_INT(DigitalFormat, m_DigitalFormat)
  MORVU_PREFS_INT(SyncOutput, m_SyncOutput)
  MORVU_PREFS_INT(SlideUnits, m_SlideUnits)
  MORVU_PREFS_INT(RecordMode, m_RecordMode)
  MORVU_PREFS_INT(ArmMode, m_ArmMode)
  MORVU_PREFS_INT(SoloMode, m_SoloMode)
  MORVU_PREFS_INT(SnapMode, m_SnapMode)
  MORVU_PREFS_INT(VariSpeedUnits, m_VariSpeedUnits)
  MORVU_PREFS_INT(AutoPlayFlag, m_AutoPlayFlag)
  MORVU_PREFS_INT(AutoPunchFlag, m_AutoPunchFlag)
  MORVU_PREFS_INT(AutoInputFlag, m_AutoInputFlag)
  MORVU_PREFS_INT(PeakHoldTime, m_PeakHoldTime)
  MORVU_PREFS_INT(ClipHoldTime, m_ClipHoldTime)
  MORVU_PREFS_INT(WindRate, m_WindRate)
  MORVU_PREFS_INT(SaveStateDelay, m_SaveStateDelay)
  MORVU_PREFS_INT(DefaultField, m_DefaultField)
  MORVU_PREFS_INT(DiskLowMinutes, m_DiskLowMinutes)
  MORVU_PREFS_INT(BackupMode, m_BackupMode)
  MORVU_PREFS_INT(ShowBackupSize, m_ShowSize)
  MORVU_PREFS_INT(DefaultSmpteRate, m_DefaultSmpteRate)
  MORVU_PREFS_INT(DefaultAudioFormat, m_DefaultAudioFormat)
  MORVU_PREFS_INT(MorvuLinkID, m_MorvuLinkID)
  MORVU_PREFS_INT(StaticSmpteOutFlag, m_StaticSmpteOut)
  MORVU_PREFS_INT(LostSyncRecordFlag, m_LostSyncRecord)
  MORVU_PREFS_INT(ScreenSaverDelay, m_ScreenSaverDelay)
  MORVU_PREFS_INT(AdatRouting, m_AdatRouting)
  MORVU_PREFS_INT(SuperReclaimFlag, m_SuperReclaimFlag)
  MORVU_PREFS_INT(ParallelMode, m_ParallelMode)
  MORVU_PREFS_INT(AudioLevel, m_AudioLevel)
  MORVU_PREFS_INT(SyncFrames, m_SyncFrames)
  MORVU_PREFS_INT(DiskConfig, m_DiskConfig)
  MORVU_PREFS_INT(MonitorMode, m_MonitorMode)
  MORVU_PREFS_INT(WriteVerifyFlag, m_WriteVerifyFlag)
  MORVU_PREFS_INT(DefaultTimecodeFormat, m_DefaultTimecodeFormat)
  MORVU_PREFS_INT(DefaultBiphaseRate, m_DefaultBiphaseRate)
  MORVU_PREFS_INT(ScreenSaverEffectsFlag, m_ScreenSaverEffectsFlag)
  MORVU_PREFS_INT(SonyID, m_SonyID)
  MORVU_PREFS_INT(MidiID, m_MidiID)
  MORVU_PREFS_INT(CustomTracksPerDisk, m_CustomTracksPerDisk)
  MORVU_PREFS_INT(DigitalOutEmphasis, m_DigitalOutEmphasis)
  MORVU_PREFS_INT(TdifSamplePoint, m_TdifSamplePoint)
  MORVU_PREFS_INT(TdifSamplePoint48, m_TdifSamplePoint48)
  MORVU_PREFS_INT(TdifTrackGroup, m_TdifTrackGroup)
  MORVU_PREFS_INT(TdifTrackGroup48, m_TdifTrackGroup48)
  MORVU_PREFS_INT(TdifRephaseFlag, m_TdifRephaseFlag)
  MORVU_PREFS_INT(TdifRephaseFlag48, m_TdifRephaseFlag48)
  MORVU_PREFS_INT(TdifClockSource, m_TdifClockSource)
  MORVU_PREFS_INT(DefaultFFOAOffset, m_DefaultFFOAOffset)
  MORVU_PREFS_INT(FrameCalcMode, m_FrameCalcMode)
  MORVU_PREFS_INT(StartCount, m_StartCount)
  MORVU_PREFS_INT(UndoDimension, m_UndoDimension)
  MORVU_PREFS_INT(RechaseFlag, m_RechaseFlag)
  MORVU_PREFS_INT(SonyChaseMode, m_SonyChaseMode)
  MORVU_PREFS_INT(SonyAutoChaseMode, m_SonyAutoChaseMode)
  MORVU_PREFS_INT(SonyEditPresetMode, m_SonyEditPresetMode)
  MORVU_PREFS_INT(SonyVarispeedMode, m_SonyVarispeedMode)
  MORVU_PREFS_INT(SonyShuttleZeroMode, m_SonyShuttleZeroMode)
  MORVU_PREFS_INT(SonyEnableFlag, m_SonyEnableFlag)
  MORVU_PREFS_INT(SonyFakeSmpteOutCue, m_SonyFakeSmpteOutCue)
  MORVU_PREFS_INT(SonyFakeSmpteOutCueAndGo, m_SonyFakeSmpteOutCueAndGo)
  MORVU_PREFS_INT(AesMultiSyncChannelPair, m_AesMultiSyncChannelPair)
  MORVU_PREFS_INT(SyncMarkTriggerAllTracksFlag, m_SyncMarkTriggerAllTracksFlag)
  MORVU_PREFS_INT(SyncMarkTriggerLevel, m_SyncMarkTriggerLevel)
  MORVU_PREFS_INT(SyncMarkTriggerMode, m_SyncMarkTriggerMode)
  MORVU_PREFS_INT(AutoMarkInOutFlag, m_AutoMarkInOutFlag)
  MORVU_PREFS_INT(WriteVerifyDVDFlag, m_WriteVerifyDVDFlag)
  MORVU_PREFS_INT(ArchiveDevice, m_ArchiveDevice)
  MORVU_PREFS_INT(BeOSDevice, m_BeOSdevice)
  MORVU_PREFS_INT(FileNameOption, m_FileNameOption)
  MORVU_PREFS_INT(FileNameFormat, m_FileNameFormat)
  MORVU_PREFS_INT(ImportProjectStartTime, m_ImportProjectStartTime)
  MORVU_PREFS_INT(ExportFileFormat, m_ExportFileFormat)
  MORVU_PREFS_INT(ExportFillSilenceFormat, m_ExportFillSilenceFormat)
  MORVU_PREFS_INT(ExportRange, m_ExportRange)
  MORVU_PREFS_INT(ExportType, m_ExportType)
  MORVU_PREFS_INT(ExportLeft, m_ExportLeft)
  MORVU_PREFS_INT(ExportRight, m_ExportRight)
  MORVU_PREFS_INT(ImportDestination, m_ImportDestination)
  MORVU_PREFS_INT(RateConvertMode, m_RateConvertMode)
  MORVU_PREFS_INT(DVDBurnMode, m_DVDBurnMode)
  MORVU_PREFS_INT(DVDBurnSpeed, m_DVDBurnSpeed)
  MORVU_PREFS_INT(NetworkInterfaceConfiguredFlag, m_NetworkInterfaceConfigFlag)
  MORVU_PREFS_INT(NetworkServerConfiguredFlag, m_NetworkServerConfiguredFlag)
  MORVU_PREFS_INT(NetworkControlFlag, m_NetworkControlFlag)
  MORVU_PREFS_INT(NetworkTCPClientServerFlag, m_TCPClientServerFlag)
  MORVU_PREFS_INT(TrkArmGrouping, m_TrkArmGrouping)
  MORVU_PREFS_INT(SlaveSync, m_SlaveSync)
  MORVU_PREFS_INT(PosSource, m_PosSource)
  MORVU_PREFS_INT(SmpteRate, m_SMPTERate)
  MORVU_PREFS_INT(VideoRef, m_VideoRef)
  MORVU_PREFS_INT(SmpteLockSpeed, m_SMPTELockSpeed)
  MORVU_PREFS_INT(FreewheelFrames, m_FreewheelFrames)
  MORVU_PREFS_INT(BiphaseRate, m_BiphaseRate)
  MORVU_PREFS_INT(BiphaseBus, m_BiphaseBus)
  MORVU_PREFS_INT(MachineCtrlType, m_MachineCtrlType)
  MORVU_PREFS_INT(SDQFactor96k, m_SDQFactor96k)
  MORVU_PREFS_INT(SDQFactor192k, m_SDQFactor192k)
  MORVU_PREFS_INT(DamselMode, m_DamselMode)
  MORVU_PREFS_INT(LimitWaveMemMode, m_LimitWaveMemMode)
  MORVU_PREFS_INT(SettingsAsk, m_SettingsAsk)
  MORVU_PREFS_INT(SingleDiskConfigID, m_SingleDiskConfigID)
  MORVU_PREFS_INT(AESFlagIgnoreMode, m_AESFlagIgnoreMode)
  MORVU_PREFS_INT(ConvertOnUnmount, m_ConvertOnUnmount)
  MORVU_PREFS_INT(ShowSyncDriftMode, m_ShowSyncDriftMode)
  MORVU_PREFS_INT(StartUpSyncMode, m_StartUpSyncMode)
  MORVU_PREFS_INT(SyncThresholdAdjust, m_SyncThresholdAdjust)
  MORVU_PREFS_INT(PowerUpChaseFlag, m_PowerUpChaseFlag)
  MORVU_PREFS_INT(StartUpLinkMode, m_StartUpLinkMode)
  MORVU_PREFS_INT(Seamless64k, m_Seamless64k)
  MORVU_PREFS_INT(ResampleAudioQualityFormat, m_ResampleAudioQualitySetting)
  MORVU_PREFS_INT(DualDiskMirrorID, m_DualDiskMirrorID)
  MORVU_PREFS_INT(LiveRecord192Mode, m_LiveRecord192Mode)
  MORVU_PREFS_INT(PlaybackTracksMode, m_PlaybackTracksMode)
  MORVU_PREFS_INT(RecordOnChaseFlag, m_RecordOnChaseFlag)
  MORVU_PREFS_INT(NewProjectPerTakeFlag, m_NewProjectPerTakeFlag)
  MORVU_PREFS_INT(NewProjectNumber, m_NewProjectNumber)
  MORVU_PREFS_INT(SoloZoomAudio, m_SoloZoomAudio)
  MORVU_PREFS_INT(MaxJogRateFlag, m_MaxJogRateFlag)
  MORVU_PREFS_INT(DefaultClusterFillRatio, m_DefaultClusterFillRatio)
  MORVU_PREFS_INT(ClockMode, m_ClockMode)
  MORVU_PREFS_INT(MuteIOOnStopFlag, m_MuteIOOnStopFlag)
  MORVU_PREFS_INT(MMCEnableFlag, m_MMCEnableFlag)
  MORVU_PREFS_INT(NetworkTransferProtocolFlag, m_NetworkTransferProtocolFlag)
  MORVU_PREFS_INT(CustomKeymap, m_CustomKeymap)
  MORVU_PREFS_INT(MADIInputStatusChannel, m_MADIInputStatusChannel)
  MORVU_PREFS_INT(MADILegacy96kHzFlag, m_MADILegacy96kHzFlag)
  MORVU_PREFS_INT(MADIInterlaceChannels, m_MADIInterlaceChannels)
  MORVU_PREFS_INT(MADIOpticalIO, m_MADIOpticalIO)
  MORVU_PREFS_INT(ArrowKeyLocateFlag, m_ArrowKeyLocateFlag)
  MORVU_PREFS_INT(RecoveryWarningEnabledFlag, m_ShowRecoveryWarning)

  long DefaultSampleRate() const { return m_DefaultSampleRate; }
  // The interface uses long, the image 32 bits. Ordinary rates such as 48000 or 192000 fit easily;
  // where long has 64 bits, anything beyond the int32_t range would keep only its low 32 bits.
  void DefaultSampleRate(long rate) { m_DefaultSampleRate = static_cast<int32_t>(rate); }
  // The field is unsigned so that its top bit survives the widening: with only bit 31 set this
  // returns 2147483648 and not a negative number.
  unsigned long DefaultStartMask() const { return m_DefaultStartMask; }
  // Keeps bits 0 to 31 of the mask. Where unsigned long has 64 bits, the upper half is dropped
  // without notice.
  void DefaultStartMask(unsigned long mask) { m_DefaultStartMask = static_cast<uint32_t>(mask); }
  // The full unsigned 32-bit range is available, 0 to 4294967295, and 0 is not marked as special
  // here.
  unsigned long LastSaveID() const { return m_LastSaveID; }
  // Stores the id modulo 2 to the 32nd power: on a platform with 64-bit long, 4294967296 would be
  // kept as 0. The class does not count up by itself; the caller supplies each new id.
  void LastSaveID(unsigned long id) { m_LastSaveID = static_cast<uint32_t>(id); }
  // The one 16-bit setting of the record, at offset 184. It is unsigned, so values above 32767
  // come back as positive numbers.
  unsigned short DefaultWaveNoiseFloor() const { return m_DefaultWaveNoiseFloor; }
  // The parameter already has the width of the field, so a larger argument is cut at the call:
  // 65536 arrives here as 0.
  void DefaultWaveNoiseFloor(unsigned short floor) { m_DefaultWaveNoiseFloor = floor; }

  // No setter stands beside this getter, unlike AesMultiSyncChannelPair above. The value arrives
  // with the record as a whole, for instance through Read.
  int AesMultiStatusChannelPair() const { return m_AesMultiStatusChannelPair; }

  // "HideSubframes" holds the inverse.
  int ShowSubframes() const { return m_HideSubframes == 0 ? 1 : 0; }
  // Inverts and normalizes in one step: ShowSubframes(5) stores 0 and reads back as 1,
  // ShowSubframes(0) stores 1 and reads back as 0. Code that works on m_HideSubframes or its key
  // directly must use the opposite sense.
  void ShowSubframes(int show) { m_HideSubframes = show == 0 ? 1 : 0; }

  // Written out and not made by MORVU_PREFS_INT because its setter does more than store the value;
  // only reading is free of side effects.
  int ScrollProjectLedFlag() const { return m_ScrollProjectLedFlag; }
  // A value other than 1 also restarts the project number's scroll on the
  // lamps (three rounds).
  void ScrollProjectLedFlag(int flag);

  // The valid numbers are 0 to 23. An answer of 0 is ambiguous: it can be the stored value or the
  // reply to a number outside the array, such as -1 or 24, so a caller that needs the difference
  // must check the number first.
  int InputRouting(int n) const { return n >= 0 && n < 24 ? m_AdatIn[n] : 0; }
  // The test keeps a bad number from overwriting neighbouring settings: entry 24 of m_AdatIn would
  // be the first entry of m_AdatOut, as 696 + 24 * 4 = 792. The value itself is not checked.
  void InputRouting(int n, int value) {
    if (n >= 0 && n < 24) m_AdatIn[n] = value;
  }
  // Inputs and outputs have separate tables, so the same n may lead to different values in the
  // two, and setting one leaves the other alone.
  int OutputRouting(int n) const { return n >= 0 && n < 24 ? m_AdatOut[n] : 0; }
  // The same bounds as for the inputs matter here as well: the 24 entries end at 888, where
  // m_EightBusMode begins.
  void OutputRouting(int n, int value) {
    if (n >= 0 && n < 24) m_AdatOut[n] = value;
  }
  // Eight masks, numbered 0 to 7. Each is a signed int, so a mask with bit 31 set reads as a
  // negative number although its bits are intact.
  int CustomGroupMask(int n) const { return n >= 0 && n < 8 ? m_CustomGroupMask[n] : 0; }
  // Replaces the whole mask of group n. To switch a single bit, the caller reads the mask, changes
  // it and stores it back, and these are two separate calls.
  void CustomGroupMask(int n, int value) {
    if (n >= 0 && n < 8) m_CustomGroupMask[n] = value;
  }
  // Answers 0 for a number outside 0 to 7, which looks the same as a stored id of 0.
  unsigned long LastVolumeID(int n) const { return n >= 0 && n < 8 ? m_LastVolumeID[n] : 0; }
  // Two limits apply: a number outside 0 to 7 is dropped, and an id keeps only its low 32 bits
  // where unsigned long is wider.
  void LastVolumeID(int n, unsigned long id) {
    if (n >= 0 && n < 8) m_LastVolumeID[n] = static_cast<uint32_t>(id);
  }
  // Three entries, 0 to 2. The numbering starts at zero, so a switch that the user knows as the
  // third is n = 2.
  int FootSwitchAssign(int n) const { return n >= 0 && n < 3 ? m_FootSwitchAssign[n] : 0; }
  // A call with n = 3 does nothing; without the test it would write into m_MMCLocateAssign, which
  // starts directly behind the three entries at 608.
  void FootSwitchAssign(int n, int value) {
    if (n >= 0 && n < 3) m_FootSwitchAssign[n] = value;
  }
  // Eight entries, 0 to 7, read with the same bounds that the setter uses, so what was stored
  // under a valid number comes back unchanged.
  int MMCLocateAssign(int n) const { return n >= 0 && n < 8 ? m_MMCLocateAssign[n] : 0; }
  // Stores one assignment and leaves the other seven alone. Two numbers may hold the same value,
  // as duplicates are not looked for.
  void MMCLocateAssign(int n, int value) {
    if (n >= 0 && n < 8) m_MMCLocateAssign[n] = value;
  }
  // Accepts 0 to 7, but the effect is visible only for 0 to 6: EnableDiskID(3, 0) makes
  // IsDiskIDEnabled(3) false, while EnableDiskID(7, 0) changes the stored flag and not the answer.
  // There is no getter for the raw flag.
  void EnableDiskID(int n, int flag) {
    if (n >= 0 && n < 8) m_EnableDiskID[n] = flag;
  }
  // Ids 0 to 6 by their flag; every id of 7 or more counts as enabled
  // ("EnableDiskID7" is filed but not consulted).
  bool IsDiskIDEnabled(int id) const {
    // This comes before the array access and so doubles as its upper bound: id 8 or 100 returns
    // here and does not reach m_EnableDiskID, which has 8 entries.
    if (id >= 7) return true;
    // The left side is tested first, so a negative id yields false without touching the array. Any
    // flag other than 0 counts as enabled, not just 1.
    return id >= 0 && m_EnableDiskID[id] != 0;
  }

  // Hands out a copy of the mask; changing that copy leaves the setting alone until it is passed
  // to the setter.
  ChannelMaskTemplate<LogicalChannelMaskType> PlaybackTracksMask() const {
    return m_PlaybackTracksMask;
  }
  // Replaces the whole mask, so a caller that wants to change one channel must start from the
  // current mask. PlaybackTracksMode is a separate field and is not adjusted to match.
  void PlaybackTracksMask(ChannelMaskTemplate<LogicalChannelMaskType> mask) {
    m_PlaybackTracksMask = mask;
  }
  // Also a copy. The mask is independent of SyncMarkTriggerAllTracksFlag: this getter returns the
  // stored channels whatever the flag says, so the caller has to combine the two.
  ChannelMaskTemplate<LogicalChannelMaskType> SyncMarkTriggerTracksPref() const {
    return m_SyncMarkTriggerTracksPref;
  }
  // Stores the channels without touching SyncMarkTriggerAllTracksFlag, so a chosen set of tracks
  // is kept even while that flag is on.
  void SyncMarkTriggerTracksPref(ChannelMaskTemplate<LogicalChannelMaskType> mask) {
    m_SyncMarkTriggerTracksPref = mask;
  }

  // Points at the live block inside the record, not at a copy: a write through it changes the
  // preference at once and bypasses any setter. The pointer is valid as long as this object lives,
  // and the caller must not free it.
  AdatParameters* AdatParams() { return &m_AdatParams; }
  // A second block of its own: m_AdatParams runs from 984 to 1055 and this one from 1056 to 1127,
  // 72 bytes each. A change to one does not carry over to the other.
  AdatParameters* AdatParams48() { return &m_AdatParams48; }
  // Copies the pointed-to block, so the caller's object may go away afterwards. A null pointer
  // keeps the current parameters; it does not restore defaults.
  void AdatParams(AdatParameters const* params) {
    if (params != nullptr) m_AdatParams = *params;
  }
  // Follows the same null rule as AdatParams. Code that wants both blocks equal must call both
  // setters.
  void AdatParams48(AdatParameters const* params) {
    if (params != nullptr) m_AdatParams48 = *params;
  }

  // The two templates: the field is filled with blanks, at most 256
  // characters are copied and the text ends right after them.
  char const* NewProjectTemplate() const { return m_NewProjectTemplate; }
  // A three-character text such as ABC ends with its terminator at index 3, and blanks stay behind
  // it. With 256 characters the terminator takes the last index, 256. Code that compares or files
  // the raw bytes sees the blanks too, while string functions stop at the terminator.
  void NewProjectTemplate(char const* text);
  char const* FileNameTemplate() const { return m_FileNameTemplate; }
  // This is the text that Reset leaves alone, so a template set here outlives a return to the
  // defaults. It is replaced by this setter or when another record is loaded or assigned.
  void FileNameTemplate(char const* text);

  // The other texts: at most the field's width - 1 characters, terminated.
  char const* NetworkMachineName() const { return m_NetworkMachineName; }
  // The field has 17 bytes, so at most 16 characters are kept and a longer name is cut.
  void NetworkMachineName(char const* text);
  // Like the other text getters, this returns a pointer into the record: the caller does not own
  // it, and a later setter call changes the text behind it. A caller that needs the old text must
  // copy it first.
  char const* NetworkServerIP() const { return m_NetworkServer0IP; }
  // The 16 usable characters are enough for a dotted IPv4 address, whose longest form has 15. The
  // address is kept as text.
  void NetworkServerIP(char const* text);
  char const* NetworkServerName() const { return m_NetworkServer0Name; }
  // Up to 63 characters fit, as the field is 64 bytes wide. The server's address is a separate
  // field, so a new name does not change NetworkServerIP.
  void NetworkServerName(char const* text);
  char const* NetworkServerShare() const { return m_NetworkServer0Share; }
  // Also 63 characters at most. The share is held apart from the server name, and code that needs
  // a full path has to join the two itself.
  void NetworkServerShare(char const* text);
  char const* NetworkClientWorkgroup() const { return m_NetworkServer0ClientWorkgroup; }
  // Limited to 63 characters like the server's name and share; its field, at 1714, belongs to the
  // same group of server settings.
  void NetworkClientWorkgroup(char const* text);
  char const* SupportEmail() const { return m_SupportEmail; }
  // Keeps up to 127 characters, since the field is 128 bytes wide and the last place is needed for
  // the terminator.
  void SupportEmail(char const* text);
  char const* SalesEmail() const { return m_SalesEmail; }
  // Has the same limit of 127 characters and its own field at 1936, directly behind the support
  // address: 1808 + 128 = 1936.
  void SalesEmail(char const* text);

 private:
  // A member function, because only the class can name the private fields whose offsets are to be
  // compared with the list; static, because no object is needed for that.
  static void CheckLayout();
  // Keeps a text field of a foreign image inside its field.
  void TerminateTexts();

// Turns one row into one member and ignores the offset, which is left to the checks. The row of
// m_FootSwitchAssign becomes int32_t m_FootSwitchAssign[3]; an empty array argument, as for
// m_CurProject, gives a plain int32_t. Fields without an accessor, such as m_SettingsDefault and
// m_LinkCableMode, still hold their place in the image, and the attribute keeps the compiler quiet
// about them. A type with a comma in its template arguments would break a row into too many
// arguments.
#define MORVU_PREFS_MEMBER(type, field, array, offset) [[maybe_unused]] type field array;
  MORVU_PREFS_IMAGE(MORVU_PREFS_MEMBER)
#undef MORVU_PREFS_MEMBER
};

#undef MORVU_PREFS_INT

// Stops the build when the total changes, for example if ChannelMaskTemplate or AdatParameters
// grows or padding slips in. It cannot notice two int32_t rows that trade places, as the sum stays
// 2120; that takes the comparison of each offset.
static_assert(sizeof(Prefs) == Prefs::kImageSize);
