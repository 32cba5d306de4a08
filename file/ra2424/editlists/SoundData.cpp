// Sound data: one sound file of the track library as the edit lists see it.
#include "file/ra2424/editlists/SoundData.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/volumes/MemoryVolume.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/editlists/MrExtent.h"
#include "file/ra2424/OsThread.h"
#include "file/ra2424/OsTime.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/editlists/WaveReader.h"
#include "file/ra2424/StringCopies.h"

// Reads, writes and names sound files, and keeps a table that lets later requests for a file share
// one sound object. SoundDataCreator finds or makes a sound, registers it under data set and
// volume name, and has it read or start its header. The header methods set the sample width, the
// length and mHeaderLength, from which the sample reads and writes work out byte positions. Writes
// through a user sound pass its length limits, then the base class's space check. Destroying a
// sound takes its entry out of the table and releases its data set.
PriorityMutex* SoundData::sRefCntMutex = nullptr;
PriorityMutex* MappedSoundData::sMapResource = nullptr;
TwStringHashTable* SoundDataCreator::sSoundDataTable = nullptr;
CMutex* SoundDataCreator::sSndTabResource = nullptr;
std::atomic<unsigned char> SoundDataCreator::mBackupAbort{0};
// Atomic, so that two threads writing headers for unnamed sounds draw different numbers; WAV and
// SD2 names share the one count.
std::atomic<int> gSoundNameCounter{0};

