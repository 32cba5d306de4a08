// The preferences of the machine: the settings that outlive a project.
#include "model/Prefs.h"

#include <cstdio>
#include <cstring>

#include "RTXDebug.h"
#include "model/ControllerHooks.h"
#include "file/filelib/records/FileStream.h"

namespace {

// How one row of the key table is filed.
enum Kind : uint8_t { kInt, kShort, kText, kMask, kAdat };

// Defaults of text and mask rows.
enum : int32_t {
  // Codes kept in a row's value or text column; DefaultText and DefaultMask turn them into the
  // actual text or mask. They share one numbering, so a text row must carry a text code:
  // DefaultText gives an empty text for kEmpty and for the mask codes alike.
  kEmpty,
  kMachineName,
  kNoAddress,
  kDefaultSettingsText,
  kSupport,
  kSales,
  // DefaultMask marks this mask invalid, which is kept apart from a mask without tracks, the
  // kEmptyMask below.
  kInvalidMask,
  kEmptyMask,
  kTrack1,
};

// Row flags: where the default of element n is not the row's value.
enum : uint8_t {
  // Separate bits, as a row can carry more than one: the AdatIn row has kIndexed and kTextFixed,
  // so Reset gives element 5 the value 5 while a missing key gives -1.
  kIndexed = 1,       // n
  kTextFixed = 2,     // the text default is the row's value even so
  kFirst63 = 4,       // 63 for element 0, else the value
  kFootSwitches = 8,  // -3, -2, -1
  kHeld = 16,         // the text default is what the field holds
};

// What happens around a row besides storing the value.
enum Special : uint8_t {
  // One value per row, not bits, so a row has at most one special treatment.
  kNone,
  kDiscard,          // read, then 0: the value is never used
  kExportFormat,     // a value above 1 becomes 2
  kTemplate,         // "NewProjectTemplate"
  kSettingsDefault,  // derived from the template on output
  kPlaybackMask,     // an all-zero mask becomes track 1
  // Reset skips the row, so the file name text survives it.
  kKeepOnReset,      // "FileNameTemplate"
  kBurnMode,         // Reset handles it first
};

// The byte offset of every field of the image, by the field's name.
namespace prefs_image {
// Expanded once per field of the image list; the type and array columns are dropped and the
// enumerator takes the field's own name. The namespace around it keeps those names apart from the
// members of Prefs.
#define MORVU_PREFS_OFFSET(type, field, array, offset) field = offset,
enum Offset : uint16_t { MORVU_PREFS_IMAGE(MORVU_PREFS_OFFSET) };
#undef MORVU_PREFS_OFFSET
}  // namespace prefs_image

// One line of the table that drives Reset, Export, Import and TerminateTexts. Each of them walks
// kRows, finds the field at offset bytes from the start of the object and treats it by its kind,
// so a new setting of a known kind needs an image entry and a row but no code of its own. The
// order of the rows is the order of the keys in the text record, and Import depends on it where
// one row looks at a field that an earlier row filled.
struct Row {
  char const* key;  // a format with one number for the rows of several keys
  // Comes from prefs_image, whose numbers CheckLayout compares with the real members. Element n of
  // a kInt row lies at offset + 4 * n.
  uint16_t offset;
  uint8_t kind;
  uint16_t count;  // keys of the row; the field width of a text
  // This default and the next may differ: AudioLevel becomes 40 on a reset but 0 when its key is
  // missing from the record.
  int32_t value;   // the default Reset sets
  int32_t text;    // the default of a key missing from a text record
  uint8_t flags;
  uint8_t special;
};

// In the order of the text record.
constexpr Row kRows[] = {
    {"CurProject", prefs_image::m_CurProject, kInt, 1, 1, 1, 0, kNone},
    {"DigitalInLeft", prefs_image::m_DigitalInLeft, kInt, 1, -1, -1, 0, kNone},
    {"DigitalInRight", prefs_image::m_DigitalInRight, kInt, 1, -1, -1, 0, kNone},
    {"DigitalOutLeft", prefs_image::m_DigitalOutLeft, kInt, 1, -1, -1, 0, kNone},
    {"DigitalOutRight", prefs_image::m_DigitalOutRight, kInt, 1, -1, -1, 0, kNone},
    {"DigitalFormat", prefs_image::m_DigitalFormat, kInt, 1, 0, 0, 0, kNone},
    {"SyncOutput", prefs_image::m_SyncOutput, kInt, 1, 0, 0, 0, kNone},
    {"SlideUnits", prefs_image::m_SlideUnits, kInt, 1, 1, 1, 0, kNone},
    {"RecordMode", prefs_image::m_RecordMode, kInt, 1, 0, 0, 0, kNone},
    {"ArmMode", prefs_image::m_ArmMode, kInt, 1, 0, 0, 0, kNone},
    {"SoloMode", prefs_image::m_SoloMode, kInt, 1, 0, 0, 0, kNone},
    {"SnapMode", prefs_image::m_SnapMode, kInt, 1, 0, 0, 0, kNone},
    {"VariSpeedUnits", prefs_image::m_VariSpeedUnits, kInt, 1, 0, 0, 0, kNone},
    {"AutoPlayFlag", prefs_image::m_AutoPlayFlag, kInt, 1, 0, 0, 0, kNone},
    {"AutoPunchFlag", prefs_image::m_AutoPunchFlag, kInt, 1, 0, 0, 0, kNone},
    {"AutoInputFlag", prefs_image::m_AutoInputFlag, kInt, 1, 1, 1, 0, kNone},
    {"PeakHoldTime", prefs_image::m_PeakHoldTime, kInt, 1, 1, 1, 0, kNone},
    {"ClipHoldTime", prefs_image::m_ClipHoldTime, kInt, 1, -1, -1, 0, kNone},
    {"WindRate", prefs_image::m_WindRate, kInt, 1, 8, 8, 0, kNone},
    {"SaveStateDelay", prefs_image::m_SaveStateDelay, kInt, 1, 1, 1, 0, kNone},
    {"DefaultField", prefs_image::m_DefaultField, kInt, 1, 0, 0, 0, kNone},
    {"HideSubframes", prefs_image::m_HideSubframes, kInt, 1, 0, 0, 0, kNone},
    {"DiskLowMinutes", prefs_image::m_DiskLowMinutes, kInt, 1, 5, 5, 0, kNone},
    {"BackupMode", prefs_image::m_BackupMode, kInt, 1, 0, 0, 0, kNone},
    {"ShowSize", prefs_image::m_ShowSize, kInt, 1, 1, 1, 0, kNone},
    {"DefaultSampleRate", prefs_image::m_DefaultSampleRate, kInt, 1, 48000, 48000, 0, kNone},
    {"DefaultSmpteRate", prefs_image::m_DefaultSmpteRate, kInt, 1, 5, 5, 0, kNone},
    {"DefaultAudioFormat", prefs_image::m_DefaultAudioFormat, kInt, 1, 2, 2, 0, kNone},
    {"MorvuLinkID", prefs_image::m_MorvuLinkID, kInt, 1, 1, 1, 0, kNone},
    {"StaticSmpteOut", prefs_image::m_StaticSmpteOut, kInt, 1, 1, 1, 0, kNone},
    {"LostSyncRecord", prefs_image::m_LostSyncRecord, kInt, 1, 0, 0, 0, kNone},
    {"ScreenSaverDelay", prefs_image::m_ScreenSaverDelay, kInt, 1, 60, 60, 0, kNone},
    {"ScrollProjectLedFlag", prefs_image::m_ScrollProjectLedFlag, kInt, 1, 0, 0, 0, kNone},
    {"AdatRouting", prefs_image::m_AdatRouting, kInt, 1, 0, 0, 0, kNone},
    {"AdatIn%02d", prefs_image::m_AdatIn, kInt, 24, 0, -1, kIndexed | kTextFixed, kNone},
    {"AdatOut%02d", prefs_image::m_AdatOut, kInt, 24, 0, 0, kIndexed, kNone},
    {"SuperReclaimFlag", prefs_image::m_SuperReclaimFlag, kInt, 1, 1, 1, 0, kNone},
    {"ParallelMode", prefs_image::m_ParallelMode, kInt, 1, 2, 0, 0, kNone},
    {"LinkCableMode", prefs_image::m_LinkCableMode, kInt, 1, 0, 0, 0, kNone},
    {"AudioLevel", prefs_image::m_AudioLevel, kInt, 1, 40, 0, 0, kNone},
    {"EightBusMode", prefs_image::m_EightBusMode, kInt, 1, 0, 0, 0, kNone},
    {"ZeroMode", prefs_image::m_ZeroMode, kInt, 1, 1, 1, 0, kNone},
    {"SyncFrames", prefs_image::m_SyncFrames, kInt, 1, 0, 0, 0, kNone},
    {"DiskConfig", prefs_image::m_DiskConfig, kInt, 1, 4, 4, 0, kNone},
    {"DefaultStartMask", prefs_image::m_DefaultStartMask, kInt, 1, 0, 0, 0, kNone},
    {"MonitorMode", prefs_image::m_MonitorMode, kInt, 1, 0, 0, 0, kNone},
    {"LastSaveID", prefs_image::m_LastSaveID, kInt, 1, 0, 0, 0, kNone},
    {"WriteVerifyFlag", prefs_image::m_WriteVerifyFlag, kInt, 1, 0, 0, 0, kNone},
    {"DefaultTimecodeFormat", prefs_image::m_DefaultTimecodeFormat, kInt, 1, 1, 1, 0, kNone},
    {"DefaultBiphaseRate", prefs_image::m_DefaultBiphaseRate, kInt, 1, 0, 0, 0, kNone},
    {"ScreenSaverEffectsFlag", prefs_image::m_ScreenSaverEffectsFlag, kInt, 1, 1, 1, 0, kNone},
    {"ScreenSaverCustomFlag", prefs_image::m_ScreenSaverCustomFlag, kInt, 1, 1, 1, 0, kNone},
    {"SonyID", prefs_image::m_SonyID, kInt, 1, 5, 5, 0, kNone},
    {"MidiID", prefs_image::m_MidiID, kInt, 1, 127, 127, 0, kNone},
    {"CustomClusterSize", prefs_image::m_CustomClusterSize, kInt, 1, 2, 2, 0, kNone},
    {"CustomTracksPerDisk", prefs_image::m_CustomTracksPerDisk, kInt, 1, 24, 24, 0, kNone},
    {"CustomGroupMask%02d", prefs_image::m_CustomGroupMask, kInt, 8, 0, 0, kFirst63, kNone},
    {"DigitalOutEmphasis", prefs_image::m_DigitalOutEmphasis, kInt, 1, 3, 3, 0, kNone},
    {"TdifSamplePoint", prefs_image::m_TdifSamplePoint, kInt, 1, 0, 0, 0, kNone},
    {"TdifSamplePoint48", prefs_image::m_TdifSamplePoint48, kInt, 1, 0, 0, 0, kNone},
    {"TdifTrackGroup", prefs_image::m_TdifTrackGroup, kInt, 1, 1, 0, 0, kNone},
    {"TdifTrackGroup48", prefs_image::m_TdifTrackGroup48, kInt, 1, 1, 0, 0, kNone},
    {"TdifRephaseFlag", prefs_image::m_TdifRephaseFlag, kInt, 1, 0, 0, 0, kNone},
    {"TdifRephaseFlag48", prefs_image::m_TdifRephaseFlag48, kInt, 1, 0, 0, 0, kNone},
    {"TdifClockSource", prefs_image::m_TdifClockSource, kInt, 1, 0, 0, 0, kNone},
    {"DefaultFFOAOffset", prefs_image::m_DefaultFFOAOffset, kInt, 1, 0xC0000, 0xC0000, 0, kNone},
    {"FrameCalcMode", prefs_image::m_FrameCalcMode, kInt, 1, 0, 0, 0, kDiscard},
    {"LastVolumeID%02d", prefs_image::m_LastVolumeID, kInt, 8, 0, 0, 0, kNone},
    {"StartCount", prefs_image::m_StartCount, kInt, 1, 0, 0, 0, kDiscard},
    {"UndoDimension", prefs_image::m_UndoDimension, kInt, 1, 10, 10, 0, kNone},
    {"RechaseFlag", prefs_image::m_RechaseFlag, kInt, 1, 1, 1, 0, kNone},
    {"SonyChaseMode", prefs_image::m_SonyChaseMode, kInt, 1, 1, 1, 0, kNone},
    {"SonyAutoChaseMode", prefs_image::m_SonyAutoChaseMode, kInt, 1, 1, 1, 0, kNone},
    {"SonyEditPresetMode", prefs_image::m_SonyEditPresetMode, kInt, 1, 0, 0, 0, kNone},
    {"SonyVarispeedMode", prefs_image::m_SonyVarispeedMode, kInt, 1, 0, 0, 0, kNone},
    {"SonyShuttleZeroMode", prefs_image::m_SonyShuttleZeroMode, kInt, 1, 0, 0, 0, kNone},
    {"SonyEnableFlag", prefs_image::m_SonyEnableFlag, kInt, 1, 0, 0, 0, kNone},
    {"SonyFakeSmpteOutCue", prefs_image::m_SonyFakeSmpteOutCue, kInt, 1, 0, 0, 0, kNone},
    {"SonyFakeSmpteOutCueAndGo", prefs_image::m_SonyFakeSmpteOutCueAndGo, kInt, 1, 0, 0, 0, kNone},
    {"AesMultiSyncChannelPair", prefs_image::m_AesMultiSyncChannelPair, kInt, 1, 0, 0, 0, kNone},
    {"AesMultiStatusChannelPair", prefs_image::m_AesMultiStatusChannelPair, kInt, 1, 0, 0, 0,
     kNone},
    {"DigitalInTracksPref", prefs_image::m_DigitalInTracksPref, kMask, 1, kInvalidMask,
     kInvalidMask, 0, kNone},
    {"DigitalInAllTracksFlag", prefs_image::m_DigitalInAllTracksFlag, kInt, 1, 1, 0, 0, kNone},
    {"DefaultWaveNoiseFloor", prefs_image::m_DefaultWaveNoiseFloor, kShort, 1, 2, 2, 0, kNone},
    {"SyncMarkTriggerTracksPref", prefs_image::m_SyncMarkTriggerTracksPref, kMask, 1, kInvalidMask,
     kInvalidMask, 0, kNone},
    {"SyncMarkTriggerAllTracksFlag", prefs_image::m_SyncMarkTriggerAllTracksFlag, kInt, 1, 1, 1, 0,
     kNone},
    {"SyncMarkTriggerLevel", prefs_image::m_SyncMarkTriggerLevel, kInt, 1, -10, -10, 0, kNone},
    {"SyncMarkTriggerMode", prefs_image::m_SyncMarkTriggerMode, kInt, 1, 0, 0, 0, kNone},
    {"AutoMarkInOutFlag", prefs_image::m_AutoMarkInOutFlag, kInt, 1, 0, 0, 0, kNone},
    {"WriteVerifyDVDFlag", prefs_image::m_WriteVerifyDVDFlag, kInt, 1, 1, 1, 0, kNone},
    {"ArchiveDevice", prefs_image::m_ArchiveDevice, kInt, 1, -1, -1, 0, kNone},
    {"BeOSdevice", prefs_image::m_BeOSdevice, kInt, 1, -1, -1, 0, kNone},
    {"FileNameOption", prefs_image::m_FileNameOption, kInt, 1, 0, 0, 0, kNone},
    {"FileNameFormat", prefs_image::m_FileNameFormat, kInt, 1, 1, 1, 0, kNone},
    {"FileNameTemplate", prefs_image::m_FileNameTemplate, kText, 257, kEmpty, kEmpty, 0,
     kKeepOnReset},
    {"ImportProjectStartTime", prefs_image::m_ImportProjectStartTime, kInt, 1, 0, 0, 0, kNone},
    {"ExportFileFormat", prefs_image::m_ExportFileFormat, kInt, 1, 2, 2, 0, kExportFormat},
    {"ExportFillSilenceFormat", prefs_image::m_ExportFillSilenceFormat, kInt, 1, 2, 2, 0, kNone},
    {"ExportRange", prefs_image::m_ExportRange, kInt, 1, 4, 4, 0, kNone},
    {"ExportType", prefs_image::m_ExportType, kInt, 1, 0, 0, 0, kNone},
    {"ExportLeft", prefs_image::m_ExportLeft, kInt, 1, 0, 0, 0, kNone},
    {"ExportRight", prefs_image::m_ExportRight, kInt, 1, 0, 0, 0, kNone},
    {"ImportDestination", prefs_image::m_ImportDestination, kInt, 1, 2, 2, 0, kNone},
    {"RateConvertMode", prefs_image::m_RateConvertMode, kInt, 1, 0, 0, 0, kNone},
    {"DVDBurnMode", prefs_image::m_DVDBurnMode, kInt, 1, 0, 0, 0, kBurnMode},
    {"DVDBurnSpeed", prefs_image::m_DVDBurnSpeed, kInt, 1, 0, 0, 0, kNone},
    {"NetworkInterfaceConfigFlag", prefs_image::m_NetworkInterfaceConfigFlag, kInt, 1, 0, 0, 0,
     kNone},
    {"NetworkServerConfiguredFlag", prefs_image::m_NetworkServerConfiguredFlag, kInt, 1, 0, 0, 0,
     kNone},
    {"NetworkMachineName", prefs_image::m_NetworkMachineName, kText, 17, kMachineName, kMachineName,
     0, kNone},
    {"NetworkServer0IP", prefs_image::m_NetworkServer0IP, kText, 17, kNoAddress, kNoAddress, 0,
     kNone},
    {"NetworkServer0Name", prefs_image::m_NetworkServer0Name, kText, 64, kEmpty, kEmpty, 0, kNone},
    {"NetworkServer0Share", prefs_image::m_NetworkServer0Share, kText, 64, kEmpty, kEmpty, 0,
     kNone},
    {"NetworkServer0ClientWorkgroup", prefs_image::m_NetworkServer0ClientWorkgroup, kText, 64,
     kEmpty, kEmpty, 0, kNone},
    {"NetworkPingIP", prefs_image::m_NetworkPingIP, kText, 17, kNoAddress, kNoAddress, 0, kNone},
    {"NetworkControlFlag", prefs_image::m_NetworkControlFlag, kInt, 1, 0, 0, 0, kNone},
    {"TCPClientServerFlag", prefs_image::m_TCPClientServerFlag, kInt, 1, 0, 0, 0, kNone},
    {"TrkArmGrouping", prefs_image::m_TrkArmGrouping, kInt, 1, 1, 1, 0, kNone},
    {"SlaveSync", prefs_image::m_SlaveSync, kInt, 1, 0, 0, 0, kNone},
    {"PosSource", prefs_image::m_PosSource, kInt, 1, 1, 1, 0, kNone},
    {"SMPTERate", prefs_image::m_SMPTERate, kInt, 1, 5, 5, 0, kNone},
    {"VideoRef", prefs_image::m_VideoRef, kInt, 1, 3, 3, 0, kNone},
    {"SMPTELockSpeed", prefs_image::m_SMPTELockSpeed, kInt, 1, 1, 1, 0, kNone},
    {"FreewheelFrames", prefs_image::m_FreewheelFrames, kInt, 1, 10, 10, 0, kNone},
    {"BiphaseRate", prefs_image::m_BiphaseRate, kInt, 1, 2, 2, 0, kNone},
    {"BiphaseBus", prefs_image::m_BiphaseBus, kInt, 1, 0, 0, 0, kNone},
    {"MachineCtrlType", prefs_image::m_MachineCtrlType, kInt, 1, 0, 0, 0, kNone},
    {"SDQFactor96k", prefs_image::m_SDQFactor96k, kInt, 1, 1, 1, 0, kNone},
    {"SDQFactor192k", prefs_image::m_SDQFactor192k, kInt, 1, 1, 1, 0, kNone},
    {"", prefs_image::m_AdatParams, kAdat, 18, 0, 0, kHeld, kNone},
    {"48", prefs_image::m_AdatParams48, kAdat, 18, 0, 0, kHeld, kNone},
    {"DamselMode", prefs_image::m_DamselMode, kInt, 1, 0, 0, 0, kNone},
    {"LimitWaveMemMode", prefs_image::m_LimitWaveMemMode, kInt, 1, 1, 1, 0, kNone},
    {"NewProjectTemplate", prefs_image::m_NewProjectTemplate, kText, 257, kDefaultSettingsText,
     kEmpty, 0, kTemplate},
    {"SettingsDefault", prefs_image::m_SettingsDefault, kInt, 1, 0, 0, 0, kSettingsDefault},
    {"SettingsAsk", prefs_image::m_SettingsAsk, kInt, 1, 0, 0, 0, kNone},
    {"SingleDiskConfigID", prefs_image::m_SingleDiskConfigID, kInt, 1, 0, 0, 0, kNone},
    {"AESFlagIgnoreMode", prefs_image::m_AESFlagIgnoreMode, kInt, 1, 0, 0, 0, kNone},
    {"ConvertOnUnmount", prefs_image::m_ConvertOnUnmount, kInt, 1, 1, 1, 0, kNone},
    {"ShowSyncDriftMode", prefs_image::m_ShowSyncDriftMode, kInt, 1, 0, 0, 0, kNone},
    {"StartUpSyncMode", prefs_image::m_StartUpSyncMode, kInt, 1, 0, 0, 0, kNone},
    {"SyncThresholdAdjust", prefs_image::m_SyncThresholdAdjust, kInt, 1, 1, 1, 0, kNone},
    {"PowerUpChaseFlag", prefs_image::m_PowerUpChaseFlag, kInt, 1, 0, 0, 0, kNone},
    {"StartUpLinkMode", prefs_image::m_StartUpLinkMode, kInt, 1, 0, 0, 0, kNone},
    {"Seamless64k", prefs_image::m_Seamless64k, kInt, 1, 0, 0, 0, kNone},
    {"ResampleAudioQualitySetting", prefs_image::m_ResampleAudioQualitySetting, kInt, 1, 2, 2, 0,
     kNone},
    {"DualDiskMirrorID", prefs_image::m_DualDiskMirrorID, kInt, 1, 0, 0, 0, kNone},
    {"LiveRecord192Mode", prefs_image::m_LiveRecord192Mode, kInt, 1, 1, 1, 0, kNone},
    {"PlaybackTracksMode", prefs_image::m_PlaybackTracksMode, kInt, 1, 0, 0, 0, kNone},
    {"PlaybackTracksMask", prefs_image::m_PlaybackTracksMask, kMask, 1, kTrack1, kEmptyMask, 0,
     kPlaybackMask},
    {"RecordOnChaseFlag", prefs_image::m_RecordOnChaseFlag, kInt, 1, 0, 0, 0, kNone},
    {"NewProjectPerTakeFlag", prefs_image::m_NewProjectPerTakeFlag, kInt, 1, 0, 0, 0, kNone},
    {"NewProjectNumber", prefs_image::m_NewProjectNumber, kInt, 1, 0, 0, 0, kNone},
    {"SoloZoomAudio", prefs_image::m_SoloZoomAudio, kInt, 1, 0, 0, 0, kNone},
    {"MaxJogRateFlag", prefs_image::m_MaxJogRateFlag, kInt, 1, 1, 1, 0, kNone},
    {"DefaultClusterFillRatio", prefs_image::m_DefaultClusterFillRatio, kInt, 1, 85, 85, 0, kNone},
    {"ClockMode", prefs_image::m_ClockMode, kInt, 1, 1, 1, 0, kNone},
    {"MuteIOOnStopFlag", prefs_image::m_MuteIOOnStopFlag, kInt, 1, 0, 0, 0, kNone},
    {"MMCEnableFlag", prefs_image::m_MMCEnableFlag, kInt, 1, 0, 0, 0, kNone},
    {"NetworkTransferProtocolFlag", prefs_image::m_NetworkTransferProtocolFlag, kInt, 1, 1, 1, 0,
     kNone},
    {"SupportEmail", prefs_image::m_SupportEmail, kText, 128, kSupport, kSupport, 0, kNone},
    {"SalesEmail", prefs_image::m_SalesEmail, kText, 128, kSales, kSales, 0, kNone},
    {"CustomKeymap", prefs_image::m_CustomKeymap, kInt, 1, 0, 0, 0, kNone},
    {"MADIInputStatusChannel", prefs_image::m_MADIInputStatusChannel, kInt, 1, 0, 0, 0, kNone},
    {"MADILegacy96kHzFlag", prefs_image::m_MADILegacy96kHzFlag, kInt, 1, 0, 0, 0, kNone},
    {"MADIInterlaceChannels", prefs_image::m_MADIInterlaceChannels, kInt, 1, 0, 0, 0, kNone},
    {"MADIOpticalIO", prefs_image::m_MADIOpticalIO, kInt, 1, 0, 0, 0, kNone},
    {"EnableDiskID%d", prefs_image::m_EnableDiskID, kInt, 8, 1, 1, 0, kNone},
    {"ArrowKeyLocateFlag", prefs_image::m_ArrowKeyLocateFlag, kInt, 1, 0, 0, 0, kNone},
    {"AutoLocateAction", prefs_image::m_AutoLocateAction, kInt, 1, 0, 0, 0, kNone},
    {"FootSwitchAssign%d", prefs_image::m_FootSwitchAssign, kInt, 3, 0, 0, kFootSwitches, kNone},
    {"MMCLocateAssign%d", prefs_image::m_MMCLocateAssign, kInt, 8, 0, 0, 0, kNone},
    {"ShowRecoveryWarning", prefs_image::m_ShowRecoveryWarning, kInt, 1, 1, 1, 0, kNone},

};

// Entry n names the number at field + 4 * n, so the order has to follow the numbers in
// AdatParameters. The row's key is appended: entry 10 gives "AdatSpeedMode" for m_AdatParams and
// "AdatSpeedMode48" for m_AdatParams48.
constexpr char const* kAdatKeys[AdatParameters::kCount] = {
    "AdatInExtendPulseA",  "AdatInExtendPulseB",  "AdatInExtendPulseC",  "AdatInExtendDelayA",
    "AdatInExtendDelayB",  "AdatInExtendDelayC",  "AdatInAlignA",        "AdatInAlignB",
    "AdatInAlignC",        "AdatRefplsSource",    "AdatSpeedMode",       "AdatUserBitDisable",
    "AdatOutExtendPulseA", "AdatOutExtendPulseB", "AdatOutExtendPulseC", "AdatOutExtendDelayA",
    "AdatOutExtendDelayB", "AdatOutExtendDelayC",
};

// Gives a text for every code, so the callers can copy the result without a null test. kEmpty has
// no case of its own and takes the default.
char const* DefaultText(int32_t code) {
  switch (code) {
    case kMachineName: return "Morvu24";
    case kNoAddress: return "0.0.0.0";
    case kDefaultSettingsText: return Prefs::kDefaultSettings;
    case kSupport: return "support@morvu24.com";
    case kSales: return "sales@morvu24.com";
    default: return "";
  }
}

// A default-built mask serves for kEmptyMask; the two tests change it for an invalid mask or for
// track 1, which has index 0.
ChannelMaskTemplate<LogicalChannelMaskType> DefaultMask(int32_t code) {
  ChannelMaskTemplate<LogicalChannelMaskType> mask;
  if (code == kInvalidMask) mask.MakeInvalid();
  if (code == kTrack1) mask.SetTrack(0);
  return mask;
}

// The default of element n, for Reset when text is false and for a missing key in Import when it
// is true. The test order matters: kTextFixed has to come before kIndexed, or a missing AdatIn05
// would become 5 instead of -1.
int32_t ElementDefault(Row const& row, int n, bool text) {
  if (text && (row.flags & kTextFixed) != 0) return row.text;
  if ((row.flags & kIndexed) != 0) return n;
  if ((row.flags & kFirst63) != 0) return n == 0 ? 63 : 0;
  if ((row.flags & kFootSwitches) != 0) return n - 3;
  // Without a flag the elements of a row share one default, such as 1 for the eight EnableDiskID
  // keys.
  return text ? row.text : row.value;
}

// The key of element n of a row.
char const* RowKey(Row const& row, int n, char (&key)[40]) {
  // The count of a text row is its width, not a number of keys, so the kind is tested as well.
  // Integer rows with several elements carry a format: element 3 of CustomGroupMask%02d is
  // "CustomGroupMask03". The result may point into key, so the next call with that buffer replaces
  // it.
  if (row.count == 1 || row.kind == kText) return row.key;
  std::snprintf(key, sizeof key, row.key, n);
  return key;
}

// At most width - 1 characters, terminated.
void TextCopy(char* field, int width, char const* text) {
  // Looks at no more than width - 1 characters of the source, so a longer text is cut, and a null
  // pointer counts as an empty text. Bytes behind the terminator keep what they held.
  size_t n = text != nullptr ? strnlen(text, static_cast<size_t>(width - 1)) : 0;
  // memcpy must not get a null pointer even for 0 bytes, hence the empty text.
  std::memcpy(field, text != nullptr ? text : "", n);
  field[n] = 0;
}

// Fills the whole field with blanks, copies at most width - 1 characters and
// ends the text right after them.
void BlankCopy(char* field, int width, char const* text) {
  // The text must not lie in this field, as the blanks would wipe it before it is copied. In a
  // field of 257, "ab" gives two letters, a zero and 254 blanks.
  std::memset(field, ' ', static_cast<size_t>(width));
  TextCopy(field, width, text);
}

}  // namespace

