// Sound data: one sound file of the track library as the edit lists see it,
// a run of mono samples of one size in a data set, reference-counted under
// one class-wide priority mutex. The kinds: endless silence, plain samples,
// WAV / Broadcast-WAV (the header inside the data set in front of the
// samples) and Sound Designer II (the format in data-set attributes).
// SoundDataCreator makes sounds and keeps the registry that maps a file to
// its one SoundData object.
#pragma once

#include <atomic>
#include <cstdint>

#include "file/ra2424/OsMutex.h"
#include "file/ra2424/RefCount.h"
#include "file/ra2424/TwHashTable.h"
#include "file/ra2424/TwLists.h"
#include "file/ra2424/volumes/VolumeTypes.h"

class mxDataSet;
class Volume;
class MrExtent;
class MrExtentList;
class MrReadMapRegion;
class SoundFileList;

enum SampleSizeType : int32_t {
  kSample8Bit = 0,
  kSample16Bit = 1,
  kSample20Bit = 2,
  kSample24Bit = 3,
};

enum : SoundDataType {
  kSoundSilence = 0,
  kSoundNative = 1,  // plain, little-endian; memory sounds too
  kSoundBigEndian = 2,
  kSoundWAV = 3,
  kSoundSD2 = 6,
};

// Sound-file type codes as the sounds report them.
typedef int32_t FileTypeEnum;
enum : FileTypeEnum {
  kFileTypeSD2_16 = 4,
  kFileTypeSD2_24 = 5,
  kFileTypeWAV_16 = 6,
  kFileTypeWAV_24 = 7,
  kFileTypeNone = 23,
};

// 0 little-endian, 1 big-endian.
typedef int32_t EndianType;

struct SoundDataRegion {
  int64_t mOffset = 0;
};

// Ascending offsets; a newcomer goes before regions of equal offset.
class SoundDataRegionList : public TwRankedList<SoundDataRegion> {
 public:
  bool Rank(SoundDataRegion* existing, SoundDataRegion* newcomer) override {
    return existing->mOffset < newcomer->mOffset;
  }
};

class SoundData : public BaseProtectedRefCount {
 public:
  SoundData();
  SoundData(mxDataSet* dataSet, SampleSizeType type, SoundDataType kind);
  // Unregisters the sound and releases its data set.
  ~SoundData() override;

  virtual void WriteHeader(char*) {}
  virtual void ReadHeader() {}
  virtual void InitWriteHeader(char* projectId) { WriteHeader(projectId); }
  virtual void UpdateHeader(char*) {}
  virtual bool HeaderIsEmbedded() { return false; }
  virtual void WriteCopyHeader(SoundData* source);
  // Appends; the flag selects the backup texts over the record texts.
  virtual unsigned long WriteSamples(unsigned long count, void* data, unsigned char isBackup);
  virtual unsigned long WriteSamplesAt(long long start, unsigned long count, void* data,
                                       unsigned char isBackup);
  virtual void CommitWrites() {}
  // Items read at (base + offset) samples into the sound.
  virtual unsigned long ReadSamples(long long base, long long offset, unsigned long count,
                                    void* buffer);
  virtual unsigned long ReadSamplesBuffered(long long start, unsigned long count,
                                            unsigned char* buffer);
  virtual unsigned char WaveformDataExists(long long, unsigned long) { return 0; }
  virtual unsigned long AddToSoundDataLength(unsigned long n);
  virtual void TruncateExcess();
  virtual bool IsSameData(long long offset, SoundData* other, long long otherOffset);
  // One reference per event that plays the sound; no region is handed out.
  virtual SoundDataRegion* AddDataReference(long long, unsigned long);
  virtual void UpdateDataReference(SoundDataRegion*, long long, unsigned long) {}
  virtual void RemoveDataReference(SoundDataRegion*);
  virtual void FreeUnusedRegions() {}
  virtual void SD_SetName(const char*) {}
  virtual const char* SD_GetName() { return nullptr; }
  virtual void SD_SetTimeStamp(const char*) {}
  virtual const char* SD_GetTimeStamp() { return "NO-TIME"; }
  virtual void SD_GetExtentList(long long start, unsigned long count, MrExtentList* list,
                                unsigned char where, unsigned char create) = 0;
  virtual void SetInRecord(unsigned char) {}
  virtual unsigned char BeingRecorded() { return 0; }

  void SetSampleSize(SampleSizeType type);
  static unsigned long ConvertSampleTypeToNumBytes(SampleSizeType type);

