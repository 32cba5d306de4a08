// What more than one of the engine's sources share: the song's rate, the
// waveform files' block, name and read pass, and the real engine's status
// logging, range checks, pause log switch and cue poll count. Internal to
// the engine library.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

#include "Drivers/sync/Synchronize.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "engine/QD6.h"
#include "engine/RealQD6B.h"
#include "engine/WaveFormCache.h"

// The song rate the controller gave the synchroniser (48 kHz until it
// knows it).
inline unsigned long SongRate() {
  unsigned long const rate = theSynchronizer != nullptr ? theSynchronizer->GetSongSampleRate() : 0;
  return rate != 0 ? rate : 48000;
}

constexpr int kWaveTracks = WaveFormCache::kTracks;

// The block size the waveform files use; an entry's buffer always holds a
// whole one.
inline int WaveBlockBytes() { return static_cast<int>(waveFormCache.WaveBytesPerCluster()); }

// A volume's waveform file, named for its disk group and disk.
inline void WaveFileName(QD6 const* engine, int v, char* path, size_t size) {
  std::snprintf(path, size, "\\WAVEFORM\\WAVE%1x%1x.RAW", engine->Volume2Group(v) & 0xF,
                engine->Volume2Disk(v) & 0xF);
}

class WaveEntry;

// The read pass of the queued waveform entries: each volume's waveform file,
// its entries in file order, each read into the buffer `into` gives it (none:
// the entry is passed over); what lies past the file's end or past a short
// read is no data. A failed read logs `failure` and ends that file's pass.
// The entry lists are emptied and the volumes let go.
void ReadWaveEntryPass(QD6* engine, std::function<unsigned char*(WaveEntry&)> const& into,
                       char const* failure);

// Device statuses are logged with the device and operation, then passed up.
inline int Logged(int status, char const* text) {
  PrintError(status, text);
  return status;
}

inline bool IsGroup(int group) { return group >= 0 && group < RealQD6B::kGroups; }

inline bool IsId(int id) { return id >= 0 && id < RealQD6B::kVolumes; }

// Logs every change of a pausing mode and the pause event's hand-over.
inline int M_pauseDebugFlag = 0;
// Non-zero while a cue polls the boards, so a delayed start seen then is told.
inline int M_PollWhileCueingFlag = 0;

inline long long Low32(SampleNumber s) { return static_cast<long long>(SampleNumberLowWord(s)); }
