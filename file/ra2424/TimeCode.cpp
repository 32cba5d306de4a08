// The track library's timecode: one double of seconds counted in frames of the nominal rate.
#include "file/ra2424/TimeCode.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {
// Rounds and saturates to the 32-bit range even where long is wider; NaN, the one value unequal to
// itself, gives 0.
long RoundToLong32(double v) {
  double r = std::round(v);  // halves away from zero
  if (!(r == r)) return 0;
  if (r > INT32_MAX) return INT32_MAX;
  if (r < INT32_MIN) return INT32_MIN;
  return static_cast<long>(r);
}

// Whole frames of a 30-frame time in fields (Days and subframes aside).
long FieldsToCount30(const TimeCodeData& t) {
  // One hour gives 108000 frames.
  return ((static_cast<long>(t.hours) * 60 + t.minutes) * 60 + t.seconds) * 30 + t.frames;
}

// Inverse of FieldsToCount30. Hours are not wrapped, so a count of a full day or more leaves 24 or
// above for the caller to fold.
void CountToFields30(TimeCodeData& t, long n) {
  t.frames = static_cast<int32_t>(n % 30);
  n /= 30;
  t.seconds = static_cast<int32_t>(n % 60);
  n /= 60;
  t.minutes = static_cast<int32_t>(n % 60);
  t.hours = static_cast<int32_t>(n / 60);
}
}  // namespace

// ---- TimeCodeVal -------------------------------------------------------------

void TimeCodeVal::SetVal(double v) {
  // Stored values lie from minus two days up to, but not including, plus two days; anything beyond
  // wraps by whole days.
  ClampVal(v, TC_CLAMP_2DAYS, 24);
  mVal = v;
}

FpsTct TimeCodeVal::SetFpsTct(FpsTct code) {
  mFps = code;
  // The length of a day depends on the rate code, so the old value is wrapped again. 172700 s fits
  // into two days of 86400 s, but with drop frame (two days are 172627.2 s) it becomes 86386.4 s.
  SetVal(mVal);
  return GetFpsTct();
}

FpsTct TimeCodeVal::GetFpsTct() const {
  // Callers see both of these special codes as plain 30.
  return (mFps == TC_FPS_AS_30_14 || mFps == TC_FPS_AS_30_15) ? TC_FPS_30 : mFps;
}

int TimeCodeVal::GetTctBin(FpsTct code) {
  switch (code) {
    case TC_FPS_25:
    case TC_FPS_25_ALT: return 25;
    case TC_FPS_24:
    case TC_FPS_24_ALT: return 24;
    default: return 30;
  }
}

double TimeCodeVal::Get24HrsVal(FpsTct code) {
  // A drop-frame hour has 108000 - 108 = 107892 frames; 24 of them at 30 frames a second last
  // 86313.6 s.
  return (code == TC_FPS_30DF || code == TC_FPS_30DF_ALT) ? 86313.6 : 86400.0;
}

