// Extents: runs of samples a track hands to the mixer.
#include "file/ra2424/editlists/MrExtent.h"

#include <cstdio>
#include <cstring>

#include "file/ra2424/editlists/MrMapRegion.h"
#include "file/ra2424/editlists/SoundData.h"

// ---- buffer values -------------------------------------------------------------

long MrExtent::GetSampValFromBuff(const unsigned char* b, unsigned long bytesPerSample) {
  if (bytesPerSample == 3) {
    int32_t v = b[0] | (b[1] << 8) | (b[2] << 16);
    // Extends the 24-bit sign: bytes FF FF FF give 0xFFFFFF, which becomes -1.
    if (v & 0x800000) v -= 0x1000000;
    return v;
  }
  // Sizes other than 3 are decoded from their first two bytes as 16-bit.
  int16_t const v = static_cast<int16_t>(b[0] | (b[1] << 8));
  return static_cast<long>(v) * 256;
}

void MrExtent::SetSampValInBuff(unsigned char* b, long value, unsigned long bytesPerSample,
                                bool dither) {
  if (bytesPerSample == 3) {
    b[0] = static_cast<unsigned char>(value);
    b[1] = static_cast<unsigned char>(value >> 8);
    b[2] = static_cast<unsigned char>(value >> 16);
    return;
  }
  // A 16-bit source at unity gain is a multiple of 256 and loses nothing in the plain shift;
  // three-byte targets returned above, so dither never touches them.
  long const v = dither ? DitherAudio(value) : (value >> 8);
  for (unsigned long i = 0; i < bytesPerSample; ++i)
    b[i] = static_cast<unsigned char>(static_cast<unsigned long>(v) >> (8 * i));
}

void MrExtent::LoadSampleBuffUtil(unsigned char* out, const unsigned char* in, unsigned long bytes,
                                  int32_t endian) {
  if (!in) {
    std::memset(out, 0, bytes);
    return;
  }
  // A nonzero endian reverses the bytes, so 12 34 is copied as 34 12.
  for (unsigned long i = 0; i < bytes; ++i) out[i] = endian ? in[bytes - 1 - i] : in[i];
}

void MrExtent::LoadSampleBuff(unsigned char* out, unsigned long index) {
  unsigned long bytes = GetSampleSizeInBytes();
  // Callers provide four bytes, so wider samples are cut to their first four, while the step to
  // sample index below still uses the full size.
  if (bytes > 4) bytes = 4;
  const unsigned char* const base = GetReadAddress();
  LoadSampleBuffUtil(out, base ? base + index * GetSampleSizeInBytes() : nullptr, bytes,
                     GetEndianType());
}

void MrExtent::SwapSamples(unsigned char* buffer, unsigned long count,
                           unsigned long bytesPerSample) {
  for (unsigned long s = 0; s < count; ++s) {
    unsigned char* p = buffer + s * bytesPerSample;
    // Swaps from both ends inwards, leaving the middle byte of a 3-byte sample in place. The size
    // must be at least 1, since j starts one below it.
    for (unsigned long i = 0, j = bytesPerSample - 1; i < j; ++i, --j) {
      unsigned char const t = p[i];
      p[i] = p[j];
      p[j] = t;
    }
  }
}

void MrExtent::CheckEndian(unsigned char* buffer, unsigned long count, unsigned long bytesPerSample,
                           int32_t endian) {
  if (endian != 0) SwapSamples(buffer, count, bytesPerSample);
}

// ---- sound extents -------------------------------------------------------------

template <>
MrSoundDataExtent<MrReadMapRegion>::~MrSoundDataExtent() {
  // Calls into the sound, so extents have to be deleted before the sound they came from.
  mSound->DecMapRefCount(mRegion);
}

template <>
const unsigned char* MrSoundDataExtent<MrReadMapRegion>::GetReadAddress() {
  const unsigned char* const base = mRegion->GetMapAddress();
  // The offset counts samples, hence the scaling to bytes. A null result is also what makes
  // IsSilenceExtent report silence.
  return base ? base + mSound->GetSampleSize() * mReadOffset : nullptr;
}

template <>
long long MrSoundDataExtent<MrReadMapRegion>::GetReadOffset() {
  // Position within the sound rather than the region: offset 100 in a region starting at sample
  // 44100 gives 44200.
  return mRegion->GetSampleOffset() + mReadOffset;
}

