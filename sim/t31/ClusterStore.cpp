// The simulated board's cluster store: the clusters it records and plays, on
// the disks of its SCSI channel or in memory, packed as the disk holds them.
#include "sim/t31/Board.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/kernel/Errors.h"
#include "sim/t31/BoardShared.h"

namespace sim::t31 {

namespace {

// A cluster's samples as the disk holds them: three or two little-endian
// bytes a sample (the 24 bits, or their top 16), otherwise four big-endian.
// Whole words at a time where the host is little-endian; the rest, and any
// other host, a byte at a time.
void PackSamples(int32_t const* in, size_t n, uint32_t width, uint8_t* out) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (width == 3) {
      for (; i + 4 <= n; i += 4) {
        uint32_t const a = static_cast<uint32_t>(in[i]) & 0xFFFFFF;
        uint32_t const b = static_cast<uint32_t>(in[i + 1]) & 0xFFFFFF;
        uint32_t const c = static_cast<uint32_t>(in[i + 2]) & 0xFFFFFF;
        uint32_t const d = static_cast<uint32_t>(in[i + 3]);
        // Two stores of whole registers: words built in memory first would
        // be read back before they settle, at a stall each.
        uint64_t const low = a | static_cast<uint64_t>(b) << 24 | static_cast<uint64_t>(c) << 48;
        uint32_t const high = c >> 16 | d << 8;
        std::memcpy(out + 3 * i, &low, sizeof low);
        std::memcpy(out + 3 * i + 8, &high, sizeof high);
      }
    } else if (width == 2) {
      for (; i + 2 <= n; i += 2) {
        uint32_t const w = (static_cast<uint32_t>(in[i]) >> 8 & 0xFFFF) |
                           (static_cast<uint32_t>(in[i + 1]) >> 8) << 16;
        std::memcpy(out + 2 * i, &w, sizeof w);
      }
    } else {
      for (; i < n; ++i) {
        uint32_t const w = __builtin_bswap32(static_cast<uint32_t>(in[i]));
        std::memcpy(out + 4 * i, &w, sizeof w);
      }
    }
  }
  for (; i < n; ++i) {
    auto const v = static_cast<uint32_t>(in[i]);
    if (width == 3) {
      out[3 * i] = static_cast<uint8_t>(v);
      out[3 * i + 1] = static_cast<uint8_t>(v >> 8);
      out[3 * i + 2] = static_cast<uint8_t>(v >> 16);
    } else if (width == 2) {
      out[2 * i] = static_cast<uint8_t>(v >> 8);
      out[2 * i + 1] = static_cast<uint8_t>(v >> 16);
    } else {
      out[4 * i] = static_cast<uint8_t>(v >> 24);
      out[4 * i + 1] = static_cast<uint8_t>(v >> 16);
      out[4 * i + 2] = static_cast<uint8_t>(v >> 8);
      out[4 * i + 3] = static_cast<uint8_t>(v);
    }
  }
}

// The reverse: 24 bits sign-extended; 16 bits as the top of the 24.
void UnpackSamples(uint8_t const* in, size_t n, uint32_t width, int32_t* out) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (width == 3) {
      for (; i + 4 <= n; i += 4) {
        uint64_t low;
        uint32_t high;
        std::memcpy(&low, in + 3 * i, sizeof low);
        std::memcpy(&high, in + 3 * i + 8, sizeof high);
        out[i] = Signed24(static_cast<uint32_t>(low));
        out[i + 1] = Signed24(static_cast<uint32_t>(low >> 24));
        out[i + 2] = Signed24(static_cast<uint32_t>(low >> 48) | high << 16);
        out[i + 3] = static_cast<int32_t>(high) >> 8;
      }
    } else if (width == 2) {
      for (; i + 2 <= n; i += 2) {
        uint32_t w;
        std::memcpy(&w, in + 2 * i, sizeof w);
        out[i] = static_cast<int32_t>(w << 16) >> 8;
        out[i + 1] = static_cast<int32_t>(w & 0xFFFF0000u) >> 8;
      }
    } else {
      for (; i < n; ++i) {
        uint32_t w;
        std::memcpy(&w, in + 4 * i, sizeof w);
        out[i] = static_cast<int32_t>(__builtin_bswap32(w));
      }
    }
  }
  for (; i < n; ++i) {
    if (width == 3) {
      uint8_t const* b = in + 3 * i;
      out[i] =
          Signed24(b[0] | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16);
    } else if (width == 2) {
      uint8_t const* b = in + 2 * i;
      out[i] = static_cast<int32_t>((b[0] | static_cast<uint32_t>(b[1]) << 8) << 16) >> 8;
    } else {
      uint8_t const* b = in + 4 * i;
      out[i] = static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 24 |
                                    static_cast<uint32_t>(b[1]) << 16 |
                                    static_cast<uint32_t>(b[2]) << 8 | b[3]);
    }
  }
}

}  // namespace

