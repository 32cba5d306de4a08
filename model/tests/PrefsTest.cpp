// The preferences record against its key table: every key's name, place in
// the binary image, default and text default, both record forms, files of
// other versions and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "ErrorCodes.h"
#include "model/Prefs.h"
#include "tests/support/ModelFixture.h"

namespace prefs_test {

namespace {

using modeltest::ModelTest;
using modeltest::TextFile;
using modeltest::TextLines;
using modeltest::WordAt;

// Each kind fixes how a field is compared and how it looks in the text file: Int as eight hex
// digits, Short as four, Mask as two Int-like lines, Text as the characters themselves.
enum class K { Int, Short, Mask, Text };
// In a Mask row this stands for the pair of words 1 and 0, not for a value to compare with both
// words.
constexpr int32_t kTrack1 = 1;
// In a Mask row this stands for 0xFFFFFFFF in both words. Int rows write a plain -1 instead and
// are compared directly.
constexpr int32_t kInvalid = -1;
// A marker that is tested for in the textDef column and never compared with a field. It must
// differ from every real text default in the table, or that row would be checked against the held
// ADAT values instead.
constexpr int32_t kHeldValue = 0x7EADBEEF;  // the text default is what the field holds

// One row describes one key for all the tests below, so a field added to Prefs needs a row here at
// the position where Export writes it. Rows of kind Text leave def and textDef at 0, and those two
// numbers are not read for them.
struct Key {
  char const* key;
  // Counted from the start of the Prefs object. In a binary file the same byte lies 4 further on,
  // behind the version word.
  int offset;
  K kind;
  int width;  // bytes of the field
  // What a newly constructed record holds. For masks it is one of the two markers above.
  int32_t def;
  // What Import stores when the file lacks the key. It can differ from def: AdatIn05 is 5 in a new
  // record but -1 after importing a file without it, and AudioLevel goes from 40 to 0.
  int32_t textDef;
  // Null in a Text row means that the exact text is not pinned and the test only asks for a text
  // that is not empty.
  char const* defText = nullptr;
  // Null in a Text row skips the check after an import without the key.
  char const* textDefText = nullptr;
};

// The key table in record order: key, offset, kind, width, Reset's value,
// the text default of a missing key (texts: their defaults as texts).
Key const kKeys[] = {
    {"CurProject", 0, K::Int, 4, 1, 1},
    {"DigitalInLeft", 920, K::Int, 4, -1, -1},
    {"DigitalInRight", 924, K::Int, 4, -1, -1},
    {"DigitalOutLeft", 928, K::Int, 4, -1, -1},
    {"DigitalOutRight", 932, K::Int, 4, -1, -1},
    {"DigitalFormat", 904, K::Int, 4, 0, 0},
    {"SyncOutput", 684, K::Int, 4, 0, 0},
    {"SlideUnits", 556, K::Int, 4, 1, 1},
    {"RecordMode", 468, K::Int, 4, 0, 0},
    {"ArmMode", 480, K::Int, 4, 0, 0},
    {"SoloMode", 488, K::Int, 4, 0, 0},
    {"SnapMode", 560, K::Int, 4, 0, 0},
    {"VariSpeedUnits", 500, K::Int, 4, 0, 0},
    {"AutoPlayFlag", 504, K::Int, 4, 0, 0},
    {"AutoPunchFlag", 508, K::Int, 4, 0, 0},
    {"AutoInputFlag", 512, K::Int, 4, 1, 1},
    {"PeakHoldTime", 528, K::Int, 4, 1, 1},
    {"ClipHoldTime", 532, K::Int, 4, -1, -1},
    {"WindRate", 472, K::Int, 4, 8, 8},
    {"SaveStateDelay", 564, K::Int, 4, 1, 1},
    {"DefaultField", 540, K::Int, 4, 0, 0},
    {"HideSubframes", 544, K::Int, 4, 0, 0},
    {"DiskLowMinutes", 536, K::Int, 4, 5, 5},
    {"BackupMode", 1220, K::Int, 4, 0, 0},
    {"ShowSize", 1224, K::Int, 4, 1, 1},
    {"DefaultSampleRate", 164, K::Int, 4, 48000, 48000},
    {"DefaultSmpteRate", 176, K::Int, 4, 5, 5},
    {"DefaultAudioFormat", 168, K::Int, 4, 2, 2},
    {"MorvuLinkID", 1144, K::Int, 4, 1, 1},
    {"StaticSmpteOut", 688, K::Int, 4, 1, 1},
    {"LostSyncRecord", 692, K::Int, 4, 0, 0},
    {"ScreenSaverDelay", 568, K::Int, 4, 60, 60},
    {"ScrollProjectLedFlag", 580, K::Int, 4, 0, 0},
    {"AdatRouting", 980, K::Int, 4, 0, 0},
    {"AdatIn00", 696, K::Int, 4, 0, -1},
    {"AdatIn01", 700, K::Int, 4, 1, -1},
    {"AdatIn02", 704, K::Int, 4, 2, -1},
    {"AdatIn03", 708, K::Int, 4, 3, -1},
    {"AdatIn04", 712, K::Int, 4, 4, -1},
    {"AdatIn05", 716, K::Int, 4, 5, -1},
    {"AdatIn06", 720, K::Int, 4, 6, -1},
    {"AdatIn07", 724, K::Int, 4, 7, -1},
    {"AdatIn08", 728, K::Int, 4, 8, -1},
    {"AdatIn09", 732, K::Int, 4, 9, -1},
    {"AdatIn10", 736, K::Int, 4, 10, -1},
    {"AdatIn11", 740, K::Int, 4, 11, -1},
    {"AdatIn12", 744, K::Int, 4, 12, -1},
    {"AdatIn13", 748, K::Int, 4, 13, -1},
    {"AdatIn14", 752, K::Int, 4, 14, -1},
    {"AdatIn15", 756, K::Int, 4, 15, -1},
    {"AdatIn16", 760, K::Int, 4, 16, -1},
    {"AdatIn17", 764, K::Int, 4, 17, -1},
    {"AdatIn18", 768, K::Int, 4, 18, -1},
    {"AdatIn19", 772, K::Int, 4, 19, -1},
    {"AdatIn20", 776, K::Int, 4, 20, -1},
    {"AdatIn21", 780, K::Int, 4, 21, -1},
    {"AdatIn22", 784, K::Int, 4, 22, -1},
    {"AdatIn23", 788, K::Int, 4, 23, -1},
    {"AdatOut00", 792, K::Int, 4, 0, 0},
    {"AdatOut01", 796, K::Int, 4, 1, 1},
    {"AdatOut02", 800, K::Int, 4, 2, 2},
    {"AdatOut03", 804, K::Int, 4, 3, 3},
    {"AdatOut04", 808, K::Int, 4, 4, 4},
    {"AdatOut05", 812, K::Int, 4, 5, 5},
    {"AdatOut06", 816, K::Int, 4, 6, 6},
    {"AdatOut07", 820, K::Int, 4, 7, 7},
    {"AdatOut08", 824, K::Int, 4, 8, 8},
    {"AdatOut09", 828, K::Int, 4, 9, 9},
    {"AdatOut10", 832, K::Int, 4, 10, 10},
    {"AdatOut11", 836, K::Int, 4, 11, 11},
    {"AdatOut12", 840, K::Int, 4, 12, 12},
    {"AdatOut13", 844, K::Int, 4, 13, 13},
    {"AdatOut14", 848, K::Int, 4, 14, 14},
    {"AdatOut15", 852, K::Int, 4, 15, 15},
    {"AdatOut16", 856, K::Int, 4, 16, 16},
    {"AdatOut17", 860, K::Int, 4, 17, 17},
    {"AdatOut18", 864, K::Int, 4, 18, 18},
    {"AdatOut19", 868, K::Int, 4, 19, 19},
    {"AdatOut20", 872, K::Int, 4, 20, 20},
    {"AdatOut21", 876, K::Int, 4, 21, 21},
    {"AdatOut22", 880, K::Int, 4, 22, 22},
    {"AdatOut23", 884, K::Int, 4, 23, 23},
    {"SuperReclaimFlag", 548, K::Int, 4, 1, 1},
    {"ParallelMode", 1200, K::Int, 4, 2, 0},
    {"LinkCableMode", 1148, K::Int, 4, 0, 0},
    {"AudioLevel", 892, K::Int, 4, 40, 0},
    {"EightBusMode", 888, K::Int, 4, 0, 0},
    {"ZeroMode", 2064, K::Int, 4, 1, 1},
    {"SyncFrames", 2068, K::Int, 4, 0, 0},
    {"DiskConfig", 4, K::Int, 4, 4, 4},
    {"DefaultStartMask", 180, K::Int, 4, 0, 0},
    {"MonitorMode", 484, K::Int, 4, 0, 0},
    {"LastSaveID", 120, K::Int, 4, 0, 0},
    {"WriteVerifyFlag", 1204, K::Int, 4, 0, 0},
    {"DefaultTimecodeFormat", 172, K::Int, 4, 1, 1},
    {"DefaultBiphaseRate", 188, K::Int, 4, 0, 0},
    {"ScreenSaverEffectsFlag", 572, K::Int, 4, 1, 1},
    {"ScreenSaverCustomFlag", 576, K::Int, 4, 1, 1},
    {"SonyID", 1156, K::Int, 4, 5, 5},
    {"MidiID", 1192, K::Int, 4, 127, 127},
    {"CustomClusterSize", 48, K::Int, 4, 2, 2},
    {"CustomTracksPerDisk", 52, K::Int, 4, 24, 24},
    {"CustomGroupMask00", 56, K::Int, 4, 63, 63},
    {"CustomGroupMask01", 60, K::Int, 4, 0, 0},
    {"CustomGroupMask02", 64, K::Int, 4, 0, 0},
    {"CustomGroupMask03", 68, K::Int, 4, 0, 0},
    {"CustomGroupMask04", 72, K::Int, 4, 0, 0},
    {"CustomGroupMask05", 76, K::Int, 4, 0, 0},
    {"CustomGroupMask06", 80, K::Int, 4, 0, 0},
    {"CustomGroupMask07", 84, K::Int, 4, 0, 0},
    {"DigitalOutEmphasis", 948, K::Int, 4, 3, 3},
    {"TdifSamplePoint", 952, K::Int, 4, 0, 0},
    {"TdifSamplePoint48", 956, K::Int, 4, 0, 0},
    {"TdifTrackGroup", 960, K::Int, 4, 1, 0},
    {"TdifTrackGroup48", 964, K::Int, 4, 1, 0},
    {"TdifRephaseFlag", 968, K::Int, 4, 0, 0},
    {"TdifRephaseFlag48", 972, K::Int, 4, 0, 0},
    {"TdifClockSource", 976, K::Int, 4, 0, 0},
    {"DefaultFFOAOffset", 2072, K::Int, 4, 786432, 786432},
    {"FrameCalcMode", 2076, K::Int, 4, 0, 0},
    {"LastVolumeID00", 88, K::Int, 4, 0, 0},
    {"LastVolumeID01", 92, K::Int, 4, 0, 0},
    {"LastVolumeID02", 96, K::Int, 4, 0, 0},
    {"LastVolumeID03", 100, K::Int, 4, 0, 0},
    {"LastVolumeID04", 104, K::Int, 4, 0, 0},
    {"LastVolumeID05", 108, K::Int, 4, 0, 0},
    {"LastVolumeID06", 112, K::Int, 4, 0, 0},
    {"LastVolumeID07", 116, K::Int, 4, 0, 0},
    {"StartCount", 2080, K::Int, 4, 0, 0},
    {"UndoDimension", 552, K::Int, 4, 10, 10},
    {"RechaseFlag", 672, K::Int, 4, 1, 1},
    {"SonyChaseMode", 1160, K::Int, 4, 1, 1},
    {"SonyAutoChaseMode", 1164, K::Int, 4, 1, 1},
    {"SonyEditPresetMode", 1168, K::Int, 4, 0, 0},
    {"SonyVarispeedMode", 1172, K::Int, 4, 0, 0},
    {"SonyShuttleZeroMode", 1176, K::Int, 4, 0, 0},
    {"SonyEnableFlag", 1180, K::Int, 4, 0, 0},
    {"SonyFakeSmpteOutCue", 1184, K::Int, 4, 0, 0},
    {"SonyFakeSmpteOutCueAndGo", 1188, K::Int, 4, 0, 0},
    {"AesMultiSyncChannelPair", 936, K::Int, 4, 0, 0},
    {"AesMultiStatusChannelPair", 940, K::Int, 4, 0, 0},
    {"DigitalInTracksPref", 912, K::Mask, 8, kInvalid, kInvalid},
    {"DigitalInAllTracksFlag", 908, K::Int, 4, 1, 0},
    {"DefaultWaveNoiseFloor", 184, K::Short, 2, 2, 2},
    {"SyncMarkTriggerTracksPref", 2088, K::Mask, 8, kInvalid, kInvalid},
    {"SyncMarkTriggerAllTracksFlag", 2084, K::Int, 4, 1, 1},
    {"SyncMarkTriggerLevel", 2096, K::Int, 4, -10, -10},
    {"SyncMarkTriggerMode", 2100, K::Int, 4, 0, 0},
    {"AutoMarkInOutFlag", 516, K::Int, 4, 0, 0},
    {"WriteVerifyDVDFlag", 1208, K::Int, 4, 1, 1},
    {"ArchiveDevice", 1212, K::Int, 4, -1, -1},
    {"BeOSdevice", 1216, K::Int, 4, -1, -1},
    {"FileNameOption", 1228, K::Int, 4, 0, 0},
    {"FileNameFormat", 1232, K::Int, 4, 1, 1},
    {"FileNameTemplate", 1236, K::Text, 257, 0, 0, "", ""},
    {"ImportProjectStartTime", 1496, K::Int, 4, 0, 0},
    {"ExportFileFormat", 1500, K::Int, 4, 2, 2},
    {"ExportFillSilenceFormat", 1504, K::Int, 4, 2, 2},
    {"ExportRange", 1508, K::Int, 4, 4, 4},
    {"ExportType", 1512, K::Int, 4, 0, 0},
    {"ExportLeft", 1516, K::Int, 4, 0, 0},
    {"ExportRight", 1520, K::Int, 4, 0, 0},
    {"ImportDestination", 1524, K::Int, 4, 2, 2},
    {"RateConvertMode", 1528, K::Int, 4, 0, 0},
    {"DVDBurnMode", 1536, K::Int, 4, 0, 0},
    {"DVDBurnSpeed", 1540, K::Int, 4, 0, 0},
    {"NetworkInterfaceConfigFlag", 1544, K::Int, 4, 0, 0},
    {"NetworkServerConfiguredFlag", 1548, K::Int, 4, 0, 0},
    {"NetworkMachineName", 1552, K::Text, 17, 0, 0, "Morvu24", "Morvu24"},
    {"NetworkServer0IP", 1569, K::Text, 17, 0, 0, "0.0.0.0", "0.0.0.0"},
    {"NetworkServer0Name", 1586, K::Text, 64, 0, 0, "", ""},
    {"NetworkServer0Share", 1650, K::Text, 64, 0, 0, "", ""},
    {"NetworkServer0ClientWorkgroup", 1714, K::Text, 64, 0, 0, "", ""},
    {"NetworkPingIP", 1778, K::Text, 17, 0, 0, "0.0.0.0", "0.0.0.0"},
    {"NetworkControlFlag", 1796, K::Int, 4, 0, 0},
    {"TCPClientServerFlag", 1800, K::Int, 4, 0, 0},
    {"TrkArmGrouping", 496, K::Int, 4, 1, 1},
    {"SlaveSync", 640, K::Int, 4, 0, 0},
    {"PosSource", 644, K::Int, 4, 1, 1},
    {"SMPTERate", 648, K::Int, 4, 5, 5},
    {"VideoRef", 652, K::Int, 4, 3, 3},
    {"SMPTELockSpeed", 656, K::Int, 4, 1, 1},
    {"FreewheelFrames", 660, K::Int, 4, 10, 10},
    {"BiphaseRate", 664, K::Int, 4, 2, 2},
    {"BiphaseBus", 668, K::Int, 4, 0, 0},
    {"MachineCtrlType", 1152, K::Int, 4, 0, 0},
    {"SDQFactor96k", 896, K::Int, 4, 1, 1},
    {"SDQFactor192k", 900, K::Int, 4, 1, 1},
    {"AdatInExtendPulseA", 984, K::Int, 4, 0, kHeldValue},
    {"AdatInExtendPulseB", 988, K::Int, 4, 0, kHeldValue},
    {"AdatInExtendPulseC", 992, K::Int, 4, 0, kHeldValue},
    {"AdatInExtendDelayA", 996, K::Int, 4, 0, kHeldValue},
    {"AdatInExtendDelayB", 1000, K::Int, 4, 0, kHeldValue},
    {"AdatInExtendDelayC", 1004, K::Int, 4, 0, kHeldValue},
    {"AdatInAlignA", 1008, K::Int, 4, 0, kHeldValue},
    {"AdatInAlignB", 1012, K::Int, 4, 0, kHeldValue},
    {"AdatInAlignC", 1016, K::Int, 4, 0, kHeldValue},
    {"AdatRefplsSource", 1020, K::Int, 4, 3, kHeldValue},
    {"AdatSpeedMode", 1024, K::Int, 4, 0, kHeldValue},
    {"AdatUserBitDisable", 1028, K::Int, 4, 0, kHeldValue},
    {"AdatOutExtendPulseA", 1032, K::Int, 4, 0, kHeldValue},
    {"AdatOutExtendPulseB", 1036, K::Int, 4, 0, kHeldValue},
    {"AdatOutExtendPulseC", 1040, K::Int, 4, 0, kHeldValue},
    {"AdatOutExtendDelayA", 1044, K::Int, 4, 0, kHeldValue},
    {"AdatOutExtendDelayB", 1048, K::Int, 4, 0, kHeldValue},
    {"AdatOutExtendDelayC", 1052, K::Int, 4, 0, kHeldValue},
    {"AdatInExtendPulseA48", 1056, K::Int, 4, 0, kHeldValue},
    {"AdatInExtendPulseB48", 1060, K::Int, 4, 0, kHeldValue},
    {"AdatInExtendPulseC48", 1064, K::Int, 4, 0, kHeldValue},
    {"AdatInExtendDelayA48", 1068, K::Int, 4, 0, kHeldValue},
    {"AdatInExtendDelayB48", 1072, K::Int, 4, 0, kHeldValue},
    {"AdatInExtendDelayC48", 1076, K::Int, 4, 0, kHeldValue},
    {"AdatInAlignA48", 1080, K::Int, 4, 0, kHeldValue},
    {"AdatInAlignB48", 1084, K::Int, 4, 0, kHeldValue},
    {"AdatInAlignC48", 1088, K::Int, 4, 0, kHeldValue},
    {"AdatRefplsSource48", 1092, K::Int, 4, 3, kHeldValue},
    {"AdatSpeedMode48", 1096, K::Int, 4, 0, kHeldValue},
    {"AdatUserBitDisable48", 1100, K::Int, 4, 0, kHeldValue},
    {"AdatOutExtendPulseA48", 1104, K::Int, 4, 0, kHeldValue},
    {"AdatOutExtendPulseB48", 1108, K::Int, 4, 0, kHeldValue},
    {"AdatOutExtendPulseC48", 1112, K::Int, 4, 0, kHeldValue},
    {"AdatOutExtendDelayA48", 1116, K::Int, 4, 0, kHeldValue},
    {"AdatOutExtendDelayB48", 1120, K::Int, 4, 0, kHeldValue},
    {"AdatOutExtendDelayC48", 1124, K::Int, 4, 0, kHeldValue},
    {"DamselMode", 2104, K::Int, 4, 0, 0},
    {"LimitWaveMemMode", 156, K::Int, 4, 1, 1},
    {"NewProjectTemplate", 196, K::Text, 257, 0, 0, "DEFAULT SETTINGS", "DEFAULT SETTINGS"},
    {"SettingsDefault", 456, K::Int, 4, 0, 0},
    {"SettingsAsk", 460, K::Int, 4, 0, 0},
    {"SingleDiskConfigID", 8, K::Int, 4, 0, 0},
    {"AESFlagIgnoreMode", 944, K::Int, 4, 0, 0},
    {"ConvertOnUnmount", 160, K::Int, 4, 1, 1},
    {"ShowSyncDriftMode", 676, K::Int, 4, 0, 0},
    {"StartUpSyncMode", 144, K::Int, 4, 0, 0},
    {"SyncThresholdAdjust", 680, K::Int, 4, 1, 1},
    {"PowerUpChaseFlag", 152, K::Int, 4, 0, 0},
    {"StartUpLinkMode", 148, K::Int, 4, 0, 0},
    {"Seamless64k", 124, K::Int, 4, 0, 0},
    {"ResampleAudioQualitySetting", 1532, K::Int, 4, 2, 2},
    {"DualDiskMirrorID", 12, K::Int, 4, 0, 0},
    {"LiveRecord192Mode", 128, K::Int, 4, 1, 1},
    {"PlaybackTracksMode", 132, K::Int, 4, 0, 0},
    {"PlaybackTracksMask", 136, K::Mask, 8, kTrack1, kTrack1},
    {"RecordOnChaseFlag", 520, K::Int, 4, 0, 0},
    {"NewProjectPerTakeFlag", 524, K::Int, 4, 0, 0},
    {"NewProjectNumber", 464, K::Int, 4, 0, 0},
    {"SoloZoomAudio", 492, K::Int, 4, 0, 0},
    {"MaxJogRateFlag", 476, K::Int, 4, 1, 1},
    {"DefaultClusterFillRatio", 192, K::Int, 4, 85, 85},
    {"ClockMode", 2108, K::Int, 4, 1, 1},
    {"MuteIOOnStopFlag", 584, K::Int, 4, 0, 0},
    {"MMCEnableFlag", 1196, K::Int, 4, 0, 0},
    {"NetworkTransferProtocolFlag", 1804, K::Int, 4, 1, 1},
    {"SupportEmail", 1808, K::Text, 128, 0, 0, nullptr, nullptr},
    {"SalesEmail", 1936, K::Text, 128, 0, 0, nullptr, nullptr},
    {"CustomKeymap", 2112, K::Int, 4, 0, 0},
    {"MADIInputStatusChannel", 1128, K::Int, 4, 0, 0},
    {"MADILegacy96kHzFlag", 1132, K::Int, 4, 0, 0},
    {"MADIInterlaceChannels", 1136, K::Int, 4, 0, 0},
    {"MADIOpticalIO", 1140, K::Int, 4, 0, 0},
    {"EnableDiskID0", 16, K::Int, 4, 1, 1},
    {"EnableDiskID1", 20, K::Int, 4, 1, 1},
    {"EnableDiskID2", 24, K::Int, 4, 1, 1},
    {"EnableDiskID3", 28, K::Int, 4, 1, 1},
    {"EnableDiskID4", 32, K::Int, 4, 1, 1},
    {"EnableDiskID5", 36, K::Int, 4, 1, 1},
    {"EnableDiskID6", 40, K::Int, 4, 1, 1},
    {"EnableDiskID7", 44, K::Int, 4, 1, 1},
    {"ArrowKeyLocateFlag", 588, K::Int, 4, 0, 0},
    {"AutoLocateAction", 592, K::Int, 4, 0, 0},
    {"FootSwitchAssign0", 596, K::Int, 4, -3, -3},
    {"FootSwitchAssign1", 600, K::Int, 4, -2, -2},
    {"FootSwitchAssign2", 604, K::Int, 4, -1, -1},
    {"MMCLocateAssign0", 608, K::Int, 4, 0, 0},
    {"MMCLocateAssign1", 612, K::Int, 4, 0, 0},
    {"MMCLocateAssign2", 616, K::Int, 4, 0, 0},
    {"MMCLocateAssign3", 620, K::Int, 4, 0, 0},
    {"MMCLocateAssign4", 624, K::Int, 4, 0, 0},
    {"MMCLocateAssign5", 628, K::Int, 4, 0, 0},
    {"MMCLocateAssign6", 632, K::Int, 4, 0, 0},
    {"MMCLocateAssign7", 636, K::Int, 4, 0, 0},
    {"ShowRecoveryWarning", 2116, K::Int, 4, 1, 1},

};

// The version that the tests pass as current when they load. Binary files may be up to 512 ahead
// of it, so 805 still loads and 806 is refused.
constexpr unsigned long kVersion = 293;

// Reads the field by offset instead of through an accessor, so a getter and setter that share the
// same wrong field can't hide it. The copy through memcpy avoids alignment and aliasing trouble.
// The offset is not range checked.
uint32_t Word(Prefs const& p, int offset) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<unsigned char const*>(&p) + offset, 4);
  return v;
}
// Returns the two bytes unsigned, so a value such as 0xA0B4 compares and prints as it stands,
// without sign extension.
uint16_t Half(Prefs const& p, int offset) {
  uint16_t v;
  std::memcpy(&v, reinterpret_cast<unsigned char const*>(&p) + offset, 2);
  return v;
}
// The pointer goes into the record itself, so it lasts only as long as the record and shows later
// changes. The field must hold a terminator before the result is used as a C string.
char const* Text(Prefs const& p, int offset) { return reinterpret_cast<char const*>(&p) + offset; }
// Writes past the setters, so none of their padding, clipping or inversion applies. The caller
// must keep offset plus n inside the record.
void Poke(Prefs* p, int offset, void const* data, size_t n) {
  std::memcpy(reinterpret_cast<unsigned char*>(p) + offset, data, n);
}
bool IsKey(Key const& k, char const* name) { return std::strcmp(k.key, name) == 0; }

