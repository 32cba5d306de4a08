// The panel key and lamp codes the edit, locate and project screens answer,
// one home for the family (the framework's shared ones are in Shorthands.h).
#pragma once

// Edits.
inline constexpr unsigned kUndoKey = 73;
inline constexpr unsigned kRedoKey = 428;
inline constexpr unsigned kEraseKey = 75;
inline constexpr unsigned kLoopKey = 77;
inline constexpr unsigned kCutKey = 78;
inline constexpr unsigned kCopyKey = 79;
inline constexpr unsigned kMoveKey = 81;
inline constexpr unsigned kInsertKey = 390;
inline constexpr unsigned kGainKey = 517;
inline constexpr unsigned kPitchKey = 518;
inline constexpr unsigned kListenKey = 95;
inline constexpr unsigned kMuteKey = 131;
// The first of the edit lamps that light the chosen track.
inline constexpr unsigned kFirstEditKey = 332;

// Locates and time entry.
inline constexpr unsigned kVariSpeedKey = 68;
inline constexpr unsigned kEditLocKey = 71;
inline constexpr unsigned kAutoPlayKey = 72;
inline constexpr unsigned kEnterTimeKey = 90;
inline constexpr unsigned kSlipKey = 383;
inline constexpr unsigned kSetSlipKey = 384;
inline constexpr unsigned kResetSlipKey = 385;
inline constexpr unsigned kCaptureKey = 429;
inline constexpr unsigned kCalcKey = 430;

// Projects and tracks.
inline constexpr unsigned kProjectKey = 91;
inline constexpr unsigned kNewProjKey = 413;
inline constexpr unsigned kCopyProjKey = 414;
inline constexpr unsigned kDelProjKey = 415;
inline constexpr unsigned kNameTrackKey = 416;
inline constexpr unsigned kNameProjKey = 417;
inline constexpr unsigned kDisplayKey = 419;
inline constexpr unsigned kTracks49Key = 431;
