// Crossfades are never mixed on the host: every cluster of a fade file is
// described as one render operation (a destination cluster summed from up to
// eight source blocks, each with its own ramps), queued here and sent in bulk
// through the engine to the DSP board.
//
// A Fade renders one join of a track: the material of the in list fades in
// over the out list's, into fade regions of the add list; an optional later
// switch range turns the roles round, as at the far end of a pasted piece.
//
// Every fade cluster goes into a fade file of its own, which becomes one
// region of the add list.
#pragma once

#include "ClusterID.h"
#include "FileID.h"
#include "Munge.h"
#include "Playlist.h"
#include "SampleNumber.h"

class AudioFile;
class FadeStream;
class FileMap;
class Region;
class FileVolume;
class RegionList;

// The render trace (operations and blocks logged at each flush).
extern int32_t MORVU_bulkDebugFlag;

class Fade {
 public:
  Fade(int track, RegionList* addList, RegionList const* inList, RegionList const* outList,
       SampleNumber fadeStart, SampleNumber fadeEnd, unsigned long fadeTime, SampleNumber* startOut,
       SampleNumber* endOut, int* switchedOut, SampleNumber switchStart, SampleNumber switchEnd,
       unsigned long switchTime, int aligned);
  ~Fade();
  Fade(Fade const&) = delete;
  Fade& operator=(Fade const&) = delete;

  // Renders one join (queues its render operations, makes its fade files
  // and adds their regions): 0, 3 no memory, 28 invalid cluster, 33 disk
  // full. A null switchedOut is allowed.
  static int Munge(int track, RegionList* addList, RegionList const* inList,
                   RegionList const* outList, SampleNumber fadeStart, SampleNumber fadeEnd,
                   unsigned long fadeTime, SampleNumber* startOut, SampleNumber* endOut,
                   bool markFiles, int* switchedOut, SampleNumber switchStart,
                   SampleNumber switchEnd, unsigned long switchTime, int aligned);
  // The render loop of this join.
  int Munge(bool markFiles);

  // Project repair renders with wave clusters on and without forcing files.
  static int ForceCreateFile() { return forceCreateFile; }
  static void ForceCreateFile(int on) { forceCreateFile = on; }
  static int HandleWaveClusters() { return handleWaveClusters; }
  static void HandleWaveClusters(int on) { handleWaveClusters = on; }
  // Which joins of an aligned list the board faded itself, on a board that
  // fades a crossfaded punch's input (bit 0 the join where the list fades
  // in, bit 1 where it fades out; both unless a merge says otherwise). A
  // punch end the board recorded seamless and the merge crossfades has its
  // ramp rendered.
  // A take whose file lies off the track's grid is joined unaligned: its
  // list is named here so that its side keeps the same rule.
  static constexpr int kBothPreFaded = 3;
  static int PreFadedJoins() { return preFadedJoins; }
  static RegionList const* PreFadedList() { return preFadedList; }
  static void PreFadedJoins(int joins, RegionList const* list = nullptr) {
    preFadedJoins = joins;
    preFadedList = list;
  }

  // Both streams exist / neither does (the join needs no fade).
  static bool IsValid(Fade const* fade);
  static bool IsEmptyCase(Fade const* fade);

  SampleNumber FadeSize() const { return fadeSize; }
  SampleNumber FadeCurSample() const { return fadeCurSample; }
  unsigned long FadeTime() const { return fadeTime; }
  unsigned long SwitchTime() const { return switchTime; }
  Playlist* Prev() const { return prev; }
  unsigned long FadeCluster() const { return fadeCluster; }
  ::AudioFile* FadeAudioFile() const { return fadeAudioFile; }
  void IncMungeCount() { mungeCount++; }
  FadeStream const* InStream() const { return inStream; }
  FadeStream const* OutStream() const { return outStream; }

  // The samples of the next fade cluster: the fade material ends on a
  // boundary of the source material, and no piece shorter than the list's
  // minimum is left on either side. initFlag: the first cluster, or the
  // first after a switch.
  void ComputeFadeSize(int initFlag);

  // The first region start inside the fade on the in or the out side.
  static SampleNumber FindInStart(RegionList const* list, SampleNumber fadeStart,
                                  SampleNumber fadeEnd, unsigned long fadeTime,
                                  SampleNumber switchStart);
  static SampleNumber FindOutStart(RegionList const* list, SampleNumber fadeStart,
                                   SampleNumber fadeEnd, unsigned long fadeTime,
                                   SampleNumber switchStart);
  // The point at or before maxStart where a stream begins on a whole piece
  // that is long enough.
  static SampleNumber FindTrueStart(SampleNumber maxStart, RegionList const* list, int aligned);

  static constexpr int kMaxMunges = 256;
  static constexpr int32_t kUnity = 0x7FFFFF;

  // Empties the queue (making the table on first use) and the map of new
  // fade files; every edit starts so.
  static void InitMunge();
  // Renders everything queued; every edit ends so.
  static void PerformMunge();
  static void FlushMunge();
  // Renders the first count operations and drops them from the queue, also
  // when the engine reports a failure (logged only).
  static void BulkMunge(unsigned count);

