// What more than one part of the archiver and its background jobs share:
// tick counts, the display's drawing lock, the system files a backup
// carries. Internal to the archiver library.
#pragma once

#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "iface/Grafix.h"

// Ticks.
constexpr int kSecond = RTXTask::kTicksPerSecond;
constexpr int kHalfSecond = RTXTask::kTicksPerSecond / 2 + 1;
constexpr int kFiveSeconds = 5 * kSecond;
constexpr int kSleepTicks = RTXTask::kTicksPerSecond;

static inline RTXSemaphore* DrawSem() {
  return theGrafix != nullptr ? theGrafix->DrawSem() : nullptr;
}

// The folders of a backup, and the counts and statuses its steps share.
constexpr char kSystemFiles[] = "MORVU System Files";
constexpr char kAudioFiles[] = "Audio Files";
constexpr int kSubTracks = 4;
constexpr int kTaskIncomplete = 42;
constexpr int kPressAnyButton = 43;
