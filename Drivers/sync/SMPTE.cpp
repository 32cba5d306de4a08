// The timecode value of the whole machine: hours, minutes, seconds.
#include "Drivers/sync/SMPTE.h"

#include <cmath>

namespace {

// Indexed by rate code and counts the labels in a second, not the speed: 29.97 has 30 labels just
// as 30 does.
constexpr uint8_t max_smpte_frames[8] = {24, 25, 30, 30, 30, 30, 24, 24};
constexpr double exact_smpte_rates[8] = {24.0, 25.0, 30000.0 / 1001.0, 30000.0 / 1001.0,
                                         30.0, 30.0, 24000.0 / 1001.0, 24000.0 / 1001.0};
// Rounded to the customary figures. Sample conversions use the exact table, because 29.97 against
// 30000/1001 would drift over a long time.
constexpr double coarse_smpte_rates[8] = {24.0, 25.0, 29.97, 29.97, 30.0, 30.0, 23.976, 23.976};

bool IsCode(int rate) { return rate >= 0 && rate < 8; }
// Dropping is independent of speed: code 3 drops at 29.97 and code 4 at 30.
bool DropsLabels(int rate) { return rate == 3 || rate == 4; }

// The rate a sample rate stands for, as numerator over denominator.
void SampleRateRatio(unsigned long sampleRate, uint64_t* v, uint64_t* b) {
  uint32_t const sr = static_cast<uint32_t>(sampleRate);
  // 44056 and 47952 are rounded names for 44100 and 48000 slowed by 1000/1001, and multiples count
  // too: 88112 becomes 88200000 / 1001, about 88111.9. Zero also passes this test and gives a zero
  // numerator, so callers must reject it first.
  if (sr % 44056 == 0) {
    *v = static_cast<uint64_t>(sr / 44056) * 44100000;
    *b = 1001;
  } else if (sr % 47952 == 0) {
    *v = static_cast<uint64_t>(sr / 47952) * 48000000;
    *b = 1001;
  } else {
    *v = sr;
    *b = 1;
  }
}

double RealSampleRate(unsigned long sampleRate) {
  uint32_t const sr = static_cast<uint32_t>(sampleRate);
  if (sr % 44056 == 0) return (sr / 44056) * 44100.0 * 1000.0 / 1001.0;
  if (sr % 47952 == 0) return (sr / 47952) * 48000.0 * 1000.0 / 1001.0;
  return static_cast<double>(sr);
}

void FrameRateRatio(int rate, uint64_t* e, uint64_t* g) {
  if (rate == 2 || rate == 3) {
    *e = 30000;
    *g = 1001;
  } else if (rate == 6 || rate == 7) {
    *e = 24000;
    *g = 1001;
  } else {
    *e = static_cast<uint64_t>(GetMaxSMPTEFrames(rate));
    *g = 1;
  }
}

// The two integer ratios with the 1001s cancelled when both carry one.
void Ratios(int rate, unsigned long sampleRate, uint64_t* v, uint64_t* b, uint64_t* e,
            uint64_t* g) {
  SampleRateRatio(sampleRate, v, b);
  FrameRateRatio(rate, e, g);
  // Both numerators are multiples of 1000 here, so the divisions are exact and the quotient is
  // unchanged. 44056 at 29.97 reduces to 44100 over 30, exactly 1470 samples a frame.
  if (*b == 1001 && *g == 1001) {
    *v /= 1000;
    *e /= 1000;
    *b = 1;
    *g = 1;
  }
}

// n / m rounded half up (the half taken by integer division), floored for
// negative n so that rounding stays the same on both sides of zero.
__int128 DivideRoundHalfUp(__int128 n, __int128 m) {
  __int128 q = n / m;
  __int128 r = n % m;
  // Division truncates toward zero, so a negative remainder is moved up to turn q into the floor.
  // For -7 / 2, q goes from -3 to -4 with remainder 1, then rounds up to -3. m must be positive.
  if (r < 0) {
    q -= 1;
    r += m;
  }
  if (r >= m / 2) q += 1;
  return q;
}

// Hundredths of a real frame in one day of labels: with drop frame every
// ten-minute block holds 17982 frames, 18 labels fewer than it names.
long long DayHundredths(int rate) {
  long long const f = GetMaxSMPTEFrames(rate);
  // 144 ten-minute blocks of 1798200 hundredths make 2589408 real frames a day, against 2592000
  // labels.
  if (DropsLabels(rate)) return 144LL * (60000 * f - 1800);
  return f * 86400 * 100;
}

}  // namespace

