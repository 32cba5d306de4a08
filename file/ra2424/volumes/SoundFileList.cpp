// What a volume holds, for the track and project parts.
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/StringCopies.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {}  // namespace

// The four texts go through CopyOrNull, so the entry does not depend on the caller's buffers, such
// as the stamp that Copy frees right after adding.
SoundFileInfo::SoundFileInfo(char* key, char* soundId, char* dataSetName, char* volumeName,
                             char* timeStamp, long long size)
    : TwStringHashNode(key),
      mSoundId(CopyOrNull(soundId)),
      mDataSetName(CopyOrNull(dataSetName)),
      mVolumeName(CopyOrNull(volumeName)),
      mTimeStamp(CopyOrNull(timeStamp)),
      mSize(size) {}

SoundFileInfo::~SoundFileInfo() {
  std::free(mSoundId);
  std::free(mDataSetName);
  std::free(mVolumeName);
  std::free(mTimeStamp);
}

void SoundFileInfo::ShowSoundFileInfo() {
  // Null fields print as empty text because %s may not be given a null pointer. A size of 1024
  // prints as 0000001024.
  std::printf("  dataSet: %s, soundId: %s, timeStamp: %s, size: %10.10u\n",
              mDataSetName ? mDataSetName : "", mSoundId ? mSoundId : "",
              mTimeStamp ? mTimeStamp : "", static_cast<unsigned>(mSize));
}

char* SoundFileInfo::MakeHashKey(char* out, char* soundId, char* timeStamp, long long,
                                 unsigned char upperCase, char* volumeName) {
  // The test for an empty stamp protects the strlen - 1 index. A last digit 3 becomes 2, so stamps
  // that differ only by 2 or 3 there give one key.
  if (timeStamp && timeStamp[0]) {
    char& last = timeStamp[std::strlen(timeStamp) - 1];
    if ((last - '0') % 2 != 0) last = static_cast<char>(last - 1);
  }
  if (volumeName)
    std::snprintf(out, kKeySize, "%s-%s-%s", soundId ? soundId : "", timeStamp ? timeStamp : "",
                  volumeName);
  else
    std::snprintf(out, kKeySize, "%s-%s", soundId ? soundId : "", timeStamp ? timeStamp : "");
  // Runs on the finished key, so the volume name is raised to upper case too.
  if (upperCase)
    for (char* p = out; *p; ++p)
      *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return out;
}

void SoundFileList::AddSoundFileInfo(char* soundId, char* dataSetName, char* volumeName,
                                     char* timeStamp, long long size, unsigned char keyWithVolume) {
  char key[SoundFileInfo::kKeySize];
  // Must come before the entry is built: the call may lower the last digit in timeStamp itself,
  // and the entry then stores the same even stamp that its key holds.
  SoundFileInfo::MakeHashKey(key, soundId, timeStamp, size, mUpperCase,
                             keyWithVolume ? volumeName : nullptr);
  Put(new SoundFileInfo(key, soundId, dataSetName, volumeName, timeStamp, size));
}

SoundFileInfo* SoundFileList::FindSoundFileInfo(char* soundId, char* timeStamp, long long size,
                                                char* volumeName) {
  char key[SoundFileInfo::kKeySize];
  // Applies the same rounding as adding did, in the caller's timeStamp, which must therefore be
  // writable.
  SoundFileInfo::MakeHashKey(key, soundId, timeStamp, size, mUpperCase, volumeName);
  return static_cast<SoundFileInfo*>(Get(key));
}

SoundFileList* SoundFileList::Copy() {
  auto* copy = new SoundFileList(mUpperCase);
  for (TwHashTableIterator it(this); it.Current(); it.Advance()) {
    auto* e = static_cast<SoundFileInfo*>(it.Current());
    // The stamp is already even; a copy keeps it so.
    char* stamp = CopyOrNull(e->GetTimeStamp());
    // Adding may write to the stamp, hence the duplicate; the const_casts are on texts that are
    // only read. Entries that differ only in volume get equal keys here.
    copy->AddSoundFileInfo(const_cast<char*>(e->GetSoundId()),
                           const_cast<char*>(e->GetDataSetName()),
                           const_cast<char*>(e->GetVolumeName()), stamp, e->GetSize(), 0);
    std::free(stamp);
  }
  return copy;
}

DataSetInfo::DataSetInfo(char* name, char* timeStamp, long long size)
    : mName(CopyOrNull(name)), mTimeStamp(CopyOrNull(timeStamp)), mSize(size) {}

DataSetInfo::~DataSetInfo() {
  std::free(mName);
  std::free(mTimeStamp);
}
