#include "iface/CFTManager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "ChannelMask.h"
#include "RTXDebug.h"
#include "RTXSystem.h"

CFTManager* theRecoveryManager = nullptr;
int32_t CFTManager::debugFlag = 0;

namespace {

CFTManager::Volumes* g_volumes = nullptr;
bool (*g_isOpen)() = nullptr;
constexpr int kSecond = 1'000'000;
constexpr int kVolumeIds = CFTManager::kVolumeIds;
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
  // Images still queued go with their slots.
  RTXMessage message{};
  while (queue.ReceiveMessage(message, -1) == 0)
    if (static_cast<uint16_t>(message.word[0] >> 16) == kPartialRegion)
      g_images.Take(message.word[1], nullptr);
  delete regions;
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
  Printf("CFT:Saving recovery region list files\n");
  bool const found = g_volumes != nullptr && g_volumes->HasRecoveryDir(volumeId);
  if (found) Printf("CFT: Found a recovery dir for disk ID %d\n", volumeId);
  for (int n = 0; n < kRegionLists; ++n) {
    auto& list = regions->list[volumeId][n];
    if (found)
      for (Image const& image : list)
        g_volumes->AddRecoveryRegion(volumeId, n, image.data(), kRegionBytes);
    list.clear();
  }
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
      if (g_volumes != nullptr) g_volumes->TakeCopy(type, PlayOpenVol());
      return;
    case kPartialRegion: {
      Image image{};
      if (!g_images.Take(a, &image)) return;
      // A volume records at most 24 consecutive tracks: the track modulo
      // 24 tells them apart.
      if (!PlayOpenVol() || c >= static_cast<uint32_t>(kVolumeIds) ||
          b >= static_cast<uint32_t>(kTracks))
        return;
      regions->list[c][b % kRegionLists].push_back(image);
      return;
    }
    case kNewProject: Printf("CFT: Going to new Project\n"); return;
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
      if (g_volumes == nullptr) return;
      for (int id = 0; id < kVolumeIds; ++id)
        if (g_volumes->UpdateRecoveryCopies(id) != 0) SaveRecoveryRegions(id);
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
    int const timeout = static_cast<int>(std::max<int64_t>(1, kSecond - waited));
    RTXMessage message{};
    if (queue.ReceiveMessage(message, timeout) == 0) Handle(message);
    if (RTXSystem::Time() - last >= kSecond) {
      last = RTXSystem::Time();
      if (timerOn) Handle(RTXMessage{{static_cast<uint32_t>(kFlush) << 16, 0, 0, 0}});
    }
  }
}