// Compile-time checks, one static_assert per entry of the image list, that need no call. The table
// writes through byte offsets, so a member that moved would send values into its neighbours; here
// the build stops instead.
void Prefs::CheckLayout() {
#define MORVU_PREFS_CHECK(type, field, array, offset) \
  static_assert(offsetof(Prefs, field) == prefs_image::field);
  MORVU_PREFS_IMAGE(MORVU_PREFS_CHECK)
#undef MORVU_PREFS_CHECK
}

Prefs::Prefs() {
  // Reserved bytes are filed as zeros; the new record has no templates.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  // The zeroed bytes of the masks and parameter blocks are replaced by whatever the constructors
  // of those types set.
  m_PlaybackTracksMask = ChannelMaskTemplate<LogicalChannelMaskType>();
  m_DigitalInTracksPref = ChannelMaskTemplate<LogicalChannelMaskType>();
  m_SyncMarkTriggerTracksPref = ChannelMaskTemplate<LogicalChannelMaskType>();
  m_AdatParams = AdatParameters();
  m_AdatParams48 = AdatParameters();
  // Comes last, since it fills the fields over the cleared bytes. m_DVDBurnMode is 0 by now, so
  // the message in Reset is not printed, and the file name text that Reset keeps is empty.
  Reset();
}

