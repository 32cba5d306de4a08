// The crash-recovery task "CFT:CFTManager".
#include "file/filelib/audio/CFTManager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "ChannelMask.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "file/filelib/audio/RecoverySync.h"

CFTManager* theRecoveryManager = nullptr;
int32_t& CFTManager::debugFlag = MORVU_cftDebug;

namespace {

// Installed from the controller's task (with each recovery-table change)
// while the crash-recovery task reads them.
std::atomic<CFTManager::Volumes*> g_volumes{nullptr};
std::atomic<bool (*)()> g_isOpen{nullptr};
constexpr int kSecond = 1'000'000;
// Runtime ticks between looks while suspended (about 100 ms).
constexpr int kSuspendedPoll = 29;
constexpr int kTracks = BaseChannelMask::kTracks;

using Image = std::array<unsigned char, CFTManager::kRegionBytes>;

// Region images between their post and their message: a slot a message in
// the queue, so never more slots than the queue holds messages.
class ImageSlots {
 public:
  // The slot holding the image; -1 when every slot is taken.
  long Put(unsigned char const* image) {
    std::lock_guard<std::mutex> lock(mutex);
    long slot = -1;
    if (!free.empty()) {
      slot = free.back();
      free.pop_back();
    } else if (slots.size() < CFTManager::kQueueSize) {
      slot = static_cast<long>(slots.size());
      slots.emplace_back();
      used.push_back(false);
    } else {
      return -1;
    }
    used[static_cast<size_t>(slot)] = true;
    std::memcpy(slots[static_cast<size_t>(slot)].data(), image, CFTManager::kRegionBytes);
    return slot;
  }
  // Takes the image out and frees its slot; false for a slot not taken.
  bool Take(uint32_t slot, Image* out) {
    std::lock_guard<std::mutex> lock(mutex);
    if (slot >= slots.size() || !used[slot]) return false;
    if (out != nullptr) *out = slots[slot];
    used[slot] = false;
    free.push_back(slot);
    return true;
  }

 private:
  std::mutex mutex;
  std::vector<Image> slots;
  std::vector<bool> used;
  std::vector<uint32_t> free;
};

ImageSlots g_images;

}  // namespace

struct CFTManager::RegionLists {
  std::deque<Image> list[kVolumeIds][kRegionLists];
};

CFTManager::CFTManager()
    : RTXTask("CFT:CFTManager", 20, 0, 64 * 1024),
      queue("Queue::Message", kQueueSize),
      regions(new RegionLists) {
  if (theRecoveryManager == nullptr) theRecoveryManager = this;
}

CFTManager::~CFTManager() {
  if (theRecoveryManager == this) theRecoveryManager = nullptr;
  // Images and the file system's copies still queued go with their
  // messages, or a later task would take them for its own.
  DropPending();
  delete regions;
}

void CFTManager::InstallVolumes(Volumes* volumes) { g_volumes = volumes; }
void CFTManager::InstallPlayOpenVol(bool (*isOpen)()) { g_isOpen = isOpen; }
bool CFTManager::PlayOpenVol() {
  bool (*const isOpen)() = g_isOpen;
  return isOpen != nullptr && isOpen();
}

bool CFTManager::Post(uint16_t type, uint32_t a, uint32_t b, uint32_t c) {
  CFTManager* manager = theRecoveryManager;
  if (manager == nullptr) return false;
  RTXMessage message{{static_cast<uint32_t>(type) << 16, a, b, c}};
  // Never blocks the recording path.
  return manager->queue.SendMessage(message, -1) == 0;
}

bool CFTManager::PostPartialRegion(unsigned char const* image, int track, int volumeId) {
  if (image == nullptr || theRecoveryManager == nullptr) return false;
  long const slot = g_images.Put(image);
  if (slot < 0) return false;
  if (Post(kPartialRegion, static_cast<uint32_t>(slot), static_cast<uint32_t>(track),
           static_cast<uint32_t>(volumeId)))
    return true;
  g_images.Take(static_cast<uint32_t>(slot), nullptr);
  return false;
}

int CFTManager::PartialRegionCount(int volumeId, int list) const {
  if (volumeId < 0 || volumeId >= kVolumeIds || list < 0 || list >= kRegionLists) return 0;
  return static_cast<int>(regions->list[volumeId][list].size());
}

