#include "model/Prefs.h"

#include <cstdio>
#include <cstring>

#include "RTXDebug.h"
#include "model/ControllerHooks.h"
#include "file/filelib/FileStream.h"

namespace {

// How one row of the key table is filed.
enum Kind : uint8_t { kInt, kShort, kText, kMask, kAdat };

// Defaults of text and mask rows.
enum : int32_t {
  kEmpty,
  kMachineName,
  kNoAddress,
  kDefaultSettingsText,
  kSupport,
  kSales,
  kInvalidMask,
  kEmptyMask,
  kTrack1,
};

// Row flags: where the default of element n is not the row's value.
enum : uint8_t {
  kIndexed = 1,       // n
  kTextFixed = 2,     // the text default is the row's value even so
  kFirst63 = 4,       // 63 for element 0, else the value
  kFootSwitches = 8,  // -3, -2, -1
  kHeld = 16,         // the text default is what the field holds
};

// What happens around a row besides storing the value.
enum Special : uint8_t {
  kNone,
  kDiscard,          // read, then 0: the value is never used
  kExportFormat,     // a value above 1 becomes 2
  kTemplate,         // "NewProjectTemplate"
  kSettingsDefault,  // derived from the template on output
  kPlaybackMask,     // an all-zero mask becomes track 1
  kKeepOnReset,      // "FileNameTemplate"
  kBurnMode,         // Reset handles it first
};

struct Row {
  char const* key;  // a format with one number for the rows of several keys
  uint16_t offset;
  uint8_t kind;
  uint16_t count;  // keys of the row; the field width of a text
  int32_t value;   // the default Reset sets
  int32_t text;    // the default of a key missing from a text record
  uint8_t flags;
  uint8_t special;
};

// In the order of the text record.
constexpr Row kRows[] = {
    {"CurProject", 0, kInt, 1, 1, 1, 0, kNone},
    {"DigitalInLeft", 920, kInt, 1, -1, -1, 0, kNone},
    {"DigitalInRight", 924, kInt, 1, -1, -1, 0, kNone},
    {"DigitalOutLeft", 928, kInt, 1, -1, -1, 0, kNone},
    {"DigitalOutRight", 932, kInt, 1, -1, -1, 0, kNone},
    {"DigitalFormat", 904, kInt, 1, 0, 0, 0, kNone},
    {"SyncOutput", 684, kInt, 1, 0, 0, 0, kNone},
    {"SlideUnits", 556, kInt, 1, 1, 1, 0, kNone},
    {"RecordMode", 468, kInt, 1, 0, 0, 0, kNone},
    {"ArmMode", 480, kInt, 1, 0, 0, 0, kNone},
    {"SoloMode", 488, kInt, 1, 0, 0, 0, kNone},
    {"SnapMode", 560, kInt, 1, 0, 0, 0, kNone},
    {"VariSpeedUnits", 500, kInt, 1, 0, 0, 0, kNone},
    {"AutoPlayFlag", 504, kInt, 1, 0, 0, 0, kNone},
    {"AutoPunchFlag", 508, kInt, 1, 0, 0, 0, kNone},
    {"AutoInputFlag", 512, kInt, 1, 1, 1, 0, kNone},
    {"PeakHoldTime", 528, kInt, 1, 1, 1, 0, kNone},
    {"ClipHoldTime", 532, kInt, 1, -1, -1, 0, kNone},
    {"WindRate", 472, kInt, 1, 8, 8, 0, kNone},
    {"SaveStateDelay", 564, kInt, 1, 1, 1, 0, kNone},
    {"DefaultField", 540, kInt, 1, 0, 0, 0, kNone},
    {"HideSubframes", 544, kInt, 1, 0, 0, 0, kNone},
    {"DiskLowMinutes", 536, kInt, 1, 5, 5, 0, kNone},
    {"BackupMode", 1220, kInt, 1, 0, 0, 0, kNone},
    {"ShowSize", 1224, kInt, 1, 1, 1, 0, kNone},
    {"DefaultSampleRate", 164, kInt, 1, 48000, 48000, 0, kNone},
    {"DefaultSmpteRate", 176, kInt, 1, 5, 5, 0, kNone},
    {"DefaultAudioFormat", 168, kInt, 1, 2, 2, 0, kNone},
    {"MorvuLinkID", 1144, kInt, 1, 1, 1, 0, kNone},
    {"StaticSmpteOut", 688, kInt, 1, 1, 1, 0, kNone},
    {"LostSyncRecord", 692, kInt, 1, 0, 0, 0, kNone},
    {"ScreenSaverDelay", 568, kInt, 1, 60, 60, 0, kNone},
    {"ScrollProjectLedFlag", 580, kInt, 1, 0, 0, 0, kNone},
    {"AdatRouting", 980, kInt, 1, 0, 0, 0, kNone},
    {"AdatIn%02d", 696, kInt, 24, 0, -1, kIndexed | kTextFixed, kNone},
    {"AdatOut%02d", 792, kInt, 24, 0, 0, kIndexed, kNone},
    {"SuperReclaimFlag", 548, kInt, 1, 1, 1, 0, kNone},
    {"ParallelMode", 1200, kInt, 1, 2, 0, 0, kNone},
    {"LinkCableMode", 1148, kInt, 1, 0, 0, 0, kNone},
    {"AudioLevel", 892, kInt, 1, 40, 0, 0, kNone},
    {"EightBusMode", 888, kInt, 1, 0, 0, 0, kNone},
    {"ZeroMode", 2064, kInt, 1, 1, 1, 0, kNone},
    {"SyncFrames", 2068, kInt, 1, 0, 0, 0, kNone},
    {"DiskConfig", 4, kInt, 1, 4, 4, 0, kNone},
    {"DefaultStartMask", 180, kInt, 1, 0, 0, 0, kNone},
    {"MonitorMode", 484, kInt, 1, 0, 0, 0, kNone},
    {"LastSaveID", 120, kInt, 1, 0, 0, 0, kNone},
    {"WriteVerifyFlag", 1204, kInt, 1, 0, 0, 0, kNone},
    {"DefaultTimecodeFormat", 172, kInt, 1, 1, 1, 0, kNone},
    {"DefaultBiphaseRate", 188, kInt, 1, 0, 0, 0, kNone},
    {"ScreenSaverEffectsFlag", 572, kInt, 1, 1, 1, 0, kNone},
    {"ScreenSaverCustomFlag", 576, kInt, 1, 1, 1, 0, kNone},
    {"SonyID", 1156, kInt, 1, 5, 5, 0, kNone},
    {"MidiID", 1192, kInt, 1, 127, 127, 0, kNone},
    {"CustomClusterSize", 48, kInt, 1, 2, 2, 0, kNone},
    {"CustomTracksPerDisk", 52, kInt, 1, 24, 24, 0, kNone},
    {"CustomGroupMask%02d", 56, kInt, 8, 0, 0, kFirst63, kNone},
    {"DigitalOutEmphasis", 948, kInt, 1, 3, 3, 0, kNone},
    {"TdifSamplePoint", 952, kInt, 1, 0, 0, 0, kNone},
    {"TdifSamplePoint48", 956, kInt, 1, 0, 0, 0, kNone},
    {"TdifTrackGroup", 960, kInt, 1, 1, 0, 0, kNone},
    {"TdifTrackGroup48", 964, kInt, 1, 1, 0, 0, kNone},
    {"TdifRephaseFlag", 968, kInt, 1, 0, 0, 0, kNone},
    {"TdifRephaseFlag48", 972, kInt, 1, 0, 0, 0, kNone},
    {"TdifClockSource", 976, kInt, 1, 0, 0, 0, kNone},
    {"DefaultFFOAOffset", 2072, kInt, 1, 0xC0000, 0xC0000, 0, kNone},
    {"FrameCalcMode", 2076, kInt, 1, 0, 0, 0, kDiscard},
    {"LastVolumeID%02d", 88, kInt, 8, 0, 0, 0, kNone},
    {"StartCount", 2080, kInt, 1, 0, 0, 0, kDiscard},
    {"UndoDimension", 552, kInt, 1, 10, 10, 0, kNone},
    {"RechaseFlag", 672, kInt, 1, 1, 1, 0, kNone},
    {"SonyChaseMode", 1160, kInt, 1, 1, 1, 0, kNone},
    {"SonyAutoChaseMode", 1164, kInt, 1, 1, 1, 0, kNone},
    {"SonyEditPresetMode", 1168, kInt, 1, 0, 0, 0, kNone},
    {"SonyVarispeedMode", 1172, kInt, 1, 0, 0, 0, kNone},
    {"SonyShuttleZeroMode", 1176, kInt, 1, 0, 0, 0, kNone},
    {"SonyEnableFlag", 1180, kInt, 1, 0, 0, 0, kNone},
    {"SonyFakeSmpteOutCue", 1184, kInt, 1, 0, 0, 0, kNone},
    {"SonyFakeSmpteOutCueAndGo", 1188, kInt, 1, 0, 0, 0, kNone},
    {"AesMultiSyncChannelPair", 936, kInt, 1, 0, 0, 0, kNone},
    {"AesMultiStatusChannelPair", 940, kInt, 1, 0, 0, 0, kNone},
    {"DigitalInTracksPref", 912, kMask, 1, kInvalidMask, kInvalidMask, 0, kNone},
    {"DigitalInAllTracksFlag", 908, kInt, 1, 1, 0, 0, kNone},
    {"DefaultWaveNoiseFloor", 184, kShort, 1, 2, 2, 0, kNone},
    {"SyncMarkTriggerTracksPref", 2088, kMask, 1, kInvalidMask, kInvalidMask, 0, kNone},
    {"SyncMarkTriggerAllTracksFlag", 2084, kInt, 1, 1, 1, 0, kNone},
    {"SyncMarkTriggerLevel", 2096, kInt, 1, -10, -10, 0, kNone},
    {"SyncMarkTriggerMode", 2100, kInt, 1, 0, 0, 0, kNone},
    {"AutoMarkInOutFlag", 516, kInt, 1, 0, 0, 0, kNone},
    {"WriteVerifyDVDFlag", 1208, kInt, 1, 1, 1, 0, kNone},
    {"ArchiveDevice", 1212, kInt, 1, -1, -1, 0, kNone},
    {"BeOSdevice", 1216, kInt, 1, -1, -1, 0, kNone},
    {"FileNameOption", 1228, kInt, 1, 0, 0, 0, kNone},
    {"FileNameFormat", 1232, kInt, 1, 1, 1, 0, kNone},
    {"FileNameTemplate", 1236, kText, 257, kEmpty, kEmpty, 0, kKeepOnReset},
    {"ImportProjectStartTime", 1496, kInt, 1, 0, 0, 0, kNone},
    {"ExportFileFormat", 1500, kInt, 1, 2, 2, 0, kExportFormat},
    {"ExportFillSilenceFormat", 1504, kInt, 1, 2, 2, 0, kNone},
    {"ExportRange", 1508, kInt, 1, 4, 4, 0, kNone},
    {"ExportType", 1512, kInt, 1, 0, 0, 0, kNone},
    {"ExportLeft", 1516, kInt, 1, 0, 0, 0, kNone},
    {"ExportRight", 1520, kInt, 1, 0, 0, 0, kNone},
    {"ImportDestination", 1524, kInt, 1, 2, 2, 0, kNone},
    {"RateConvertMode", 1528, kInt, 1, 0, 0, 0, kNone},
    {"DVDBurnMode", 1536, kInt, 1, 0, 0, 0, kBurnMode},
    {"DVDBurnSpeed", 1540, kInt, 1, 0, 0, 0, kNone},
    {"NetworkInterfaceConfigFlag", 1544, kInt, 1, 0, 0, 0, kNone},
    {"NetworkServerConfiguredFlag", 1548, kInt, 1, 0, 0, 0, kNone},
    {"NetworkMachineName", 1552, kText, 17, kMachineName, kMachineName, 0, kNone},
    {"NetworkServer0IP", 1569, kText, 17, kNoAddress, kNoAddress, 0, kNone},
    {"NetworkServer0Name", 1586, kText, 64, kEmpty, kEmpty, 0, kNone},
    {"NetworkServer0Share", 1650, kText, 64, kEmpty, kEmpty, 0, kNone},
    {"NetworkServer0ClientWorkgroup", 1714, kText, 64, kEmpty, kEmpty, 0, kNone},
    {"NetworkPingIP", 1778, kText, 17, kNoAddress, kNoAddress, 0, kNone},
    {"NetworkControlFlag", 1796, kInt, 1, 0, 0, 0, kNone},
    {"TCPClientServerFlag", 1800, kInt, 1, 0, 0, 0, kNone},
    {"TrkArmGrouping", 496, kInt, 1, 1, 1, 0, kNone},
    {"SlaveSync", 640, kInt, 1, 0, 0, 0, kNone},
    {"PosSource", 644, kInt, 1, 1, 1, 0, kNone},
    {"SMPTERate", 648, kInt, 1, 5, 5, 0, kNone},
    {"VideoRef", 652, kInt, 1, 3, 3, 0, kNone},
    {"SMPTELockSpeed", 656, kInt, 1, 1, 1, 0, kNone},
    {"FreewheelFrames", 660, kInt, 1, 10, 10, 0, kNone},
    {"BiphaseRate", 664, kInt, 1, 2, 2, 0, kNone},
    {"BiphaseBus", 668, kInt, 1, 0, 0, 0, kNone},
    {"MachineCtrlType", 1152, kInt, 1, 0, 0, 0, kNone},
    {"SDQFactor96k", 896, kInt, 1, 1, 1, 0, kNone},
    {"SDQFactor192k", 900, kInt, 1, 1, 1, 0, kNone},
    {"", 984, kAdat, 18, 0, 0, kHeld, kNone},
    {"48", 1056, kAdat, 18, 0, 0, kHeld, kNone},
    {"DamselMode", 2104, kInt, 1, 0, 0, 0, kNone},
    {"LimitWaveMemMode", 156, kInt, 1, 1, 1, 0, kNone},
    {"NewProjectTemplate", 196, kText, 257, kDefaultSettingsText, kEmpty, 0, kTemplate},
    {"SettingsDefault", 456, kInt, 1, 0, 0, 0, kSettingsDefault},
    {"SettingsAsk", 460, kInt, 1, 0, 0, 0, kNone},
    {"SingleDiskConfigID", 8, kInt, 1, 0, 0, 0, kNone},
    {"AESFlagIgnoreMode", 944, kInt, 1, 0, 0, 0, kNone},
    {"ConvertOnUnmount", 160, kInt, 1, 1, 1, 0, kNone},
    {"ShowSyncDriftMode", 676, kInt, 1, 0, 0, 0, kNone},
    {"StartUpSyncMode", 144, kInt, 1, 0, 0, 0, kNone},
    {"SyncThresholdAdjust", 680, kInt, 1, 1, 1, 0, kNone},
    {"PowerUpChaseFlag", 152, kInt, 1, 0, 0, 0, kNone},
    {"StartUpLinkMode", 148, kInt, 1, 0, 0, 0, kNone},
    {"Seamless64k", 124, kInt, 1, 0, 0, 0, kNone},
    {"ResampleAudioQualitySetting", 1532, kInt, 1, 2, 2, 0, kNone},
    {"DualDiskMirrorID", 12, kInt, 1, 0, 0, 0, kNone},
    {"LiveRecord192Mode", 128, kInt, 1, 1, 1, 0, kNone},
    {"PlaybackTracksMode", 132, kInt, 1, 0, 0, 0, kNone},
    {"PlaybackTracksMask", 136, kMask, 1, kTrack1, kEmptyMask, 0, kPlaybackMask},
    {"RecordOnChaseFlag", 520, kInt, 1, 0, 0, 0, kNone},
    {"NewProjectPerTakeFlag", 524, kInt, 1, 0, 0, 0, kNone},
    {"NewProjectNumber", 464, kInt, 1, 0, 0, 0, kNone},
    {"SoloZoomAudio", 492, kInt, 1, 0, 0, 0, kNone},
    {"MaxJogRateFlag", 476, kInt, 1, 1, 1, 0, kNone},
    {"DefaultClusterFillRatio", 192, kInt, 1, 85, 85, 0, kNone},
    {"ClockMode", 2108, kInt, 1, 1, 1, 0, kNone},
    {"MuteIOOnStopFlag", 584, kInt, 1, 0, 0, 0, kNone},
    {"MMCEnableFlag", 1196, kInt, 1, 0, 0, 0, kNone},
    {"NetworkTransferProtocolFlag", 1804, kInt, 1, 1, 1, 0, kNone},
    {"SupportEmail", 1808, kText, 128, kSupport, kSupport, 0, kNone},
    {"SalesEmail", 1936, kText, 128, kSales, kSales, 0, kNone},
    {"CustomKeymap", 2112, kInt, 1, 0, 0, 0, kNone},
    {"MADIInputStatusChannel", 1128, kInt, 1, 0, 0, 0, kNone},
    {"MADILegacy96kHzFlag", 1132, kInt, 1, 0, 0, 0, kNone},
    {"MADIInterlaceChannels", 1136, kInt, 1, 0, 0, 0, kNone},
    {"MADIOpticalIO", 1140, kInt, 1, 0, 0, 0, kNone},
    {"EnableDiskID%d", 16, kInt, 8, 1, 1, 0, kNone},
    {"ArrowKeyLocateFlag", 588, kInt, 1, 0, 0, 0, kNone},
    {"AutoLocateAction", 592, kInt, 1, 0, 0, 0, kNone},
    {"FootSwitchAssign%d", 596, kInt, 3, 0, 0, kFootSwitches, kNone},
    {"MMCLocateAssign%d", 608, kInt, 8, 0, 0, 0, kNone},
    {"ShowRecoveryWarning", 2116, kInt, 1, 1, 1, 0, kNone},

};

constexpr char const* kAdatKeys[AdatParameters::kCount] = {
    "AdatInExtendPulseA",  "AdatInExtendPulseB",  "AdatInExtendPulseC",  "AdatInExtendDelayA",
    "AdatInExtendDelayB",  "AdatInExtendDelayC",  "AdatInAlignA",        "AdatInAlignB",
    "AdatInAlignC",        "AdatRefplsSource",    "AdatSpeedMode",       "AdatUserBitDisable",
    "AdatOutExtendPulseA", "AdatOutExtendPulseB", "AdatOutExtendPulseC", "AdatOutExtendDelayA",
    "AdatOutExtendDelayB", "AdatOutExtendDelayC",
};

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

ChannelMaskTemplate<LogicalChannelMaskType> DefaultMask(int32_t code) {
  ChannelMaskTemplate<LogicalChannelMaskType> mask;
  if (code == kInvalidMask) mask.MakeInvalid();
  if (code == kTrack1) mask.SetTrack(0);
  return mask;
}

int32_t ElementDefault(Row const& row, int n, bool text) {
  if (text && (row.flags & kTextFixed) != 0) return row.text;
  if ((row.flags & kIndexed) != 0) return n;
  if ((row.flags & kFirst63) != 0) return n == 0 ? 63 : 0;
  if ((row.flags & kFootSwitches) != 0) return n - 3;
  return text ? row.text : row.value;
}

// The key of element n of a row.
char const* RowKey(Row const& row, int n, char (&key)[40]) {
  if (row.count == 1 || row.kind == kText) return row.key;
  std::snprintf(key, sizeof key, row.key, n);
  return key;
}

// Fills the whole field with blanks, copies at most width - 1 characters and
// ends the text right after them.
void BlankCopy(char* field, int width, char const* text) {
  std::memset(field, ' ', static_cast<size_t>(width));
  size_t n = text != nullptr ? strnlen(text, static_cast<size_t>(width - 1)) : 0;
  std::memcpy(field, text != nullptr ? text : "", n);
  field[n] = 0;
}

// At most width - 1 characters, terminated.
void TextCopy(char* field, int width, char const* text) {
  size_t n = text != nullptr ? strnlen(text, static_cast<size_t>(width - 1)) : 0;
  std::memcpy(field, text != nullptr ? text : "", n);
  field[n] = 0;
}

}  // namespace