Prefs::~Prefs() = default;

// Sets each field listed in kRows to its reset default, except the file name text. Bytes of the
// image outside the table stay as they are.
void Prefs::Reset() {
  m_DVDBurnSpeed = 0;
  // Tested ahead of the table walk, which sets this field to 0 as well and would hide that the
  // mode was on.
  if (m_DVDBurnMode != 0) {
    m_DVDBurnMode = 0;
    // The volume manager's ATAPIDriverSettings(0) switches the driver back
    // to DMA once it is there.
    Printf("Reset ATAPI device to UDMA mode");
  }

  unsigned char* image = reinterpret_cast<unsigned char*>(this);
  for (Row const& row : kRows) {
    unsigned char* field = image + row.offset;
    switch (row.kind) {
      case kInt:
        for (int n = 0; n < row.count; n++) {
          int32_t const v = ElementDefault(row, n, false);
          PrefsStore(*reinterpret_cast<int32_t*>(field + 4 * n), v);
        }
        break;
      case kShort: {
        uint16_t const v = static_cast<uint16_t>(row.value);
        std::memcpy(field, &v, 2);
        break;
      }
      case kText:
        if (row.special == kKeepOnReset) break;
        if (row.special == kTemplate) {
          BlankCopy(reinterpret_cast<char*>(field), row.count, DefaultText(row.value));
        } else {
          // Zeros first, so no remains of a longer old text stay behind the new one in the image
          // that Write files.
          std::memset(field, 0, row.count);
          TextCopy(reinterpret_cast<char*>(field), row.count, DefaultText(row.value));
        }
        break;
      case kMask: {
        ChannelMaskTemplate<LogicalChannelMaskType> const mask = DefaultMask(row.value);
        std::memcpy(field, &mask, sizeof mask);
        break;
      }
      case kAdat: {
        // Both parameter rows get the values a newly built AdatParameters has; the row's own
        // default columns are not looked at.
        AdatParameters const params;
        std::memcpy(field, &params, sizeof params);
        break;
      }
    }
  }
}