// ---- cluster store -----------------------------------------------------------------------

void ClusterStore::SetGeometry(int disk, uint32_t sectorsPerCluster, uint32_t firstSector) {
  if (disk < 0 || disk >= 16 || sectorsPerCluster == 0 || sectorsPerCluster > 0xFFFF) return;
  std::lock_guard<std::mutex> lk(mutex_);
  Geometry& g = geometry_[disk];
  if (g.set && g.sectors == sectorsPerCluster && g.first == firstSector) return;
  g = Geometry{sectorsPerCluster, firstSector, true};
  for (auto it = clusters_.begin(); it != clusters_.end();)
    it = static_cast<int>(it->first >> 28) == disk ? clusters_.erase(it) : std::next(it);
}

void ClusterStore::SetSampleBits(int bits) {
  std::lock_guard<std::mutex> lk(mutex_);
  uint32_t const bytes = bits == 24 ? 3 : bits == 16 ? 2 : 4;
  if (bytes == bytesPerSample_) return;
  bytesPerSample_ = bytes;
  clusters_.clear();
  order_.clear();
}

uint32_t ClusterStore::SamplesPerCluster(int disk) const {
  std::lock_guard<std::mutex> lk(mutex_);
  if (disk < 0 || disk >= 16 || !geometry_[disk].set) return 0;
  return geometry_[disk].sectors * 512 / bytesPerSample_;
}

void ClusterStore::SetMirror(int source, int destination) {
  std::lock_guard<std::mutex> lk(mutex_);
  bool const valid =
      source >= 0 && source < 16 && destination >= 0 && destination < 16 && source != destination;
  mirrorSource_ = valid ? source : -1;
  mirrorDestination_ = valid ? destination : -1;
  if (valid) {
    for (auto it = clusters_.begin(); it != clusters_.end();)
      it = static_cast<int>(it->first >> 28) == destination ? clusters_.erase(it) : std::next(it);
  }
}

uint8_t ClusterStore::Transfer(uint32_t id, bool write, std::vector<uint8_t>& bytes,
                               int device) const {
  Geometry const& g = geometry_[id >> 28];
  uint32_t const lba = g.first + (id & 0x0FFFFFFF) * g.sectors;
  uint8_t const cdb[10] = {static_cast<uint8_t>(write ? 0x2A : 0x28),
                           0,
                           static_cast<uint8_t>(lba >> 24),
                           static_cast<uint8_t>(lba >> 16),
                           static_cast<uint8_t>(lba >> 8),
                           static_cast<uint8_t>(lba),
                           0,
                           static_cast<uint8_t>(g.sectors >> 8),
                           static_cast<uint8_t>(g.sectors),
                           0};
  std::vector<uint8_t> sense;
  bytes.resize(g.sectors * 512);
  uint8_t const status =
      disks_(device >= 0 ? device : static_cast<int>(id >> 28), cdb, write, bytes, sense);
  if (status != 0) lastSense_ = std::move(sense);
  return status;
}

std::vector<uint8_t> ClusterStore::LastSense() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return lastSense_;
}

// The cluster in memory, read from the disk first when it has one; null
// when it is nowhere.
std::vector<int32_t>* ClusterStore::Cached(uint32_t id) const {
  auto it = clusters_.find(id);
  if (it != clusters_.end()) return &it->second;
  if (!disks_) return nullptr;
  if (Transfer(id, false, bytes_) != 0) return nullptr;
  std::vector<int32_t> samples = Spare(SamplesOf(id));
  UnpackSamples(bytes_.data(), samples.size(), bytesPerSample_, samples.data());
  std::vector<int32_t>* const kept = &(clusters_[id] = std::move(samples));
  Keep(id);
  return kept;
}