int GetMaxSMPTEFrames(int rate) { return IsCode(rate) ? max_smpte_frames[rate] : 30; }

double GetExactSMPTEFrequency(int rate) { return IsCode(rate) ? exact_smpte_rates[rate] : 30.0; }

double GetCoarseSMPTEFrequency(int rate) { return IsCode(rate) ? coarse_smpte_rates[rate] : 30.0; }

// Code 5 is 30 frames a second without dropped labels.
SMPTE::SMPTE()
    : hours(0), minutes(0), seconds(0), frames(0), subFrames(0), rate(5), floatingPoint(1) {}

SMPTE::SMPTE(unsigned char h, unsigned char m, unsigned char s, unsigned char f, unsigned char sf,
             int code)
    : hours(h), minutes(m), seconds(s), frames(f), subFrames(sf), rate(code), floatingPoint(1) {
  // Runs after the rate is set, since the limit on frames depends on it.
  FixTime();
}

// fp selects the arithmetic of SetSample and GetSample: nonzero for doubles, zero for exact
// integer ratios.
SMPTE::SMPTE(int code, unsigned long sampleRate, SampleNumber sample, int fp)
    : hours(0), minutes(0), seconds(0), frames(0), subFrames(0), rate(code), floatingPoint(fp) {
  SetSample(sampleRate, sample);
}

SMPTE::SMPTE(SMPTE const& o)
    : hours(o.hours),
      minutes(o.minutes),
      seconds(o.seconds),
      frames(o.frames),
      subFrames(o.subFrames),
      rate(o.rate),
      floatingPoint(1) {}

// Leaves floatingPoint as it was, so the target keeps its own arithmetic. The copy constructor
// differs: it switches the new object to floating point whatever the source used.
SMPTE& SMPTE::operator=(SMPTE const& o) {
  if (this == &o) return *this;
  hours = o.hours;
  minutes = o.minutes;
  seconds = o.seconds;
  frames = o.frames;
  subFrames = o.subFrames;
  rate = o.rate;
  return *this;
}

SMPTE::SMPTE(long frameCount)
    : hours(0), minutes(0), seconds(0), frames(0), subFrames(0), rate(5), floatingPoint(1) {
  SetTotalFrames(frameCount);
}

void SMPTE::SetField(uint8_t& field, unsigned char value) {
  field = value;
  // Fixes the whole value, not just this field, so a setter always leaves it within range.
  FixTime();
}

void SMPTE::SetHours(unsigned char value) { SetField(hours, value); }

void SMPTE::SetMinutes(unsigned char value) { SetField(minutes, value); }

void SMPTE::SetSeconds(unsigned char value) { SetField(seconds, value); }

void SMPTE::SetFrames(unsigned char value) { SetField(frames, value); }

void SMPTE::SetSubFrames(unsigned char value) { SetField(subFrames, value); }

bool SMPTE::IsValid() const {
  // Checks ranges only: a label that drop frame skips, such as 00:01:00:00, still passes.
  return hours <= 23 && minutes < 60 && seconds < 60 && frames < GetMaxFrames() && subFrames < 100;
}

int SMPTE::FixTime() {
  // Fields are clamped, not carried: 61 seconds becomes 59 and leaves the minutes alone. The
  // result is 1 when something was changed.
  if (IsValid()) return 0;
  int const f = GetMaxFrames();
  if (hours > 23) hours = 23;
  if (minutes > 59) minutes = 59;
  if (seconds > 59) seconds = 59;
  if (frames > f - 1) frames = static_cast<uint8_t>(f - 1);
  if (subFrames > 99) subFrames = 99;
  return 1;
}

long SMPTE::GetTotalFrames() const {
  long const f = GetMaxFrames();
  // Counts labels, including those drop frame skips, so 01:00:00:00 is 108000 at code 3 although
  // fewer real frames have passed. Subframes are left out.
  return (static_cast<long>(hours) * 3600 + minutes * 60 + seconds) * f + frames;
}