// Writes the text record key by key in table order and stops at the first status that is not 0.
// The object itself stays unchanged, also for SettingsDefault, where the filed number can differ
// from the field.
int Prefs::Export(FileStream* stream) const {
  if (stream == nullptr) return -1;
  // A failed header is caught by the first row: CurProject is a kInt row, whose loop does not
  // start unless status is 0, and the test after the switch then returns. The short, text and mask
  // kinds write without such a test, so the table has to begin with a kind that has it.
  int status = stream->WriteHeader("Prefs");
  unsigned char const* image = reinterpret_cast<unsigned char const*>(this);
  char key[40];
  for (Row const& row : kRows) {
    unsigned char const* field = image + row.offset;
    switch (row.kind) {
      case kInt:
        for (int n = 0; status == 0 && n < row.count; n++) {
          // Whole, as the dialog task may be setting it (an int32_t field).
          int32_t v = PrefsLoad(*reinterpret_cast<int32_t const*>(field + 4 * n));
          // strcmp stops at the terminator, so blanks behind the template text do not matter. A
          // template equal to neither of the two known texts is filed as 2.
          if (row.special == kSettingsDefault) {
            // Derived from the template; the field itself is not filed.
            v = std::strcmp(m_NewProjectTemplate, kDefaultSettings) == 0   ? 0
                : std::strcmp(m_NewProjectTemplate, kCurrentSettings) == 0 ? 1
                                                                           : 2;
          }
          // Goes through uint32_t first, so -1 is filed as 4294967295 even where unsigned long has
          // 64 bits. Import cuts the number back to 32 bits and has -1 again.
          status = stream->Write(static_cast<unsigned long>(static_cast<uint32_t>(v)),
                                 RowKey(row, n, key));
        }
        break;
      case kShort: {
        uint16_t v;
        std::memcpy(&v, field, 2);
        status = stream->Write(static_cast<unsigned short>(v), row.key);
        break;
      }
      // Passed without its width, so the terminator inside the field is needed; TextCopy, Import
      // and TerminateTexts put it there.
      case kText: status = stream->Write(reinterpret_cast<char const*>(field), row.key); break;
      case kMask: {
        BaseChannelMask mask;
        std::memcpy(&mask, field, sizeof mask);
        status = stream->Write(&mask, row.key);
        break;
      }
      case kAdat:
        for (int n = 0; status == 0 && n < AdatParameters::kCount; n++) {
          int32_t v;
          std::memcpy(&v, field + 4 * n, 4);
          std::snprintf(key, sizeof key, "%s%s", kAdatKeys[n], row.key);
          status = stream->Write(static_cast<unsigned long>(static_cast<uint32_t>(v)), key);
        }
        break;
    }
    // One test for the five kinds, so no later key follows a failed one.
    if (status != 0) return status;
  }
  return status;
}

