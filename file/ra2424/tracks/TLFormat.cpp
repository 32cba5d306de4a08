// The words of the OpenTL track-list text: 59 keywords and twelve words only the writer emits.
#include "file/ra2424/tracks/TLFormat.h"

#include <cstring>

// Translates between the words of a track-list text and the codes used in memory. Both tables are
// indexed by code, so their entries must keep the order of TLWord and of the sound-type codes.
// Reading is looser than writing: several texts share one code.
const char* const cTLWords[cTL_NumWords] = {
    "PJNM", "SMRT", "FRRT", "SASI", "SNTY", "PUSQ", "TKSQ", "TPMD", "VTTB", "VTSI", "VNUM", "VTGR",
    "VGRP", "VCLP", "UGTB", "UGRP", "UGNM", "UGNA", "TKLS", "TRAK", "TKIN", "TKOI", "TKDS", "MKLS",
    "MARK", "MKNB", "MKPT", "MKNM", "TKNM", "STTM", "TKLK", "EDLS", "EVNT", "EDNM", "EDPT", "EDLN",
    "RULN", "RUOF", "RUSH", "RDLN", "RDOF", "RDSH", "INGN", "FNGN", "EVMU", "DSOF", "EVDS", "FILE",
    "VLTY", "VLNM", "DSNM", "GNLS", "GNEV", "GNPT", "GNLV", "MULS", "MUEV", "MUPT", "MULV", "SELE",
    "SNLN", "SNLS", "SOUN", "SNNM", "SNSZ", "SNDT", "FILS", "UFIL", "FNNM", "FISZ", "FIDT"};

const char* const cSoundTypeNames[cNumSoundTypeNames] = {
    "SILENCE", "RAW", "AIFF", "WAV", "WAVEFRAME", "AKAI", "SDII", "SONIC", "FAIRLIGHT"};

int TLKeywordIndex(const char* text, unsigned long length) {
  if (length != 4) return -1;
  // Stopping at the keyword count makes a written-only word such as "SELE" return -1.
  for (int i = 0; i < cTL_NumKeywords; ++i)
    if (std::memcmp(cTLWords[i], text, 4) == 0) return i;
  return -1;
}

// On false, type keeps the value it had.
bool TLVolumeTypeFromText(const char* text, VolumeType& type) {
  if (!text) return false;
  if (std::strncmp(text, "FAT", 3) == 0) {
    type = kFat32Volume;
  } else if (std::strncmp(text, "HFS", 3) == 0) {
    type = kMacVolume;
  } else if (std::strcmp(text, "NON_STD") == 0) {
    type = kNativeVolume;
  } else {
    return false;
  }
  return true;
}

SoundDataType TLSoundTypeFromText(const char* text) {
  if (!text) return 6;
  if (std::strncmp(text, "SD", 2) == 0) return 6;
  if (std::strncmp(text, "AI", 2) == 0) return 2;
  // The whole word must match, so "WAVEFRAME" is not 3 but falls through to 6.
  if (std::strcmp(text, "WAV") == 0) return 3;
  return 6;
}

// Codes outside 0 to 7 get the word of entry 1.
const char* TLVolumeTypeWord(int type) { return cVolumeTypeStr[type >= 0 && type < 8 ? type : 1]; }

const char* TLSoundTypeWord(int kind) {
  return cSoundTypeNames[kind >= 0 && kind < cNumSoundTypeNames ? kind : 6];
}