void SMPTE::SetTotalFrames(long count) {
  long const f = GetMaxFrames();
  long const day = f * 86400;
  long n = count % day;
  // C++ gives a negative remainder for a negative count, so a day is added: at 30 frames, -1
  // becomes 2591999, or 23:59:59:29.
  if (n < 0) n += day;
  subFrames = 0;
  hours = static_cast<uint8_t>(n / (f * 3600));
  minutes = static_cast<uint8_t>((n % (f * 3600)) / (f * 60));
  seconds = static_cast<uint8_t>((n % (f * 60)) / f);
  frames = static_cast<uint8_t>(n % f);
}

void SMPTE::SetSample(unsigned long sampleRate, SampleNumber sample) {
  hours = minutes = seconds = frames = subFrames = 0;
  // A zero rate leaves 00:00:00:00 and avoids a division by zero below.
  if (static_cast<uint32_t>(sampleRate) == 0) return;
  long long const s = sample.Sample();

  // a: hundredths of a real frame since 00:00:00:00.
  long long a;
  if (floatingPoint != 0) {
    double const x =
        GetExactSMPTEFrequency(rate) * static_cast<double>(s) * 100.0 / RealSampleRate(sampleRate) +
        0.5;
    // With the 0.5 already added, this rounds half up; floor on the negative side keeps the
    // rounding direction the same.
    a = static_cast<long long>(x >= 0 ? std::trunc(x) : std::floor(x));
  } else {
    uint64_t v, b, e, g;
    Ratios(rate, sampleRate, &v, &b, &e, &g);
    // The product of a 64-bit sample and the scale can exceed 64 bits, hence the wider type.
    __int128 const n = static_cast<__int128>(s) * static_cast<__int128>(e * b * 100);
    a = static_cast<long long>(DivideRoundHalfUp(n, static_cast<__int128>(v * g)));
  }
  long long const day = DayHundredths(rate);
  // Wraps before the label conversion, which expects a position within one day. A sample before
  // zero lands at the end of the previous day.
  a %= day;
  if (a < 0) a += day;

  long long const f = GetMaxFrames();
  if (DropsLabels(rate)) {
    // Real frames to labels: the labels 00 and 01 of every minute not
    // divisible by ten are skipped.
    long long const blocks = a / (60000 * f);
    // blocks was divided by a nominal 1800000 hundredths though a real block has 1798200, so it
    // can be one short; the test below makes that up. At exactly ten minutes blocks is 0, the test
    // adds 18, and 17982 real frames become label 18000, 00:10:00:00.
    long long added = 18 * blocks;
    long long within = a - blocks * (60000 * f - 1800);
    if (within >= 1798200) {
      added += 18;
      within -= 1798200;
    }
    long long const minute = within / (6000 * f);
    // The same estimate for minutes: the first in a block has 1800 frames, the others 1798. Real
    // frame 3598 gives minute 1 and a rest of 180000, so two more are added and label 3602 reads
    // 00:02:00:02.
    long long added2 = 2 * minute;
    long long const rest = within - minute * (6000 * f - 200);
    if (rest >= 180000) added2 += 2;
    a += 100 * (added + added2);
  }
  subFrames = static_cast<uint8_t>(a % 100);
  frames = static_cast<uint8_t>((a / 100) % f);
  seconds = static_cast<uint8_t>((a / (100 * f)) % 60);
  minutes = static_cast<uint8_t>((a / (6000 * f)) % 60);
  hours = static_cast<uint8_t>((a / (360000 * f)) % 24);
}

double SMPTE::GetExactSample(unsigned long sampleRate) const {
  double const spf = RealSampleRate(sampleRate) / GetExactSMPTEFrequency(rate);
  // A second of labels is not a second of time: at 29.97 and 48000 a frame is 1601.6 samples and
  // 30 of them are 48048.
  double const sps = GetMaxFrames() * spf;
  double result = hours * sps * 3600 + minutes * sps * 60 + seconds * sps + frames * spf +
                  subFrames * spf * 0.01 + 0.5;
  if (DropsLabels(rate)) {
    // Two labels are skipped in each minute except every tenth, so at 01:00:00:00 this takes off 2
    // x (60 - 6) = 108 frames.
    int const t = hours * 60 + minutes;
    result = result - 2 * (t - t / 10) * spf;
  }
  return result;
}

