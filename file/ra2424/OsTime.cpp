// The rest of the track library's OS layer: a stopwatch.
#include "file/ra2424/OsTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

// ---- CTimer ---------------------------------------------------------------------

CTimer::CTimer(const char*) : mRecord(new Record{0, 0.0}) {}

CTimer::~CTimer() { delete mRecord; }

// Microseconds since boot, so changes to the wall clock don't disturb a measurement.
void CTimer::start() { mRecord->mStart = system_time(); }

// The start mark is kept, so repeated stops each measure from the same start, in seconds: 1500000
// microseconds give 1.5.
void CTimer::stop() { mRecord->mElapsed = (system_time() - mRecord->mStart) / 1000000.0; }

double CTimer::getElapsedTime() const { return mRecord->mElapsed; }

// Wraps to 0 after 2^32 ms, about 49.7 days; compare two readings by unsigned subtraction.
uint32 CTimer::GetFreeRunningMsec() { return static_cast<uint32>(system_time() / 1000); }

// ---- OsTime ---------------------------------------------------------------------

namespace {
// Month and day both count from 0 here, while the year is the full number: 1 March 2001 becomes
// year 2001, month 2, day 0.
void ToStruct(OsTimeStruct& t, const struct tm& tm) {
  t.year = static_cast<uint16_t>(tm.tm_year + 1900);
  t.month = static_cast<uint8_t>(tm.tm_mon);
  t.day = static_cast<uint8_t>(tm.tm_mday - 1);
  t.hour = static_cast<uint8_t>(tm.tm_hour);
  t.minute = static_cast<uint8_t>(tm.tm_min);
  t.second = static_cast<uint8_t>(tm.tm_sec);
  t.weekday = static_cast<uint8_t>(tm.tm_wday);
}

struct tm LocalNow() {
  time_t now = time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  return tm;
}
}  // namespace

long OsTime::GetTimeUnix() { return static_cast<long>(time(nullptr)); }

void OsTime::GetTime(OsTimeStruct& t) { ToStruct(t, LocalNow()); }

void OsTime::UnixToStruct(OsTimeStruct& t, long unixTime) {
  time_t tt = static_cast<time_t>(unixTime);
  struct tm tm {};
  localtime_r(&tt, &tm);
  ToStruct(t, tm);
}

// Undoes ToStruct's offsets and reads the fields as local time; the weekday is ignored. The -1 for
// daylight saving leaves that decision to mktime.
long OsTime::StructToUnix(OsTimeStruct& t) {
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month;
  tm.tm_mday = t.day + 1;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return static_cast<long>(mktime(&tm));
}

void OsTime::SetTime(OsTimeStruct& t) {
  long secs = StructToUnix(t);
  // A negative result, such as mktime's -1 on failure, leaves the clock untouched.
  if (secs >= 0) set_real_time_clock(static_cast<uint32>(secs));
}

void OsTime::GetTimeString(char* out) {
  struct tm tm = LocalNow();
  // The remainders hold each field to two digits, so the text fills exactly 8 characters plus the
  // terminator; the caller's buffer needs 9 bytes.
  std::snprintf(out, 9, "%02u:%02u:%02u", static_cast<unsigned>(tm.tm_hour) % 100u,
                static_cast<unsigned>(tm.tm_min) % 100u, static_cast<unsigned>(tm.tm_sec) % 100u);
}

void OsTime::GetDateString(char* out) {
  struct tm tm = LocalNow();
  std::snprintf(out, 9, "%02u/%02u/%02u", static_cast<unsigned>(tm.tm_mon + 1) % 100u,
                static_cast<unsigned>(tm.tm_mday) % 100u,
                static_cast<unsigned>(tm.tm_year + 1900) % 100u);
}

