// The values of one audio file's Broadcast-WAV header, queued until the
// audio volume writes the header. The audio volume keeps the nine values in
// this order, then the 256-byte description, in its crash-recovery header
// file.
#pragma once

#include <cstdint>
#include <cstring>

#include "CDList.h"

class BwavHeaderInfo : public CDListNode {
 public:
  static constexpr int kDescriptionSize = 256;

  BwavHeaderInfo() : description(new char[kDescriptionSize]()) {}
  // The description is copied whole: 256 bytes, or up to its terminator
  // when it is shorter (the rest zero); null gives an empty one.
  BwavHeaderInfo(unsigned long carriedValue, unsigned long fileNumberValue,
                 unsigned long long timeReferenceValue, unsigned long zeroValue,
                 unsigned long dataLengthValue, int sampleRateValue, int bytesPerSampleValue,
                 int originatorModeValue, char* descriptionText, unsigned long clusterValue)
      : carried(static_cast<uint32_t>(carriedValue)),
        fileNumber(static_cast<uint32_t>(fileNumberValue)),
        timeReference(static_cast<uint32_t>(timeReferenceValue)),
        zero(static_cast<uint32_t>(zeroValue)),
        dataLength(static_cast<uint32_t>(dataLengthValue)),
        sampleRate(sampleRateValue),
        bytesPerSample(bytesPerSampleValue),
        originatorMode(originatorModeValue),
        cluster(static_cast<uint32_t>(clusterValue)),
        description(new char[kDescriptionSize]()) {
    if (descriptionText != nullptr)
      std::memcpy(description, descriptionText, strnlen(descriptionText, kDescriptionSize));
  }
  explicit BwavHeaderInfo(BwavHeaderInfo* other) : description(new char[kDescriptionSize]()) {
    if (other == nullptr) return;
    carried = other->carried;
    fileNumber = other->fileNumber;
    timeReference = other->timeReference;
    zero = other->zero;
    dataLength = other->dataLength;
    sampleRate = other->sampleRate;
    bytesPerSample = other->bytesPerSample;
    originatorMode = other->originatorMode;
    cluster = other->cluster;
    std::memcpy(description, other->description, kDescriptionSize);
  }
  ~BwavHeaderInfo() override { delete[] description; }
  BwavHeaderInfo(BwavHeaderInfo const&) = delete;
  BwavHeaderInfo& operator=(BwavHeaderInfo const&) = delete;

  // Carried along by the creating caller; the header writer does not read it.
  uint32_t carried = 0;
  // The writer finds the file's header cluster by it.
  uint32_t fileNumber = 0;
  // The low 32 bits only; the writer writes the high half as 0.
  uint32_t timeReference = 0;
  // Every creator sets it to 0.
  uint32_t zero = 0;
  uint32_t dataLength = 0;  // bytes
  int32_t sampleRate = 0;
  int32_t bytesPerSample = 0;
  // 1 adds " -x", 2 " -f", any other " -n" to the originator text.
  int32_t originatorMode = 0;
  uint32_t cluster = 0;  // the header cluster, 0 until known
  char* description;     // 256 bytes, owned
};