template <>
int32_t MrSoundDataExtent<MrReadMapRegion>::GetEndianType() {
  return mSound->GetEndian();
}
template <>
int32_t MrSoundDataExtent<MrReadMapRegion>::GetSampleSizeType() {
  return mSound->GetSampleType();
}
template <>
unsigned long MrSoundDataExtent<MrReadMapRegion>::GetSampleSizeInBytes() {
  return mSound->GetSampleSize();
}

// Has to follow the specializations above, which it gathers into the one instantiation other
// sources link against.
template class MrSoundDataExtent<MrReadMapRegion>;

void MrUserSoundExtent::ReadSync(ReadSyncRequestType kind) {
  unsigned char* const buffer = mRegion->GetMapAddress();
  // A clean region is left alone for every kind, so the mark below can only be set on one still
  // waiting to be read.
  if (!buffer || !mRegion->Dirty()) return;
  if (kind == kMarkNotToRead) {
    mRegion->SetDontRead(1);
    return;
  }
  // The mark holds back only this kind of request; kReadIfDirty reads regardless.
  if (kind == kReadIfDirtyAndWanted && mRegion->MarkedDontRead()) return;
  if (kind != kReadIfDirtyAndWanted && kind != kReadIfDirty) return;
  unsigned long const bytes = mSound->GetSampleSize();
  unsigned long const length = mRegion->GetLength();
  // Fills the whole region, not just this extent's stretch, so other extents sharing it then find
  // it clean.
  unsigned long const n = mSound->ReadSamples(0, mRegion->GetFirstSampleNum(), length, buffer);
  // What the file does not hold (a region widened past its end) reads as silence.
  if (n < length) std::memset(buffer + n * bytes, 0, (length - n) * bytes);
  mRegion->SetDirty(0);
  mRegion->SetDontRead(0);
}

long MrUserSoundExtent::GetSampleVal(unsigned long index) {
  unsigned char b[4] = {0, 0, 0, 0};
  LoadSampleBuff(b, index);
  // The index is not checked against the extent's length; the mixer's loop keeps it in range.
  return GetSampValFromBuff(b, GetSampleSizeInBytes() == 3 ? 3 : 2);
}

// ---- lists ---------------------------------------------------------------------

void MrExtentList::PutExtent(MrExtent* extent, unsigned char where) {
  extent->SetReverse(where);
  // Head insertion turns extents put in as A, B, C into C, B, A, so the mixer, walking from the
  // head, meets the latest first.
  if (where == 1)
    PutHead(extent);
  else
    PutTail(extent);
}

bool MrExtentList::ContainsAnySoundExtent() {
  // An extent without a mapped buffer counts as silence here; sample values are not looked at.
  for (MrExtent* e = FirstExtent(); e; e = GetNextExtent(e))
    if (!e->IsSilenceExtent()) return true;
  return false;
}

void MrExtentList::PrintExtentList() {
  for (MrExtent* e = FirstExtent(); e; e = GetNextExtent(e))
    std::printf("Extent length = %10d, ReadAddress = %10d\n", static_cast<int>(e->GetLength()),
                static_cast<int>(reinterpret_cast<uintptr_t>(e->GetReadAddress())));
  std::printf("\n");
}

void MrExtentList::ReadSync(ReadSyncRequestType kind) {
  for (MrExtent* e = FirstExtent(); e; e = GetNextExtent(e)) e->ReadSync(kind);
}

unsigned long long MrExtentList::TotalLength() const {
  unsigned long long n = 0;
  for (MrExtent* e = FirstExtent(); e; e = GetNextExtent(e)) n += e->GetLength();
  return n;
}

// ---- dither (Bob Jenkins' ISAAC, 16-word state) ---------------------------------

