/*
 * Carries recovery updates from the posting tasks to the installed Volumes through one queue. Post
 * packs a type and three values and drops them when there is no task or no room; Main, or
 * ProcessPending on the caller's thread, takes them out and passes them to Handle. Until
 * InstallVolumes and InstallPlayOpenVol have been called, cluster changes and flushes are ignored.
 * The timer messages only switch the flush that Main makes itself, so a posted kFlush works with
 * the timer off.
 */
#include "archiver/CFTManager.h"

#include <algorithm>

#include "RTXDebug.h"
#include "RTXSystem.h"

CFTManager* theRecoveryManager = nullptr;
int32_t CFTManager::debugFlag = 0;

namespace {

CFTManager::Volumes* g_volumes = nullptr;
bool (*g_isOpen)() = nullptr;
constexpr int kSecond = 1'000'000;
constexpr int kVolumeIds = 10;

}  // namespace

CFTManager::CFTManager()
    : RTXTask("CFT:CFTManager", 20, 0, 64 * 1024), queue("Queue::Message", kQueueSize) {
  if (theRecoveryManager == nullptr) theRecoveryManager = this;
}

CFTManager::~CFTManager() {
  if (theRecoveryManager == this) theRecoveryManager = nullptr;
}

void CFTManager::InstallVolumes(Volumes* volumes) { g_volumes = volumes; }
void CFTManager::InstallPlayOpenVol(bool (*isOpen)()) { g_isOpen = isOpen; }
bool CFTManager::PlayOpenVol() { return g_isOpen != nullptr && g_isOpen(); }

bool CFTManager::Post(uint16_t type, uint32_t a, uint32_t b, uint32_t c) {
  CFTManager* manager = theRecoveryManager;
  if (manager == nullptr) return false;
  RTXMessage message{{static_cast<uint32_t>(type) << 16, a, b, c}};
  // Never blocks the recording path.
  return manager->queue.SendMessage(message, -1) == 0;
}

int CFTManager::ProcessPending() {
  int handled = 0;
  RTXMessage message{};
  while (queue.ReceiveMessage(message, -1) == 0) {
    Handle(message);
    ++handled;
  }
  return handled;
}

void CFTManager::Handle(RTXMessage const& message) {
  auto const type = static_cast<uint16_t>(message.word[0] >> 16);
  uint32_t const a = message.word[1];
  uint32_t const b = message.word[2];
  uint32_t const c = message.word[3];
  switch (type) {
    case kSetNextCluster:
      if (!PlayOpenVol() || g_volumes == nullptr) return;
      if (debugFlag && c != kQuietValue) Printf("CFT: SetNextCluster %08xh val %08xh\n", b, c);
      g_volumes->SetNextRecoveryCluster(static_cast<int>(a), b, c);
      return;
    case kEntryCopy:
    case kHeaderCopy:
      // Called even when no volume is open, so that the copy handed in for this message is dropped
      // and the next message meets its own.
      if (g_volumes != nullptr) g_volumes->TakeCopy(type, PlayOpenVol());
      return;
    case kNewProject: Printf("CFT: Going to new Project\n"); return;
    case kNothing: return;
    case kFlush:
      if (!PlayOpenVol() || g_volumes == nullptr) return;
      for (int id = 0; id < kVolumeIds; ++id) g_volumes->UpdateRecoveryCopies(id);
      return;
    case kStopTimer: timerOn = false; return;
    case kStartTimer: timerOn = true; return;
    default: Printf("Unknown message %u\n", static_cast<unsigned>(type)); return;
  }
}

void CFTManager::Main() {
  // The flush comes once a second also while messages keep arriving.
  int64_t last = RTXSystem::Time();
  while (StopFlag() == 0) {
    int64_t const waited = RTXSystem::Time() - last;
    // At least 1, since 0 would wait without limit and a negative timeout would not wait at all.
    // With 300,000 microseconds gone since the last flush, 700,000 remain.
    int const timeout = static_cast<int>(std::max<int64_t>(1, kSecond - waited));
    RTXMessage message{};
    if (queue.ReceiveMessage(message, timeout) == 0) Handle(message);
    if (RTXSystem::Time() - last >= kSecond) {
      last = RTXSystem::Time();
      if (timerOn) Handle(RTXMessage{{static_cast<uint32_t>(kFlush) << 16, 0, 0, 0}});
    }
  }
}