SampleNumber SMPTE::GetSample(unsigned long sampleRate) const {
  if (static_cast<uint32_t>(sampleRate) == 0) return SampleNumber(0);
  if (floatingPoint != 0) {
    // GetExactSample already includes the 0.5, so truncating here rounds to the nearest sample.
    return SampleNumber(static_cast<long long>(std::trunc(GetExactSample(sampleRate))));
  }
  uint64_t v, b, e, g;
  Ratios(rate, sampleRate, &v, &b, &e, &g);
  long long l =
      (static_cast<long long>(hours) * 3600 + minutes * 60 + seconds) * GetMaxFrames() + frames;
  if (DropsLabels(rate)) {
    int const t = hours * 60 + minutes;
    // Turns the label count into real frames, with the same correction as GetExactSample.
    l -= 2 * (t - t / 10);
  }
  __int128 const p = static_cast<__int128>(l) * 100 + subFrames;
  // Samples are hundredths times (v / b) / (e / g) / 100; gathering this into one fraction leaves
  // a single rounding at the end.
  __int128 const num = static_cast<__int128>(v * g);
  __int128 const den = static_cast<__int128>(b * e) * 100;
  return SampleNumber(static_cast<long long>(DivideRoundHalfUp(p * num, den)));
}

// Works on labels, wraps at midnight and clears the subframes; the larger steps below all end up
// here.
void SMPTE::AddFrame(long n) { SetTotalFrames(GetTotalFrames() + n); }

void SMPTE::AddSecond(long n) { AddFrame(n * GetMaxFrames()); }

void SMPTE::AddMinute(long n) { AddSecond(n * 60); }

void SMPTE::AddHour(int n) { AddMinute(static_cast<long>(n) * 60); }

void SMPTE::AddSubFrame(long n) {
  long s = static_cast<long>(subFrames) + n;
  long carry = s / 100;
  long rest = s % 100;
  // Borrows a frame to keep the remainder in 0 to 99: 10 subframes minus 30 gives -20, stored as
  // 80 with a carry of -1.
  if (rest < 0) {
    rest += 100;
    carry -= 1;
  }
  AddFrame(carry);
  // Stored last because AddFrame resets the subframes.
  subFrames = static_cast<uint8_t>(rest);
}

namespace {

// b as hundredths of a frame counted at the code `rate`.
long Hundredths(SMPTE const& b, int rate) {
  // b's fields are recounted at the given code, not converted in time: one second from a 25-frame
  // value counts as 30 frames for a 30-frame target.
  long const f = GetMaxSMPTEFrames(rate);
  long const frames =
      (static_cast<long>(b.GetHours()) * 3600 + b.GetMinutes() * 60 + b.GetSeconds()) * f +
      b.GetFrames();
  return frames * 100 + b.GetSubFrames();
}

}  // namespace

SMPTE& SMPTE::operator+=(SMPTE const& other) {
  // The left side keeps its rate, and a sum past midnight wraps to the start of the day.
  AddSubFrame(Hundredths(other, rate));
  return *this;
}

SMPTE& SMPTE::operator-=(SMPTE const& other) {
  // A difference below zero wraps backwards: 00:00:00:00 minus one second is 23:59:59:00.
  AddSubFrame(-Hundredths(other, rate));
  return *this;
}

bool SMPTE::operator!=(SMPTE const& o) const {
  // The arithmetic mode is not compared, but the rate is, so equal digits at different rates
  // differ.
  return hours != o.hours || minutes != o.minutes || seconds != o.seconds || frames != o.frames ||
         subFrames != o.subFrames || rate != o.rate;
}

SMPTE operator+(SMPTE const& a, SMPTE const& b) {
  // The copy gives the result a's rate, so swapping operands with different rates can change the
  // answer.
  SMPTE r(a);
  r += b;
  return r;
}

SMPTE operator-(SMPTE const& a, SMPTE const& b) {
  SMPTE r(a);
  r -= b;
  return r;
}