void CFTManager::SaveRecoveryRegions(int volumeId) {
  if (volumeId < 0 || volumeId >= kVolumeIds) return;
  if (debugFlag) Printf("CFT:Saving recovery region list files\n");
  CFTManager::Volumes* const volumes = g_volumes;
  bool const found = volumes != nullptr && volumes->HasRecoveryDir(volumeId);
  if (found && debugFlag) Printf("CFT: Found a recovery dir for disk ID %d\n", volumeId);
  for (int n = 0; n < kRegionLists; ++n) {
    auto& list = regions->list[volumeId][n];
    if (found)
      for (Image const& image : list)
        volumes->AddRecoveryRegion(volumeId, n, image.data(), kRegionBytes);
    list.clear();
  }
}

void CFTManager::Suspend(bool clearMessages) {
  if (debugFlag) Printf("CFT:Suspending CFT manager Clear Msg flag = %d", clearMessages ? 1 : 0);
  suspended.store(true);
  if (clearMessages) ClearPending("CFT: Suspend Consuming messages");
}

void CFTManager::Resume(bool clearMessages) {
  if (debugFlag) Printf("CFT:Resuming CFT manager Clear Msg flag = %d", clearMessages ? 1 : 0);
  if (clearMessages) ClearPending("CFT: Resume Consuming messages");
  suspended.store(false);
}

void CFTManager::SuspendTimer(bool clearMessages) {
  if (debugFlag) Printf("CFT:Suspending tick timer Clear Msg flag = %d", clearMessages ? 1 : 0);
  timerOn = false;
  if (clearMessages) ClearPending("CFT: Suspend timer Consuming messages");
}

void CFTManager::ResumeTimer(bool clearMessages) {
  if (debugFlag) Printf("CFT:Resuming tick timer Clear Msg flag = %d", clearMessages ? 1 : 0);
  timerOn = true;
  if (clearMessages) ClearPending("CFT: resume timer Consuming messages");
}

long CFTManager::axtoi(char const* text) {
  if (text == nullptr) return 0;
  size_t const length = strnlen(text, 256);
  if (length >= 256) return -1;
  size_t at = 0;
  if (length >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) at = 2;
  long value = 0;
  for (; at < length; ++at) {
    char const c = text[at];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    value = (value << 4) + digit;
  }
  return value;
}

void CFTManager::ClearPending(char const* line) {
  // Dropped here, not when the task next runs: a task slow to run (a busy
  // machine) would drop with them what was posted after the call, such as
  // the header records of a take that started meanwhile.
  Printf("%s", line);
  DropPending();
}

int CFTManager::DropPending() {
  int dropped = 0;
  RTXMessage message{};
  while (queue.ReceiveMessage(message, -1) == 0) {
    auto const type = static_cast<uint16_t>(message.word[0] >> 16);
    // The file system's copy and the region's slot go with their message.
    if (type == kEntryCopy || type == kHeaderCopy || type == kDirtyUnit || type == kGrowDir ||
        type == kUnitCount || type == kHeadersSaved) {
      if (CFTManager::Volumes* const volumes = g_volumes; volumes != nullptr)
        volumes->TakeCopy(type, false);
    } else if (type == kPartialRegion) {
      g_images.Take(message.word[1], nullptr);
    }
    ++dropped;
  }
  return dropped;
}

int CFTManager::ProcessPending() { return HandleQueued(true); }

int CFTManager::ApplyQueued() { return HandleQueued(false); }

int CFTManager::HandleQueued(bool flushes) {
  int handled = 0;
  RTXMessage message{};
  // Bounded: a task that keeps posting would keep the flush from its copies.
  while (handled < static_cast<int>(kQueueSize) && queue.ReceiveMessage(message, -1) == 0) {
    if (flushes || static_cast<uint16_t>(message.word[0] >> 16) != kFlush) Handle(message);
    ++handled;
  }
  return handled;
}