// A record in which every keyed field holds its own value: the n-th key gets
// 0x01000000 + n * 0x10101 (negative for every third), masks two 24-bit
// words, texts "T<n>..." of their own length, the derived and discarded
// fields what their rules give back.
Prefs Distinct() {
  // Starts from the defaults, so the bytes that no key covers keep their constructed value and
  // whole-record comparisons stay meaningful.
  Prefs p;
  int n = 0;
  for (Key const& k : kKeys) {
    // Counting starts at 1, so the first key, CurProject, gets 0x01010101.
    n++;
    switch (k.kind) {
      case K::Int: {
        // Distinct values expose two keys that are swapped or share an offset. With a few hundred
        // keys the sum stays far below 0x80000000, so the negation on the next line can't
        // overflow.
        uint32_t v = 0x01000000u + static_cast<uint32_t>(n) * 0x10101u;
        // The third key shows the effect: 0x01030303 becomes 0xFEFCFCFD. Negative values prove
        // that all 32 bits survive the hex text form.
        if (n % 3 == 0) v = static_cast<uint32_t>(-static_cast<int32_t>(v));
        // Import replaces an unknown format, such as 7, by 2, so an arbitrary number would not
        // survive the round trip. 1 is accepted and also differs from the default 2.
        if (IsKey(k, "ExportFileFormat")) v = 1;
        // Export computes this value from the template name, and the name made below gives 2.
        // Another number here would make the written line differ from the record.
        if (IsKey(k, "SettingsDefault")) v = 2;  // the template is neither fixed text
        // Import sets both to 0 whatever the file says, so only 0 can compare equal after a round
        // trip.
        if (IsKey(k, "FrameCalcMode") || IsKey(k, "StartCount")) v = 0;
        Poke(&p, k.offset, &v, 4);
        break;
      }
      case K::Short: {
        // The top bit is set to catch sign extension, and n is far too small to carry out of the
        // lower 12 bits.
        uint16_t const v = static_cast<uint16_t>(0xA000 + n);
        Poke(&p, k.offset, &v, 2);
        break;
      }
      case K::Mask: {
        // The two words differ, so swapping the key with its "High" partner is noticed. Neither is
        // zero, which also keeps clear of the import rule that turns an empty playback mask into
        // track 1.
        uint32_t const w[2] = {0x000100u + static_cast<uint32_t>(n),
                               0xF00000u + static_cast<uint32_t>(n)};
        Poke(&p, k.offset, w, 8);
        break;
      }
      case K::Text: {
        // Text lines carry at most 79 characters of a value.
        std::string t = "T" + std::to_string(n) + " " + k.key;
        // Leaves room for the terminator in short fields: a width of 17 gives 16 characters, while
        // 257 is limited to 79. Names longer than that are cut and shorter ones are filled with x,
        // so every text reaches its limit.
        t.resize(std::min(k.width - 1, 79), 'x');
        // Zero filling supplies the terminator and gives the rest of the field a known content.
        std::vector<char> field(k.width, 0);
        std::memcpy(field.data(), t.data(), t.size());
        // The whole field is written, not just the text, so nothing of the default text remains
        // behind the terminator.
        Poke(&p, k.offset, field.data(), field.size());
        break;
      }
    }
  }
  return p;
}