// Reads the text record in table order and passes a default for a missing key, so an older record
// with fewer keys still fills the fields. A failure returns at once: rows before it have their new
// values, later ones keep the old.
int Prefs::Import(FileStream* stream) {
  if (stream == nullptr) return -1;
  int status = stream->ReadHeader("Prefs");
  if (status != 0) return status;
  unsigned char* image = reinterpret_cast<unsigned char*>(this);
  char key[40];
  for (Row const& row : kRows) {
    unsigned char* field = image + row.offset;
    switch (row.kind) {
      case kInt:
        for (int n = 0; n < row.count; n++) {
          int32_t const fallback = ElementDefault(row, n, true);
          // v starts as the fallback, which is also passed to Read as the default. The cast turns
          // -1 into 4294967295, the form Export files.
          unsigned long v = static_cast<uint32_t>(fallback);
          status = stream->Read(&v, RowKey(row, n, key), static_cast<uint32_t>(fallback), 0);
          if (status != 0) return status;
          int32_t x = static_cast<int32_t>(static_cast<uint32_t>(v));
          if (row.special == kDiscard) x = 0;
          if (row.special == kExportFormat && x > 1) x = 2;
          // Whole, as the other tasks read it (the field is an int32_t).
          PrefsStore(*reinterpret_cast<int32_t*>(field + 4 * n), x);
        }
        // A record can have the number but no template text; 0 and 1 then choose one of the two
        // known texts, while 2 leaves the field empty. This needs the NewProjectTemplate row to
        // stand before SettingsDefault, so that the text has been read when it is tested.
        if (row.special == kSettingsDefault && m_NewProjectTemplate[0] == 0) {
          if (m_SettingsDefault == 0) NewProjectTemplate(kDefaultSettings);
          if (m_SettingsDefault == 1) NewProjectTemplate(kCurrentSettings);
        }
        break;
      case kShort: {
        unsigned short v = static_cast<unsigned short>(row.text);
        status = stream->Read(&v, row.key, static_cast<unsigned short>(row.text), 0);
        if (status != 0) return status;
        uint16_t const x = v;
        std::memcpy(field, &x, 2);
        break;
      }
      case kText: {
        // Zeroed, because row.count bytes go into the field, however short the text is. The size
        // has to cover the widest text row, 257.
        char text[kTemplateSize] = {};
        status = stream->Read(text, row.count, row.key, DefaultText(row.text), 0);
        if (status != 0) return status;
        // Ends a text that fills the whole width: a 17-byte field keeps 16 characters.
        text[row.count - 1] = 0;
        std::memcpy(field, text, row.count);
        break;
      }
      case kMask: {
        BaseChannelMask mask = DefaultMask(row.text);
        status = stream->Read(&mask, row.key, DefaultMask(row.text), 0);
        if (status != 0) return status;
        // Also reached by a missing key, whose default is the empty mask, so the stored playback
        // mask has track 1 in that case too.
        if (row.special == kPlaybackMask && mask.IsZero()) mask.SetTrack(0);
        std::memcpy(field, &mask, sizeof mask);
        break;
      }
      case kAdat:
        for (int n = 0; n < AdatParameters::kCount; n++) {
          // The number in the field is its own default, so a record without these keys changes
          // nothing here, unlike the other kinds.
          int32_t held;
          std::memcpy(&held, field + 4 * n, 4);
          unsigned long v = static_cast<uint32_t>(held);
          std::snprintf(key, sizeof key, "%s%s", kAdatKeys[n], row.key);
          status = stream->Read(&v, key, static_cast<uint32_t>(held), 0);
          if (status != 0) return status;
          int32_t const x = static_cast<int32_t>(static_cast<uint32_t>(v));
          std::memcpy(field + 4 * n, &x, 4);
        }
        break;
    }
  }
  return 0;
}