void CFTManager::Handle(RTXMessage const& message) {
  auto const type = static_cast<uint16_t>(message.word[0] >> 16);
  uint32_t const a = message.word[1];
  uint32_t const b = message.word[2];
  uint32_t const c = message.word[3];
  Volumes* const volumes = g_volumes;  // one read: installed from another task
  switch (type) {
    case kSetNextCluster:
      if (!PlayOpenVol() || volumes == nullptr) return;
      if (debugFlag && c != kQuietValue) Printf("CFT: SetNextCluster %08xh val %08xh\n", b, c);
      volumes->SetNextRecoveryCluster(static_cast<int>(a), b, c);
      return;
    case kEntryCopy:
      if (volumes != nullptr) volumes->TakeCopy(type, PlayOpenVol());
      return;
    case kHeaderCopy: {
      bool const open = PlayOpenVol();
      if (open && debugFlag) Printf("CFT: adding new bwave header count %d\n", headerCount);
      if (volumes != nullptr) volumes->TakeCopy(type, open);
      if (open) ++headerCount;
      return;
    }
    // The folder notices: a unit changed and the folder grew reach the copy
    // also with no volume open, as the copy must keep the folder's shape.
    case kDirtyUnit:
      if (debugFlag) Printf("CFT:Dirty Unit \n");
      if (volumes != nullptr) volumes->TakeCopy(type, true);
      return;
    case kGrowDir:
      if (debugFlag) Printf("CFT:Grow directory\n");
      if (volumes != nullptr) volumes->TakeCopy(type, true);
      return;
    case kUnitCount: {
      bool const open = PlayOpenVol();
      if (open && debugFlag) Printf("CFT:Unit Count\n");
      if (volumes != nullptr) volumes->TakeCopy(type, open);
      return;
    }
    case kHeadersSaved: {
      bool const open = PlayOpenVol();
      if (open && debugFlag) Printf("CFT: Headers saved\n");
      if (volumes != nullptr) volumes->TakeCopy(type, open);
      if (!open) return;
      if (debugFlag) Printf("CFT: nuking bwave header count %d\n", headerCount);
      headerCount = 0;
      return;
    }
    case kPartialRegion: {
      Image image{};
      if (!g_images.Take(a, &image)) return;
      // A volume records at most 24 consecutive tracks: the track modulo
      // 24 tells them apart.
      if (!PlayOpenVol() || c >= static_cast<uint32_t>(kVolumeIds) ||
          b >= static_cast<uint32_t>(kTracks))
        return;
      regions->list[c][b % kRegionLists].push_back(image);
      if (debugFlag) Printf("CFT: adding new partial Region volId %u track %u", c, b);
      return;
    }
    case kNewProject:
      if (debugFlag) Printf("CFT: Going to new Project\n");
      return;
    case kNothing: return;
    case kFlush:
      if (!PlayOpenVol()) {
        // The pass that posted them closed the volume: its regions are on
        // the disk and in the project, and the next pass's copies must not
        // carry them back.
        for (auto& volume : regions->list)
          for (auto& list : volume) list.clear();
        return;
      }
      if (volumes == nullptr) return;
      {
        // Every file of the second written first, then synced: the region
        // files do not wait behind the table's and folder's syncs.
        RecoverySyncs syncs;
        for (int id = 0; id < kVolumeIds; ++id)
          if (volumes->UpdateRecoveryCopies(id) != 0) SaveRecoveryRegions(id);
      }
      return;
    case kStopTimer: SuspendTimer(false); return;
    case kStartTimer: ResumeTimer(false); return;
    default: Printf("Unknown message %u\n", static_cast<unsigned>(type)); return;
  }
}

void CFTManager::Main() {
  // The flush comes once a second also while messages keep arriving.
  int64_t last = RTXSystem::Time();
  while (StopFlag() == 0) {
    if (suspended.load()) {
      RTXTask::Sleep(kSuspendedPoll);
      last = RTXSystem::Time();
      continue;
    }
    int64_t const waited = RTXSystem::Time() - last;
    int const timeout = static_cast<int>(std::max<int64_t>(1, kSecond - waited));
    RTXMessage message{};
    if (queue.ReceiveMessage(message, timeout) == 0) Handle(message);
    if (RTXSystem::Time() - last >= kSecond) {
      last = RTXSystem::Time();
      if (timerOn) Handle(RTXMessage{{static_cast<uint32_t>(kFlush) << 16, 0, 0, 0}});
    }
  }
}
