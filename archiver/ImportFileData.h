// A WAV or Broadcast-WAV file waiting to be imported: its place on the
// tracks, its own rate and word length and the ones it becomes. A file of
// n channels has one record in each of the n track lists it fills. The
// record does not own its name: whoever takes it out of its list frees it.
#pragma once

#include "CDList.h"
#include "SampleNumber.h"

class CImportFileData : public CDListNode {
 public:
  CImportFileData() = default;
  CImportFileData(char* name, int startTrack, int endTrack, SampleNumber startSample,
                  SampleNumber endSample, int sampleRate, int bitsPerSample, int targetSampleRate,
                  int targetBitsPerSample, unsigned long dataLength)
      : fileName(name),
        startTrack(startTrack),
        endTrack(endTrack),
        startSample(startSample),
        endSample(endSample),
        sampleRate(sampleRate),
        bitsPerSample(bitsPerSample),
        targetSampleRate(targetSampleRate),
        targetBitsPerSample(targetBitsPerSample),
        dataLength(static_cast<uint32_t>(dataLength)) {}
  ~CImportFileData() override = default;

  char* FileName() const { return fileName; }
  int StartTrack() const { return startTrack; }
  int EndTrack() const { return endTrack; }
  SampleNumber StartSample() const { return startSample; }
  SampleNumber EndSample() const { return endSample; }
  int SampleRate() const { return sampleRate; }
  int BitsPerSample() const { return bitsPerSample; }
  int TargetSampleRate() const { return targetSampleRate; }
  int TargetBitsPerSample() const { return targetBitsPerSample; }
  unsigned long DataLength() const { return dataLength; }
  void StartSample(SampleNumber s) { startSample = s; }
  void EndSample(SampleNumber s) { endSample = s; }
  void SampleRate(int rate) { sampleRate = rate; }
  void BitsPerSample(int bits) { bitsPerSample = bits; }
  void TargetSampleRate(int rate) { targetSampleRate = rate; }
  void TargetBitsPerSample(int bits) { targetBitsPerSample = bits; }
  void DataLength(int length) { dataLength = static_cast<uint32_t>(length); }

 private:
  char* fileName = nullptr;
  int startTrack = 0;
  int endTrack = 0;
  SampleNumber startSample{0};
  SampleNumber endSample{0};
  int sampleRate = 0;
  int bitsPerSample = 0;
  int targetSampleRate = 0;
  int targetBitsPerSample = 0;
  uint32_t dataLength = 0;
};