// The fields that the key table covers, as (offset, width) byte ranges.
std::vector<std::pair<int, int>> Fields() {
  std::vector<std::pair<int, int>> f;
  for (Key const& k : kKeys) f.emplace_back(k.offset, k.width);
  return f;
}

// Counts for each byte how many keys claim it. A 2 means that two fields overlap and a 0 means a
// gap, so the table is proved to describe the full layout before the other tests lean on it.
TEST(PrefsLayout, KeysCoverTheImageExceptTheReservedBytes) {
  std::vector<int> owner(Prefs::kImageSize, 0);
  for (auto [offset, width] : Fields())
    for (int i = 0; i < width; i++) owner[offset + i]++;
  // These are the padding bytes that align the next field to 4. For example the 257-byte text at
  // 196 ends before byte 453 and the next key starts at 456, and the 2-byte field at 184 leaves
  // 186 and 187.
  std::set<int> const reserved = {186, 187, 453, 454, 455, 1493, 1494, 1495, 1795};
  for (int b = 0; b < Prefs::kImageSize; b++)
    EXPECT_EQ(owner[b], reserved.count(b) ? 0 : 1) << "byte " << b;
  // The last key starts at 2116 and takes 4 bytes, so nothing may follow it. A virtual function or
  // an extra member would change the size and with it the binary file.
  EXPECT_EQ(sizeof(Prefs), 2120u);
}

