// The runtime's calendar clock: local time of day, the real-time clock in seconds.
#include "RTXTime.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/OS.h"

void RTXTime::GetCurrentTime(tm* t) {
  time_t now = static_cast<time_t>(real_time_clock());
  localtime_r(&now, t);
}

unsigned long RTXTime::RealTimeClock() { return real_time_clock(); }

void RTXTime::SetCurrentTime(tm* t) {
  tm copy = *t;
  copy.tm_isdst = -1;  // let the C library decide for that date
  time_t secs = mktime(&copy);
  if (secs < 0) return;  // not representable: leave the clock alone
  set_real_time_clock(static_cast<uint32>(secs));
}

void RTXTime::Time2Filename(char* buffer) {
  static char const* const M_Weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  tm t;
  GetCurrentTime(&t);
  char const* weekday = (t.tm_wday >= 0 && t.tm_wday <= 6) ? M_Weekdays[t.tm_wday] : "   ";
  // Formatted at full width first: a valid time fills the caller's buffer
  // exactly, anything wider is cut rather than written past it.
  char full[64];
  snprintf(full, sizeof full, "%04d %02d %02d %3s %02d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1,
           t.tm_mday, weekday, t.tm_hour, t.tm_min, t.tm_sec);
  std::memcpy(buffer, full, kFilenameSize - 1);
  buffer[kFilenameSize - 1] = '\0';
}

unsigned short RTXTime::GetDOSTime(tm* t) {
  tm now;
  if (t == nullptr) {
    GetCurrentTime(&now);
    t = &now;
  }
  return static_cast<unsigned short>(((t->tm_hour & 0x1f) << 11) | ((t->tm_min & 0x3f) << 5) |
                                     ((t->tm_sec / 2) & 0x1f));
}

unsigned short RTXTime::GetDOSDate(tm* t) {
  tm now;
  if (t == nullptr) {
    GetCurrentTime(&now);
    t = &now;
  }
  return static_cast<unsigned short>((((t->tm_year - 80) & 0x7f) << 9) |
                                     (((t->tm_mon + 1) & 0x0f) << 5) | (t->tm_mday & 0x1f));
}

unsigned long RTXTime::GetDOSDateTime(tm* t) {
  tm now;
  if (t == nullptr) {
    GetCurrentTime(&now);
    t = &now;
  }
  return (static_cast<unsigned long>(GetDOSDate(t)) << 16) | GetDOSTime(t);
}

void RTXTime::DOS2Time(unsigned long dosDateTime, tm* t) {
  std::memset(t, 0, sizeof *t);
  unsigned long date = (dosDateTime >> 16) & 0xffff;
  unsigned long time = dosDateTime & 0xffff;
  t->tm_sec = static_cast<int>(time & 0x1f) * 2;
  t->tm_min = static_cast<int>((time >> 5) & 0x3f);
  t->tm_hour = static_cast<int>((time >> 11) & 0x1f);
  t->tm_mday = static_cast<int>(date & 0x1f);
  t->tm_mon = static_cast<int>((date >> 5) & 0x0f) - 1;
  t->tm_year = static_cast<int>((date >> 9) & 0x7f) + 80;
}

void RTXTime::SetDOSDateTime(unsigned long dosDateTime) {
  tm t;
  DOS2Time(dosDateTime, &t);
  SetCurrentTime(&t);
}