uint32 OsTime::PackStamp(long unixTime) {
  time_t tt = static_cast<time_t>(unixTime);
  struct tm tm {};
  localtime_r(&tt, &tm);
  // The seconds field has 5 bits: a count of 32 or more would spill into the
  // minute, so it is held at 31 (the stamp stays within its minute and keeps
  // its order).
  uint32 secs = tm.tm_sec > 31 ? 31u : static_cast<uint32>(tm.tm_sec);
  // From the top: 7 bits of years since 1980, 4 of month (1 to 12), 5 of day, 5 of hour, 6 of
  // minute, 5 of seconds. Local 2000-01-02 03:04:05 packs to 673323141. With the largest unit
  // highest, later local times compare greater.
  return (static_cast<uint32>(tm.tm_year - 80) << 25) | (static_cast<uint32>(tm.tm_mon + 1) << 21) |
         (static_cast<uint32>(tm.tm_mday) << 16) | (static_cast<uint32>(tm.tm_hour) << 11) |
         (static_cast<uint32>(tm.tm_min) << 5) | secs;
}

void OsTime::UnixToStamp(char* out, long unixTime) {
  // Zero-padded to ten digits, enough for any 32-bit value, so stamps also sort correctly as text.
  // The buffer needs 11 bytes.
  std::snprintf(out, 11, "%10.10u", PackStamp(unixTime));
}

long OsTime::StampToUnix(const char* stamp) {
  if (!stamp) return -1;
  uint32 v = static_cast<uint32>(std::strtoul(stamp, nullptr, 10));
  struct tm tm {};
  tm.tm_year = static_cast<int>((v >> 25) & 0x7F) + 80;
  // The stamp's month counts from 1, while struct tm counts from 0.
  tm.tm_mon = static_cast<int>((v >> 21) & 0xF) - 1;
  tm.tm_mday = static_cast<int>((v >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((v >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((v >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>(v & 0x1F);
  // The stamp holds local wall-clock time: let the C library decide whether
  // daylight saving was in force then, so a stamp reads back as written.
  tm.tm_isdst = -1;
  return static_cast<long>(mktime(&tm));
}

// ---- OsLockedAlloc --------------------------------------------------------------

void* OsLockedAlloc::Alloc(unsigned long size, unsigned char, unsigned char) {
  if (size == 0) return nullptr;
  // Rounds up to whole pages, as areas require: with 4096-byte pages, 4097 becomes 8192.
  unsigned long rounded = (size + B_PAGE_SIZE - 1) / B_PAGE_SIZE * B_PAGE_SIZE;
  // A size near the type's maximum wraps round to a small number and is refused here.
  if (rounded < size) return nullptr;
  void* address = nullptr;
  area_id area = create_area("OsLockedAlloc", &address, B_ANY_ADDRESS, rounded, B_NO_LOCK,
                             B_READ_AREA | B_WRITE_AREA);
  return area < 0 ? nullptr : address;
}

int OsLockedAlloc::Free(void* p) {
  if (!p) return 0;
  // Each allocation has an area of its own, so finding the area from the address is enough and no
  // size need be kept.
  area_id area = area_for(p);
  if (area >= 0) delete_area(area);
  return 0;
}

// ---- StringAllocator -------------------------------------------------------------

StringAllocator::StringAllocator(unsigned long size)
    : mPool(static_cast<char*>(std::malloc(size ? size : 1))),
      mUsed(0),
      mSize(mPool ? static_cast<uint32>(size) : 0) {}

StringAllocator::~StringAllocator() { std::free(mPool); }

char* StringAllocator::stralloc(unsigned long n) {
  // Comparing with the space left avoids the overflow that adding n to mUsed could cause; it
  // relies on mUsed never exceeding mSize. With size 10 and 8 used, a request for 3 fails.
  if (!mPool || n > mSize - mUsed) return nullptr;
  char* p = mPool + mUsed;
  mUsed += static_cast<uint32>(n);
  return p;
}

void StringAllocator::strRelease(unsigned long mark) {
  // The mark is an offset from the pool's start, not a byte count to give back. Strings beyond it
  // are overwritten by later allocations. The clamp keeps the bound stralloc relies on.
  mUsed = mark > mSize ? mSize : static_cast<uint32>(mark);
}