// Wraps v in place into the half-open range the command selects; commands without a case use one
// day from 0. Only TC_CLAMP_EXT returns the number of days moved, which is positive in either
// direction: with a day of 86400 s, both 90000 and -90000 return 1 and leave 3600 and -3600.
long TimeCodeVal::ClampVal(double& v, TcValClampCmd command, unsigned long hour) const {
  const double day = Get24HrsVal();
  double lo = 0.0, hi = day;
  switch (command) {
    case TC_CLAMP_12HR:
      lo = -day / 2;
      hi = day / 2;
      break;
    case TC_CLAMP_EXT:
      lo = -day;
      hi = day;
      break;
    case TC_CLAMP_2DAYS:
      lo = -2 * day;
      hi = 2 * day;
      break;
    case TC_CLAMP_READER:
      // The range becomes the 24 hours that end at the given hour: for hour 6 and a day of 86400
      // s, -64800 up to 21600. Other hours keep the range of one day from 0.
      if (hour >= 1 && hour <= 23) {
        hi = hour * day / 24;
        lo = hi - day;
      }
      break;
    default: break;
  }
  // Wrapping by whole days cannot bring a non-finite value into range.
  if (!std::isfinite(v)) {
    v = 0.0;
    return 0;
  }
  // Move by as few whole days as bring the value into [lo, hi).
  double days = 0;
  if (v >= hi) {
    // With hi and day both 86400, 200000 gives floor(113600 / 86400) + 1 = 2 days and leaves
    // 27200. The + 1 is needed because hi itself is outside the range.
    days = std::floor((v - hi) / day) + 1;
    v -= days * day;
  } else if (v < lo) {
    // No + 1 here, as lo belongs to the range: -10 with lo at 0 moves up one day to 86390.
    days = std::ceil((lo - v) / day);
    v += days * day;
  }
  while (v >= hi) {  // rounding at the edges
    v -= day;
    days += 1;
  }
  while (v < lo) {
    v += day;
    days += 1;
  }
  return command == TC_CLAMP_EXT ? static_cast<long>(days) : 0;
}

// ---- TimeCode ---------------------------------------------------------------

TimeCode::TimeCode(unsigned char user1, unsigned char range12, FpsTct code, unsigned char user2)
    : TimeCodeVal(code), mUser1(user1), mRange12(range12), mUser2(user2) {}

TimeCode::TimeCode(TimeCodeData t, unsigned char user1, unsigned char range12, FpsTct code,
                   unsigned char user2)
    : TimeCode(user1, range12, code, user2) {
  // The delegated constructor has set the rate code by now, which the conversion needs.
  ConvertFromTimeCodeData(t);
}

TimeCode::TimeCode(FeetFramesData f, unsigned char user1, unsigned char range12, FpsTct code,
                   unsigned char user2)
    : TimeCode(user1, range12, code, user2) {
  ConvertFromFeetFramesData(f);
}

TimeCode::TimeCode(long long sampleIndex, unsigned char user1, unsigned char range12, FpsTct code,
                   unsigned char user2)
    : TimeCode(user1, range12, code, user2) {
  ConvertFromSampleIndex(sampleIndex);
}

void TimeCode::ConvertFromTimeCodeData(TimeCodeData t) {
  const int fps = GetTctBin();
  // The order matters: DfFix and DfToNdf expect fields already carried into range, and DfFix must
  // replace labels that do not exist before the dropped ones are subtracted.
  TimeCodeDataUtil::Fix(t, fps);
  if (IsDropFrame()) {
    TimeCodeDataUtil::DfFix(t);
    TimeCodeDataUtil::DfToNdf(t);
  }
  // For drop frame the fields now count real frames: 00:01:00:02 has become 00:01:00:00, which is
  // 60 s.
  double secs =
      t.hours * 3600.0 + t.minutes * 60.0 + t.seconds + (t.frames + t.subframes / 100.0) / fps;
  double v = t.Days * Get24HrsVal() + secs;
  SetVal(t.negative ? -v : v);
}

void TimeCode::ConvertFromFeetFramesData(FeetFramesData f) {
  FeetFramesDataUtil::Fix(f, 16);
  // Film footage here has 16 frames to the foot and 30 frames to the second: 1 foot 8 frames is 24
  // frames, or 0.8 s.
  double v = (f.feet * 16.0 + f.frames + f.subframes / 100.0) / 30.0;
  SetVal(f.negative ? -v : v);
}

void TimeCode::ConvertFromSampleIndex(long long& n) { SetVal(static_cast<double>(n) / 48000.0); }

