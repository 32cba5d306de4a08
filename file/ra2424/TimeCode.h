// The track library's timecode: one double of seconds counted in frames of
// the nominal rate (frames since midnight / 30, 25 or 24), with its frame-rate
// code. A drop-frame day is 86313.6, a non-drop day 86400. Every change goes
// through SetVal, which keeps the value in [-2 days, 2 days).
#pragma once

#include <cstdint>

// A frame-rate code, as the track lists keep it.
typedef int32_t FpsTct;
enum : int32_t {
  TC_FPS_30 = 0,
  TC_FPS_30DF = 1,
  TC_FPS_25 = 2,
  TC_FPS_24 = 3,
  TC_FPS_30_ALT = 4,
  TC_FPS_30DF_ALT = 5,
  TC_FPS_25_ALT = 6,
  TC_FPS_24_ALT = 7,
  TC_FPS_AS_30_14 = 14,  // read as TC_FPS_30
  TC_FPS_AS_30_15 = 15,  // read as TC_FPS_30
};

// Range a value is wrapped into (D: the day value of the code).
enum TcValClampCmd : int32_t {
  TC_CLAMP_DAY = 0,     // [0, D)
  TC_CLAMP_12HR = 1,    // [-D/2, D/2)
  TC_CLAMP_EXT = 2,     // [-D, D), day count returned
  TC_CLAMP_2DAYS = 3,   // [-2D, 2D)
  TC_CLAMP_READER = 4,  // [h*D/24 - D, h*D/24), h from 1 to 23
};

enum RateMultiplier : int32_t {
  RATE_X1 = 0,
  RATE_X2 = 1,
  RATE_X4 = 2,
};

enum { TC_DAYS_MAX = 2 };

struct TimeCodeData {
  int32_t Days = 0;  // 0 or 1
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t frames = 0;
  int32_t subframes = 0;  // hundredths of a frame
  unsigned char negative = 0;
};

struct FeetFramesData {
  int32_t feet = 0;
  int32_t frames = 0;  // 16 to the foot
  int32_t subframes = 0;
  unsigned char negative = 0;
};

class TimeCodeVal {
 public:
  explicit TimeCodeVal(FpsTct code = TC_FPS_30) : mVal(0.0), mFps(code) {}
  TimeCodeVal(const TimeCodeVal& other) = default;
  TimeCodeVal& operator=(const TimeCodeVal& other) = default;

  virtual void SetVal(double v);
  virtual double GetVal() const { return mVal; }
  virtual ~TimeCodeVal() {}
  virtual FpsTct SetFpsTct(FpsTct code);
  virtual FpsTct GetFpsTct() const;
  virtual FpsTct GetFpsTctActual() const { return mFps; }
  virtual int ExtractTct(FpsTct code) const { return code & 3; }
  virtual int ExtractTct() const { return ExtractTct(GetFpsTct()); }
  virtual bool IsDropFrame(FpsTct code) const {
    return code == TC_FPS_30DF || code == TC_FPS_30DF_ALT;
  }
  virtual bool IsDropFrame() const { return IsDropFrame(GetFpsTct()); }

  static int GetTctBin(FpsTct code);
  int GetTctBin() const { return GetTctBin(GetFpsTct()); }
  static double Get24HrsVal(FpsTct code);
  double Get24HrsVal() const { return Get24HrsVal(GetFpsTct()); }

  // Wraps v by whole days into the command's range (hour: h of command 4);
  // returns the number of days moved for command 2, else 0.
  long ClampVal(double& v, TcValClampCmd command, unsigned long hour) const;

 protected:
  double mVal;
  FpsTct mFps;
};

class TimeCode : public TimeCodeVal {
 public:
  TimeCode(unsigned char user1 = 0, unsigned char range12 = 0, FpsTct code = TC_FPS_30,
           unsigned char user2 = 0);
  TimeCode(TimeCodeData t, unsigned char user1, unsigned char range12, FpsTct code,
           unsigned char user2);
  TimeCode(FeetFramesData f, unsigned char user1, unsigned char range12, FpsTct code,
           unsigned char user2);
  TimeCode(long long sampleIndex, unsigned char user1, unsigned char range12, FpsTct code,
           unsigned char user2);
  TimeCode(const TimeCode& other) = default;
  TimeCode& operator=(const TimeCode& other) = default;
  ~TimeCode() override {}