TEST_F(ModelTest, PrefsNewRecordHoldsTheDefaultColumn) {
  Prefs const p;
  for (Key const& k : kKeys) {
    SCOPED_TRACE(k.key);
    switch (k.kind) {
      // The cast makes the stored bits signed again, since Word would return 4294967295 for a
      // default of -1.
      case K::Int: EXPECT_EQ(static_cast<int32_t>(Word(p, k.offset)), k.def); break;
      case K::Short: EXPECT_EQ(Half(p, k.offset), k.def); break;
      case K::Mask:
        // The marker decides which pair of words to expect; def itself is never compared with a
        // mask word.
        if (k.def == kTrack1) {
          EXPECT_EQ(Word(p, k.offset), 1u);
          EXPECT_EQ(Word(p, k.offset + 4), 0u);
        } else {
          EXPECT_EQ(Word(p, k.offset), 0xFFFFFFFFu);
          EXPECT_EQ(Word(p, k.offset + 4), 0xFFFFFFFFu);
        }
        break;
      case K::Text:
        if (k.defText != nullptr) {
          EXPECT_STREQ(Text(p, k.offset), k.defText);
        } else {
          EXPECT_GT(std::strlen(Text(p, k.offset)), 0u);  // the maker's addresses
        }
        break;
    }
  }
  // Reserved bytes are zeros in the image.
  for (int b : {186, 187, 453, 454, 455, 1493, 1494, 1495, 1795})
    EXPECT_EQ(reinterpret_cast<unsigned char const*>(&p)[b], 0) << b;
}

