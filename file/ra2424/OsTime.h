// The rest of the track library's OS layer: a stopwatch, local time and the
// packed ten-digit time stamps of its data sets, page-granular memory areas
// and a mark-and-release string pool. None of these classes locks.
#pragma once

#include <cstdint>

#include "platform/kernel/OS.h"

class CTimer {
 public:
  explicit CTimer(const char* name = nullptr);
  virtual ~CTimer();
  void start();
  void stop();
  long getResolution() const { return 1000000; }
  double getElapsedTime() const;
  static uint32 GetFreeRunningMsec();

 private:
  struct Record {
    bigtime_t mStart;
    double mElapsed;
  };
  Record* mRecord;
};

struct OsTimeStruct {
  uint16_t year = 1970;  // full year
  uint8_t month = 0;     // 0 to 11
  uint8_t day = 0;       // day of the month minus 1
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t weekday = 3;  // 0 = Sunday
};

class OsTime {
 public:
  static long GetTimeUnix();
  static void GetTime(OsTimeStruct& t);
  static void UnixToStruct(OsTimeStruct& t, long unixTime);
  // Sets the machine's real-time clock.
  static void SetTime(OsTimeStruct& t);
  static long StructToUnix(OsTimeStruct& t);
  // "hh:mm:ss" and "mm/dd/yy" of the local time; at least 9 bytes.
  static void GetTimeString(char* out);
  static void GetDateString(char* out);
  // Ten decimal digits ("%10.10u") of the packed local time; at least 11 bytes.
  static void UnixToStamp(char* out, long unixTime);
  static long StampToUnix(const char* stamp);
  static uint32 PackStamp(long unixTime);
};

class OsLockedAlloc {
 public:
  // A memory area named "OsLockedAlloc" of whole 4096-byte pages, or null.
  static void* Alloc(unsigned long size, unsigned char contiguous = 0, unsigned char locked = 0);
  // Deletes the area holding p, if any; 0.
  static int Free(void* p);
};

// Handed out front to back; released only wholesale (to a mark or to empty).
class StringAllocator {
 public:
  explicit StringAllocator(unsigned long size);
  StringAllocator(const StringAllocator&) = delete;
  StringAllocator& operator=(const StringAllocator&) = delete;
  virtual ~StringAllocator();

  // Null when the request does not fit into what is left of the pool.
  char* stralloc(unsigned long n);
  unsigned long strmark() const { return mUsed; }
  void strRelease(unsigned long mark);
  void strInit() { mUsed = 0; }

  char* GetPool() const { return mPool; }
  unsigned long GetSize() const { return mSize; }

 private:
  char* mPool;
  uint32 mUsed;
  uint32 mSize;
};