int Prefs::Read(FileStream* stream) {
  if (stream == nullptr) return -1;
  // Into a copy first: a short file must not leave half an image behind.
  // A text stream reads nothing here, so the copy starts as the record.
  unsigned char image[kImageSize];
  std::memcpy(image, static_cast<void const*>(this), kImageSize);
  int const status = stream->Read(image, kImageSize);
  if (status != 0) return status;
  // Reached after a successful read, so the object changes as a whole or not at all.
  std::memcpy(static_cast<void*>(this), image, kImageSize);
  // An image from a file may have a text field without a terminator, while Export compares and
  // files the texts up to one.
  TerminateTexts();
  return 0;
}

// Files the memory as it lies, including reserved bytes and whatever stands behind the
// terminators, so the clearing in the constructor and in Reset shows in the file.
int Prefs::Write(FileStream* stream) const {
  if (stream == nullptr) return -1;
  return stream->Write(static_cast<void const*>(this), kImageSize);
}

// Walks the text rows and sets the last byte of a field that has no zero within its width, at the
// cost of its last character. A field that already ends earlier is left alone, so the blanks
// behind a template stay.
void Prefs::TerminateTexts() {
  unsigned char* image = reinterpret_cast<unsigned char*>(this);
  for (Row const& row : kRows) {
    if (row.kind != kText) continue;
    unsigned char* field = image + row.offset;
    if (std::memchr(field, 0, row.count) == nullptr) field[row.count - 1] = 0;
  }
}