// Follows the written file and the key table in step, which checks names, order and number of keys
// at once, then imports the file into another record. Comparing the text before the import catches
// an error that Export and Import make alike.
TEST_F(ModelTest, PrefsTextRecordHasEveryKeyInOrderAndRoundTrips) {
  Prefs const source = Distinct();
  ASSERT_EQ((Save<TextFileStream>("PREFS.TXT", kVersion,
                                  [&](FileStream* s) { return source.Export(s); })),
            0);

  // The file, read independently: "BEGIN=Prefs", then exactly the keys of the
  // table (a mask as the key and the key with "High"), then "END=Prefs".
  auto lines = TextLines(HostFile("PREFS.TXT"));
  // Skips whatever precedes the record, such as the version line, so the check does not depend on
  // the head of the file.
  size_t at = 0;
  while (at < lines.size() && !(lines[at].first == "BEGIN" && lines[at].second == "Prefs")) at++;
  ASSERT_LT(at, lines.size());
  at++;
  // One index runs through the lines while the loop runs through the table. A missing, extra or
  // swapped key therefore fails from the first row that is out of step.
  for (Key const& k : kKeys) {
    SCOPED_TRACE(k.key);
    // ASSERT rather than EXPECT, because the next line indexes the vector and a file that is too
    // short has to stop the test here.
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(lines[at].first, k.key);
    // Large enough for the longest text that Distinct makes, 79 characters and a terminator.
    char expect[96];
    switch (k.kind) {
      // Word is unsigned, so negative values appear in two's complement; the third key is written
      // as fefcfcfd.
      case K::Int: std::snprintf(expect, sizeof expect, "%08x", Word(source, k.offset)); break;
      case K::Short: std::snprintf(expect, sizeof expect, "%04x", Half(source, k.offset)); break;
      case K::Mask: std::snprintf(expect, sizeof expect, "%08x", Word(source, k.offset)); break;
      case K::Text: std::snprintf(expect, sizeof expect, "%s", Text(source, k.offset)); break;
    }
    EXPECT_EQ(lines[at].second, expect);
    at++;
    // A mask takes two lines, low word first, so the index moves on twice for this row.
    if (k.kind == K::Mask) {
      ASSERT_LT(at, lines.size());
      EXPECT_EQ(lines[at].first, std::string(k.key) + "High");
      std::snprintf(expect, sizeof expect, "%08x", Word(source, k.offset + 4));
      EXPECT_EQ(lines[at].second, expect);
      at++;
    }
  }
  ASSERT_LT(at, lines.size());
  // END directly after the last row proves that Export writes no key that the table lacks.
  EXPECT_EQ(lines[at].first, "END");
  EXPECT_EQ(lines[at].second, "Prefs");

  Prefs back;
  // Import has to overwrite a value that differs from both the file and the default, so a text
  // that was merely left alone can't pass.
  back.FileNameTemplate("SOMETHING ELSE");
  ASSERT_EQ(
      (Load<TextFileStream>("PREFS.TXT", kVersion, [&](FileStream* s) { return back.Import(s); })),
      0);
  for (Key const& k : kKeys) {
    SCOPED_TRACE(k.key);
    // Only the characters up to the terminator count. The bytes behind it are not part of the text
    // form and may differ between the two records.
    if (k.kind == K::Text) {
      EXPECT_STREQ(Text(back, k.offset), Text(source, k.offset));
    } else {
      EXPECT_EQ(std::memcmp(reinterpret_cast<unsigned char const*>(&back) + k.offset,
                            reinterpret_cast<unsigned char const*>(&source) + k.offset, k.width),
                0);
    }
  }
}