long TimeCode::ConvertToSecFrm(unsigned long& secs, int& frames, int& subframes,
                               unsigned char& negative, unsigned char range12, FpsTct code,
                               TcValClampCmd command) const {
  // The 12-hour range overrides whatever command the caller passed.
  if (range12) command = TC_CLAMP_12HR;
  double v = GetVal();
  long days = ClampVal(v, command, 24);
  negative = v < 0;
  const int fps = GetTctBin(code);
  // Without this, a value stored a hair below frame 3 would come out as frame 2, subframe 99. It
  // is added to the magnitude, so negative times round the same way.
  double t = std::fabs(v) + 1.0 / (fps * 200.0);  // half a subframe: truncation rounds
  secs = static_cast<unsigned long>(t);
  double f = fps * (t - static_cast<double>(secs));
  frames = static_cast<int>(f);
  subframes = static_cast<int>((f - frames) * 100.0);
  if (frames < 0) frames = 0;
  if (subframes < 0) subframes = 0;
  return days;
}

long TimeCode::ConvertToFrm(unsigned long& count, int& subframes, unsigned char& negative,
                            unsigned char range12, FpsTct code, TcValClampCmd command) const {
  unsigned long secs = 0;
  int frames = 0;
  long days = ConvertToSecFrm(secs, frames, subframes, negative, range12, code, command);
  // At 30 frames a second, 2 s and 5 frames count as 65.
  count = secs * static_cast<unsigned long>(GetTctBin(code)) + static_cast<unsigned long>(frames);
  return days;
}

long TimeCode::ConvertToTimeCodeData(TimeCodeData& t, TcValClampCmd command) const {
  unsigned long secs = 0;
  int frames = 0, subframes = 0;
  unsigned char negative = 0;
  long days = ConvertToSecFrm(secs, frames, subframes, negative, mRange12, GetFpsTct(), command);
  t = TimeCodeData{};
  t.Days = static_cast<int32_t>(days);
  if (t.Days < 0 || t.Days >= TC_DAYS_MAX) t.Days = 0;  // SetVal's range keeps it below 2
  t.hours = static_cast<int32_t>(secs / 3600);
  t.minutes = static_cast<int32_t>(secs % 3600 / 60);
  t.seconds = static_cast<int32_t>(secs % 60);
  t.frames = frames;
  t.subframes = subframes;
  t.negative = negative;
  // NdfToDf reads and rewrites the fields from hours to frames, so they must be filled in first;
  // it can push the hours to 24, which the step below folds into Days.
  if (IsDropFrame()) TimeCodeDataUtil::NdfToDf(t);
  // A value within half a subframe of a day's end rounds up to the next day.
  if (t.hours >= 24) {
    t.hours -= 24;
    t.Days = (t.Days + 1) % TC_DAYS_MAX;
  }
  return days;
}

TimeCode::operator TimeCodeData() const {
  TimeCodeData t;
  // Unless the 12-hour flag is set, a negative time appears as the time of day before midnight: -1
  // s at plain 30 reads 23:59:59:00.
  ConvertToTimeCodeData(t, TC_CLAMP_DAY);
  return t;
}

TimeCodeData TimeCode::GetExtendedTimeCodeData() const {
  TimeCodeData t;
  // Here the sign survives: -1 s reads 00:00:01:00 with negative set.
  ConvertToTimeCodeData(t, TC_CLAMP_EXT);
  return t;
}

TimeCode::operator FeetFramesData() const {
  unsigned long count = 0;
  int subframes = 0;
  unsigned char negative = 0;
  // The 1 selects the 12-hour range, which overrides TC_CLAMP_DAY; the result therefore lies
  // within half a day of zero and may be negative.
  ConvertToFrm(count, subframes, negative, 1, TC_FPS_30, TC_CLAMP_DAY);
  FeetFramesData f;
  f.feet = static_cast<int32_t>(count / 16);
  f.frames = static_cast<int32_t>(count % 16);
  f.subframes = subframes;
  f.negative = negative;
  return f;
}

long long TimeCode::GetSampleOffset() const {
  double v = GetVal();
  // The offset is the shorter way round the day: with a day of 86400 s, 20 hours (72000 s) becomes
  // -14400 s.
  ClampVal(v, TC_CLAMP_12HR, 24);
  return ConvertToSampleIndex(v);
}