namespace {
constexpr int kRandSizL = 4;
constexpr uint32_t kRandSiz = 1u << kRandSizL;

// Drops the two low bits and wraps to the table: x = 0x4C gives 19, then index 3.
inline uint32_t Ind(const uint32_t* mm, uint32_t x) { return mm[(x >> 2) & (kRandSiz - 1)]; }

// Every statement feeds later ones and relies on unsigned wraparound, so reordering any would
// change the dither sequence.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t& f,
                uint32_t& g, uint32_t& h) {
  a ^= b << 11;
  d += a;
  b += c;
  b ^= c >> 2;
  e += b;
  c += d;
  c ^= d << 8;
  f += c;
  d += e;
  d ^= e >> 16;
  g += d;
  e += f;
  e ^= f << 10;
  h += e;
  f += g;
  f ^= g >> 4;
  a += f;
  g += h;
  g ^= h << 8;
  b += g;
  h += a;
  h ^= a >> 9;
  c += h;
  a += b;
}
}  // namespace

Dither24To16::Dither24To16() { RandInit(); }

void Dither24To16::Isaac() {
  uint32_t* const mm = mRandMem;
  uint32_t* r = mRandRsl;
  uint32_t a = mA;
  uint32_t b = mB + (++mC);
  uint32_t x, y;
  uint32_t* m = mm;
  uint32_t* m2 = mm + kRandSiz / 2;
  // Ends both loops: first m covers words 0 to 7 against 8 to 15, then m carries on through 8 to
  // 15 while m2 restarts at 0.
  uint32_t* const mend = m2;
  auto step = [&](uint32_t mix) {
    // The old word is saved because the next store overwrites it, yet the result still needs it.
    x = *m;
    a = (a ^ mix) + *(m2++);
    *(m++) = y = Ind(mm, x) + a + b;
    *(r++) = b = Ind(mm, y >> kRandSizL) + x;
  };
  while (m < mend) {
    step(a << 13);
    step(a >> 6);
    step(a << 2);
    step(a >> 16);
  }
  m2 = mm;
  while (m2 < mend) {
    step(a << 13);
    step(a >> 6);
    step(a << 2);
    step(a >> 16);
  }
  mB = b;
  mA = a;
}

void Dither24To16::RandInit() {
  mA = mB = mC = 0;
  uint32_t a, b, c, d, e, f, g, h;
  a = b = c = d = e = f = g = h = 0x9e3779b9u;
  // The eight words start out equal; these rounds spread them apart before any reach the state.
  for (int i = 0; i < 4; ++i) Mix(a, b, c, d, e, f, g, h);
  for (uint32_t i = 0; i < kRandSiz; i += 8) {
    Mix(a, b, c, d, e, f, g, h);
    mRandMem[i] = a;
    mRandMem[i + 1] = b;
    mRandMem[i + 2] = c;
    mRandMem[i + 3] = d;
    mRandMem[i + 4] = e;
    mRandMem[i + 5] = f;
    mRandMem[i + 6] = g;
    mRandMem[i + 7] = h;
  }
  Isaac();
  // RandInit has just produced the first batch, so all 16 results are available.
  mRandCnt = kRandSiz;
}

unsigned long Dither24To16::GenNumber() {
  if (mHalfPending) {
    mHalfPending = false;
    // Adding two bytes gives the triangular spread: 0x12F0 yields 240 + 18 = 258.
    return (mLowHalf & 0xFF) + (mLowHalf >> 8);
  }
  uint32_t word;
  // At zero the decrement wraps, but the refill sets the count to 15, both the index used now and
  // the number left after it.
  if (mRandCnt-- == 0) {
    Isaac();
    mRandCnt = kRandSiz - 1;
  }
  word = mRandRsl[mRandCnt];
  mLowHalf = static_cast<uint16_t>(word);
  mHalfPending = true;
  return ((word >> 16) & 0xFF) + (word >> 24);
}

long Dither24To16::Dither(long value) {
  // The low nine bits are the distance above the even code below: 1000 gives 488 above code 2, so
  // the result is 3 when 488 exceeds the random number and 2 otherwise.
  unsigned long const r = static_cast<unsigned long>(value) & 0x1FF;
  uint16_t w = static_cast<uint16_t>((value >> 8) & ~1L);
  // A distance of 0 never moves up and 511 always does, as the random number ends at 510. Setting
  // the low bit of an even code cannot overflow.
  if (r > GenNumber()) w |= 1;
  return static_cast<int16_t>(w);
}

long DitherAudio(long value) {
  // One state carries on across tracks and mixes, so a value's result depends on how many were
  // dithered before it; the state changes without a lock.
  static Dither24To16 sDither;
  return sDither.Dither(value);
}
