// What a volume holds, for the track and project parts: sound files by a
// key of sound id and time stamp (optionally with the volume name), and
// plain directory entries in order.
#pragma once

#include <cstdint>

#include "file/ra2424/TwHashTable.h"
#include "file/ra2424/TwLists.h"

class SoundFileInfo : public TwStringHashNode {
 public:
  SoundFileInfo(char* key, char* soundId, char* dataSetName, char* volumeName, char* timeStamp,
                long long size);
  ~SoundFileInfo() override;

  const char* GetSoundId() const { return mSoundId; }
  const char* GetDataSetName() const { return mDataSetName; }
  const char* GetVolumeName() const { return mVolumeName; }
  const char* GetTimeStamp() const { return mTimeStamp; }
  long long GetSize() const { return mSize; }
  void ShowSoundFileInfo();

  enum { kKeySize = 264 };
  // Lowers an odd last digit of the stamp in the caller's text (stamps from
  // two-second file systems), then "id-stamp" or "id-stamp-volume", upper
  // case when asked. A key that would not fit in kKeySize - 1 characters is
  // cut there.
  static char* MakeHashKey(char* out, char* soundId, char* timeStamp, long long size,
                           unsigned char upperCase, char* volumeName);

 private:
  char* mSoundId;
  char* mDataSetName;
  char* mVolumeName;
  char* mTimeStamp;
  long long mSize;
};

class SoundFileList : public TwStringHashTable {
 public:
  explicit SoundFileList(unsigned char upperCaseKeys)
      : TwStringHashTable(197, 1), mUpperCase(upperCaseKeys) {}

  void AddSoundFileInfo(char* soundId, char* dataSetName, char* volumeName, char* timeStamp,
                        long long size, unsigned char keyWithVolume);
  // A null volume name looks up a key without one.
  SoundFileInfo* FindSoundFileInfo(char* soundId, char* timeStamp, long long size,
                                   char* volumeName);
  // The caller owns the copy; its keys hold no volume names.
  SoundFileList* Copy();
  unsigned char UpperCaseKeys() const { return mUpperCase; }

 private:
  unsigned char mUpperCase;
};

class DataSetInfo {
 public:
  DataSetInfo(char* name, char* timeStamp, long long size);
  DataSetInfo(const DataSetInfo&) = delete;
  DataSetInfo& operator=(const DataSetInfo&) = delete;
  virtual ~DataSetInfo();
  const char* GetDataSetName() const { return mName; }
  const char* GetTimeStamp() const { return mTimeStamp; }
  long long GetSize() const { return mSize; }

 private:
  char* mName;
  char* mTimeStamp;
  long long mSize;
};

// In order of addition; owns its entries.
class FileList : public TwFIFOList<DataSetInfo> {};