// Both values are written by Export but are not taken back by Import, so the rule sits on the
// reading side. The binary form does keep them, as the next test shows.
TEST_F(ModelTest, PrefsTextImportDiscardsFrameCalcModeAndStartCount) {
  Prefs source;
  source.FrameCalcMode(7);
  source.StartCount(9);
  ASSERT_EQ((Save<TextFileStream>("PREFS.TXT", kVersion,
                                  [&](FileStream* s) { return source.Export(s); })),
            0);
  // Makes sure that the file really carries a nonzero value; otherwise the zeros below would prove
  // nothing about Import.
  EXPECT_NE(HostFile("PREFS.TXT").find("FrameCalcMode=00000007"), std::string::npos);
  Prefs back;
  // With 5 in the target, a result of 0 shows that Import clears the field instead of just
  // skipping the line.
  back.FrameCalcMode(5);
  ASSERT_EQ(
      (Load<TextFileStream>("PREFS.TXT", kVersion, [&](FileStream* s) { return back.Import(s); })),
      0);
  EXPECT_EQ(back.FrameCalcMode(), 0);
  EXPECT_EQ(back.StartCount(), 0);
}

// The binary form is the 4-byte version followed by the record as it lies in memory, so moving a
// member changes the file format.
TEST_F(ModelTest, PrefsBinaryImageIsTheRecordByteForByte) {
  Prefs source = Distinct();
  // Nonzero values in the two fields that a text import drops, to show that the image carries them
  // unchanged.
  source.FrameCalcMode(0x1234);
  source.StartCount(-77);
  ASSERT_EQ((Save<BinaryFileStream>("PREFS.BIN", kVersion,
                                    [&](FileStream* s) { return source.Write(s); })),
            0);

  std::string const file = HostFile("PREFS.BIN");
  // Version word plus image, 2124 bytes, with no marker or length around it.
  ASSERT_EQ(file.size(), 4u + 2120u);
  EXPECT_EQ(WordAt(file, 0), kVersion);
  // Each key's value at its offset of the image.
  for (Key const& k : kKeys) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(std::memcmp(file.data() + 4 + k.offset,
                          reinterpret_cast<char const*>(&source) + k.offset, k.width),
              0);
  }
  // A fixed position that does not rely on the table: FrameCalcMode is at 2076 of the image and so
  // at 2080 of the file.
  EXPECT_EQ(WordAt(file, 4 + 2076), 0x1234u);

  Prefs back;
  ASSERT_EQ(
      (Load<BinaryFileStream>("PREFS.BIN", kVersion, [&](FileStream* s) { return back.Read(s); })),
      0);
  // Unlike the text round trip this compares every byte, including the reserved ones and those
  // behind the terminators.
  EXPECT_EQ(std::memcmp(&back, &source, sizeof(Prefs)), 0);
}

// An import has to give every missing key its text default, not leave the old value. The ADAT
// timing parameters are the exception and keep what the record held.
TEST_F(ModelTest, PrefsEmptyTextRecordGivesTheTextDefaults) {
  PutHostFile("PREFS.TXT", TextFile(kVersion, {"", "BEGIN=Prefs", "END=Prefs"}));
  // Begins with values that differ from the defaults, so a field that Import fails to touch shows
  // up.
  Prefs p = Distinct();
  AdatParameters held;
  // Parameter i holds 100 + i, so a parameter that ends up in its neighbour's place is noticed.
  for (int i = 0; i < AdatParameters::kCount; i++) held.Value(i, 100 + i);
  p.AdatParams(&held);
  p.AdatParams48(&held);
  p.FileNameTemplate("KEPT?");
  ASSERT_EQ(
      (Load<TextFileStream>("PREFS.TXT", kVersion, [&](FileStream* s) { return p.Import(s); })), 0);
  int adat = 0;
  for (Key const& k : kKeys) {
    SCOPED_TRACE(k.key);
    switch (k.kind) {
      case K::Int:
        if (k.textDef == kHeldValue) {
          // The table lists 18 held parameters and then the same 18 for 48, in the index order of
          // AdatParameters. The remainder restarts the count: AdatRefplsSource is row 9 and
          // expects 109, while AdatInExtendPulseA48 is row 18 and expects 100 again.
          EXPECT_EQ(static_cast<int32_t>(Word(p, k.offset)), 100 + adat % 18);
          adat++;
        } else {
          EXPECT_EQ(static_cast<int32_t>(Word(p, k.offset)), k.textDef);
        }
        break;
      case K::Short: EXPECT_EQ(Half(p, k.offset), k.textDef); break;
      case K::Mask:
        EXPECT_EQ(Word(p, k.offset), k.textDef == kTrack1 ? 1u : 0xFFFFFFFFu);
        EXPECT_EQ(Word(p, k.offset + 4), k.textDef == kTrack1 ? 0u : 0xFFFFFFFFu);
        break;
      case K::Text:
        if (k.textDefText != nullptr) {
          EXPECT_STREQ(Text(p, k.offset), k.textDefText);
        }
        break;
    }
  }
  // A text import without this key clears the template, although Reset on its own keeps it.
  EXPECT_STREQ(p.FileNameTemplate(), "");
  // The two routings part ways here: a missing input key gives -1, while a missing output key
  // gives its own index.
  EXPECT_EQ(p.InputRouting(5), -1);
  EXPECT_EQ(p.OutputRouting(5), 5);
}

// Older files lack newer keys and may hold keys this table no longer has;
// values out of any sensible range are stored as they stand.
TEST_F(ModelTest, PrefsOlderTextFileWithMissingUnknownAndOddValues) {
  // The unknown key stands in the middle, so the keys after it prove that reading goes on past it.
  // The version 0x100 is 256, below the current 293.
  PutHostFile(
      "PREFS.TXT",
      TextFile(0x100, {"", "BEGIN=Prefs", "CurProject=00000063", "WindRate=ffffff9c",
                       "RetiredKey=00000005", "ExportFileFormat=00000007", "FrameCalcMode=00000003",
                       "NewProjectTemplate=", "SettingsDefault=00000001",
                       "PlaybackTracksMask=00000000", "PlaybackTracksMaskHigh=00000000",
                       "DefaultWaveNoiseFloor=0011", "AdatIn03=00000010", "END=Prefs"}));
  Prefs p;
  p.SoloMode(4);  // missing below: takes its text default
  unsigned long version = 0;
  // The last argument receives the version found in the file, which an older file passes through
  // unchanged.
  ASSERT_EQ((Load<TextFileStream>(
                "PREFS.TXT", kVersion, [&](FileStream* s) { return p.Import(s); }, &version)),
            0);
  EXPECT_EQ(version, 0x100u);
  EXPECT_EQ(p.CurProject(), 0x63);
  // ffffff9c is 0x64 below 2^32, so it reads as -100 and is stored without a range check.
  EXPECT_EQ(p.WindRate(), -100);
  // The exception to storing values as they stand: format 7 is unknown and becomes 2.
  EXPECT_EQ(p.ExportFileFormat(), 2);
  EXPECT_EQ(p.FrameCalcMode(), 0);
  // An empty name together with SettingsDefault 1 selects the fixed text for the current settings.
  EXPECT_STREQ(p.NewProjectTemplate(), Prefs::kCurrentSettings);
  // Both words were zero in the file, and an empty mask is replaced by track 1.
  EXPECT_EQ(p.PlaybackTracksMask(), (ChannelMaskTemplate<LogicalChannelMaskType>(1, 0)));
  EXPECT_EQ(p.DefaultWaveNoiseFloor(), 0x11);
  EXPECT_EQ(p.InputRouting(3), 0x10);
  // The neighbour of a key that is present still gets its own text default, so each routing entry
  // is looked up by itself.
  EXPECT_EQ(p.InputRouting(4), -1);
  EXPECT_EQ(p.SoloMode(), 0);
  // A new record holds 2 here and 40 in AudioLevel, so these zeros can only come from the text
  // defaults.
  EXPECT_EQ(p.ParallelMode(), 0);
  EXPECT_EQ(p.AudioLevel(), 0);
}