void Prefs::CheckLayout() {
  static_assert(offsetof(Prefs, m_CurProject) == 0);
  static_assert(offsetof(Prefs, m_DiskConfig) == 4);
  static_assert(offsetof(Prefs, m_SingleDiskConfigID) == 8);
  static_assert(offsetof(Prefs, m_DualDiskMirrorID) == 12);
  static_assert(offsetof(Prefs, m_EnableDiskID) == 16);
  static_assert(offsetof(Prefs, m_CustomClusterSize) == 48);
  static_assert(offsetof(Prefs, m_CustomTracksPerDisk) == 52);
  static_assert(offsetof(Prefs, m_CustomGroupMask) == 56);
  static_assert(offsetof(Prefs, m_LastVolumeID) == 88);
  static_assert(offsetof(Prefs, m_LastSaveID) == 120);
  static_assert(offsetof(Prefs, m_Seamless64k) == 124);
  static_assert(offsetof(Prefs, m_LiveRecord192Mode) == 128);
  static_assert(offsetof(Prefs, m_PlaybackTracksMode) == 132);
  static_assert(offsetof(Prefs, m_PlaybackTracksMask) == 136);
  static_assert(offsetof(Prefs, m_StartUpSyncMode) == 144);
  static_assert(offsetof(Prefs, m_StartUpLinkMode) == 148);
  static_assert(offsetof(Prefs, m_PowerUpChaseFlag) == 152);
  static_assert(offsetof(Prefs, m_LimitWaveMemMode) == 156);
  static_assert(offsetof(Prefs, m_ConvertOnUnmount) == 160);
  static_assert(offsetof(Prefs, m_DefaultSampleRate) == 164);
  static_assert(offsetof(Prefs, m_DefaultAudioFormat) == 168);
  static_assert(offsetof(Prefs, m_DefaultTimecodeFormat) == 172);
  static_assert(offsetof(Prefs, m_DefaultSmpteRate) == 176);
  static_assert(offsetof(Prefs, m_DefaultStartMask) == 180);
  static_assert(offsetof(Prefs, m_DefaultWaveNoiseFloor) == 184);
  static_assert(offsetof(Prefs, m_DefaultBiphaseRate) == 188);
  static_assert(offsetof(Prefs, m_DefaultClusterFillRatio) == 192);
  static_assert(offsetof(Prefs, m_NewProjectTemplate) == 196);
  static_assert(offsetof(Prefs, m_SettingsDefault) == 456);
  static_assert(offsetof(Prefs, m_SettingsAsk) == 460);
  static_assert(offsetof(Prefs, m_NewProjectNumber) == 464);
  static_assert(offsetof(Prefs, m_RecordMode) == 468);
  static_assert(offsetof(Prefs, m_WindRate) == 472);
  static_assert(offsetof(Prefs, m_MaxJogRateFlag) == 476);
  static_assert(offsetof(Prefs, m_ArmMode) == 480);
  static_assert(offsetof(Prefs, m_MonitorMode) == 484);
  static_assert(offsetof(Prefs, m_SoloMode) == 488);
  static_assert(offsetof(Prefs, m_SoloZoomAudio) == 492);
  static_assert(offsetof(Prefs, m_TrkArmGrouping) == 496);
  static_assert(offsetof(Prefs, m_VariSpeedUnits) == 500);
  static_assert(offsetof(Prefs, m_AutoPlayFlag) == 504);
  static_assert(offsetof(Prefs, m_AutoPunchFlag) == 508);
  static_assert(offsetof(Prefs, m_AutoInputFlag) == 512);
  static_assert(offsetof(Prefs, m_AutoMarkInOutFlag) == 516);
  static_assert(offsetof(Prefs, m_RecordOnChaseFlag) == 520);
  static_assert(offsetof(Prefs, m_NewProjectPerTakeFlag) == 524);
  static_assert(offsetof(Prefs, m_PeakHoldTime) == 528);
  static_assert(offsetof(Prefs, m_ClipHoldTime) == 532);
  static_assert(offsetof(Prefs, m_DiskLowMinutes) == 536);
  static_assert(offsetof(Prefs, m_DefaultField) == 540);
  static_assert(offsetof(Prefs, m_HideSubframes) == 544);
  static_assert(offsetof(Prefs, m_SuperReclaimFlag) == 548);
  static_assert(offsetof(Prefs, m_UndoDimension) == 552);
  static_assert(offsetof(Prefs, m_SlideUnits) == 556);
  static_assert(offsetof(Prefs, m_SnapMode) == 560);
  static_assert(offsetof(Prefs, m_SaveStateDelay) == 564);
  static_assert(offsetof(Prefs, m_ScreenSaverDelay) == 568);
  static_assert(offsetof(Prefs, m_ScreenSaverEffectsFlag) == 572);
  static_assert(offsetof(Prefs, m_ScreenSaverCustomFlag) == 576);
  static_assert(offsetof(Prefs, m_ScrollProjectLedFlag) == 580);
  static_assert(offsetof(Prefs, m_MuteIOOnStopFlag) == 584);
  static_assert(offsetof(Prefs, m_ArrowKeyLocateFlag) == 588);
  static_assert(offsetof(Prefs, m_AutoLocateAction) == 592);
  static_assert(offsetof(Prefs, m_FootSwitchAssign) == 596);
  static_assert(offsetof(Prefs, m_MMCLocateAssign) == 608);
  static_assert(offsetof(Prefs, m_SlaveSync) == 640);
  static_assert(offsetof(Prefs, m_PosSource) == 644);
  static_assert(offsetof(Prefs, m_SMPTERate) == 648);
  static_assert(offsetof(Prefs, m_VideoRef) == 652);
  static_assert(offsetof(Prefs, m_SMPTELockSpeed) == 656);
  static_assert(offsetof(Prefs, m_FreewheelFrames) == 660);
  static_assert(offsetof(Prefs, m_BiphaseRate) == 664);
  static_assert(offsetof(Prefs, m_BiphaseBus) == 668);
  static_assert(offsetof(Prefs, m_RechaseFlag) == 672);
  static_assert(offsetof(Prefs, m_ShowSyncDriftMode) == 676);
  static_assert(offsetof(Prefs, m_SyncThresholdAdjust) == 680);
  static_assert(offsetof(Prefs, m_SyncOutput) == 684);
  static_assert(offsetof(Prefs, m_StaticSmpteOut) == 688);
  static_assert(offsetof(Prefs, m_LostSyncRecord) == 692);
  static_assert(offsetof(Prefs, m_AdatIn) == 696);
  static_assert(offsetof(Prefs, m_AdatOut) == 792);
  static_assert(offsetof(Prefs, m_EightBusMode) == 888);
  static_assert(offsetof(Prefs, m_AudioLevel) == 892);
  static_assert(offsetof(Prefs, m_SDQFactor96k) == 896);
  static_assert(offsetof(Prefs, m_SDQFactor192k) == 900);
  static_assert(offsetof(Prefs, m_DigitalFormat) == 904);
  static_assert(offsetof(Prefs, m_DigitalInAllTracksFlag) == 908);
  static_assert(offsetof(Prefs, m_DigitalInTracksPref) == 912);
  static_assert(offsetof(Prefs, m_DigitalInLeft) == 920);
  static_assert(offsetof(Prefs, m_DigitalInRight) == 924);
  static_assert(offsetof(Prefs, m_DigitalOutLeft) == 928);
  static_assert(offsetof(Prefs, m_DigitalOutRight) == 932);
  static_assert(offsetof(Prefs, m_AesMultiSyncChannelPair) == 936);
  static_assert(offsetof(Prefs, m_AesMultiStatusChannelPair) == 940);
  static_assert(offsetof(Prefs, m_AESFlagIgnoreMode) == 944);
  static_assert(offsetof(Prefs, m_DigitalOutEmphasis) == 948);
  static_assert(offsetof(Prefs, m_TdifSamplePoint) == 952);
  static_assert(offsetof(Prefs, m_TdifSamplePoint48) == 956);
  static_assert(offsetof(Prefs, m_TdifTrackGroup) == 960);
  static_assert(offsetof(Prefs, m_TdifTrackGroup48) == 964);
  static_assert(offsetof(Prefs, m_TdifRephaseFlag) == 968);
  static_assert(offsetof(Prefs, m_TdifRephaseFlag48) == 972);
  static_assert(offsetof(Prefs, m_TdifClockSource) == 976);
  static_assert(offsetof(Prefs, m_AdatRouting) == 980);
  static_assert(offsetof(Prefs, m_AdatParams) == 984);
  static_assert(offsetof(Prefs, m_AdatParams48) == 1056);
  static_assert(offsetof(Prefs, m_MADIInputStatusChannel) == 1128);
  static_assert(offsetof(Prefs, m_MADILegacy96kHzFlag) == 1132);
  static_assert(offsetof(Prefs, m_MADIInterlaceChannels) == 1136);
  static_assert(offsetof(Prefs, m_MADIOpticalIO) == 1140);
  static_assert(offsetof(Prefs, m_MorvuLinkID) == 1144);
  static_assert(offsetof(Prefs, m_LinkCableMode) == 1148);
  static_assert(offsetof(Prefs, m_MachineCtrlType) == 1152);
  static_assert(offsetof(Prefs, m_SonyID) == 1156);
  static_assert(offsetof(Prefs, m_SonyChaseMode) == 1160);
  static_assert(offsetof(Prefs, m_SonyAutoChaseMode) == 1164);
  static_assert(offsetof(Prefs, m_SonyEditPresetMode) == 1168);
  static_assert(offsetof(Prefs, m_SonyVarispeedMode) == 1172);
  static_assert(offsetof(Prefs, m_SonyShuttleZeroMode) == 1176);
  static_assert(offsetof(Prefs, m_SonyEnableFlag) == 1180);
  static_assert(offsetof(Prefs, m_SonyFakeSmpteOutCue) == 1184);
  static_assert(offsetof(Prefs, m_SonyFakeSmpteOutCueAndGo) == 1188);
  static_assert(offsetof(Prefs, m_MidiID) == 1192);
  static_assert(offsetof(Prefs, m_MMCEnableFlag) == 1196);
  static_assert(offsetof(Prefs, m_ParallelMode) == 1200);
  static_assert(offsetof(Prefs, m_WriteVerifyFlag) == 1204);
  static_assert(offsetof(Prefs, m_WriteVerifyDVDFlag) == 1208);
  static_assert(offsetof(Prefs, m_ArchiveDevice) == 1212);
  static_assert(offsetof(Prefs, m_BeOSdevice) == 1216);
  static_assert(offsetof(Prefs, m_BackupMode) == 1220);
  static_assert(offsetof(Prefs, m_ShowSize) == 1224);
  static_assert(offsetof(Prefs, m_FileNameOption) == 1228);
  static_assert(offsetof(Prefs, m_FileNameFormat) == 1232);
  static_assert(offsetof(Prefs, m_FileNameTemplate) == 1236);
  static_assert(offsetof(Prefs, m_ImportProjectStartTime) == 1496);
  static_assert(offsetof(Prefs, m_ExportFileFormat) == 1500);
  static_assert(offsetof(Prefs, m_ExportFillSilenceFormat) == 1504);
  static_assert(offsetof(Prefs, m_ExportRange) == 1508);
  static_assert(offsetof(Prefs, m_ExportType) == 1512);
  static_assert(offsetof(Prefs, m_ExportLeft) == 1516);
  static_assert(offsetof(Prefs, m_ExportRight) == 1520);
  static_assert(offsetof(Prefs, m_ImportDestination) == 1524);
  static_assert(offsetof(Prefs, m_RateConvertMode) == 1528);
  static_assert(offsetof(Prefs, m_ResampleAudioQualitySetting) == 1532);
  static_assert(offsetof(Prefs, m_DVDBurnMode) == 1536);
  static_assert(offsetof(Prefs, m_DVDBurnSpeed) == 1540);
  static_assert(offsetof(Prefs, m_NetworkInterfaceConfigFlag) == 1544);
  static_assert(offsetof(Prefs, m_NetworkServerConfiguredFlag) == 1548);
  static_assert(offsetof(Prefs, m_NetworkMachineName) == 1552);
  static_assert(offsetof(Prefs, m_NetworkServer0IP) == 1569);
  static_assert(offsetof(Prefs, m_NetworkServer0Name) == 1586);
  static_assert(offsetof(Prefs, m_NetworkServer0Share) == 1650);
  static_assert(offsetof(Prefs, m_NetworkServer0ClientWorkgroup) == 1714);
  static_assert(offsetof(Prefs, m_NetworkPingIP) == 1778);
  static_assert(offsetof(Prefs, m_NetworkControlFlag) == 1796);
  static_assert(offsetof(Prefs, m_TCPClientServerFlag) == 1800);
  static_assert(offsetof(Prefs, m_NetworkTransferProtocolFlag) == 1804);
  static_assert(offsetof(Prefs, m_SupportEmail) == 1808);
  static_assert(offsetof(Prefs, m_SalesEmail) == 1936);
  static_assert(offsetof(Prefs, m_ZeroMode) == 2064);
  static_assert(offsetof(Prefs, m_SyncFrames) == 2068);
  static_assert(offsetof(Prefs, m_DefaultFFOAOffset) == 2072);
  static_assert(offsetof(Prefs, m_FrameCalcMode) == 2076);
  static_assert(offsetof(Prefs, m_StartCount) == 2080);
  static_assert(offsetof(Prefs, m_SyncMarkTriggerAllTracksFlag) == 2084);
  static_assert(offsetof(Prefs, m_SyncMarkTriggerTracksPref) == 2088);
  static_assert(offsetof(Prefs, m_SyncMarkTriggerLevel) == 2096);
  static_assert(offsetof(Prefs, m_SyncMarkTriggerMode) == 2100);
  static_assert(offsetof(Prefs, m_DamselMode) == 2104);
  static_assert(offsetof(Prefs, m_ClockMode) == 2108);
  static_assert(offsetof(Prefs, m_CustomKeymap) == 2112);
  static_assert(offsetof(Prefs, m_ShowRecoveryWarning) == 2116);

  static_assert(offsetof(Prefs, m_reserved186) == 186);
  static_assert(offsetof(Prefs, m_reserved453) == 453);
  static_assert(offsetof(Prefs, m_reserved1493) == 1493);
  static_assert(offsetof(Prefs, m_reserved1795) == 1795);
}

