// The words of the OpenTL track-list text: 59 keywords and twelve words
// only the writer emits, the sound-type names, and the mappings the reader
// applies to volume-type and sound-type texts.
#pragma once

#include "file/ra2424/volumes/VolumeTypes.h"

enum TLWord {
  cTL_ProjectName,
  cTL_SampleRate,
  cTL_FrameRate,
  cTL_SampleSize,
  cTL_SoundDataType,
  cTL_PunchSequence,
  cTL_TrackSequence,
  cTL_TapeModeState,
  cTL_VTrackTable,
  cTL_VTrackStartInd,
  cTL_NumVTrack,
  cTL_VGroupTable,
  cTL_VGroupNum,
  cTL_VCollapsedView,
  cTL_UserGroupsTable,
  cTL_UserGroup,
  cTL_UserGroupNum,
  cTL_UserGroupName,
  cTL_TrackList,
  cTL_TrackFile,
  cTL_TrackIndex,
  cTL_TrackOrigIndex,
  cTL_TrackFILEref,
  cTL_MarkerList,
  cTL_Marker,
  cTL_MarkerNumber,
  cTL_MarkerPoint,
  cTL_MarkerName,
  cTL_TrackName,
  cTL_StartTime,
  cTL_TrackLocked,
  cTL_EditList,
  cTL_Event,
  cTL_EditName,
  cTL_EditPoint,
  cTL_EditLength,
  cTL_RampUpLength,
  cTL_RampUpOffset,
  cTL_RampUpShape,
  cTL_RampDownLength,
  cTL_RampDownOffset,
  cTL_RampDownShape,
  cTL_InitialGain,
  cTL_FinalGain,
  cTL_EventMuted,
  cTL_DataSetOffset,
  cTL_EventFILEref,
  cTL_FileRef,
  cTL_VolumeType,
  cTL_VolumeName,
  cTL_DataSetName,
  cTL_GainList,
  cTL_GainEvent,
  cTL_GainPoint,
  cTL_GainLevel,
  cTL_MuteList,
  cTL_MuteEvent,
  cTL_MutePoint,
  cTL_MuteLevel,
  cTL_NumKeywords,  // 59: the rest are written only, read as plain words
  cTL_EventSelected = cTL_NumKeywords,
  cTL_SoundDataLength,
  cTL_SoundList,
  cTL_SoundInfo,
  cTL_SoundName,
  cTL_SoundSize,
  cTL_SoundDate,
  cTL_FileList,
  cTL_FileInfo,
  cTL_FileName,
  cTL_FileSize,
  cTL_FileDate,
  cTL_NumWords  // 71
};

extern const char* const cTLWords[cTL_NumWords];

// Sound-data type names by code: 0 SILENCE ... 6 SDII ... 8 FAIRLIGHT.
enum { cNumSoundTypeNames = 9 };
extern const char* const cSoundTypeNames[cNumSoundTypeNames];

// The keyword index of a four-byte text, or -1.
int TLKeywordIndex(const char* text, unsigned long length);
// "FAT..." 5, "HFS..." 3, exactly "NON_STD" 1; false for anything else.
bool TLVolumeTypeFromText(const char* text, VolumeType& type);
// "SD..." 6, "AI..." 2, exactly "WAV" 3, anything else 6.
SoundDataType TLSoundTypeFromText(const char* text);
// The written word of a volume type or sound type; the last word of the
// table for codes beyond it.
const char* TLVolumeTypeWord(int type);
const char* TLSoundTypeWord(int kind);