TEST_F(ModelTest, PrefsTextRulesForTemplateFormatAndPlaybackMask) {
  // Each case gives a few keys and lists all the results, so the fields it doesn't mention are
  // checked for their defaults too. A template name in the file wins over SettingsDefault; without
  // one, 0 or a missing key gives the default settings text and 2 gives an empty name.
  struct Case {
    std::vector<std::string> keys;
    char const* templ;
    int exportFormat;
    // Low and high word. The replacement by track 1 needs both to be zero: a low word of 0 with a
    // high word of 4 is kept. A low word alone, 0x30, leaves the high word at 0.
    uint32_t mask0, mask1;
  } const cases[] = {
      {{"SettingsDefault=00000000"}, Prefs::kDefaultSettings, 2, 1, 0},
      {{"SettingsDefault=00000002"}, "", 2, 1, 0},
      {{"NewProjectTemplate=MY TEMPLATE", "SettingsDefault=00000001"}, "MY TEMPLATE", 2, 1, 0},
      {{"ExportFileFormat=00000001"}, Prefs::kDefaultSettings, 1, 1, 0},
      {{"ExportFileFormat=00000000"}, Prefs::kDefaultSettings, 0, 1, 0},
      {{"PlaybackTracksMask=00000000", "PlaybackTracksMaskHigh=00000004"},
       Prefs::kDefaultSettings,
       2,
       0,
       4},
      {{"PlaybackTracksMask=00000030"}, Prefs::kDefaultSettings, 2, 0x30, 0},
  };
  for (Case const& c : cases) {
    std::vector<std::string> lines = {"", "BEGIN=Prefs"};
    lines.insert(lines.end(), c.keys.begin(), c.keys.end());
    lines.push_back("END=Prefs");
    PutHostFile("PREFS.TXT", TextFile(kVersion, lines));
    // A new record for each case, so no result carries over from the one before.
    Prefs p;
    ASSERT_EQ(
        (Load<TextFileStream>("PREFS.TXT", kVersion, [&](FileStream* s) { return p.Import(s); })),
        0);
    SCOPED_TRACE(c.keys.front());
    EXPECT_STREQ(p.NewProjectTemplate(), c.templ);
    EXPECT_EQ(p.ExportFileFormat(), c.exportFormat);
    EXPECT_EQ(p.PlaybackTracksMask().Mask(0), c.mask0);
    EXPECT_EQ(p.PlaybackTracksMask().Mask(1), c.mask1);
  }
}

// The number follows from the template name at the time of the export. The record's own
// SettingsDefault is still 0 in all four cases, yet two of them write 2. An empty name counts as a
// name of its own, which matches the import rule for 2.
TEST_F(ModelTest, PrefsExportDerivesSettingsDefaultFromTheTemplate) {
  struct Case {
    char const* templ;
    char const* line;
  } const cases[] = {
      {"DEFAULT SETTINGS", "SettingsDefault=00000000"},
      {"CURRENT SETTINGS", "SettingsDefault=00000001"},
      {"MIX TEMPLATE", "SettingsDefault=00000002"},
      {"", "SettingsDefault=00000002"},
  };
  for (Case const& c : cases) {
    Prefs p;
    p.NewProjectTemplate(c.templ);
    ASSERT_EQ(
        (Save<TextFileStream>("PREFS.TXT", kVersion, [&](FileStream* s) { return p.Export(s); })),
        0);
    // The line end is part of the search, so a value with further characters behind it would not
    // match.
    EXPECT_NE(HostFile("PREFS.TXT").find(std::string(c.line) + "\r\n"), std::string::npos)
        << c.templ;
  }
}

// A binary file of another version is taken as an image of this layout; one
// too far ahead, or one that ends early, changes nothing.
TEST_F(ModelTest, PrefsBinaryVersionsAndShortFiles) {
  Prefs const source = Distinct();
  // An older version, the current one and the furthest one that is accepted, 293 + 512 = 805.
  for (unsigned long version : {250ul, 293ul, 293ul + 512}) {
    ASSERT_EQ((Save<BinaryFileStream>("PREFS.BIN", version,
                                      [&](FileStream* s) { return source.Write(s); })),
              0);
    Prefs p;
    EXPECT_EQ(
        (Load<BinaryFileStream>("PREFS.BIN", kVersion, [&](FileStream* s) { return p.Read(s); })),
        0)
        << version;
    // No field is converted by version; all three files give the same record.
    EXPECT_EQ(std::memcmp(&p, &source, sizeof p), 0) << version;
  }

  // One step past the limit, 806, while the image itself is complete, so only the version can
  // cause the refusal.
  ASSERT_EQ((Save<BinaryFileStream>("PREFS.BIN", 293 + 513,
                                    [&](FileStream* s) { return source.Write(s); })),
            0);
  Prefs const fresh;
  // This record is used for all the failing loads below and must equal the fresh one after each of
  // them.
  Prefs p;
  EXPECT_NE(
      (Load<BinaryFileStream>("PREFS.BIN", kVersion, [&](FileStream* s) { return p.Read(s); })), 0);
  EXPECT_EQ(std::memcmp(&p, &fresh, sizeof p), 0);

  std::string file = HostFile("PREFS.BIN");
  // Puts the current version into the file so that only the missing bytes can make the next load
  // fail. 293 is 0x125, giving 0x25 and 0x01; the upper two bytes of the word are already zero
  // since 806 fits in 16 bits.
  file[0] = static_cast<char>(293 & 0xFF);
  file[1] = static_cast<char>(293 >> 8);
  // Keeps the version and the first 1000 of the 2120 image bytes, enough for many complete fields.
  file.resize(4 + 1000);
  PutHostFile("PREFS.BIN", file);
  EXPECT_EQ(
      (Load<BinaryFileStream>("PREFS.BIN", kVersion, [&](FileStream* s) { return p.Read(s); })),
      ERR_END_OF_FILE);
  // A short image must not be taken in part: even the fields that were complete in the file keep
  // their old values.
  EXPECT_EQ(std::memcmp(&p, &fresh, sizeof p), 0);

  // On a text stream the raw image is not there: nothing is read.
  PutHostFile("PREFS.TXT", TextFile(kVersion, {"", "BEGIN=Prefs", "END=Prefs"}));
  // Read reports success here although it takes nothing, so a return of 0 alone does not mean that
  // the record was filled.
  EXPECT_EQ((Load<TextFileStream>("PREFS.TXT", kVersion, [&](FileStream* s) { return p.Read(s); })),
            0);
  EXPECT_EQ(std::memcmp(&p, &fresh, sizeof p), 0);
}