Prefs::Prefs() {
  // Reserved bytes are filed as zeros; the new record has no templates.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  m_PlaybackTracksMask = ChannelMaskTemplate<LogicalChannelMaskType>();
  m_DigitalInTracksPref = ChannelMaskTemplate<LogicalChannelMaskType>();
  m_SyncMarkTriggerTracksPref = ChannelMaskTemplate<LogicalChannelMaskType>();
  m_AdatParams = AdatParameters();
  m_AdatParams48 = AdatParameters();
  Reset();
}

Prefs::~Prefs() = default;

void Prefs::Reset() {
  m_DVDBurnSpeed = 0;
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
          std::memcpy(field + 4 * n, &v, 4);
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
        AdatParameters const params;
        std::memcpy(field, &params, sizeof params);
        break;
      }
    }
  }
}

int Prefs::Export(FileStream* stream) const {
  if (stream == nullptr) return -1;
  int status = stream->WriteHeader("Prefs");
  unsigned char const* image = reinterpret_cast<unsigned char const*>(this);
  char key[40];
  for (Row const& row : kRows) {
    unsigned char const* field = image + row.offset;
    switch (row.kind) {
      case kInt:
        for (int n = 0; status == 0 && n < row.count; n++) {
          int32_t v;
          std::memcpy(&v, field + 4 * n, 4);
          if (row.special == kSettingsDefault) {
            // Derived from the template; the field itself is not filed.
            v = std::strcmp(m_NewProjectTemplate, kDefaultSettings) == 0   ? 0
                : std::strcmp(m_NewProjectTemplate, kCurrentSettings) == 0 ? 1
                                                                           : 2;
          }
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
    if (status != 0) return status;
  }
  return status;
}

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
          unsigned long v = static_cast<uint32_t>(fallback);
          status = stream->Read(&v, RowKey(row, n, key), static_cast<uint32_t>(fallback), 0);
          if (status != 0) return status;
          int32_t x = static_cast<int32_t>(static_cast<uint32_t>(v));
          if (row.special == kDiscard) x = 0;
          if (row.special == kExportFormat && x > 1) x = 2;
          std::memcpy(field + 4 * n, &x, 4);
        }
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
        char text[kTemplateSize] = {};
        status = stream->Read(text, row.count, row.key, DefaultText(row.text), 0);
        if (status != 0) return status;
        text[row.count - 1] = 0;
        std::memcpy(field, text, row.count);
        break;
      }
      case kMask: {
        BaseChannelMask mask = DefaultMask(row.text);
        status = stream->Read(&mask, row.key, DefaultMask(row.text), 0);
        if (status != 0) return status;
        if (row.special == kPlaybackMask && mask.IsZero()) mask.SetTrack(0);
        std::memcpy(field, &mask, sizeof mask);
        break;
      }
      case kAdat:
        for (int n = 0; n < AdatParameters::kCount; n++) {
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
  std::memcpy(static_cast<void*>(this), image, kImageSize);
  TerminateTexts();
  return 0;
}