namespace {
SilenceSoundData* M_Silence16 = nullptr;
SilenceSoundData* M_Silence24 = nullptr;

// The sound-data static initialiser; these live until the program ends.
struct SoundDataStatics {
  // The order matters: the SoundData constructors hand sRefCntMutex to their base, so the mutexes
  // have to exist before the two silence sounds are made. A static initialiser in another file may
  // run before this one and would still find these pointers null.
  SoundDataStatics() {
    SoundData::sRefCntMutex = new PriorityMutex(nullptr, kSimplePriority5);
    MappedSoundData::sMapResource = new PriorityMutex(nullptr, kSimplePriority5);
    SoundDataCreator::sSoundDataTable = new TwStringHashTable(997, 0);
    SoundDataCreator::sSndTabResource = new CMutex;
    M_Silence16 = new SilenceSoundData(kSample16Bit);
    M_Silence24 = new SilenceSoundData(kSample24Bit);
  }
} gSoundDataStatics;

void Raise(MrErrorType type, const char* text) {
  Global<MrError>::GlobalPointer()->Raise(type, text);
}

// Stores the low bytes of v, least significant first: 0x1234 in 2 bytes becomes 34 12. At most 4
// bytes may be asked for, since v has 32 bits.
void PutLE(unsigned char* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t const n = std::strlen(suffix);
  // The size test comes first because s.size() - n would wrap round for a name shorter than the
  // suffix.
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Cuts the first suffix of the list that the name ends in.
void CutSuffix(std::string& s, std::initializer_list<const char*> suffixes) {
  for (const char* x : suffixes)
    if (EndsWith(s, x)) {
      // One suffix goes per call, so "take.wav.bwf" becomes "take.wav". The comparison is exact,
      // and a mixed-case ending such as ".Wav" stays.
      s.resize(s.size() - std::strlen(x));
      return;
    }
}

const char* RateText(int code) { return code >= 0 && code <= 2 ? "44100" : "48000"; }

int ProjectRateCode(const char* projectId) {
  mxProject* p = gVolumeManager && projectId ? gVolumeManager->FindProject(projectId) : nullptr;
  // Code 4 stands in when there is no manager, no id or no such project; RateText turns it into
  // "48000".
  return p ? p->GetSampleRate() : 4;
}

// The name and time attributes the WAV and SD2 writers share; returns the
// name used.
std::string WriteCommonAttributes(UserSoundData* s, const char* generated, const char* projectId,
                                  const char** rateOut) {
  mxDataSet* const ds = s->GetSoundData();
  std::string name = s->GetOwnName() ? s->GetOwnName() : "";
  // The generated name goes into the attributes only. The sound itself stays unnamed, so another
  // header write draws a new number.
  if (!s->GetOwnName()) {
    char buf[48];
    std::snprintf(buf, sizeof buf, generated, ++gSoundNameCounter);
    name = buf;
  }
  const char* const rate = RateText(ProjectRateCode(projectId));
  *rateOut = rate;
  // The stamp has to reach the data set here, because the WAV writer reads it back from there for
  // the date and time in its header.
  ds->SetTimeStampString(const_cast<char*>(s->SD_GetTimeStamp()));
  char num[24];
  ds->SetAttributeValue("Name", name.c_str());
  ds->SetAttributeValue("channels", "1");
  std::snprintf(num, sizeof num, "%d", static_cast<int>(s->GetSampleSize()));
  ds->SetAttributeValue("sample-size", num);
  ds->SetAttributeValue("sample-rate", rate);
  // A negative original time means none is known, and no attribute is written. Otherwise only the
  // low 32 bits are kept, matching what DecimalLow32 gives back on reading.
  if (s->GetOrigTime() >= 0) {
    std::snprintf(num, sizeof num, "%u", static_cast<unsigned>(s->GetOrigTime() & 0xFFFFFFFF));
    ds->SetAttributeValue("record-time", num);
  }
  return name;
}

// The low 32 bits of a decimal text.
uint32_t DecimalLow32(const char* text) {
  // Parses in 64 bits and then drops the upper half: "4294967297" gives 1. Text that does not
  // begin with a number gives 0.
  return static_cast<uint32_t>(std::strtoull(text, nullptr, 10));
}
}  // namespace

// ---- SoundData ---------------------------------------------------------------

SoundData::SoundData() : BaseProtectedRefCount(sRefCntMutex) {}

// Takes a reference on the data set that RemoveSoundData gives back when the sound is destroyed.
// SetSampleSize must follow the setting of mDataSet, since it derives the length from it.
SoundData::SoundData(mxDataSet* dataSet, SampleSizeType type, SoundDataType kind)
    : BaseProtectedRefCount(sRefCntMutex), mDataSet(dataSet), mKind(kind) {
  if (mDataSet) mDataSet->vIncRefCount();
  SetSampleSize(type);
}

SoundData::~SoundData() { SoundDataCreator::RemoveSoundData(this, nullptr); }

// A 20-bit sample takes 3 bytes, like a 24-bit one; types not listed count as 2 bytes.
unsigned long SoundData::ConvertSampleTypeToNumBytes(SampleSizeType type) {
  switch (type) {
    case kSample8Bit: return 1;
    case kSample20Bit:
    case kSample24Bit: return 3;
    default: return 2;
  }
}

void SoundData::SetSampleSize(SampleSizeType type) {
  mSampleType = type;
  mBytesPerSample = static_cast<uint32_t>(ConvertSampleTypeToNumBytes(type));
  // Counts the whole data set as samples, any header included, and drops a partial sample: 1,001
  // bytes at 2 bytes each give 500. A caller that knows the true length must set mLength after
  // this call, as the WAV reader does.
  mLength = mDataSet ? mDataSet->GetDataSetSize() / static_cast<long long>(mBytesPerSample) : 0;
}

FileTypeEnum SoundData::GetFileTypeEnum() const {
  // Goes by stored bytes and not by sample type, so a 20-bit sound reports the 24-bit file type.
  if (mKind == kSoundWAV) return mBytesPerSample == 3 ? kFileTypeWAV_24 : kFileTypeWAV_16;
  if (mKind == kSoundSD2) return mBytesPerSample == 3 ? kFileTypeSD2_24 : kFileTypeSD2_16;
  return kFileTypeNone;
}

EndianType SoundData::GetEndian() const {
  FileTypeEnum const t = GetFileTypeEnum();
  return t == kFileTypeSD2_16 || t == kFileTypeSD2_24 ? 1 : 0;
}

// Moves the length only; no sample is written and no space is checked.
unsigned long SoundData::AddToSoundDataLength(unsigned long n) {
  mLength += static_cast<long long>(n);
  return n;
}

void SoundData::TruncateExcess() {
  // Cuts off whatever lies past the last counted sample. With a 4,096-byte header and 1,000
  // samples of 2 bytes, the data set ends at byte 6,096.
  if (mDataSet) mDataSet->vDataSetTruncate(mHeaderLength + mLength * mBytesPerSample);
}

unsigned long SoundData::ReadSamples(long long base, long long offset, unsigned long count,
                                     void* buffer) {
  if (!mDataSet) return 0;
  // base and offset are in samples; only their sum is scaled to bytes, and the header is then
  // skipped.
  return mDataSet->vDataSetRead((base + offset) * mBytesPerSample + mHeaderLength, mBytesPerSample,
                                count, buffer);
}

// Reads through the extent buffers instead of going straight to the data set. The request is cut
// at the end of the sound: with 1,000 samples, a read of 300 from 900 returns 100. The buffer must
// hold the returned count times the sample size in bytes.
unsigned long SoundData::ReadSamplesBuffered(long long start, unsigned long count,
                                             unsigned char* buffer) {
  if (start >= mLength) return 0;
  if (static_cast<long long>(count) > mLength - start)
    count = static_cast<unsigned long>(mLength - start);
  MrExtentList list;
  SD_GetExtentList(start, count, &list, 0, 1);
  SoundDataCreator::PauseExtReadsForTransport();
  list.ReadSync(kReadIfDirty);
  unsigned char* out = buffer;
  for (MrExtent* e = list.FirstExtent(); e; e = list.GetNextExtent(e)) {
    unsigned long const bytes = e->GetLength() * e->GetSampleSizeInBytes();
    // An extent without a read address is filled with zeros, so the output keeps its timing, and
    // those samples still count in the result.
    if (const unsigned char* p = e->GetReadAddress())
      std::memcpy(out, p, bytes);
    else
      std::memset(out, 0, bytes);
    out += bytes;
  }
  return count;
}

unsigned long SoundData::WriteSamples(unsigned long count, void* data, unsigned char isBackup) {
  return WriteSamplesAt(mLength, count, data, isBackup);
}

// Checks the space first, then writes, and moves the length only after a full write. Both a
// refusal for space and a short write raise an error, worded for record or backup. A short write
// returns the smaller count and leaves mLength as it was.
unsigned long SoundData::WriteSamplesAt(long long start, unsigned long count, void* data,
                                        unsigned char isBackup) {
  if (!mDataSet || !mDataSet->GetVolume()) return 0;
  Volume* const volume = mDataSet->GetVolume();
  const char* const noSpace =
      isBackup ? "Out of Disk Space for Backup" : "Out of Disk Space for Record";
  const char* const writeError = isBackup ? "Write Error on Backup" : "Write Error on Record";
  MrErrorType const type = isBackup ? kMrError2 : kMrError1;
  long long const bps = mBytesPerSample;
  long long const available = volume->GetLastAvailableSpace(isBackup);
  long long const end = start + static_cast<long long>(count);
  long long growth = 0, need = 0;
  bool const holes = volume->SupportsHoles();
  long long const length = mLength.load();
  if (end > length) {
    growth = end - length;
    // On a volume with holes the length says nothing about the space really taken, so the
    // displacement size is used. Elsewhere, samples up to the length count as allocated. For 1,000
    // samples of 3 bytes without holes, writing 200 at 900 gives growth 100 and need 100, which is
    // 300 bytes.
    long long const allocated = holes ? mDataSet->GetDisplacementSize() / bps : length;
    need = end > allocated ? end - allocated : 0;
  }
  // Overwriting within the allocated part needs nothing and passes even on a full volume, except
  // on one with holes, where no space left refuses every write.
  if ((available == 0 && holes) || need * bps > available) {
    Raise(type, noSpace);
    return 0;
  }
  unsigned long const n = mDataSet->vDataSetWrite(
      start * bps + mHeaderLength, static_cast<unsigned long>(bps), count, data, true);
  if (n < count) {
    Raise(type, writeError);
    return n;
  }
  mLength += growth;
  return n;
}

bool SoundData::IsSameData(long long offset, SoundData* other, long long otherOffset) {
  if (!other) return false;
  // Silence matches silence at any offset; other sounds must share the data set and the offset.
  if (mKind == kSoundSilence && other->mKind == kSoundSilence) return true;
  return mDataSet == other->mDataSet && offset == otherOffset;
}

// The base class counts references to the whole sound, so the range is ignored and the region is
// null. Each call must be paired with one RemoveDataReference, which ignores its argument in the
// same way.
SoundDataRegion* SoundData::AddDataReference(long long, unsigned long) {
  vIncRefCount();
  return nullptr;
}

void SoundData::RemoveDataReference(SoundDataRegion*) { vDecRefCount(); }

// The source's attributes are copied, but the time stamp is this sound's own. Nothing is stored
// unless both data sets exist and the source has a handle.
void SoundData::WriteCopyHeader(SoundData* source) {
  if (!source || !mDataSet || !source->mDataSet || !source->mDataSet->GetDataSetHandle()) return;
  mDataSet->SetTimeStampString(const_cast<char*>(SD_GetTimeStamp()));
  if (AttributeList* list = source->mDataSet->GetDataSetHandle()->GetAttributeList())
    for (NameValuePair* p = list->Head(); p; p = list->GetNext(p))
      mDataSet->SetAttributeValue(p->GetName(), p->GetValue());
  mDataSet->StoreAttributes();
}

// ---- silence -------------------------------------------------------------------

unsigned long SilenceSoundData::ReadSamples(long long, long long, unsigned long count,
                                            void* buffer) {
  std::memset(buffer, 0, count * mBytesPerSample);
  return count;
}

void SilenceSoundData::SD_GetExtentList(long long, unsigned long count, MrExtentList* list,
                                        unsigned char where, unsigned char) {
  // A count of 0 adds no extent, so the list never receives an empty one from here.
  if (count) list->PutExtent(new MrSilenceExtent(count), where);
}

// ---- user sounds -----------------------------------------------------------------

UserSoundData::UserSoundData(mxDataSet* dataSet, SampleSizeType type, SoundDataType kind)
    : MappedSoundData(dataSet, type, kind) {}

UserSoundData::~UserSoundData() {
  delete[] mName;
  delete[] mTimeStamp;
}

// Keeps a private copy of at most 255 characters; null clears the name. The argument must not
// point into mName, because the old text is freed before the new one is read.
void UserSoundData::KeepName(const char* name) {
  delete[] mName;
  mName = nullptr;
  if (!name) return;
  std::string s(name);
  if (s.size() > 255) s.resize(255);
  mName = CopyText(s.c_str());
}

void UserSoundData::SD_SetName(const char* name) { KeepName(name); }

void UserSoundData::SD_SetTimeStamp(const char* stamp) {
  // The old text goes first, so stamp must not point into mTimeStamp.
  delete[] mTimeStamp;
  mTimeStamp = CopyText(stamp);
}

Volume* UserSoundData::GetAssignedVolume() { return mDataSet ? mDataSet->GetVolume() : nullptr; }

unsigned long UserSoundData::GetDataAlignmentSize(long long& start, unsigned long& count) {
  Volume* v = GetAssignedVolume();
  return v ? v->GetDataAlignmentSize(start, count) : 1;
}

void UserSoundData::CommitWrites() {
  if (mDataSet) mDataSet->vDataSetCommitWrites();
}

// Applies the event and file length limits to the end of the write, not to its count, so a short
// write far out can be refused too. Only then does the base method check the space and write.
unsigned long UserSoundData::WriteSamplesAt(long long start, unsigned long count, void* data,
                                            unsigned char isBackup) {
  if (!mDataSet) return 0;
  long long const end = start + static_cast<long long>(count);
  if (end > static_cast<long long>(kMaxEventLength)) {
    Raise(kMrError1, "Max Event Length Exceeded");
    return 0;
  }
  Volume* const v = mDataSet->GetVolume();
  if (!v) return 0;  // the volume has gone: nothing written, the length kept
  long long const maxLength = v->MaxFileLength();
  if (end * static_cast<long long>(mBytesPerSample) >= maxLength) {
    Raise(kMrError1, "Max File Length Exceeded");
    mLength = maxLength / mBytesPerSample;
    return 0;
  }
  unsigned long const n = SoundData::WriteSamplesAt(start, count, data, isBackup);
  // Buffers read before the write may hold the old samples.
  if (n) MarkAllReadBuffersDirty();
  return n;
}

// The attributes must be loaded before any is asked for. With no "sample-size" the sound counts as
// 16-bit, with no "Name" it takes the data set's name, and an empty stamp becomes ten zeros.
void UserSoundData::ReadHeader() {
  if (!mDataSet) return;
  mDataSet->LoadAttributes();
  const char* size = mDataSet->GetAttributeValue("sample-size");
  SampleSizeType type = kSample16Bit;
  if (size && std::strcmp(size, "3") == 0) type = kSample24Bit;
  if (size && std::strcmp(size, "2") == 0) type = kSample20Bit;
  SetSampleSize(type);
  const char* name = mDataSet->GetAttributeValue("Name");
  SD_SetName(name ? name : mDataSet->GetDataSetName());
  if (const char* t = mDataSet->GetAttributeValue("record-time")) mOrigTime = DecimalLow32(t);
  char stamp[32] = {0};
  mDataSet->GetTimeStampString(stamp);
  SD_SetTimeStamp(stamp[0] ? stamp : "0000000000");
}

void UserSoundData::SD_GetExtentList(long long start, unsigned long count, MrExtentList* list,
                                     unsigned char where, unsigned char create) {
  if (count == 0) return;
  // Such short sounds play as silence. The test also keeps a length of 0 away from the remainders
  // below.
  if (mLength < 16) {
    list->PutExtent(new MrSilenceExtent(count), where);
    return;
  }
  // While recording, the range is passed on as it stands, without wrapping at the current length.
  if (mInRecord) {
    MappedSoundData::SD_GetExtentList(start, count, list, where, create);
    return;
  }
  // A range that runs past the end goes on from sample 0 (loops).
  if (start >= mLength) start %= mLength;
  // Each turn takes what is left up to the end, then goes on from sample 0. For a length of 100,
  // start 250 and count 120, start becomes 50; the first piece is 50 samples from 50 and the
  // second 70 from 0. A negative start is passed on unwrapped, and its room counts from that
  // start.
  while (count > 0) {
    long long const first = start < 0 ? start : start % mLength;
    long long const room = mLength - first;
    unsigned long const n =
        static_cast<long long>(count) <= room ? count : static_cast<unsigned long>(room);
    MappedSoundData::SD_GetExtentList(first, n, list, where, create);
    count -= n;
    start = 0;
  }
}

// ---- WAV -----------------------------------------------------------------------

void WAVSoundData::SD_SetName(const char* name) {
  if (!name) {
    KeepName(nullptr);
    return;
  }
  std::string s(name);
  size_t const slash = s.find_last_of("\\/");
  if (slash != std::string::npos) s.erase(0, slash + 1);
  // Leading dots go before the suffix is cut, so "C:\takes\.Kick.wav" ends as "Kick". The size
  // test keeps a name of four characters or fewer whole.
  size_t dots = 0;
  while (dots < s.size() && s[dots] == '.') ++dots;
  s.erase(0, dots);
  if (s.size() > 4) CutSuffix(s, {".BWF", ".bwf", ".WAV", ".wav"});
  KeepName(s.c_str());
}

// Builds the whole header in a zeroed block and writes it at byte 0 in one go. The length fields
// come from the present mLength, so the header has to be written again once the length has
// changed.
void WAVSoundData::WriteHeader(char* projectId) {
  if (!mDataSet) return;
  const char* rate = nullptr;
  WriteCommonAttributes(this, "RozSound%d", projectId, &rate);
  uint32_t const rateValue = static_cast<uint32_t>(std::atoi(rate));

  unsigned long page = mDataSet->GetVolume() ? mDataSet->GetVolume()->GetPageSize() : 1;
  // A page size of 0 would make the remainder below divide by zero; 1 leaves the minimum header as
  // it is.
  if (page == 0) page = 1;
  uint32_t header = kMinHeader;
  // Rounds the header up to whole pages, so the first sample falls on a page boundary.
  if (kMinHeader % page != 0) header = static_cast<uint32_t>((kMinHeader / page + 1) * page);
  std::string block(header, '\0');
  unsigned char* b = reinterpret_cast<unsigned char*>(block.data());

  uint32_t const bits = mBytesPerSample == 2 ? 16 : 24;
  uint32_t const channels = 1;
  uint32_t const dataSize = mBytesPerSample * static_cast<uint32_t>(mLength & 0xFFFFFFFF);
  std::memcpy(b, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes.
  PutLE(b + 4, header + dataSize - 8, 4);
  std::memcpy(b + 8, "WAVE", 4);
  std::memcpy(b + 12, "fmt ", 4);
  PutLE(b + 16, 16, 4);
  PutLE(b + 20, 1, 2);
  PutLE(b + 22, channels, 2);
  PutLE(b + 24, rateValue, 4);
  // Bytes per second: 24 bits at 48,000 mono gives 144,000. The field after it is the bytes in one
  // frame, here 3.
  PutLE(b + 28, (bits * rateValue * channels + 7) / 8, 4);
  PutLE(b + 32, (channels * bits + 7) / 8, 2);
  PutLE(b + 34, bits, 2);
  std::memcpy(b + 36, "bext", 4);
  // The bext body starts at byte 44 and runs 858 bytes, to 902. The fixed offsets below lie inside
  // it, and fields not set stay zero.
  PutLE(b + 40, 858, 4);
  std::memcpy(b + 300, "Torvanex, Inc.  RA2424", 22);

  char stamp[32] = {0};
  mDataSet->GetTimeStampString(stamp);
  OsTimeStruct t;
  OsTime::UnixToStruct(t, OsTime::StampToUnix(stamp));
  char text[16];
  // Month and day are counted from 0 in the struct, hence the added 1. The remainders keep each
  // number within its width, as exactly 10 and then 8 characters are copied without a terminator.
  std::snprintf(text, sizeof text, "%4d-%02d-%02d", t.year % 10000, (t.month + 1) % 100,
                (t.day + 1) % 100);
  std::memcpy(b + 364, text, 10);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  std::memcpy(b + 374, text, 8);
  PutLE(b + 382, mOrigTime >= 0 ? static_cast<uint32_t>(mOrigTime & 0xFFFFFFFF) : 0, 4);
  char history[64];
  int const n = std::snprintf(history, sizeof history, "A=PCM, F=%s, W=%d, M=mono\n", rate,
                              static_cast<int>(mBytesPerSample * 8));
  std::memcpy(b + 646, history, static_cast<size_t>(n));

  // A filler chunk covers the gap between the end of bext and the data chunk. In a 4,096-byte
  // header its size is 3,178: its body starts at 910 and ends at 4,088, where the 8 bytes of the
  // data chunk's head begin.
  if (header != kMinHeader) {
    std::memcpy(b + 902, "dmy ", 4);
    PutLE(b + 906, header - 918, 4);
  }
  std::memcpy(b + header - 8, "data", 4);
  PutLE(b + header - 4, dataSize, 4);
  mDataSet->vDataSetWrite(0, 1, header, b, false);
  // Sample reads and writes add this length to every position. A rewritten header must therefore
  // come out the same size, or samples already stored would be read from the wrong place.
  mHeaderLength = header;
}

// Takes the format from the file's own chunks and then publishes it as attributes. If no header
// bytes can be read or copied, an error is raised and only the name and time stamp have been set.
void WAVSoundData::ReadHeader() {
  if (!mDataSet) return;
  SampleSizeType type = kSample24Bit;
  std::string rate = "48000";
  SD_SetName(mDataSet->GetDataSetName());
  char stamp[32] = {0};
  mDataSet->GetTimeStampString(stamp);
  SD_SetTimeStamp(stamp);

  uint32_t const size32 = static_cast<uint32_t>(mDataSet->GetDataSetSize() & 0xFFFFFFFF);
  // Only the first 64 KB are fetched for the chunk walk; the samples stay in the file.
  uint32_t const want = size32 < 65536 ? size32 : 65536;
  std::string head(want, '\0');
  unsigned long const got = want ? mDataSet->vDataSetRead(0, 1, want, head.data()) : 0;
  // The chunks are walked in a copy on a memory volume of the reader's own,
  // so that a WAV reads whether or not the manager has a memory volume.
  MemoryVolume scratch("MEMORY");
  char* scratchName = scratch.GenerateUniqueDataSetName();
  mxDataSet* copy = got ? new mxDataSet(scratchName, &scratch, 1, 1) : nullptr;
  delete[] scratchName;
  if (copy && copy->vDataSetWrite(0, 1, got, head.data(), false) != got) {
    delete copy;
    copy = nullptr;
  }
  if (!copy) {
    char text[300];
    std::snprintf(text, sizeof text, "Bad WAV Header in file %s",
                  mDataSet->GetDataSetName() ? mDataSet->GetDataSetName() : "");
    Raise(kMrError2, text);
    return;
  }

  tFmtChunkStruct fmt;
  bool haveFmt = false;
  if (WaveReader::FindChunkInfo(copy, "fmt ") && WaveReader::ReadFmtChunk(copy, &fmt)) {
    haveFmt = true;
    uint16_t const bits = fmt.bitsPerSample;
    if (bits == 20)
      type = kSample20Bit;
    else if (bits == 24)
      type = kSample24Bit;
    else if (bits == 8)
      type = kSample8Bit;  // one byte a sample, so the length comes out right
    else
      type = kSample16Bit;
    rate = std::to_string(fmt.sampleRate);
  }
  // Has to come before mLength is set below, as it overwrites the length with one taken from the
  // whole data set.
  SetSampleSize(type);
  tBextChunkStruct bext;
  if (WaveReader::FindChunkInfo(copy, "bext") && WaveReader::ReadBextChunk(copy, &bext))
    mOrigTime = (static_cast<long long>(bext.timeReferenceHigh) << 32) | bext.timeReferenceLow;
  if (haveFmt) mChannels = fmt.channels;
  uint32_t dataSize = 0;
  mHeaderLength = WaveReader::PositionToData(copy, &dataSize);
  // The room is measured on the real data set, not on the copy, which holds just the head. The
  // smaller of room and stated size wins: a stated 1,000,000 bytes with 600,000 present gives
  // 200,000 samples at 24-bit mono.
  long long const room = mDataSet->GetDataSetSize() - mHeaderLength;
  long long const bytes =
      dataSize < room ? static_cast<long long>(dataSize) : (room > 0 ? room : 0);
  // A frame holds one sample of every channel.
  long long const frame = static_cast<long long>(mBytesPerSample) * (mChannels > 1 ? mChannels : 1);
  mLength = bytes / frame;
  delete copy;

  char num[24];
  mDataSet->SetAttributeValue("Name", SD_GetName());
  mDataSet->SetAttributeValue("sample-rate", rate.c_str());
  std::snprintf(num, sizeof num, "%u", static_cast<unsigned>(mOrigTime & 0xFFFFFFFF));
  mDataSet->SetAttributeValue("record-time", num);
  std::snprintf(num, sizeof num, "%u", static_cast<unsigned>(mBytesPerSample));
  mDataSet->SetAttributeValue("sample-size", num);
  std::snprintf(num, sizeof num, "%u", static_cast<unsigned>(mChannels));
  mDataSet->SetAttributeValue("channels", num);
}

// ---- Sound Designer II -----------------------------------------------------------

void SD2SoundData::SD_SetName(const char* name) {
  if (!name) {
    KeepName(nullptr);
    return;
  }
  std::string s(name);
  size_t const colon = s.rfind(':');
  // Only the part after the last colon is kept, the colon being the separator in classic Mac OS
  // paths.
  if (colon != std::string::npos) s.erase(0, colon + 1);
  if (s.size() > 5) CutSuffix(s, {".aiff", ".AIFF"});
  // This runs after the first cut, so two suffixes can go: "a.wav.aiff" becomes "a.wav" and then
  // "a".
  if (s.size() > 4) CutSuffix(s, {".aif", ".AIF", ".BWF", ".bwf", ".WAV", ".wav"});
  KeepName(s.c_str());
}

// All that describes an SD2 sound goes into attributes; no bytes are put ahead of the samples and
// mHeaderLength is not touched.
void SD2SoundData::WriteHeader(char* projectId) {
  if (!mDataSet) return;
  const char* rate = nullptr;
  WriteCommonAttributes(this, "Roz_Sound_%d", projectId, &rate);
  mDataSet->SetAttributeValue("finder-info", "Sd2fSd2a");
  mDataSet->StoreAttributes();
}

void SD2SoundData::InitWriteHeader(char*) {
  if (!mDataSet) return;
  mDataSet->SetAttributeValue("finder-info", "Sd2fSd2a");
  mDataSet->StoreAttributes();
}

// Returns the first channel of an interleaved file as packed mono samples; a file of one channel
// goes straight to the base method. In 24-bit stereo a frame is 6 bytes, so sample 1,000 is read
// from byte 6,000 after the header, and 3 of the 6 bytes are kept.
unsigned long WAVSoundData::ReadSamples(long long base, long long offset, unsigned long count,
                                        void* buffer) {
  if (mChannels <= 1 || !mDataSet) return SoundData::ReadSamples(base, offset, count, buffer);
  size_t const bytes = mBytesPerSample;
  size_t const frame = bytes * mChannels;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  // In pieces, so that a long read needs no frame buffer of its own size.
  constexpr unsigned long kPiece = 4096;
  std::vector<unsigned char> frames(kPiece * frame);
  unsigned long done = 0;
  while (done < count) {
    unsigned long const want = std::min(kPiece, count - done);
    long long const at =
        (base + offset + static_cast<long long>(done)) * static_cast<long long>(frame) +
        mHeaderLength;
    unsigned long const got =
        mDataSet->vDataSetRead(at, static_cast<unsigned long>(frame), want, frames.data());
    for (unsigned long i = 0; i < got && i < want; ++i)
      std::memcpy(out + (done + i) * bytes, frames.data() + i * frame, bytes);
    done += std::min(got, want);
    // A short piece means the data has ended or failed; the count returned covers the frames
    // really read.
    if (got < want) break;
  }
  return done;
}

void SD2SoundData::ReadHeader() {
  if (!mDataSet) return;
  mDataSet->LoadAttributes();
  const char* size = mDataSet->GetAttributeValue("sample-size");
  // Only the text "2" gives 16-bit. A missing attribute means 24-bit here, while plain user sounds
  // fall back to 16-bit.
  SetSampleSize(size && std::strcmp(size, "2") == 0 ? kSample16Bit : kSample24Bit);
  if (const char* name = mDataSet->GetAttributeValue("Name")) {
    std::string const keep(name);
    SD_SetName(keep.c_str());
  } else {
    SD_SetName(mDataSet->GetDataSetName());
    mDataSet->SetAttributeValue("Name", SD_GetName());
  }
  char stamp[32] = {0};
  mDataSet->GetTimeStampString(stamp);
  SD_SetTimeStamp(stamp);
  if (const char* c = mDataSet->GetAttributeValue("channels"))
    mChannels = static_cast<uint32_t>(std::strtoul(c, nullptr, 10));
  if (const char* t = mDataSet->GetAttributeValue("record-time")) mOrigTime = DecimalLow32(t);
}

// ---- aligned buffers -------------------------------------------------------------

BufAlloc::BufAlloc(unsigned long size, unsigned long alignment, unsigned char lock,
                   unsigned char clear)
    : mBlock(nullptr), mAligned(nullptr), mSize(size) {
  if (alignment == 0) alignment = 1;
  mBlock = OsLockedAlloc::Alloc(size + alignment - 1, lock, clear);
  if (!mBlock) {
    Raise(kMrError1, "Out Of Memory");
    mSize = 0;
    return;
  }
  uintptr_t const p = reinterpret_cast<uintptr_t>(mBlock);
  mAligned =
      reinterpret_cast<void*>((p + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1));
}

// Frees the address that was allocated, which may lie below the aligned one handed out.
BufAlloc::~BufAlloc() { OsLockedAlloc::Free(mBlock); }

// ---- the creator and registry ------------------------------------------------------

void SoundDataCreator::MakeKey(char* out, const char* dataSetName, const char* volumeName) {
  // The precisions cap both parts, so the key fits a buffer of cMaxDataSetName + cMaxVolumeName +
  // 2 bytes, which callers must supply.
  std::snprintf(out, cMaxDataSetName + cMaxVolumeName + 2, "%.255s%.63s", dataSetName, volumeName);
}

// Hands out one of two shared sounds and makes nothing new, so the caller must not delete it.
// Types other than 20 and 24 bits get the 16-bit one.
SoundData* SoundDataCreator::NewSilenceSoundData(SampleSizeType type) {
  return type == kSample20Bit || type == kSample24Bit ? M_Silence24 : M_Silence16;
}

void SoundDataCreator::AddSoundData(const char* key, UserSoundData* sound) {
  CMutexHold hold(sSndTabResource);
  sSoundDataTable->Put(new SoundDataTableEntry(key, sound));
}

// Takes the sound out of the table and releases its data set reference. keyName replaces the data
// set's name in the key, for an entry registered under another name.
void SoundDataCreator::RemoveSoundData(SoundData* sound, const char* keyName) {
  if (!sound || !sound->GetSoundData()) return;
  mxDataSet* const ds = sound->GetSoundData();
  if (ds->GetDataSetName() && ds->GetVolumeName()) {
    char key[cMaxDataSetName + cMaxVolumeName + 2];
    MakeKey(key, keyName ? keyName : ds->GetDataSetName(), ds->GetVolumeName());
    CMutexHold hold(sSndTabResource);
    // Only this sound's own entry: a file made again under a name still
    // registered has an entry of the same key, and Get finds the first.
    auto* entry = static_cast<SoundDataTableEntry*>(sSoundDataTable->Get(key));
    // The first entry under the key belongs to another sound, so the whole table is searched by
    // pointer. If that finds nothing, no entry is removed.
    if (entry && entry->GetSound() != sound) {
      entry = nullptr;
      for (TwHashTableIterator it(sSoundDataTable); it.Current(); it.Advance()) {
        auto* e = static_cast<SoundDataTableEntry*>(it.Current());
        if (e->GetSound() == sound) {
          entry = e;
          break;
        }
      }
    }
    if (entry) {
      sSoundDataTable->Remove(entry);
      delete entry;
    }
  }
  // Runs with or without an entry, because the constructor took a reference for every sound with a
  // data set. It comes last, since the key is built from names the data set owns.
  ds->vDecRefCount();
}

static SoundData* FindOrOpen(const char* volumeName, const char* dataSetName, SoundDataType kind) {
  char key[SoundDataCreator::cMaxDataSetName + SoundDataCreator::cMaxVolumeName + 2];
  SoundDataCreator::MakeKey(key, dataSetName, volumeName);
  // Held from the lookup to the return, so two threads asking for the same file cannot both open
  // it, and nobody finds the new entry before its header has been read.
  CMutexHold hold(SoundDataCreator::sSndTabResource);
  // A registered sound is returned whatever kind was asked for; kind matters only when the file
  // has to be opened. Silence and native sounds can be found here but are not opened from a
  // volume.
  if (auto* e = static_cast<SoundDataTableEntry*>(SoundDataCreator::sSoundDataTable->Get(key)))
    return e->GetSound();
  Volume* const v = gVolumeManager ? gVolumeManager->FindVolume(volumeName) : nullptr;
  if (!v || !v->DataSetExists(const_cast<char*>(dataSetName))) return nullptr;
  if (kind == kSoundSilence || kind == kSoundNative) return nullptr;
  auto* ds = new mxDataSet(const_cast<char*>(dataSetName), const_cast<char*>(volumeName), 1, 0);
  if (!ds->GetDataSetHandle()) {
    delete ds;
    return nullptr;
  }
  UserSoundData* s;
  if (kind == kSoundWAV)
    s = new WAVSoundData(ds, kSoundWAV);
  else if (kind == kSoundSD2)
    s = new SD2SoundData(ds, kSoundSD2);
  else
    s = new UserSoundData(ds, kSample16Bit, kind);
  SoundDataCreator::sSoundDataTable->Put(new SoundDataTableEntry(key, s));
  s->ReadHeader();
  s->InitWaveFormData();
  return s;
}

// Takes no reference for the caller; ExistingSoundDataSafe does.
SoundData* SoundDataCreator::ExistingSoundData(const char* volumeName, const char* dataSetName,
                                               SoundDataType kind) {
  if (!volumeName || !dataSetName) return nullptr;
  return FindOrOpen(volumeName, dataSetName, kind);
}

SoundData* SoundDataCreator::ExistingSoundDataSafe(const char* volumeName, const char* dataSetName,
                                                   SoundDataType kind,
                                                   SoundDataRegion** regionOut) {
  if (!volumeName || !dataSetName) return nullptr;
  // Covers both the lookup and the new reference, so the last reference cannot be dropped by
  // another thread in between. This mutex is taken before the table's, and code that needs both
  // must keep that order or risk a deadlock.
  CMutexHold hold(SoundData::sRefCntMutex);
  SoundData* s = FindOrOpen(volumeName, dataSetName, kind);
  if (s) {
    // The caller now owns this reference and gives it back through RemoveDataReference with the
    // region. When no sound is found, *regionOut is left unwritten.
    SoundDataRegion* r =
        s->AddDataReference(0, static_cast<unsigned long>(s->GetSoundDataLength()));
    if (regionOut) *regionOut = r;
  }
  return s;
}

// Makes the file under a unique name from the project and registers the sound. Without a project,
// a path or a data set handle it returns null. The path is released with free on each way out.
UserSoundData* SoundDataCreator::NewUserSoundDataUtil(SoundDataType kind, SampleSizeType type,
                                                      char* projectId, char* volumeName, char* name,
                                                      char* extra) {
  mxProject* p = gVolumeManager && projectId ? gVolumeManager->FindProject(projectId) : nullptr;
  if (!p) return nullptr;
  char* path = p->GenerateUniqueSoundFileName(volumeName, name, extra);
  if (!path) return nullptr;
  auto* ds = new mxDataSet(path, volumeName, 1, 1);
  if (!ds->GetDataSetHandle()) {
    std::free(path);
    delete ds;
    return nullptr;
  }
  UserSoundData* s;
  if (kind == kSoundWAV)
    s = new WAVSoundData(ds, type, kind);
  else if (kind == kSoundSD2)
    s = new SD2SoundData(ds, type, kind);
  else
    s = new UserSoundData(ds, type, kind);
  // WAV and SD2 sounds take their name from the generated path, which their SD_SetName cuts down;
  // others keep the name asked for.
  if (kind == kSoundWAV || kind == kSoundSD2)
    s->SD_SetName(path);
  else
    s->SD_SetName(name);
  std::free(path);
  if (ds->GetDataSetName() && ds->GetVolumeName()) {
    char key[cMaxDataSetName + cMaxVolumeName + 2];
    MakeKey(key, ds->GetDataSetName(), ds->GetVolumeName());
    AddSoundData(key, s);
  }
  return s;
}

SoundData* SoundDataCreator::NewUserSoundData(FileTypeEnum fileType, char* projectId,
                                              char* volumeName, char* name, long long origTime,
                                              unsigned char inRecord) {
  SoundDataType kind = kSoundNative;
  SampleSizeType type = kSample16Bit;
  switch (fileType) {
    case kFileTypeWAV_16: kind = kSoundWAV; break;
    case kFileTypeWAV_24: kind = kSoundWAV, type = kSample24Bit; break;
    case kFileTypeSD2_16: kind = kSoundSD2; break;
    case kFileTypeSD2_24: kind = kSoundSD2, type = kSample24Bit; break;
    // Any other file type makes a native 16-bit sound.
    default: break;
  }
  UserSoundData* s = NewUserSoundDataUtil(kind, type, projectId, volumeName, name, nullptr);
  if (!s) return nullptr;
  s->SetInRecord(inRecord);
  char stamp[32];
  Volume::GetCurrentStampString(stamp);
  // Stamp and original time are set before the header is started, because WriteCommonAttributes
  // takes both from the sound.
  s->SD_SetTimeStamp(stamp);
  s->SetOrigTime(origTime);
  s->InitWriteHeader(projectId);
  s->InitWaveFormData();
  return s;
}

// Runs a name through the SD_SetName of the given kind on a throwaway sound. With no data set, its
// destruction leaves the table alone. KeepName caps names at 255 characters, so out needs 256
// bytes.
void SoundDataCreator::FilterSoundName(const char* name, char* out, SoundDataType kind) {
  UserSoundData* s;
  if (kind == kSoundWAV)
    s = new WAVSoundData(nullptr, kSoundWAV);
  else if (kind == kSoundSD2)
    s = new SD2SoundData(nullptr, kSoundSD2);
  else
    s = new UserSoundData(nullptr, kSample16Bit, kind);
  s->SD_SetName(name);
  std::strcpy(out, s->SD_GetName());
  delete s;
}

SoundData* SoundDataCreator::NewMemorySoundData(SampleSizeType type, unsigned long count) {
  // The size is in bytes: 100 samples of 24 bits ask for 300. The sound is not registered, so a
  // lookup by name does not find it.
  auto* ds = new mxDataSet(kMemoryVolume, 1, count * SoundData::ConvertSampleTypeToNumBytes(type));
  return new UserSoundData(ds, type, kSoundNative);
}

void SoundDataCreator::FreeAllUnusedSoundRegions() {
  // Held for the whole walk, so no entry can be added or removed under the iterator.
  CMutexHold hold(sSndTabResource);
  for (TwHashTableIterator it(sSoundDataTable); it.Current(); it.Advance())
    static_cast<SoundDataTableEntry*>(it.Current())->GetSound()->FreeUnusedRegions();
}