  // The operation for dest, made silent and empty when none is queued.
  static MungeOp* M_FindMunge(ClusterID dest, Playlist const* destPrev, SampleNumber fadeSize);
  // A new block of dest's operation reading src from srcIn to srcEnd. A
  // block that reads a cluster still waiting to be written flushes first.
  static ::Munge* M_FindBlock(ClusterID dest, Playlist const* destPrev, SampleNumber fadeSize,
                              ClusterID src, Playlist const* srcPrev, SampleNumber srcIn,
                              SampleNumber srcEnd);

  // One source block with its ramps, on raw clusters. All positions are
  // song samples; a fade time of 0xFFFFFFFF with invalid bounds is no ramp.
  // MungeIn: the first ramp fades in, the second out; MungeOut the other
  // way round.
  static void MungeIn(ClusterID dest, Playlist const* destPrev, SampleNumber fadeSize,
                      ClusterID src, Playlist const* srcPrev, unsigned long destOffset,
                      SampleNumber clusterStart, SampleNumber chunkStart, SampleNumber inStart,
                      SampleNumber inEnd, unsigned long inTime, SampleNumber chunkEnd,
                      SampleNumber outStart, SampleNumber outEnd, unsigned long outTime);
  static void MungeOut(ClusterID dest, Playlist const* destPrev, SampleNumber fadeSize,
                       ClusterID src, Playlist const* srcPrev, unsigned long destOffset,
                       SampleNumber clusterStart, SampleNumber chunkStart, SampleNumber outStart,
                       SampleNumber outEnd, unsigned long outTime, SampleNumber chunkEnd,
                       SampleNumber inStart, SampleNumber inEnd, unsigned long inTime);
  // An operation for dest exists, so that it is written (silent without
  // blocks).
  static void MungeSilence(ClusterID dest, Playlist const* destPrev, SampleNumber fadeSize);
  // The same on clusters of files (cluster numbers of their volumes);
  // nothing is queued for a cluster that is not the file's.
  static void MungeIn(::AudioFile* destFile, unsigned long destCluster, Playlist const* destPrev,
                      SampleNumber fadeSize, ::AudioFile* srcFile, unsigned long srcCluster,
                      Playlist const* srcPrev, unsigned long destOffset, SampleNumber clusterStart,
                      SampleNumber chunkStart, SampleNumber inStart, SampleNumber inEnd,
                      unsigned long inTime, SampleNumber chunkEnd, SampleNumber outStart,
                      SampleNumber outEnd, unsigned long outTime);
  static void MungeOut(::AudioFile* destFile, unsigned long destCluster, Playlist const* destPrev,
                       SampleNumber fadeSize, ::AudioFile* srcFile, unsigned long srcCluster,
                       Playlist const* srcPrev, unsigned long destOffset, SampleNumber clusterStart,
                       SampleNumber chunkStart, SampleNumber outStart, SampleNumber outEnd,
                       unsigned long outTime, SampleNumber chunkEnd, SampleNumber inStart,
                       SampleNumber inEnd, unsigned long inTime);
  static void MungeSilence(::AudioFile* destFile, unsigned long destCluster,
                           Playlist const* destPrev, SampleNumber fadeSize);

  // Disk space in KB that an edit with fadeCount renders needs free.
  static int MungeSpaceRequired(int fadeCount, FileVolume const* volume, SampleNumber samples);

  // Every fade file made since the last reset, each as the pair (ID, ID);
  // the edit flow reclaims those that no region refers to.
  static FileMap* NewFilesMap();
  static void ResetNewFiles();

  // The queue as it stands.
  static int QueuedCount();
  static MungeOp const* Queued(int index);

 private:
  static void LogQueue(unsigned count);
  static SampleNumber FindStart(RegionList const* list, SampleNumber fadeStart,
                                SampleNumber fadeEnd, unsigned long fadeTime,
                                SampleNumber switchStart, bool out);
  // The overlap rule of a candidate size; false when it is postponed.
  bool OverlapAccepts(FadeStream const* stream, SampleNumber next, SampleNumber look,
                      SampleNumber candidate, int n, bool large);
  int NewFadeFile(bool markFiles);
  static ::AudioFile* M_GetMungeFile(int track, SampleNumber start, FileID* fadeFilePtr,
                                     ::Region** regionPtr);
  int NextFadeCluster();
  void AddFade();
  void SwitchAll();
  void DumpFade(char const* text) const;

  static int forceCreateFile;
  static int handleWaveClusters;
  static int preFadedJoins;
  static RegionList const* preFadedList;

  int track;
  RegionList* addList;
  RegionList const* inList;
  RegionList const* outList;
  SampleNumber fadeStart, fadeEnd;
  unsigned long fadeTime;
  SampleNumber fadeSize;
  SampleNumber switchStart, switchEnd;
  unsigned long switchTime;
  SampleNumber* startOut;
  SampleNumber* endOut;
  int* switchedOut;
  int alignedFlag;
  FadeStream* inStream = nullptr;
  FadeStream* outStream = nullptr;
  SampleNumber fadeStartSample;
  SampleNumber fadeCurSample;
  SampleNumber fadeEndSample;
  FileID fadeFileID;
  ::AudioFile* fadeAudioFile = nullptr;
  ::Region* fadeRegion = nullptr;
  unsigned long fadeCluster = 0;
  SampleNumber fadeLength;
  int overlapCountdown = 0;
  int overlapSize = 16;
  int mungeCount = 0;
  Playlist* prev;
};