// An image from a damaged file whose text fields lack their terminator
// still reads as texts that end inside their fields.
TEST_F(ModelTest, PrefsUnterminatedTextsOfAForeignImageStayInTheirFields) {
  std::string file;
  modeltest::PutWord(&file, kVersion);
  // No byte of the image is zero, so any terminator found below was set by the record after
  // reading.
  file.append(2120, 'A');
  PutHostFile("PREFS.BIN", file);
  Prefs p;
  ASSERT_EQ(
      (Load<BinaryFileStream>("PREFS.BIN", kVersion, [&](FileStream* s) { return p.Read(s); })), 0);
  // Each length is the field width less one: 257 gives 256, 17 gives 16, 64 gives 63 and 128 gives
  // 127.
  EXPECT_EQ(std::strlen(p.NewProjectTemplate()), 256u);
  EXPECT_EQ(std::strlen(p.FileNameTemplate()), 256u);
  EXPECT_EQ(std::strlen(p.NetworkMachineName()), 16u);
  EXPECT_EQ(std::strlen(p.NetworkServerName()), 63u);
  EXPECT_EQ(std::strlen(p.SalesEmail()), 127u);
  // The numbers are taken as they are; only the texts are corrected.
  EXPECT_EQ(p.CurProject(), 0x41414141);
}

TEST_F(ModelTest, PrefsAccessors) {
  Prefs p;
  // "HideSubframes" (offset 544) holds the inverse.
  p.ShowSubframes(0);
  EXPECT_EQ(Word(p, 544), 1u);
  EXPECT_EQ(p.ShowSubframes(), 0);
  // Any nonzero word means hidden, not just the 1 that the setter stores.
  uint32_t const five = 5;
  Poke(&p, 544, &five, 4);
  EXPECT_EQ(p.ShowSubframes(), 0);
  p.ShowSubframes(3);
  // The setter reduces its argument to a flag before inverting it, so 3 is stored as 0 and reads
  // back as 1.
  EXPECT_EQ(Word(p, 544), 0u);
  EXPECT_EQ(p.ShowSubframes(), 1);

  for (int n = 0; n < 8; n++) p.EnableDiskID(n, 0);
  for (int n = 0; n < 7; n++) EXPECT_FALSE(p.IsDiskIDEnabled(n)) << n;
  // The flags decide for IDs 0 to 6. ID 7 reports enabled although its flag was just set to 0, and
  // so does 9, which has no flag.
  EXPECT_TRUE(p.IsDiskIDEnabled(7));
  EXPECT_TRUE(p.IsDiskIDEnabled(9));

  // Templates: blanks to the end of the field, the text ends after 256.
  p.NewProjectTemplate("ABC");
  EXPECT_STREQ(p.NewProjectTemplate(), "ABC");
  // Index 3 holds the terminator and the blanks begin behind it, so the text still ends after ABC.
  // With a short name even the last byte of the field is a blank.
  EXPECT_EQ(p.NewProjectTemplate()[4], ' ');
  EXPECT_EQ(p.NewProjectTemplate()[256], ' ');
  std::string const longText(300, 'Z');
  p.FileNameTemplate(longText.c_str());
  // A text of 300 characters is cut to 256, which leaves the last byte of the field for the
  // terminator.
  EXPECT_EQ(std::string(p.FileNameTemplate()), longText.substr(0, 256));
  p.NetworkMachineName("A-VERY-LONG-MACHINE-NAME");
  EXPECT_STREQ(p.NetworkMachineName(), "A-VERY-LONG-MACH");
  EXPECT_EQ(std::string(p.NetworkMachineName()).size(), 16u);
  p.SupportEmail(std::string(200, 's').c_str());
  EXPECT_EQ(std::strlen(p.SupportEmail()), 127u);

  // Indexed fields; an index outside the array touches nothing.
  p.InputRouting(23, 7);
  EXPECT_EQ(p.InputRouting(23), 7);
  // A snapshot of the whole record, because a write with a bad index would land in a neighbouring
  // field that the indexed getter does not show.
  Prefs const before = p;
  // Without the range check this would hit AdatOut00: 696 + 24 * 4 = 792. In the same way
  // LastVolumeID(-1) would reach CustomGroupMask07 at 84 and FootSwitchAssign(3) MMCLocateAssign0
  // at 608.
  p.InputRouting(24, 9);
  p.LastVolumeID(-1, 9);
  p.FootSwitchAssign(3, 9);
  EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
  // Reading outside the array gives 0 instead of the neighbour's value.
  EXPECT_EQ(p.FootSwitchAssign(3), 0);

  p.DefaultSampleRate(96000L);
  EXPECT_EQ(p.DefaultSampleRate(), 96000L);
  // The top bit is set on purpose: where long has 64 bits, a sign-extended field would come back
  // as 0xFFFFFFFFFEDCBA98.
  p.LastSaveID(0xFEDCBA98ul);
  EXPECT_EQ(p.LastSaveID(), 0xFEDCBA98ul);
}

// Reset restores the defaults with two special rules: the file name template survives, and a
// record in DVD burn mode has the device put back to UDMA, which the test observes through the
// log.
TEST_F(ModelTest, PrefsResetKeepsTheFileNameTemplateAndRestoresDMA) {
  Prefs p = Distinct();
  p.FileNameTemplate("%P_%T");
  // Distinct gave this field a nonzero value, which would set off the device reset in the first
  // half of the test.
  p.DVDBurnMode(0);
  // Drops earlier messages, so the checks below see only what Reset logs.
  log->Clear();
  p.Reset();
  EXPECT_STREQ(p.FileNameTemplate(), "%P_%T");
  EXPECT_EQ(p.CurProject(), 1);
  EXPECT_STREQ(p.NewProjectTemplate(), "DEFAULT SETTINGS");
  EXPECT_FALSE(log->Has("Reset ATAPI device to UDMA mode"));

  // The second half needs the mode set again, because only a nonzero mode brings the message. Mode
  // and speed must both be back at 0 afterwards.
  p.DVDBurnMode(1);
  p.DVDBurnSpeed(8);
  p.Reset();
  EXPECT_EQ(p.DVDBurnMode(), 0);
  EXPECT_EQ(p.DVDBurnSpeed(), 0);
  EXPECT_TRUE(log->Has("Reset ATAPI device to UDMA mode"));
}

}  // namespace

}  // namespace prefs_test