  mxDataSet* GetSoundData() const { return mDataSet; }
  SampleSizeType GetSampleType() const { return mSampleType; }
  unsigned long GetSampleSize() const { return mBytesPerSample; }
  SoundDataType GetSoundDataFormat() const { return mKind; }
  long long GetSoundDataLength() const { return mLength; }
  void SetSoundDataLength(long long n) { mLength = n; }
  long long GetSoundLengthInBytes() const {
    return mLength * static_cast<long long>(mBytesPerSample);
  }
  long long GetHeaderLength() const { return mHeaderLength; }
  long long GetOrigTime() const { return mOrigTime; }
  void SetOrigTime(long long t) { mOrigTime = t; }
  unsigned long GetNumChannels() const { return mChannels; }
  void SetNumChannels(unsigned long n) { mChannels = static_cast<uint32_t>(n); }
  FileTypeEnum GetFileTypeEnum() const;
  EndianType GetEndian() const;

  // Shared by every sound's reference count (ceiling 5).
  static PriorityMutex* sRefCntMutex;

 protected:
  mxDataSet* mDataSet = nullptr;
  SampleSizeType mSampleType = kSample16Bit;
  uint32_t mBytesPerSample = 2;
  SoundDataType mKind = kSoundSilence;
  // A mix writer's thread grows it while the thread that feeds the writer
  // (a backup's or an import's) checks how far the writes have come.
  std::atomic<long long> mLength{0};
  long long mHeaderLength = 0;
  long long mOrigTime = -1;  // all ones: none
  uint32_t mChannels = 1;
};

class SilenceSoundData : public SoundData {
 public:
  explicit SilenceSoundData(SampleSizeType type) : SoundData(nullptr, type, kSoundSilence) {}
  // The two shared silences live for the whole run.
  void Destroy() override {}
  unsigned long WriteSamplesAt(long long, unsigned long, void*, unsigned char) override {
    return 0;
  }
  unsigned long ReadSamples(long long, long long, unsigned long count, void* buffer) override;
  void SD_GetExtentList(long long start, unsigned long count, MrExtentList* list,
                        unsigned char where, unsigned char create) override;
};

class MappedSoundData : public SoundData {
 public:
  using SoundData::SoundData;
  virtual Volume* GetAssignedVolume() = 0;
  virtual unsigned long GetDataAlignmentSize(long long&, unsigned long&) { return 1; }
  // The sound's extents over [start, start + count) in its map regions,
  // shared with other readers; a negative start is silence first.
  void SD_GetExtentList(long long start, unsigned long count, MrExtentList* list,
                        unsigned char where, unsigned char create) override;
  virtual MrReadMapRegion* CreateMapRegion(long long start, unsigned long count,
                                           unsigned long alignment, unsigned char flag);
  virtual MrExtent* CreateExtent(MrReadMapRegion* region, unsigned long count, long long offset);
  // One use of a region more or less; the last use deletes it.
  void IncMapRefCount(MrReadMapRegion* region);
  void DecMapRefCount(MrReadMapRegion* region);
  void AddCleanMapRegion(MrReadMapRegion* region);
  void MarkAllReadBuffersDirty();
  const TwDoublyLinkedList& GetMapRegions() const { return mMapRegions; }

  static PriorityMutex* sMapResource;  // ceiling 5

 private:
  // In first-sample order; under sMapResource.
  void LinkRegion(MrReadMapRegion* region);
  TwDoublyLinkedList mMapRegions;
};

class UserSoundData : public MappedSoundData {
 public:
  UserSoundData(mxDataSet* dataSet, SampleSizeType type, SoundDataType kind);
  // For a file whose header settles the sample size (ReadHeader).
  UserSoundData(mxDataSet* dataSet, SoundDataType kind)
      : UserSoundData(dataSet, kSample24Bit, kind) {}
  ~UserSoundData() override;

  // Through the process-wide sound-data destructor, at once or deferred.
  void Destroy() override;
  void ReadHeader() override;
  unsigned long WriteSamplesAt(long long start, unsigned long count, void* data,
                               unsigned char isBackup) override;
  void CommitWrites() override;
  void SD_SetName(const char* name) override;
  const char* SD_GetName() override { return mName ? mName : "Unnamed_Sound"; }
  void SD_SetTimeStamp(const char* stamp) override;
  const char* SD_GetTimeStamp() override { return mTimeStamp ? mTimeStamp : "NO-TIME"; }
  // Positions wrap around the sound's length unless it is being recorded.
  void SD_GetExtentList(long long start, unsigned long count, MrExtentList* list,
                        unsigned char where, unsigned char create) override;
  void SetInRecord(unsigned char on) override { mInRecord = on; }
  unsigned char BeingRecorded() override { return mInRecord; }
  Volume* GetAssignedVolume() override;
  unsigned long GetDataAlignmentSize(long long& start, unsigned long& count) override;
  virtual void InitWaveFormData() {}