  virtual void SetUserRange12Hr(unsigned char flag) { mRange12 = flag; }
  virtual double GetSamplesPerSec() const { return 48000.0; }

  unsigned char GetUser1() const { return mUser1; }
  unsigned char GetUserRange12Hr() const { return mRange12; }
  unsigned char GetUser2() const { return mUser2; }

  void ConvertFromTimeCodeData(TimeCodeData t);
  void ConvertFromFeetFramesData(FeetFramesData f);
  void ConvertFromSampleIndex(long long& n);

  operator TimeCodeData() const;
  TimeCodeData GetExtendedTimeCodeData() const;
  long ConvertToTimeCodeData(TimeCodeData& t, TcValClampCmd command) const;
  operator FeetFramesData() const;

  long ConvertToSecFrm(unsigned long& secs, int& frames, int& subframes, unsigned char& negative,
                       unsigned char range12, FpsTct code, TcValClampCmd command) const;
  long ConvertToFrm(unsigned long& frames, int& subframes, unsigned char& negative,
                    unsigned char range12, FpsTct code, TcValClampCmd command) const;

  operator long long() const { return ConvertToSampleIndex(GetVal()); }
  long long GetSampleOffset() const;
  long long ConvertToSampleIndex(double seconds) const;
  long long GetSyncX1SampleIndex() const;
  long long GetSyncX1ExtendedSampleIndex() const;
  long long GetSyncX1SampleOffset() const;
  void PutSyncX1SampleIndex(long long n);
  static RateMultiplier SampleConvertToX1(long long& n, RateMultiplier m);
  static RateMultiplier SampleConvertFromX1(long long& n, RateMultiplier m);

  double OneFrame() const;
  double GetFrameCountDbl() const { return GetVal() / OneFrame(); }
  long GetFrameCount() const;
  void PutFrameCountDbl(double count) { SetVal(count * OneFrame()); }
  void PutFrameCount(long count) { SetVal(static_cast<double>(count) * OneFrame()); }

  TimeCode operator+() const { return *this; }
  TimeCode operator-() const;
  TimeCode operator+(TimeCode other) const;
  TimeCode operator-(TimeCode other) const;
  TimeCode operator+=(TimeCode other);
  TimeCode operator-=(TimeCode other);
  TimeCode operator++();
  TimeCode operator--();
  TimeCode operator++(int);
  TimeCode operator--(int);
  TimeCode FrameInc(float frames);
  TimeCode CopyVal(TimeCode other);
  TimeCode CopyUserVal(TimeCode other);
  long FrameDiff(TimeCode& other) const;

  static constexpr double kTolerance = 5.208333333333334e-7;  // 1/1920000 s
  bool operator==(TimeCode other) const;
  bool operator!=(TimeCode other) const;
  bool IsZero() const;
  bool IsNegative() const;
  int CompareFrames(TimeCode& other, unsigned char withSubframes, TcValClampCmd command) const;
  void ReaderClamp(unsigned long hour);

 protected:
  unsigned char mUser1;
  unsigned char mRange12;  // conversions use +-12 hours
  unsigned char mUser2;
};

class TimeCodeUtil : public TimeCode {
 public:
  TimeCodeUtil(unsigned char user1 = 0, unsigned char range12 = 0, FpsTct code = TC_FPS_30,
               unsigned char user2 = 0);
  TimeCodeUtil(double value, double samplesPerSec);
  ~TimeCodeUtil() override {}
  double GetSamplesPerSec() const override { return mSamplesPerSec; }

 private:
  double mSamplesPerSec;
};

// Column arithmetic on timecode fields (bases 100, fps, 60, 60, 24, 2).
class TimeCodeDataUtil {
 public:
  static void Fix(TimeCodeData& t, int fps);
  static void DfFix(TimeCodeData& t);
  static void DfToNdf(TimeCodeData& t);
  static void NdfToDf(TimeCodeData& t);
  static int AddCol(int& col, int add, int base, int carry);
  static int UnsignedAdd(TimeCodeData& a, const TimeCodeData& b, int fps);
  static int InvCol(int& col, int base, int borrow);
  static void UnsignedInvert(TimeCodeData& t, int fps);
};

class FeetFramesDataUtil {
 public:
  static void Fix(FeetFramesData& f, int framesPerFoot);
};