std::vector<int32_t> ClusterStore::Spare(size_t n) const {
  if (spare_.empty()) return std::vector<int32_t>(n);
  std::vector<int32_t> v = std::move(spare_.back());
  spare_.pop_back();
  v.resize(n);
  return v;
}

void ClusterStore::Drop(std::unordered_map<uint32_t, std::vector<int32_t>>::iterator it) const {
  if (spare_.size() < 8) spare_.push_back(std::move(it->second));
  clusters_.erase(it);
}

void ClusterStore::Keep(uint32_t id) const {
  order_.push_back(id);
  if (!disks_) return;
  while (clusters_.size() > kCachedClusters || order_.size() > 4 * kCachedClusters) {
    uint32_t const oldest = order_.front();
    order_.pop_front();
    if (oldest == id) continue;
    if (auto it = clusters_.find(oldest); it != clusters_.end()) Drop(it);
  }
}

size_t ClusterStore::CachedClusters() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return clusters_.size();
}

void ClusterStore::Read(uint32_t id, uint32_t offset, int32_t* out, size_t n) const {
  std::lock_guard<std::mutex> lk(mutex_);
  std::vector<int32_t> const* c = Cached(id);
  size_t have = 0;
  if (c != nullptr && offset < c->size()) {
    have = std::min(n, c->size() - offset);
    std::memcpy(out, c->data() + offset, have * 4);
  }
  if (have < n) std::memset(out + have, 0, (n - have) * 4);
}

bool ClusterStore::Write(uint32_t id, uint32_t offset, int32_t const* in, size_t n) {
  std::lock_guard<std::mutex> lk(mutex_);
  if (disks_) {
    // The disk has the cluster: memory keeps no copy of what is written
    // (a recording would turn the whole cache over every few seconds); a
    // later read finds it on the disk. A write from the cluster's start
    // makes it anew (every write does): what the disk held there before is
    // not read first.
    std::vector<int32_t> merged;
    int32_t const* samples = in;
    size_t count = n;
    if (offset != 0) {
      if (std::vector<int32_t> const* had = Cached(id)) merged = *had;
      if (merged.size() < offset + n) merged.resize(offset + n);
      std::memcpy(merged.data() + offset, in, n * 4);
      samples = merged.data();
      count = merged.size();
    }
    if (count > SamplesOf(id)) return false;  // more than a cluster holds
    bytes_.resize(ClusterBytesOf(id));
    size_t const used = count * bytesPerSample_;
    PackSamples(samples, count, bytesPerSample_, bytes_.data());
    std::memset(bytes_.data() + used, 0, bytes_.size() - used);
    if (auto it = clusters_.find(id); it != clusters_.end()) Drop(it);
    if (Transfer(id, true, bytes_) != 0) return false;
    // The mirror's copy lies at the source's sectors on the other disk.
    if (static_cast<int>(id >> 28) == mirrorSource_ && mirrorDestination_ >= 0)
      return Transfer(id, true, bytes_, mirrorDestination_) == 0;
    return true;
  }
  std::vector<int32_t> c;
  if (offset != 0) {
    if (std::vector<int32_t> const* had = Cached(id)) c = *had;
  } else if (auto it = clusters_.find(id); it != clusters_.end()) {
    c = std::move(it->second);
  }
  if (c.size() < offset + n) c.resize(offset + n);
  std::memcpy(c.data() + offset, in, n * 4);
  clusters_[id] = std::move(c);
  Keep(id);
  return true;
}

bool ClusterStore::Has(uint32_t id) const {
  std::lock_guard<std::mutex> lk(mutex_);
  return clusters_.count(id) != 0;
}

void ClusterStore::UseDisks(ScsiDevice bus) {
  std::lock_guard<std::mutex> lk(mutex_);
  disks_ = std::move(bus);
  clusters_.clear();
  order_.clear();
}

void ClusterStore::Forget(int disk) {
  std::lock_guard<std::mutex> lk(mutex_);
  for (auto it = clusters_.begin(); it != clusters_.end();)
    it = static_cast<int>(it->first >> 28) == disk ? clusters_.erase(it) : std::next(it);
}

std::vector<int32_t> ClusterStore::Get(uint32_t id, size_t n) const {
  std::vector<int32_t> out(n);
  Read(id, 0, out.data(), n);
  return out;
}

}  // namespace sim::t31
