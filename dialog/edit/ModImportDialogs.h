// Tracker modules (the 4-, 6- and 8-channel module format) from the floppy
// rendered into new audio files, one a channel, 16-bit at 48 kHz: the file
// chooser, the gain step, and the module that reads its layout and plays.
#pragma once

#include <cstdint>

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/FileDialogs.h"

class FileBuffer;
class FileVolume;
class LongOpBlock;
class NumericField;

// 30 bytes in the file; the words are big-endian there, host order after
// Init.
struct SampleHeader {
  char name[22];
  uint16_t length;
  uint8_t fineTune;
  uint8_t volume;
  uint16_t repeatOffset;
  uint16_t repeatLength;

  // From the file's bytes.
  void Init(unsigned char const* bytes);
  unsigned long SampleLength() const { return 2ul * length; }
  unsigned long RepeatOffset() const { return 2ul * repeatOffset; }
  unsigned long RepeatLength() const { return 2ul * repeatLength; }
  int Volume() const { return volume; }
  void Dump() const;
};

// One sample's header and signed 8-bit data in the file image; positions
// count 1/512 of a sample.
class Sample8 {
 public:
  void Header(SampleHeader const* h) { header = h; }
  SampleHeader const* Header() const { return header; }
  void Data(signed char const* d) { data = d; }
  signed char const* Data() const { return data; }
  int Interpolate(unsigned long position) const;
  // Advances; false when the sample has ended without a repeat.
  bool Wrap(unsigned long* position, unsigned long step) const;
  static unsigned long Step(int frequency, int sampleRate);

 private:
  SampleHeader const* header = nullptr;
  signed char const* data = nullptr;
};

struct Note {
  unsigned char b[4];
  int Sample() const { return (b[0] & 0xF0) | (b[2] >> 4); }
  int Period() const { return ((b[0] & 0x0F) << 8) | b[1]; }
  int Effect() const { return ((b[2] & 0x0F) << 8) | b[3]; }
  bool IsEmpty() const { return (b[0] | b[1] | b[2] | b[3]) == 0; }
  void Dump() const;
};

class ModFile {
 public:
  static constexpr int kMaxChannels = 8;
  static constexpr int kBufferSamples = 32768;
  static constexpr int kRate = 48000;
  static constexpr int kTickRate = 50;
  static constexpr long kHeaderBytes = 1084;

  explicit ModFile(char const* fileName);
  ~ModFile();
  ModFile(ModFile const&) = delete;
  ModFile& operator=(ModFile const&) = delete;

  // The whole file read from the volume and its layout taken: 0, or 23 not
  // found, 3 no memory, 18 a short read or a file that does not fit the
  // layout, or the volume's code.
  int Load(FileVolume* volume);
  int Init();
  // Every channel into a new file of its track; 0 or the first error.
  int Convert(int gainPercent, LongOpBlock* block);
  int NumChannels() const { return channels; }
  int NumSamples() const { return samples; }
  int SongLength() const { return songLength; }
  int NumPatterns() const { return patterns; }
  unsigned char const* Pattern(int p) const;
  void SetSpeed(int ticksPerRow);
  static int PeriodToFreq(short period);
  void AddSample(short value, FileBuffer* buffer, int channel);
  void Flush(FileBuffer* buffer, int channel);
  void Dump() const;

  static double VolumeToDecibel[65];
  static int VolumeToScalar[65];

 private:
  static void InitVolume();

  char const* name;
  unsigned char* image = nullptr;
  long size = 0;
  char const* title = nullptr;
  char const* tag = nullptr;
  unsigned char const* order = nullptr;
  unsigned char const* patternData = nullptr;
  int channels = 4;
  int samples = 15;
  int songLength = 0;
  int restart = 0;
  int patterns = 0;
  SampleHeader headers[32] = {};
  Sample8 sample[32];
  short* out[kMaxChannels] = {};
  int fill[kMaxChannels] = {};
  int samplesPerTick = 1;
  int speed = 6;
};

// "SELECT MOD FILE": the modules of the floppy.
class ImportModDialog : public FileSelectDialog {
 public:
  explicit ImportModDialog(int popLevels);
  int Accept() override;
};

// The module's channels and samples, and the gain to render it at.
class ModConvertDialog : public FieldDialog {
 public:
  // The module is read from the floppy unless another volume is named.
  ModConvertDialog(char const* fileName, int popLevels, int volumeId = 10);
  ~ModConvertDialog() override;
  void Initialize() override;
  int Accept() override;
  void AddFields() override;
  ModFile* Module() const { return module; }

 private:
  char fileName[FileSelectDialog::kNameSize + 1] = {};
  int32_t volumeId;
  ModFile* module = nullptr;
  NumericField* gain = nullptr;
  char line0[24] = {};
};
