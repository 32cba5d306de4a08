// The engine's store of waveform overview bytes: per audio volume one file
// "\WAVEFORM\WAVExy.RAW" (x the disk group, y the disk in it) that holds a
// block of overview bytes for every audio cluster, at cluster x block size.
// Save entries carry a block cut from a track's cache; read entries say
// where a region's bytes lie so the read pass can put them back.
#pragma once

#include <memory>

#include "CDList.h"
#include "FileID.h"
#include "SampleNumber.h"

class AudioFile;
class FileBuffer;
class FileMap;
class FileVolume;
class LongOpBlock;
class Region;
class RegionList;

class WaveEntry : public CDListNode {
 public:
  // An empty block for samplesPerCluster samples, all no data.
  explicit WaveEntry(int samplesPerCluster);
  // With fill set, a block of samplesPerCluster / 512 + 1 bytes, all no data,
  // into which min(count, size - offset) cache bytes of the track (or of its
  // clipboard) from index on are copied at offset.
  WaveEntry(int cluster, int track, int index, int offset, int count, int samplesPerCluster,
            unsigned char fill, unsigned char fromClipboard);
  // The block of cluster clusterIndex of a file that has clusterCount of
  // them; with allocate set it holds zeros (zero set) or no data.
  WaveEntry(int volume, FileID file, unsigned long clusterCount, int cluster,
            unsigned long clusterIndex, int samplesPerCluster, unsigned char allocate,
            unsigned char zero);
  ~WaveEntry() override;
  WaveEntry(WaveEntry const&) = delete;
  WaveEntry& operator=(WaveEntry const&) = delete;

  int ByteCount() const { return count; }
  void ByteCount(int n) { count = n; }
  // Orders by cluster.
  static int waveEntryCmp(WaveEntry* a, WaveEntry* b);

  FileID fileID;
  int volume = 0;
  int track = 0;
  int index = 0;
  int offset = 0;
  int count = 0;
  int reserved = 0;
  int cluster = 0;
  unsigned long clusterCount = 0;
  unsigned long clusterIndex = 0;
  unsigned char* DataBuf = nullptr;
  int bufferSize = 0;

 private:
  // A block for samplesPerCluster samples filled with the byte; none when
  // it can't be had.
  void Allocate(int samplesPerCluster, unsigned char fill);
};

// A cluster an edit rewrote, whose overview is still to be saved.
class WaveClusterID : public CDListNode {
 public:
  explicit WaveClusterID(unsigned long id) : id(id) {}
  ~WaveClusterID() override = default;
  unsigned long ID() const { return id; }
  int Saved() const { return saved; }
  void Saved(int on) { saved = on; }

 private:
  unsigned long id;
  int saved = 0;
};

// What the store needs of a region: its biased start, its file offset and
// length in samples, and its bound audio file.
struct WaveSpan {
  SampleNumber start;
  SampleNumber fileOffset;
  SampleNumber length;
  AudioFile* file = nullptr;
  // The file opened for the span when the region had none bound; it lives
  // as long as a copy of the span does.
  std::shared_ptr<AudioFile> opened;
  SampleNumber End() const { return SampleNumber(start.Sample() + length.Sample() - 1); }
};

// A region made by recording, waiting for its overview to be saved.
class WaveRegion : public CDListNode {
 public:
  // flag: the caller's own (the record streams pass 1).
  WaveRegion(WaveSpan const& region, int track, int flag = 1)
      : region(region), track(track), flag(flag) {}
  WaveSpan const& TheRegion() const { return region; }
  int Track() const { return track; }
  int Flag() const { return flag; }

 private:
  WaveSpan region;
  int track;
  int flag;
};

// What the store asks of the song, the clipboard, the archiver and the busy
// indicator above the engine; the controller installs them. Without them the
// store sees no regions, no archived files and shows nothing.
struct QD6WaveHooks {
  bool (*span)(Region const* region, WaveSpan* out) = nullptr;
  // The region's audio file opened anew (the caller owns it), null when
  // the engine has no such file.
  AudioFile* (*openFile)(Region const* region) = nullptr;
  // Entry i of a list (null entries count), null past its end.
  int (*listCount)(RegionList* list) = nullptr;
  Region* (*listRegion)(RegionList* list, int i) = nullptr;
  RegionList* (*clipboardList)(int track) = nullptr;
  // The archiver's backup map: clusters for a cluster size, and a file's
  // archived byte range (nonzero when found).
  int (*backupClusterCount)(unsigned long bytesPerCluster) = nullptr;
  int (*backupLookup)(unsigned long file, long long* offset, long long* length) = nullptr;
  // The new id of a restored file (nonzero when mapped).
  int (*fileMapLookup)(FileMap* map, unsigned long oldID, unsigned long* newID) = nullptr;
  void (*busyText)(LongOpBlock* busy, char const* text) = nullptr;
  // A list's length in samples, and the song's sample rate (48000 without).
  long long (*listLength)(RegionList* list) = nullptr;
  int (*sampleRate)() = nullptr;
};

// A region's span through the hooks; WaveFileSpanOf also opens the audio file
// the region names when none is bound (the song's regions bind none).
bool WaveSpanOf(Region* region, WaveSpan* out);
bool WaveFileSpanOf(Region* region, WaveSpan* out);

// One cluster of a flattened file as the overview sees it: the file its
// audio came from (0: silence), its cluster, and its kind (0 untouched, 2
// the front cluster, others whole).
struct WaveFlattenBlock {
  unsigned long sourceFile = 0;
  unsigned long cluster = 0;
  int kind = 0;
};

struct QD6WaveStore {
  static constexpr int kVolumes = 10;
  FileVolume* volumes[kVolumes] = {};
  CDList<WaveEntry> entries[kVolumes];
  CDList<WaveRegion> regions;
  CDList<WaveClusterID> clusters;
  ~QD6WaveStore();
};

// Writes a block of an overview file at position. A file shorter than that
// grows with no-data bytes first, so that blocks never written read as "no
// overview", not as silence. size is the file's size as far as this writer
// knows it (-1: not asked yet).
int WaveFileWriteBlock(FileBuffer* file, long long* size, unsigned long position,
                       unsigned char const* block, int length);