int Prefs::Write(FileStream* stream) const {
  if (stream == nullptr) return -1;
  return stream->Write(static_cast<void const*>(this), kImageSize);
}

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
  if (flag != 1) ControllerScrollProjectLED(3);
}

void Prefs::NewProjectTemplate(char const* text) {
  BlankCopy(m_NewProjectTemplate, sizeof m_NewProjectTemplate, text);
}
void Prefs::FileNameTemplate(char const* text) {
  BlankCopy(m_FileNameTemplate, sizeof m_FileNameTemplate, text);
}
void Prefs::NetworkMachineName(char const* text) {
  TextCopy(m_NetworkMachineName, sizeof m_NetworkMachineName, text);
}
void Prefs::NetworkServerIP(char const* text) {
  TextCopy(m_NetworkServer0IP, sizeof m_NetworkServer0IP, text);
}
void Prefs::NetworkServerName(char const* text) {
  TextCopy(m_NetworkServer0Name, sizeof m_NetworkServer0Name, text);
}
void Prefs::NetworkServerShare(char const* text) {
  TextCopy(m_NetworkServer0Share, sizeof m_NetworkServer0Share, text);
}
void Prefs::NetworkClientWorkgroup(char const* text) {
  TextCopy(m_NetworkServer0ClientWorkgroup, sizeof m_NetworkServer0ClientWorkgroup, text);
}
void Prefs::SupportEmail(char const* text) {
  TextCopy(m_SupportEmail, sizeof m_SupportEmail, text);
}
void Prefs::SalesEmail(char const* text) { TextCopy(m_SalesEmail, sizeof m_SalesEmail, text); }
