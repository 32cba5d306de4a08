// The record stream of one physical track: it turns the clusters the board
// reports as recorded into audio files on the audio disks and, at each file
// end, into a region handed to the engine's new-region list with the punch
// fade flags the punch-in merge reads. A file ends at a punch-out, where the
// clusters stop being contiguous, at a disk change and at the volume's file
// size limit.
//
// All calls come from the engine's recorded-cluster callback on the
// controller task; a stream takes the display's song semaphore only while it
// hands a region over.
#pragma once

#include <cstdint>

#include "ChannelMask.h"
#include "FileID.h"
#include "SampleNumber.h"

class AudioFile;
class FileMap;
class Playlist;
class Region;

class RecordStream {
 public:
  // Fade flags of a region handed over.
  static constexpr int kFirst = 1;    // first region of a punch
  static constexpr int kLast = 2;     // last region of a punch
  static constexpr int kFadeIn = 4;   // the punch-in is crossfaded
  static constexpr int kFadeOut = 8;  // the punch-out is crossfaded
  // A take put back after a crash ends where the crash stopped it: what its
  // file holds past that is no silence the board left (recovery only).
  static constexpr int kCrashEnd = 16;
  static constexpr int kDriftLimit = 500000;  // samples the stream may stray

  RecordStream() = default;
  // Drops an open file object; no region is reported.
  ~RecordStream();
  RecordStream(RecordStream const&) = delete;
  RecordStream& operator=(RecordStream const&) = delete;

  void Track(int t) { track = t; }
  int Track() const { return track; }
  bool IsOpen() const { return recFile != nullptr; }
  unsigned char PrevDisk() const { return prevDisk; }
  // The volume the track's group records on now; forgets the last region.
  void PrevDisk(unsigned char disk);
  // Ends the open file and reports its region.
  void Close();
  void Cue(SampleNumber at);
  // One recorded entry of the track, as the board reported it.
  void RecClust(Playlist* entry);

  SampleNumber CurrentSample() const { return currentSample; }
  FileID File() const { return file; }
  int FadeFlags() const { return fadeFlags; }

  // The files record streams created, keyed and valued by their id.
  static void ResetNewFiles();
  static FileMap* NewFilesMap();

  // The 48 streams of the engine, stream t serving track t.
  static constexpr int kStreams = BaseChannelMask::kTracks;
  static RecordStream& Stream(int track);
  static int OpenCount();
  // Every stream idle again, as new; open files are dropped unreported.
  static void ResetStreams();
  // Routes the engine's recorded clusters to the streams (on), or not.
  static void InstallStreams(bool on);
  // The 48-byte image of a region as the crash-recovery files keep it.
  static void RegionImage(Region const* region, int track, unsigned char* out);
  // What the recovery reads back of such an image: start, file, track, the
  // fade flags the punch had when the file began and where in the file the
  // punch began (both 0 in older copies).
  static void ReadRegionImage(unsigned char const* image, SampleNumber* start, FileID* file,
                              int* track, int* fade = nullptr, SampleNumber* offset = nullptr);
  // The fade flags a recovered region of a take is merged with, from those
  // its image kept: first and last region of the take it is put back in
  // (the last one ends at the crash).
  static int RecoveredFade(int stored, bool first, bool last);
  static constexpr int kRegionImageBytes = 48;

 private:
  bool Logs() const;
  // Where the open file's first sample lies on the time line.
  SampleNumber FileOrigin() const;
  void CountError();
  void Fault(char const* assertion, Playlist const* entry);
  void RecSilence(Playlist* entry);
  void Repunch(Playlist const* entry);

  int track = 0;
  FileID file;
  unsigned char prevDisk = 0;
  AudioFile* recFile = nullptr;
  SampleNumber currentSample{0};
  SampleNumber regionStart{0};
  SampleNumber regionOffset{0};
  int fadeFlags = 0;
  int lastOutSample = 0;
  uint32_t lastCluster = 0;
  FileID lastFile;
  SampleNumber lastStart{0};
  SampleNumber lastOffset{0};
  bool repunch = false;
  // A region of the punch in progress was handed over, and not its last.
  bool handedOver = false;
};