long long TimeCode::ConvertToSampleIndex(double seconds) const {
  // Rounds to the nearest sample, halves away from zero.
  return std::llround(seconds * GetSamplesPerSec());
}

long long TimeCode::GetSyncX1SampleIndex() const {
  long long n = static_cast<long long>(*this);
  // RATE_X1 leaves the index unchanged.
  SampleConvertToX1(n, RATE_X1);
  return n;
}

long long TimeCode::GetSyncX1ExtendedSampleIndex() const { return GetSyncX1SampleIndex(); }

long long TimeCode::GetSyncX1SampleOffset() const {
  long long n = GetSampleOffset();
  SampleConvertToX1(n, RATE_X1);
  return n;
}

void TimeCode::PutSyncX1SampleIndex(long long n) {
  SampleConvertFromX1(n, RATE_X1);
  ConvertFromSampleIndex(n);
}

// The shift drops low bits, so converting there and back can lose samples: at RATE_X2, 5 becomes 2
// and then 4.
RateMultiplier TimeCode::SampleConvertToX1(long long& n, RateMultiplier m) {
  if (m == RATE_X2)
    n >>= 1;
  else if (m == RATE_X4)
    n >>= 2;
  return m;
}

RateMultiplier TimeCode::SampleConvertFromX1(long long& n, RateMultiplier m) {
  if (m == RATE_X2)
    n *= 2;
  else if (m == RATE_X4)
    n *= 4;
  return m;
}

double TimeCode::OneFrame() const { return 1.0 / GetTctBin(); }

long TimeCode::GetFrameCount() const { return RoundToLong32(GetFrameCountDbl()); }

TimeCode TimeCode::operator-() const {
  TimeCode r(*this);
  // The range excludes its upper end, so negating exactly minus two days wraps to plus one day.
  r.SetVal(-GetVal());
  return r;
}

TimeCode TimeCode::operator+(TimeCode other) const {
  // The result starts as a copy of the left operand and so keeps its rate code and flags; the sum
  // wraps in SetVal.
  TimeCode r(*this);
  r.SetVal(GetVal() + other.GetVal());
  return r;
}

TimeCode TimeCode::operator-(TimeCode other) const {
  TimeCode r(*this);
  r.SetVal(GetVal() - other.GetVal());
  return r;
}

TimeCode TimeCode::operator+=(TimeCode other) {
  SetVal(GetVal() + other.GetVal());
  return *this;
}

TimeCode TimeCode::operator-=(TimeCode other) {
  SetVal(GetVal() - other.GetVal());
  return *this;
}

TimeCode TimeCode::operator++() {
  SetVal(GetVal() + OneFrame());
  return *this;
}

TimeCode TimeCode::operator--() {
  SetVal(GetVal() - OneFrame());
  return *this;
}

TimeCode TimeCode::operator++(int) {
  TimeCode old(*this);
  SetVal(GetVal() + OneFrame());
  return old;
}

TimeCode TimeCode::operator--(int) {
  TimeCode old(*this);
  SetVal(GetVal() - OneFrame());
  return old;
}

TimeCode TimeCode::FrameInc(float frames) {
  // Fractions are allowed: half a frame at 25 frames a second adds 0.02 s.
  SetVal(GetVal() + frames * OneFrame());
  return *this;
}

TimeCode TimeCode::CopyVal(TimeCode other) {
  // Only the time is taken over; this object's rate code and flags stay, and the value wraps by
  // its own day length.
  SetVal(other.GetVal());
  return *this;
}

TimeCode TimeCode::CopyUserVal(TimeCode other) {
  SetVal(other.GetVal());
  return *this;
}

long TimeCode::FrameDiff(TimeCode& other) const {
  // Counted in this object's frames, whatever the rate of the other.
  return RoundToLong32((GetVal() - other.GetVal()) / OneFrame());
}