  // The stored name, or null (SD_GetName answers a default).
  const char* GetOwnName() const { return mName; }

  enum : uint32_t { kMaxEventLength = 0xFF600000u };

 protected:
  void KeepName(const char* name);

 private:
  char* mName = nullptr;
  char* mTimeStamp = nullptr;
  unsigned char mInRecord = 0;
  SoundDataRegionList mRegions;
};

class WAVSoundData : public UserSoundData {
 public:
  using UserSoundData::UserSoundData;
  // The Broadcast-WAV header, whole, at byte 0 of the data set.
  void WriteHeader(char* projectId) override;
  void ReadHeader() override;
  void UpdateHeader(char* projectId) override { WriteHeader(projectId); }
  bool HeaderIsEmbedded() override { return true; }
  void SD_SetName(const char* name) override;
  // Positions count frames; a file of several channels reads its first, the
  // channel an event of a mono track plays.
  unsigned long ReadSamples(long long base, long long offset, unsigned long count,
                            void* buffer) override;

  enum { kBlockSize = 902, kMinHeader = 910 };
};

class SD2SoundData : public UserSoundData {
 public:
  using UserSoundData::UserSoundData;
  void WriteHeader(char* projectId) override;
  void ReadHeader() override;
  void InitWriteHeader(char* projectId) override;
  void UpdateHeader(char* projectId) override { WriteHeader(projectId); }
  void WriteCopyHeader(SoundData*) override {}
  void SD_SetName(const char* name) override;
};

// A buffer in its own memory area (whole 4096-byte pages), its start moved
// up to a multiple of the alignment (a power of two).
class BufAlloc : public RefCount {
 public:
  explicit BufAlloc(unsigned long size, unsigned long alignment = 1, unsigned char lock = 0,
                    unsigned char clear = 0);
  ~BufAlloc() override;
  void* GetAlignedPtr() const { return mAligned; }
  void* GetBuffer() const { return mAligned; }
  unsigned long GetSize() const { return mSize; }

 private:
  void* mBlock;
  void* mAligned;  // null when no area could be made
  unsigned long mSize;
};

class SoundDataTableEntry : public TwStringHashNode {
 public:
  SoundDataTableEntry(const char* key, UserSoundData* sound)
      : TwStringHashNode(key), mSound(sound) {}
  UserSoundData* GetSound() const { return mSound; }

 private:
  UserSoundData* mSound;
};

class SoundDataCreator {
 public:
  enum { cSoundDataTableSize = 997, cMaxDataSetName = 255, cMaxVolumeName = 63 };
  enum : unsigned long { cIOSize = 196608 };

  // The 24-bit silence for 20- and 24-bit types, else the 16-bit one.
  static SoundData* NewSilenceSoundData(SampleSizeType type);
  // A new empty sound file of the file type for the project, with its first
  // header written; null when the project or the file cannot be had.
  static SoundData* NewUserSoundData(FileTypeEnum fileType, char* projectId, char* volumeName,
                                     char* name, long long origTime, unsigned char inRecord);
  static UserSoundData* NewUserSoundDataUtil(SoundDataType kind, SampleSizeType type,
                                             char* projectId, char* volumeName, char* name,
                                             char* extra);
  static void AddSoundData(const char* key, UserSoundData* sound);
  // The one sound of an existing file, opened and registered on first use.
  static SoundData* ExistingSoundData(const char* volumeName, const char* dataSetName,
                                      SoundDataType kind);
  static SoundData* ExistingSoundDataSafe(const char* volumeName, const char* dataSetName,
                                          SoundDataType kind, SoundDataRegion** regionOut);
  static void RemoveSoundData(SoundData* sound, const char* keyName);
  static void FilterSoundName(const char* name, char* out, SoundDataType kind);
  static SoundData* NewMemorySoundData(SampleSizeType type, unsigned long count);
  static void FreeAllUnusedSoundRegions();

  static void AbortBackup() { mBackupAbort = 1; }
  static void ResetBackupAbort() { mBackupAbort = 0; }
  static bool BackupAborted() { return mBackupAbort != 0; }
  // Points where a running transport could pause long work; nothing yet.
  static void PauseBackupForTransport() {}
  static void PauseExtReadsForTransport() {}

  static TwStringHashTable* sSoundDataTable;  // 997 buckets, not owning
  static CMutex* sSndTabResource;
  static std::atomic<unsigned char> mBackupAbort;

  // The key: data-set name directly followed by the volume name.
  static void MakeKey(char* out, const char* dataSetName, const char* volumeName);
};

// The counter behind generated sound names, shared by the WAV and Sound
// Designer II writers.
extern std::atomic<int> gSoundNameCounter;