void Prefs::ScrollProjectLedFlag(int flag) {
  m_ScrollProjectLedFlag = flag;
  // For a value other than 1 the controller is called too, after the field holds the new flag.
  if (flag != 1) ControllerScrollProjectLED(3);
}

// Import calls this for a record without a template text. The argument must not be the object's
// own field, which is filled with blanks before the copy.
void Prefs::NewProjectTemplate(char const* text) {
  BlankCopy(m_NewProjectTemplate, sizeof m_NewProjectTemplate, text);
}
void Prefs::FileNameTemplate(char const* text) {
  BlankCopy(m_FileNameTemplate, sizeof m_FileNameTemplate, text);
}
// sizeof takes the width from the member, so this needs an array and not a pointer. Longer names
// are cut: 17 bytes hold 16 characters.
void Prefs::NetworkMachineName(char const* text) {
  TextCopy(m_NetworkMachineName, sizeof m_NetworkMachineName, text);
}
// Sets the field filed as NetworkServer0IP. The text is not checked for the form of an address,
// just cut to fit.
void Prefs::NetworkServerIP(char const* text) {
  TextCopy(m_NetworkServer0IP, sizeof m_NetworkServer0IP, text);
}
void Prefs::NetworkServerName(char const* text) {
  TextCopy(m_NetworkServer0Name, sizeof m_NetworkServer0Name, text);
}
void Prefs::NetworkServerShare(char const* text) {
  TextCopy(m_NetworkServer0Share, sizeof m_NetworkServer0Share, text);
}
// Like the other TextCopy setters it leaves the bytes behind the new terminator as they were:
// "abc" set over "workgroup" keeps "group" behind the zero in the image.
void Prefs::NetworkClientWorkgroup(char const* text) {
  TextCopy(m_NetworkServer0ClientWorkgroup, sizeof m_NetworkServer0ClientWorkgroup, text);
}
void Prefs::SupportEmail(char const* text) {
  TextCopy(m_SupportEmail, sizeof m_SupportEmail, text);
}
// A null pointer leaves an empty text; Reset brings the default back.
void Prefs::SalesEmail(char const* text) { TextCopy(m_SalesEmail, sizeof m_SalesEmail, text); }