bool TimeCode::operator==(TimeCode other) const {
  // Being tolerant, equality does not carry over: a may equal b and b equal c while a and c
  // differ.
  return std::fabs(GetVal() - other.GetVal()) < kTolerance;
}

bool TimeCode::operator!=(TimeCode other) const {
  return std::fabs(GetVal() - other.GetVal()) > kTolerance;
}

bool TimeCode::IsZero() const { return std::fabs(GetVal()) < kTolerance; }

bool TimeCode::IsNegative() const { return GetVal() < -kTolerance; }

// Both times are counted at this object's rate and within the range the command selects, so the
// result is about labels, not raw seconds. A difference in sign decides before any count is
// compared.
int TimeCode::CompareFrames(TimeCode& other, unsigned char withSubframes,
                            TcValClampCmd command) const {
  const FpsTct code = GetFpsTct();
  unsigned long a = 0, b = 0;
  int subA = 0, subB = 0;
  unsigned char negA = 0, negB = 0;
  ConvertToFrm(a, subA, negA, 0, code, command);
  other.ConvertToFrm(b, subB, negB, 0, code, command);
  if (negA != negB) return negA ? -1 : 1;
  long long ka = static_cast<long long>(a), kb = static_cast<long long>(b);
  if (withSubframes) {
    // Frames and subframes merge into one number: frame 5, subframe 20 becomes 520.
    ka = ka * 100 + subA;
    kb = kb * 100 + subB;
  }
  if (negA) {  // both negative: compare the negated counts
    ka = -ka;
    kb = -kb;
  }
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

void TimeCode::ReaderClamp(unsigned long hour) {
  double v = GetVal();
  // With a day of 86400 s and hour 6, 80000 s becomes -6400 s. That lies well within two days, so
  // SetVal leaves it alone.
  ClampVal(v, TC_CLAMP_READER, hour);
  SetVal(v);
}

// ---- TimeCodeUtil ----------------------------------------------------------------

TimeCodeUtil::TimeCodeUtil(unsigned char user1, unsigned char range12, FpsTct code,
                           unsigned char user2)
    : TimeCode(user1, range12, code, user2), mSamplesPerSec(48000.0) {}

TimeCodeUtil::TimeCodeUtil(double value, double samplesPerSec)
    : TimeCode(0, 0, TC_FPS_AS_30_15, 0), mSamplesPerSec(samplesPerSec) {
  // Set in the body, once the rate code that decides the wrapping is in place.
  SetVal(value);
}

// ---- column arithmetic -------------------------------------------------------

int TimeCodeDataUtil::AddCol(int& col, int add, int base, int carry) {
  // The column ends up in 0 to base - 1, and the return value is what the next column must add: 58
  // + 5 in base 60 leaves 3 and carries 1, while 2 - 5 leaves 57 and carries -1.
  col += add + carry;
  int moved = 0;
  while (col >= base) {
    col -= base;
    ++moved;
  }
  while (col < 0) {
    col += base;
    --moved;
  }
  return moved;
}

int TimeCodeDataUtil::UnsignedAdd(TimeCodeData& a, const TimeCodeData& b, int fps) {
  // Columns go from smallest to largest so that each receives the carry of the one before. Days
  // wrap at TC_DAYS_MAX, and what falls out there is returned.
  int c = AddCol(a.subframes, b.subframes, 100, 0);
  c = AddCol(a.frames, b.frames, fps, c);
  c = AddCol(a.seconds, b.seconds, 60, c);
  c = AddCol(a.minutes, b.minutes, 60, c);
  c = AddCol(a.hours, b.hours, 24, c);
  return AddCol(a.Days, b.Days, TC_DAYS_MAX, c);
}

int TimeCodeDataUtil::InvCol(int& col, int base, int borrow) {
  // A zero column with nothing borrowed must stay 0; the subtraction would give base, which is not
  // a valid digit.
  if (col == 0 && borrow == 0) return 0;
  // With base 30, 2 frames become 28 and borrow 1; a seconds column of 0 then becomes 59 and
  // borrows again.
  col = base - col - borrow;
  int b = 1;
  while (col < 0) {
    col += base;
    ++b;
  }
  return b;
}

// Forms the complement to TC_DAYS_MAX days, so that adding the result with UnsignedAdd subtracts
// the original time.
void TimeCodeDataUtil::UnsignedInvert(TimeCodeData& t, int fps) {
  int b = InvCol(t.subframes, 100, 0);
  b = InvCol(t.frames, fps, b);
  b = InvCol(t.seconds, 60, b);
  b = InvCol(t.minutes, 60, b);
  b = InvCol(t.hours, 24, b);
  InvCol(t.Days, TC_DAYS_MAX, b);
}

void TimeCodeDataUtil::Fix(TimeCodeData& t, int fps) {
  // Signs of single fields are dropped; the direction of the time is kept in the negative flag
  // alone.
  t.Days = std::abs(t.Days);
  t.hours = std::abs(t.hours);
  t.minutes = std::abs(t.minutes);
  t.seconds = std::abs(t.seconds);
  t.frames = std::abs(t.frames);
  t.subframes = std::abs(t.subframes);
  // Adding zero changes no amount but runs the carries: 75 seconds become 1 minute 15.
  UnsignedAdd(t, TimeCodeData{}, fps);
}

void TimeCodeDataUtil::DfFix(TimeCodeData& t) {
  // Frames 0 and 1 do not exist at the start of a minute unless it is a multiple of ten:
  // 00:01:00:00 becomes 00:01:00:02. The fields must already be in range for the test to hold.
  if (t.seconds == 0 && t.minutes % 10 != 0 && (t.frames == 0 || t.frames == 1)) t.frames = 2;
}

void TimeCodeDataUtil::DfToNdf(TimeCodeData& t) {
  // Labels dropped before this hour and minute: 108 frames an hour, 2 for
  // every minute of the hour that is not a multiple of ten.
  long dropped = 108L * t.hours + 2L * (t.minutes - t.minutes / 10);
  // The dropped count is spread over fields so that it can be subtracted: at 01:10 it is 108 + 2 *
  // 9 = 126 frames, or 4 seconds 6 frames.
  TimeCodeData d;
  d.frames = static_cast<int32_t>(dropped % 30);
  d.seconds = static_cast<int32_t>(dropped / 30 % 60);
  d.minutes = static_cast<int32_t>(dropped / 1800 % 60);
  d.hours = static_cast<int32_t>(dropped / 108000);
  UnsignedInvert(d, 30);
  // The complement's high Days column wraps away with the carry, so t keeps its own day.
  UnsignedAdd(t, d, 30);
}

void TimeCodeDataUtil::NdfToDf(TimeCodeData& t) {
  long n = FieldsToCount30(t);
  // Ten drop-frame minutes hold 18000 - 18 = 17982 real frames, and each minute that drops labels
  // holds 1798.
  long tens = n / 17982, rest = n % 17982;
  // Frame 1799 gets no correction and stays 00:00:59:29; for frame 1800, (1800 - 2) / 1798 is 1,
  // so it becomes 1802, which reads 00:01:00:02.
  n += 18 * tens + 2 * ((rest - 2) / 1798);  // (rest - 2) / 1798 is 0 for rest below 2
  CountToFields30(t, n);
}

void FeetFramesDataUtil::Fix(FeetFramesData& f, int framesPerFoot) {
  f.feet = std::abs(f.feet);
  f.frames = std::abs(f.frames);
  f.subframes = std::abs(f.subframes);
  // Subframes carry first, because they can push the frames over a foot: with 16 frames to the
  // foot, 1 foot, 15 frames and 100 subframes become 2 feet 0 frames.
  f.frames += f.subframes / 100;
  f.subframes %= 100;
  f.feet += f.frames / framesPerFoot;
  f.frames %= framesPerFoot;
}
