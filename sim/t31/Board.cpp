// The simulated T31 DSP board behind "/dev/misc/morvu/t31/N".
#include "sim/t31/Board.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/Errors.h"
#include "sim/spc/ClockChip.h"
#include "sim/spc/SyncCard.h"
#include "sim/t31/Firmware.h"

namespace sim::t31 {

namespace {

constexpr uint32_t kNow = 0xFFFFFF;
constexpr uint32_t kCounterMask = 0xFFFFFF;  // the sample counter's width as scheduled
constexpr uint32_t kUnity = 0x7FFFFF;
constexpr uint32_t kGrid = 16;
// Refusals are never -1: that answer of the message read means "not yet".
constexpr status_t kRefused = B_BAD_VALUE;

int32_t Signed24(uint32_t w) { return static_cast<int32_t>(w << 8) >> 8; }

long long PositionOf(uint32_t lo, uint32_t hi) {
  return static_cast<long long>(static_cast<uint64_t>(hi) << 24 | (lo & 0xFFFFFF));
}

uint32_t Id(uint32_t lo, uint32_t hi) { return (hi & 0xFF) << 24 | (lo & 0xFFFFFF); }

// The machine's clock chip sets the pace; without one (or with its PLL
// giving nothing) the board keeps its configured rate. A PLL setting within
// a crystal's tolerance (20 ppm) of one of the recorder's rates runs at that
// rate: the chip's own rows land a few ppm off (48,000.39 Hz for 48 kHz),
// which real converters do not count against the host either.
uint32_t ClockChipRate() {
  double const hz = sim::spc::ClockChipSampleRate();
  if (!(hz >= 1 && hz < 1e7)) return 0;
  for (long const nominal : sim::t31::kRecorderRates)
    if (std::abs(hz - static_cast<double>(nominal)) <= static_cast<double>(nominal) * 20e-6)
      return static_cast<uint32_t>(nominal);
  return static_cast<uint32_t>(hz + 0.5);
}

// The host's song time zero on the position counter (its bias): the
// recording grid of clusters is counted from there.
constexpr long long kSongZero = 0x4000000;

// Where a position lies in its cluster of `samples` on that grid.
uint32_t GridOffset(uint64_t position, uint32_t samples) {
  long long const r = (static_cast<long long>(position) - kSongZero) % samples;
  return static_cast<uint32_t>(r < 0 ? r + samples : r);
}

int32_t Clamp24(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -0x800000, 0x7FFFFF));
}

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

// ---- board ---------------------------------------------------------------------------------

Board::Board(int index, BoardConfig const& config, std::shared_ptr<ClusterStore> store,
             std::shared_ptr<AudioSource> input, std::shared_ptr<AudioSink> output)
    : index_(index),
      config_(config),
      store_(std::move(store)),
      input_(std::move(input)),
      output_(std::move(output)),
      rateProvider_(&ClockChipRate) {
  for (int& g : groups_) g = 0;
  if (config_.preloaded) {
    stage_ = Stage::Running;
    loaded_ = config_.model == 1 ? Loaded::Plus : Loaded::Standard;
    kelchipLoaded_ = true;
  }
  // Bit 6 of register 1 reads clear on the board that carries the sync card.
  kelchip_[1] = config_.syncProcessorBoard == index_ ? 0x00 : 0x40;
  last_ = platform::Clock::Get().Now();
}

void Board::SetRateProvider(std::function<uint32_t()> provider) {
  std::lock_guard<std::mutex> lk(Mutex());
  Advance();  // samples so far ran at the old rate
  rateProvider_ = std::move(provider);
}

void Board::SetOutput(std::shared_ptr<AudioSink> output) {
  std::lock_guard<std::mutex> lk(Mutex());
  Advance();
  if (output) output_ = std::move(output);
}

void Board::SetInput(std::shared_ptr<AudioSource> input) {
  std::lock_guard<std::mutex> lk(Mutex());
  Advance();  // what was recorded so far came from the old input
  if (input) input_ = std::move(input);
}

uint32_t Board::Rate() const {
  uint32_t const r = rateProvider_ ? rateProvider_() : config_.rate;
  return r > 0 ? r : config_.rate;
}

void Board::PostMessage(std::vector<uint32_t> const& words) {
  std::lock_guard<std::mutex> lk(Mutex());
  if (fifo_.size() >= kFifoEntries)
    ++lost_;
  else
    fifo_.push_back(words);
}

void Board::Post(std::initializer_list<uint32_t> words) {
  if (silent_) return;
  if (fifo_.size() >= kFifoEntries) {
    ++lost_;
    return;
  }
  fifo_.emplace_back(words);
}

void Board::RefuseCommand(int code) {
  std::lock_guard<std::mutex> lk(Mutex());
  refused_.push_back(code);
}

void Board::Silence(bool on) {
  std::lock_guard<std::mutex> lk(Mutex());
  silent_ = on;
}

void Board::SetCommandObserver(std::function<void(std::vector<uint32_t> const&)> observer) {
  std::lock_guard<std::mutex> lk(Mutex());
  observer_ = std::move(observer);
}

void Board::SetScsiDevice(ScsiDevice device) {
  std::lock_guard<std::mutex> lk(Mutex());
  scsi_ = std::move(device);
}

bool Board::Running() const {
  std::lock_guard<std::mutex> lk(const_cast<Board*>(this)->Mutex());
  return stage_ == Stage::Running;
}
bool Board::Going() const {
  std::lock_guard<std::mutex> lk(const_cast<Board*>(this)->Mutex());
  return going_;
}
std::array<uint32_t, 24> Board::RoutedInputs() const {
  std::lock_guard<std::mutex> lk(const_cast<Board*>(this)->Mutex());
  return routedInputs_;
}

long long Board::Position() const {
  std::lock_guard<std::mutex> lk(const_cast<Board*>(this)->Mutex());
  return position_;
}
uint32_t Board::Counter() const {
  std::lock_guard<std::mutex> lk(const_cast<Board*>(this)->Mutex());
  return static_cast<uint32_t>(counter_);
}
uint64_t Board::Underruns() const {
  std::lock_guard<std::mutex> lk(const_cast<Board*>(this)->Mutex());
  return underruns_;
}
uint64_t Board::SamplesMoved() const {
  std::lock_guard<std::mutex> lk(const_cast<Board*>(this)->Mutex());
  return moved_;
}
int Board::KelchipRegister(int reg) const {
  std::lock_guard<std::mutex> lk(const_cast<Board*>(this)->Mutex());
  return ReadChip(reg & 0x7F);
}

// The clock chip's registers live in the machine's chip when one is
// installed (this board's bank); bit 6 of register 1 is the board's own.
int Board::ReadChip(int reg) const {
  std::shared_ptr<sim::spc::ClockChip> chip = sim::spc::InstalledClockChip();
  int value = 0;
  if (!chip || chip->Read(reg, index_, &value) != 0) {
    // Bits 0-1 of register 1 read which watchdog fired, not the selection
    // written there: on the board's own chip none ever fires.
    return reg == 1 ? kelchip_[1] & ~0x03 : kelchip_[reg];
  }
  if (reg == 1) value = (value & ~0x40) | (kelchip_[1] & 0x40);
  return value & 0xFF;
}

void Board::WriteChip(int reg, int value) {
  std::shared_ptr<sim::spc::ClockChip> chip = sim::spc::InstalledClockChip();
  if (chip && chip->Write(reg, index_, value) == 0) return;
  if (reg == 1) value = (value & ~0x40) | (kelchip_[1] & 0x40);  // a status bit, not written
  kelchip_[reg] = static_cast<uint8_t>(value);
}
bool Board::KelchipLoaded() const {
  std::lock_guard<std::mutex> lk(const_cast<Board*>(this)->Mutex());
  return kelchipLoaded_;
}
size_t Board::QueuedMessages() const {
  std::lock_guard<std::mutex> lk(const_cast<Board*>(this)->Mutex());
  return fifo_.size();
}

// ---- time ------------------------------------------------------------------------------------

void Board::Advance() {
  bigtime_t const now = platform::Clock::Get().Now();
  if (now <= last_) return;
  // The sync card's frame line latches the counter and position on its pulse.
  if (stage_ == Stage::Running && config_.syncProcessorBoard == index_) {
    if (std::shared_ptr<sim::spc::SyncCard> card = sim::spc::InstalledSyncCard()) {
      bigtime_t const pulse = card->LastFramePulse(last_, now);
      if (pulse > last_) {
        AdvanceTo(pulse);
        latched_ = true;
        latchCounter_ = counter_;
        latchPosition_ = position_;
      }
    }
  }
  AdvanceTo(now);
}

void Board::AdvanceTo(bigtime_t now) {
  uint64_t const total = static_cast<uint64_t>(now - last_) * Rate() + remainder_;
  last_ = now;
  remainder_ = total % 1000000;
  uint64_t samples = total / 1000000;
  // Samples a block finished early already ran.
  uint64_t const owed = std::min(samples, lead_);
  lead_ -= owed;
  samples -= owed;
  if (stage_ == Stage::Running) Run(samples);
}

// The board moves its audio in blocks of 16 samples of the position, so a
// command for "now" that finds it going (an immediate pause or arm) takes
// effect where the block it is in ends: recording starts and stops on the
// grid the host edits on. The samples run ahead of the clock are owed.
void Board::FinishBlock() {
  if (stage_ != Stage::Running || !going_) return;
  long long const phase = ((position_ % kGrid) + kGrid) % kGrid;
  if (phase == 0) return;
  uint64_t const k = static_cast<uint64_t>(forward_ ? kGrid - phase : phase);
  Run(k);
  lead_ += k;
}

// Runs `samples` samples, stopping on each scheduled event's exact sample.
// How far a position lies ahead in the direction of travel.
long long Board::Ahead(long long at) const { return forward_ ? at - position_ : position_ - at; }

// A monitored track that is not recording shows its input on its meter,
// the peak of the latest samples (at most kInputMeterSamples of them).
void Board::MeterInputs(uint64_t samples) {
  uint32_t const monitored = monitorMask_ & ~(recordMask_ | tailMask_);
  if (monitored == 0 || samples == 0) return;
  uint32_t const n = static_cast<uint32_t>(std::min<uint64_t>(samples, kInputMeterSamples));
  if (scratch_.size() < n) scratch_.resize(n);
  for (int t = 0; t < kTracks; ++t) {
    if (((monitored >> t) & 1) == 0) continue;
    input_->Fill(index_ * kTracks + t, counter_ - n, scratch_.data(), n);
    uint32_t peak = 0;
    for (uint32_t i = 0; i < n; ++i)
      peak = std::max<uint32_t>(peak, static_cast<uint32_t>(std::abs(scratch_[i])));
    meters_[t] = std::min<uint32_t>(peak, 0x7FFFFF);
    meterWindows_[t] = MeterWindow{};
  }
}

// A playing or recording track's meter: the peak of every sample since the
// last status read, as the driver's threshold detector reads it poll by
// poll. A read that comes when only a few samples moved since the last (a
// loaded host's reads come unevenly) takes in the latest window and the one
// before it too, so it shows the level, not whatever those few samples
// happen to be.
void Board::Meter(int t, int32_t const* samples, uint32_t n) {
  uint32_t peak = 0;
  for (uint32_t i = 0; i < n; ++i)
    peak = std::max<uint32_t>(peak, static_cast<uint32_t>(std::abs(samples[i])));
  MeterWindow& w = meterWindows_[t];
  if (w.samples >= kMeterWindowSamples) {
    w.before = w.peak;
    w.peak = 0;
    w.samples = 0;
  }
  w.peak = std::max(w.peak, peak);
  w.samples += n;
  w.sinceRead = std::max(w.sinceRead, peak);
  w.readSamples += n;
  uint32_t const shown = w.readSamples >= kMeterWindowSamples
                             ? w.sinceRead
                             : std::max({w.sinceRead, w.peak, w.before});
  meters_[t] = std::min<uint32_t>(shown, 0x7FFFFF);
}

void Board::Run(uint64_t samples) {
  uint64_t const all = samples;
  while (samples > 0) {
    uint64_t step = samples;
    if (goPending_) {
      uint32_t const until = (goAt_ - static_cast<uint32_t>(counter_)) & kCounterMask;
      step = std::min<uint64_t>(step, until);
    }
    if (going_ && pausePending_ && Ahead(pauseAt_) > 0)
      step = std::min<uint64_t>(step, static_cast<uint64_t>(Ahead(pauseAt_)));
    for (PendingArm const& a : arms_)
      if (going_ && a.pending && Ahead(a.at) > 0)
        step = std::min<uint64_t>(step, static_cast<uint64_t>(Ahead(a.at)));
    if (step > 0) {
      if (going_) Move(static_cast<uint32_t>(std::min<uint64_t>(step, 0x40000000)));
      counter_ += step;
      samples -= step;
    }
    if (goPending_ && (static_cast<uint32_t>(counter_) & kCounterMask) == goAt_) {
      goPending_ = false;
      going_ = true;
      Post({65u << 16 | 65});
    }
    // Both punches due at once: the punch-in first.
    for (PendingArm& a : arms_) {
      if (!going_ || !a.pending || Ahead(a.at) > 0) continue;
      a.pending = false;
      StartRecording(a.record);
      monitorMask_ = a.monitor;
      Post({65u << 16 | 66});
    }
    if (going_ && pausePending_ && Ahead(pauseAt_) <= 0) {
      Halt();
      Post({65u << 16 | 67});
      Post({65u << 16 | 64});
    }
  }
  MeterInputs(all);
}

// Audio of every playing and recording track for n samples.
void Board::Move(uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    uint32_t const chunk = std::min<uint32_t>(n - done, 4096);
    for (int t = 0; t < kTracks; ++t) {
      bool const audio = PlaysAudio(t);  // where the chunk begins
      if ((playMask_ >> t) & 1) Play(t, chunk);
      if (((recordMask_ | tailMask_) >> t) & 1) Record(t, chunk, position_, audio);
    }
    position_ += forward_ ? chunk : -static_cast<long long>(chunk);
    done += chunk;
  }
}

void Board::Play(int t, uint32_t n) {
  Track& tr = tracks_[t];
  if (scratch_.size() < n) scratch_.resize(n);
  int32_t* out = scratch_.data();
  uint32_t got = 0;
  while (got < n) {
    if (tr.lists.size() < 16) {
      // Underrun: the host did not keep up; silence until it does.
      if (!tr.starved) {
        tr.starved = true;
        ++underruns_;
        Post({71u << 16 | (128 + t)});
      }
      std::memset(out + got, 0, (n - got) * 4);
      break;
    }
    // The head batch stays whole until it is done: a turn plays back
    // through it. Forward an entry plays from in up, in reverse from out
    // down; `offset` counts the samples played of it either way.
    size_t const e = static_cast<size_t>(tr.entry) * 4;
    uint32_t const cluster = Id(tr.lists[e], tr.lists[e + 1]);
    uint32_t const in = tr.lists[e + 2] & 0x7FFFFF, end = tr.lists[e + 3] & 0x7FFFFF;
    uint32_t const length = end > in ? end - in : 0;
    uint32_t const k = std::min(n - got, length > tr.offset ? length - tr.offset : 0);
    if (cluster == 0) {
      std::memset(out + got, 0, k * 4);
    } else if (k > 0 && forward_) {
      store_->Read(cluster, in + tr.offset, out + got, k);
    } else if (k > 0) {
      store_->Read(cluster, end - tr.offset - k, out + got, k);
      std::reverse(out + got, out + got + k);
    }
    got += k;
    tr.offset += k;
    if (tr.offset >= length) {
      tr.offset = 0;
      tr.entry += forward_ ? 1 : -1;
      if (tr.entry < 0 || tr.entry > 3) {
        Retire(tr);
        tr.entry = forward_ ? 0 : 3;
        AskForPlayLists(t);
      }
    }
  }
  // A track that records too shows what it records.
  if ((((recordMask_ | tailMask_) >> t) & 1) == 0) Meter(t, out, n);
  output_->Write(index_ * kTracks + t, out, n);
  moved_ += n;
}

namespace {

constexpr size_t kBatchWords = 16;
constexpr size_t kPlayedBatches = 4;  // more than a slip's reach

uint32_t EntryLength(std::deque<uint32_t> const& lists, int entry) {
  size_t const e = static_cast<size_t>(entry) * 4;
  uint32_t const in = lists[e + 2] & 0x7FFFFF, end = lists[e + 3] & 0x7FFFFF;
  return end > in ? end - in : 0;
}

}  // namespace

// The head batch is done: it goes to the played ones.
void Board::Retire(Track& tr) {
  tr.played.insert(tr.played.end(), tr.lists.begin(), tr.lists.begin() + kBatchWords);
  tr.lists.erase(tr.lists.begin(), tr.lists.begin() + kBatchWords);
  while (tr.played.size() > kPlayedBatches * kBatchWords)
    tr.played.erase(tr.played.begin(), tr.played.begin() + kBatchWords);
}

// Moves the track's place by `samples` of the timeline, later when positive.
// A batch's entries run in time order 0 to 3 whichever way it plays; the
// queue runs forward in time when it was made for forward play.
void Board::Shift(Track& tr, long long samples) {
  if (tr.lists.size() < kBatchWords) {
    tr.owed += samples;
    return;
  }
  bool const madeForward = tr.turned ? !forward_ : forward_;
  int e = tr.entry;
  long long p = forward_ ? tr.offset
                         : EntryLength(tr.lists, e) - std::min(tr.offset, EntryLength(tr.lists, e));
  p += samples;
  // One batch on: back into the played ones, or the head batch retired
  // when another is queued behind it. Earlier in time is back for a queue
  // made forward, later in time for one made in reverse.
  auto step = [&](bool back) {
    if (back) {
      if (tr.played.size() < kBatchWords) return false;
      tr.lists.insert(tr.lists.begin(), tr.played.end() - kBatchWords, tr.played.end());
      tr.played.erase(tr.played.end() - kBatchWords, tr.played.end());
    } else {
      if (tr.lists.size() < 2 * kBatchWords) return false;
      Retire(tr);
    }
    return true;
  };
  while (p < 0) {
    if (e > 0) {
      --e;
    } else if (step(madeForward)) {
      e = 3;
    } else {
      p = 0;  // nothing held that early
      break;
    }
    p += EntryLength(tr.lists, e);
  }
  while (p > 0 && p >= EntryLength(tr.lists, e)) {
    long long const length = EntryLength(tr.lists, e);
    if (e < 3) {
      p -= length;
      ++e;
    } else if (step(!madeForward)) {
      p -= length;
      e = 0;
    } else {
      tr.owed += p - length;
      p = length;
      break;
    }
  }
  tr.entry = e;
  long long const length = EntryLength(tr.lists, e);
  tr.offset = static_cast<uint32_t>(forward_ ? p : length - p);
  AskForPlayLists(static_cast<int>(&tr - tracks_));
}

// A change of direction: each track plays back through the entry it is in
// and its batch; the batches queued behind were for the old direction and
// go when the first list for the new one comes.
void Board::Turn(bool forward) {
  if (forward == forward_) return;
  forward_ = forward;
  for (Track& tr : tracks_) {
    if (tr.lists.size() < 16) continue;
    size_t const e = static_cast<size_t>(tr.entry) * 4;
    uint32_t const in = tr.lists[e + 2] & 0x7FFFFF, end = tr.lists[e + 3] & 0x7FFFFF;
    uint32_t const length = end > in ? end - in : 0;
    tr.offset = length > tr.offset ? length - tr.offset : 0;
    // Turned back before a list came, the queue fits the direction again.
    tr.turned = !tr.turned;
    tr.played.clear();
  }
}

// Keeps two batches queued: asks while one batch or less is left.
void Board::AskForPlayLists(int t) {
  Track& tr = tracks_[t];
  if (tr.asked || tr.lists.size() > 4 * 4) return;
  tr.asked = true;
  Post({66u << 16 | static_cast<uint32_t>(t) | (forward_ ? 0 : 0x80)});
}

uint32_t Board::Pool(int group) {
  auto& pool = pools_[group];
  // At half a batch, as the host path asks: a group's tracks take their
  // clusters at the same sample, so a pool near empty would starve the
  // later ones of a group of 24.
  if (pool.size() < 32 && group >= 0 && group < 16 && !clustersAsked_[group]) {
    clustersAsked_[group] = true;
    Post({67u << 16 | static_cast<uint32_t>(group & 0xFF)});
  }
  if (pool.empty()) return 0;
  uint32_t const c = pool.front();
  pool.pop_front();
  return c;
}

// Records n samples of the track's input from position `first`. A track
// that plays audio where it punches in punches with the crossfades the host set:
// its first cluster carries the in-fade flag, and its punch-out records on
// for the punch-out crossfade (EndRecording).
void Board::Record(int t, uint32_t n, long long first0, bool playsAudio) {
  Track& tr = tracks_[t];
  uint64_t const first = static_cast<uint64_t>(first0);
  bool const tailing = ((tailMask_ >> t) & 1) != 0;
  if (tailing) n = std::min(n, tr.tail);
  if (!tr.punchedIn) {
    // Where recording begins: a silent entry whose two words hold bits
    // 0-23 and 24-47 of the position.
    Post({69u << 16 | static_cast<uint32_t>(t), static_cast<uint32_t>(first & 0xFFFFFF),
          static_cast<uint32_t>((first >> 24) & 0xFFFFFF)});
    tr.punchedIn = true;
    tr.written = false;
    tr.fadedIn = xfadeLength_[1] > 0 && playsAudio;
    tr.inFlagOwed = tr.fadedIn;
    tr.fadedOut = false;
    tr.recorded = 0;
    meterWindows_[t] = MeterWindow{};
  }
  // The track's meter shows what it records, as it shows what it plays.
  uint32_t done = 0;
  while (done < n) {
    if (tr.cluster == 0) {
      tr.cluster = Pool(groups_[t]);
      if (tr.cluster == 0) {
        Post({71u << 16 | (160 + t)});  // no cluster to record into
        // A crossfade with nowhere to go ends the punch with what is on disk.
        if (tailing) FinishRecording(t);
        return;
      }
      tr.filled = 0;
      tr.placed = false;
      if (tr.resume) {
        uint64_t const at = first + done;
        Post({69u << 16 | static_cast<uint32_t>(t), static_cast<uint32_t>(at & 0xFFFFFF),
              static_cast<uint32_t>((at >> 24) & 0xFFFFFF)});
        tr.resume = false;
      }
    }
    // As many samples as the cluster's disk holds in one, as the host set it.
    uint32_t const set = store_->SamplesPerCluster(static_cast<int>(tr.cluster >> 28));
    uint32_t const S = set != 0 ? set : config_.samplesPerCluster;
    if (tr.buffer.size() != S) tr.buffer.assign(S, 0);
    if (!tr.placed) {
      // Clusters lie on the song's time grid: a take that begins inside
      // one fills it from there on, and what comes before is silence.
      tr.in = tr.filled = GridOffset(first + done, S);
      std::fill(tr.buffer.begin(), tr.buffer.begin() + tr.in, 0);
      tr.placed = true;
    }
    uint32_t const k = std::min(n - done, S - tr.filled);
    // An analog input routed to the track; the digital slots have no source here.
    uint32_t const from =
        routed_ && routedInputs_[t] < 24 ? routedInputs_[t] : static_cast<uint32_t>(t);
    input_->Fill(index_ * kTracks + static_cast<int>(from), first + done,
                 tr.buffer.data() + tr.filled, k);
    Meter(t, tr.buffer.data() + tr.filled, k);
    PreFade(tr, tr.buffer.data() + tr.filled, k);
    tr.recorded += k;
    if (tailing) {
      tr.tail -= k;
      tr.tailDone += k;
    }
    tr.filled += k;
    done += k;
    if (tr.filled == S) {
      if (!Commit(t)) tr.resume = true;
      tr.cluster = 0;
      tr.filled = 0;
    }
  }
  tr.next = first0 + static_cast<long long>(n);
  moved_ += n;
  if (tailing && tr.tail == 0) FinishRecording(t);
}

// The standard board fades a crossfaded punch's input itself: in from
// silence over the punch-in length, out to silence over the punch-out
// length, on the gain steps the host gave (0x7FFFFF is unity). The host's
// render then fades only the material the punch replaces.
void Board::PreFade(Track& tr, int32_t* samples, uint32_t k) const {
  if (config_.model == 1) return;
  bool const in = tr.fadedIn && tr.recorded < xfadeLength_[1];
  bool const out = tr.tailDone < xfadeLength_[2] && tr.tail > 0;
  if (!in && !out) return;
  for (uint32_t i = 0; i < k; ++i) {
    int64_t g = kUnity;
    uint64_t const r = tr.recorded + i;
    if (in && r < xfadeLength_[1])
      g = std::min<int64_t>(kUnity, static_cast<int64_t>(r) * xfadeStep_[1]);
    if (out && i < tr.tail) {
      int64_t const q = static_cast<int64_t>(tr.tailDone + i);
      int64_t const down = std::max<int64_t>(0, kUnity - q * xfadeStep_[2]);
      g = (g * down) >> 23;
    }
    if (g != kUnity) samples[i] = static_cast<int32_t>((int64_t(samples[i]) * g) >> 23);
  }
}

// Whether the track plays audio where it is now: a punch there replaces
// audio and is crossfaded; one into silence (an empty track) is seamless.
bool Board::PlaysAudio(int t) const {
  Track const& tr = tracks_[t];
  if (((playMask_ >> t) & 1) == 0 || tr.lists.size() < 16) return false;
  size_t const e = static_cast<size_t>(tr.entry) * 4;
  return Id(tr.lists[e], tr.lists[e + 1]) != 0;
}

// The tracks of the mask record from here, the others end. A track reports
// its punch-in with its first recorded sample (Record), so one that ends
// before recording anything reports neither a punch-in nor a punch-out.
void Board::StartRecording(uint32_t mask) {
  for (int t = 0; t < kTracks; ++t)
    if (((recordMask_ & ~mask) >> t) & 1) EndRecording(t);
  for (int t = 0; t < kTracks; ++t)
    if (((mask & ~recordMask_) >> t) & 1) {
      FlushTail(t);  // a punch-in during the last one's crossfade ends that one first
      tracks_[t].punchedIn = false;
    }
  recordMask_ = mask;
}

// The punch-out. A crossfaded punch records on for the punch-out crossfade
// as the transport moves on, or at once where it stands still. A punch that
// began in silence stays seamless at its end too: a seamless start with a
// crossfaded end would be merged on a cluster grid the board does not
// record on.
void Board::EndRecording(int t) {
  Track& tr = tracks_[t];
  if (!tr.punchedIn) return;
  if (((tailMask_ >> t) & 1) == 0 && xfadeLength_[2] > 0 && tr.fadedIn) {
    tr.tail = xfadeLength_[2];
    tr.tailDone = 0;
    tr.fadedOut = true;
    tailMask_ |= 1u << t;
    if (!going_) FlushTail(t);
    return;
  }
  FinishRecording(t);
}

void Board::FlushTail(int t) {
  Track& tr = tracks_[t];
  if (((tailMask_ >> t) & 1) != 0) Record(t, tr.tail, tr.next, false);
  if (((tailMask_ >> t) & 1) != 0) FinishRecording(t);
}

void Board::FlushTails() {
  for (int t = 0; t < kTracks; ++t) FlushTail(t);
}

// The transport stops where it is: every take ends, crossfade included.
void Board::Halt() {
  pausePending_ = false;
  going_ = false;
  for (int t = 0; t < kTracks; ++t)
    if ((recordMask_ >> t) & 1) EndRecording(t);
  recordMask_ = 0;
  FlushTails();
  output_->Settle();
}

void Board::FinishRecording(int t) {
  Track& tr = tracks_[t];
  tailMask_ &= ~(1u << t);
  tr.tail = 0;
  if (!tr.punchedIn) return;
  tr.punchedIn = false;
  if (tr.cluster != 0 && tr.filled > tr.in) Commit(t);
  if (tr.written)
    Post({75u << 16 | static_cast<uint32_t>(t), tr.filled | (tr.fadedOut ? 0x800000u : 0u)});
  tr.cluster = 0;
  tr.filled = 0;
  tr.resume = false;
  tr.written = false;
  tr.fadedIn = tr.fadedOut = tr.inFlagOwed = false;
}

// On the disk first, then announced. A cluster the disk refused is never
// announced: the punch ends with the last cluster on the disk (a seamless
// punch-out, the audio stops there), and the board reports a check
// condition whose sense (the drive's SCSI id in byte 1) the host fetches
// next.
bool Board::Commit(int t) {
  Track& tr = tracks_[t];
  // Whole clusters go to the disk: past the take's end the cluster is silent.
  std::fill(tr.buffer.begin() + tr.filled, tr.buffer.end(), 0);
  if (store_->Write(tr.cluster, 0, tr.buffer.data(), tr.buffer.size())) {
    tr.written = true;
    Post({68u << 16 | static_cast<uint32_t>(t), tr.cluster & 0xFFFFFF, tr.cluster >> 24,
          tr.in | (tr.inFlagOwed ? 0x800000u : 0u), tr.filled});
    tr.inFlagOwed = false;
    return true;
  }
  // The take resumes with a punch-in of its own, past the faded start.
  tr.inFlagOwed = false;
  if (tr.written) Post({75u << 16 | static_cast<uint32_t>(t), 0u});
  tr.written = false;
  sense_ = store_->LastSense();
  if (sense_.size() < 18 || (sense_[2] & 0x0F) == 0) {
    // Refused without sense (more than the cluster holds): a write error.
    sense_.assign(18, 0);
    sense_[0] = 0x70;
    sense_[2] = 3;
    sense_[7] = 10;
    sense_[12] = 0x0C;
  }
  sense_[1] = static_cast<uint8_t>(tr.cluster >> 28);
  Post({71u << 16 | 2u});
  return false;
}

// ---- controls --------------------------------------------------------------------------------

status_t Board::Status(uint32_t* record, size_t words) {
  uint32_t r[64] = {};
  uint64_t const stamp = static_cast<uint64_t>(last_);
  r[0] = static_cast<uint32_t>(stamp);
  r[1] = static_cast<uint32_t>(stamp >> 32);
  uint64_t const pos = static_cast<uint64_t>(position_);
  r[2] = static_cast<uint32_t>(pos & 0xFFFFFF);
  r[3] = static_cast<uint32_t>(pos >> 24);
  r[4] = static_cast<uint32_t>(counter_);
  r[5] = static_cast<uint32_t>(moved_);
  r[6] = (going_ ? 1u : 0u) | (recordMask_ != 0 ? 2u : 0u);
  r[7] = 0;
  // Word 8: the tracks recording now (the punch-out crossfade's tail too),
  // which the engine's status poll follows for the live waveform.
  for (int t = 0; t < kTracks; ++t) {
    if (going_ && (((recordMask_ | tailMask_) >> t) & 1) != 0) r[8] |= 1u << t;
    r[16 + t] = meters_[t] & 0xFFFFFF;
    meterWindows_[t].sinceRead = 0;
    meterWindows_[t].readSamples = 0;
  }
  std::memcpy(record, r, std::min<size_t>(words, 64) * 4);
  return B_OK;
}

status_t Board::Control(platform::DeviceFile&, uint32 op, void* data, size_t length) {
  std::lock_guard<std::mutex> lk(Mutex());
  Advance();
  auto* w = static_cast<uint32_t*>(data);
  switch (op) {
    case 101:  // reset into the boot loader
      stage_ = Stage::BootLoader;
      loaded_ = Loaded::None;
      going_ = goPending_ = pausePending_ = false;
      arms_[0].pending = arms_[1].pending = false;
      lead_ = 0;
      kelchipLoaded_ = false;
      return B_OK;
    case 102: {  // download
      if (stage_ != Stage::BootLoader || w == nullptr || length < 2) return kRefused;
      uint32_t const n = w[0];
      if (w[1] != 0 || length != n + 2) return kRefused;
      if (n == 4 && w[5] == 0xFF0000) {
        loaded_ = Loaded::Setup;  // PLL or SRAM set-up: runs and returns to the loader
        return B_OK;
      }
      uint32_t const sig = n > 0 ? w[2] : 0;
      loaded_ = sig == static_cast<uint32_t>(DspProgram::Configuration) ? Loaded::Configuration
                : sig == static_cast<uint32_t>(DspProgram::Standard)    ? Loaded::Standard
                : sig == static_cast<uint32_t>(DspProgram::Plus)        ? Loaded::Plus
                                                                        : Loaded::Unknown;
      return B_OK;
    }
    case 103: {  // start the program
      if (stage_ != Stage::BootLoader || w == nullptr) return kRefused;
      if (loaded_ == Loaded::Configuration) {
        w[0] = config_.model == 1 ? 1 : 0;
        loaded_ = Loaded::None;
        return B_OK;
      }
      Loaded const want = config_.model == 1 ? Loaded::Plus : Loaded::Standard;
      if (loaded_ != want) return kRefused;
      stage_ = Stage::Running;
      w[0] = 0;
      return B_OK;
    }
    case 104: {  // burst buffers: pointer-sized fields
      if (length != 6 || data == nullptr) return kRefused;
      auto* b = static_cast<uint64_t*>(data);
      b[4] = 0x10000 + static_cast<uint64_t>(index_) * 0x1000;  // the board's own status area
      b[5] = 64;
      return B_OK;
    }
    case 105:
      if (w == nullptr) return kRefused;
      w[0] =
          (config_.preloaded && stage_ == Stage::Running) ? (0x100u | (config_.model & 0xFF)) : 0u;
      return B_OK;
    case 110: {
      if (w == nullptr || length < 2 || w[0] != length) return kRefused;
      uint32_t const code = w[1] & 0xFFFF;
      if (std::find(refused_.begin(), refused_.end(), static_cast<int>(code)) != refused_.end())
        return kRefused;
      uint32_t result = 0;
      if (!Execute(w, static_cast<uint32_t>(length), &result)) return kRefused;
      if (observer_) observer_(std::vector<uint32_t>(w, w + length));
      result_ = result;
      resultPending_ = true;
      return B_OK;
    }
    case 111:
      if (!resultPending_ || w == nullptr) return B_TIMED_OUT;
      w[0] = result_;
      resultPending_ = false;
      return B_OK;
    case 112: return B_OK;
    case 113:
    case 115:
    case 114: {
      if (length != 2 || data == nullptr) return kRefused;
      auto* rec = static_cast<uint64_t*>(data);
      auto* p = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(rec[0]));
      size_t const n = static_cast<size_t>(rec[1]);
      if (n > 0 && p == nullptr) return kRefused;
      if (op == 114) {
        if (n == 0)
          dataOut_.clear();
        else
          dataOut_.assign(p, p + n);
      } else {
        std::vector<uint8_t> const& from = op == 113 ? dataIn_ : sense_;
        size_t const copied = std::min(n, from.size());
        if (n > 0) std::memset(p, 0, n);
        if (copied > 0) std::memcpy(p, from.data(), copied);
      }
      return B_OK;
    }
    case 120: {
      if (w == nullptr || length != 12) return kRefused;
      std::memset(w, 0, 12 * 4);
      w[0] = lost_;
      lost_ = 0;
      if (!fifo_.empty()) {
        auto const& m = fifo_.front();
        w[1] = static_cast<uint32_t>(std::min<size_t>(m.size(), 10));
        std::memcpy(w + 2, m.data(), w[1] * 4);
        fifo_.pop_front();
      }
      return B_OK;
    }
    case 121:
      if (w == nullptr || (length != 16 && length != 64)) return kRefused;
      return Status(w, length);
    default: return B_DEV_INVALID_IOCTL;
  }
}

bool Board::Execute(uint32_t const* cmd, uint32_t n, uint32_t* result) {
  if (stage_ != Stage::Running) return false;
  uint32_t const code = cmd[1] & 0xFFFF;
  auto word = [&](uint32_t i) { return i < n ? cmd[i] & 0xFFFFFF : 0u; };
  *result = 0;
  switch (code) {
    case 0:  // query
      switch (word(2)) {
        case 2: *result = static_cast<uint32_t>(counter_); return true;
        // The sync time: as of the last frame pulse, the current values before one.
        case 3: *result = static_cast<uint32_t>(latched_ ? latchCounter_ : counter_); return true;
        case 4:
          *result = static_cast<uint32_t>(latched_ ? latchPosition_ : position_) & 0xFFFFFF;
          return true;
        case 5:
          *result = static_cast<uint32_t>(
              static_cast<uint64_t>(latched_ ? latchPosition_ : position_) >> 24);
          return true;
        case 6: *result = 0x12; return true;
        case 7: *result = static_cast<uint32_t>(config_.kelchipVersion); return true;
        default: return false;
      }
    case 1:  // set parameter
      switch (word(2)) {
        case 16: position_ = PositionOf(word(3), word(4)); return true;
        case 19: Turn(word(3) != 0xFFFFFF); return true;
        case 21: position_ = PositionOf(word(3), word(4)); return true;
        case 26: playMask_ = word(4); return true;
        case 29: store_->SetSampleBits(static_cast<int>(word(3))); return true;
        case 50:
          store_->SetGeometry(static_cast<int>(word(3)), word(5) & 0x7FFF, word(6));
          return true;
        case 20:  // crossfades: per pair two gain steps and the length in 16 samples
          for (int i = 0; i < 3; ++i) {
            xfadeStep_[i] = word(3 + 3 * i);
            xfadeLength_[i] = word(5 + 3 * i) << 4;
          }
          return true;
        case 51:  // record mirror: only the Plus board mirrors, the other ignores it
          if (config_.model == 1)
            store_->SetMirror(word(3) == 0xFFFFFF ? -1 : static_cast<int>(word(3)),
                              word(4) == 0xFFFFFF ? -1 : static_cast<int>(word(4)));
          return true;
        case 17:
        case 18:
        case 22:
        case 23:
        case 27:
        case 28:
        case 48:
        case 52: return true;
        default: return false;
      }
    case 2:  // actions
      if (word(2) < 32 || word(2) > 37) return false;
      if (word(2) == 32) arms_[0].pending = arms_[1].pending = false;  // no automatic punch
      if (word(2) == 35) {
        going_ = goPending_ = pausePending_ = false;
        // The machine link's reset line holds and releases every linked
        // unit's counter together: from here on the counter counts the
        // host's time at this rate, as the counter of every other board
        // reset on the line does.
        uint64_t const total = static_cast<uint64_t>(last_) * Rate();
        counter_ = total / 1000000 + lead_;
        remainder_ = total % 1000000;
      }
      return true;
    case 3: {  // cue: ask for its play lists at once
      uint32_t const t = word(2);
      if (t >= kTracks) return false;
      Track& tr = tracks_[t];
      // The first batch after a cue came already: start in its entry
      // `index`, `offset` samples in (forward).
      if (!tr.fresh) tr.lists.clear();
      tr.played.clear();
      tr.owed = 0;
      tr.fresh = false;
      tr.turned = false;
      tr.entry = static_cast<int>(std::min<uint32_t>(word(3), 3));
      tr.offset = config_.model == 1 ? word(4) : word(4) << 4;
      tracks_[t].asked = false;
      tracks_[t].starved = false;
      AskForPlayLists(static_cast<int>(t));
      return true;
    }
    case 4:  // go; always answers "done"
      // The go counter is compared as the host's counters are, in 24 bits:
      // the linked units' counter counts the host's uptime in samples, so its
      // upper bits are anything while the host sends a 24-bit count.
      if (word(3) == kNow ||
          Signed24((word(2) - static_cast<uint32_t>(counter_)) & kCounterMask) <= 0) {
        goPending_ = false;
        going_ = true;
        Post({65u << 16 | 65});
      } else {
        goPending_ = true;
        goAt_ = word(2) & kCounterMask;
      }
      return true;
    case 5:  // pause: out of "going" before its "done"
      if (word(2) == kNow && word(3) == kNow) {
        FinishBlock();
        Halt();
        Post({65u << 16 | 64});
      } else {
        pausePending_ = true;
        pauseAt_ = PositionOf(word(2), word(3));
      }
      return true;
    case 6:  // arm
      if (word(2) == kNow && word(3) == kNow) {
        // The host schedules its automatic punches again after this.
        FinishBlock();
        StartRecording(word(4));
        monitorMask_ = word(5);
        arms_[0].pending = arms_[1].pending = false;
      } else {
        // One arm for later that records (a punch-in) and one that records
        // nothing (a punch-out); each replaces its own kind.
        PendingArm& a = arms_[word(4) != 0 ? 0 : 1];
        a.pending = true;
        a.at = PositionOf(word(2), word(3));
        a.record = word(4);
        a.monitor = word(5);
      }
      return true;
    case 14:  // routing: the inputs feed the recording tracks; the outputs carry nothing here
      for (uint32_t t = 0; t < 24; ++t) routedInputs_[t] = word(2 + t);
      routed_ = true;
      return true;
    case 7:
    case 8:
    case 20:
    case 22:
      if (code == 22) going_ = goPending_ = pausePending_ = false;
      return true;
    case 9:  // slip; without tracks the whole timeline slips, and the position with it
      if (word(2) == 0) {
        long long const samples = Signed24(word(3)) * (config_.model == 1 ? 1 : 16);
        position_ += samples;
        for (Track& tr : tracks_) Shift(tr, samples);
      }
      *result = word(3);
      return true;
    case 10: {  // more play lists
      uint32_t const t = word(2) & 0x7F;
      if (t >= kTracks || n < 3 + 16) return false;
      Track& tr = tracks_[t];
      if ((word(2) & 0x80) != 0) {
        // The first batch of a cue replaces whatever was queued; the cue
        // that follows asks for the next.
        tr.lists.clear();
        tr.played.clear();
        tr.owed = 0;
        tr.offset = 0;
        tr.entry = 0;
        tr.fresh = true;
        tr.turned = false;
        for (uint32_t i = 0; i < 16; ++i) tr.lists.push_back(cmd[3 + i]);
        tr.starved = false;
        tr.asked = true;
        return true;
      }
      if (tr.turned && tr.lists.size() > 16) tr.lists.resize(16);
      tr.turned = false;
      for (uint32_t i = 0; i < 16; ++i) tr.lists.push_back(cmd[3 + i]);
      tracks_[t].starved = false;
      tracks_[t].asked = false;
      if (tr.owed != 0) {
        long long const owed = tr.owed;
        tr.owed = 0;
        Shift(tr, owed);
      }
      AskForPlayLists(static_cast<int>(t));
      return true;
    }
    case 11: {  // more clusters
      int const group = static_cast<int>(word(2) & 0x7F);
      if (n < 3 + 128) return false;
      auto& pool = pools_[group];
      // The first batch after a mount or a new grouping: the clusters still
      // held may be in use by now.
      if ((word(2) & 0x80) != 0) pool.clear();
      for (uint32_t i = 0; i < 64; ++i) {
        uint32_t const id = Id(cmd[3 + 2 * i], cmd[4 + 2 * i]);
        if (id != 0) pool.push_back(id);
      }
      if (group < 16) clustersAsked_[group] = false;
      return true;
    }
    case 12:  // group tracks
      for (int t = 0; t < kTracks; ++t)
        if ((word(3) >> t) & 1) groups_[t] = word(2) == 255 ? 0 : static_cast<int>(word(2));
      return true;
    case 15:  // assign channels: a track that stops playing leaves the play set,
              // a track that starts (playing or recording) joins it again
      for (uint32_t i = 2; i < n && word(i) != 0xFFFFFF; ++i) {
        uint32_t const bit = 1u << (word(i) & 0x1F);
        if ((word(i) & 0xC0) == 0xC0)
          playMask_ &= ~bit;
        else if ((word(i) & 0xC0) == 0)
          playMask_ |= bit;
      }
      return true;
    case 16: *result = Scsi(cmd, n); return true;
    case 17: *result = ClusterOp(cmd, n); return true;
    case 18: *result = Munge(cmd, n); return true;
    case 19: *result = Reverse(cmd, n); return true;
    case 23: return DebugMemory(word(2), word(3), word(4), result);
    case 32: *result = Gain(cmd, n); return true;
    case 33: *result = static_cast<uint32_t>(ReadChip((word(2) >> 16) & 0x7F)) << 16; return true;
    case 34: WriteChip((word(2) >> 16) & 0x7F, static_cast<int>(word(2) >> 8) & 0xFF); return true;
    case 35: *result = Kelchip(cmd, n); return true;
    case 37: *result = word(2) ^ word(3); return true;
    default: return false;
  }
}

// The chip's program error code: 0 loaded, 2 length wrong, 3 not this chip's image.
// The debug command's X, Y and P memories: code 2 space + 1 writes, 2 space
// reads. An address past a memory is refused.
bool Board::DebugMemory(uint32_t code, uint32_t address, uint32_t value, uint32_t* result) {
  uint32_t const space = code / 2;
  if (space > 2 || address >= kDspMemoryWords) return false;
  std::vector<uint32_t>& memory = dspMemory_[space];
  if (memory.empty()) memory.assign(kDspMemoryWords, 0);
  if (code % 2 == 1) memory[address] = value & 0xFFFFFF;
  *result = memory[address];
  return true;
}

uint32_t Board::Kelchip(uint32_t const* cmd, uint32_t n) {
  if (n < 4 || cmd[2] != n - 3) return 2;
  // A short-length image's program begins with its 0xFFF2 (or 0xFFFF) marker.
  uint16_t sig = static_cast<uint16_t>(cmd[3] >> 8);
  if ((sig == 0xFFF2 || sig == 0xFFFF) && n > 4) sig = static_cast<uint16_t>(cmd[4] >> 8);
  bool ok;
  if (config_.model == 1)
    ok = sig == static_cast<uint16_t>(KelchipProgram::Plus) ||
         sig == static_cast<uint16_t>(KelchipProgram::PlusAltAdat);
  else
    ok = sig == static_cast<uint16_t>(config_.kelchipVersion != 0 ? KelchipProgram::Standard2
                                                                  : KelchipProgram::Standard) ||
         sig == static_cast<uint16_t>(KelchipProgram::StandardAltAdat);
  if (!ok) return 3;
  kelchipLoaded_ = true;
  return 0;
}

// Fills each destination cluster from its records: every source and
// continuation record adds a stretch of its cluster through a fade-in, a
// unity part and a fade-out; overlap records only bring clusters in.
uint32_t Board::Munge(uint32_t const* cmd, uint32_t n) {
  uint32_t i = 3;
  uint32_t const ops = cmd[2] & 0xFFFFFF;
  std::vector<int32_t> dest, src;
  for (uint32_t op = 0; op < ops; ++op) {
    if (i + 5 > n) return 0x0100;  // a malformed command: second status byte
    uint32_t const destId = Id(cmd[i], cmd[i + 1]);
    uint32_t const records = cmd[i + 2] & 0xFFFFFF;
    uint32_t const S = (cmd[i + 4] & 0xFFFFFF) + kGrid;
    i += 5;
    dest.assign(S, 0);
    for (uint32_t r = 0; r < records; ++r) {
      if (i + 13 > n) return 0x0100;
      uint32_t const* w = cmd + i;
      i += 13;
      if ((w[2] & 0xFFFFFF) == 0xFFFFFE) continue;  // overlap: fetched only
      uint32_t const id = Id(w[0], w[1]);
      uint32_t s = w[4] & 0xFFFFFF, d = w[5] & 0xFFFFFF;
      uint32_t const nIn = w[6] & 0xFFFFFF, nUnity = w[9] & 0xFFFFFF, nOut = w[10] & 0xFFFFFF;
      if (nIn + nUnity + nOut == 0) continue;
      src.assign(S, 0);
      store_->Read(id, 0, src.data(), S);
      auto add = [&](uint32_t count, int64_t gain, int64_t step) {
        for (uint32_t k = 0; k < count; ++k, ++s, ++d) {
          int64_t const g = std::clamp<int64_t>(gain + step * k, 0, kUnity);
          // 0x7FFFFF is unity: those samples pass unchanged.
          int64_t const v =
              g == kUnity ? src[s < S ? s : 0] : (int64_t(src[s < S ? s : 0]) * g) >> 23;
          if (s < S && d < S) dest[d] = Clamp24(dest[d] + v);
        }
      };
      add(nIn, Signed24(w[7]), Signed24(w[8]));
      add(nUnity, kUnity, 0);
      add(nOut, Signed24(w[11]), Signed24(w[12]));
    }
    store_->Write(destId, 0, dest.data(), S);
  }
  return 0;
}

uint32_t Board::Reverse(uint32_t const* cmd, uint32_t n) {
  uint32_t const count = cmd[2] & 0xFFFFFF, S = cmd[3] & 0xFFFFFF;
  if (n < 4 + 4 * count) return 0x0100;
  std::vector<int32_t> src(S), dst(S);
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t const* w = cmd + 4 + 4 * k;
    store_->Read(Id(w[0], w[1]), 0, src.data(), S);
    for (uint32_t j = 0; j < S; ++j) dst[j] = src[S - 1 - j];
    store_->Write(Id(w[2], w[3]), 0, dst.data(), S);
  }
  return 0;
}

uint32_t Board::Gain(uint32_t const* cmd, uint32_t n) {
  uint32_t const count = cmd[6] & 0xFFFFFF, S = cmd[7] & 0xFFFFFF;
  if (n < 8 + 4 * count) return 0x0100;
  // The gain word is a 24-bit fraction of 16 (0x7FFFFF: a gain of 16); the
  // fade adds a signed 24-bit step plus 24 further fraction bits a sample,
  // from the first sample of the first cluster on.
  int64_t const start = static_cast<int64_t>(cmd[2] & 0xFFFFFF) << 24;
  int64_t const whole = static_cast<int64_t>(static_cast<int32_t>((cmd[4] & 0xFFFFFF) << 8) >> 8);
  int64_t const step = whole * (int64_t(1) << 24) + static_cast<int64_t>(cmd[5] & 0xFFFFFF);
  __int128 const unit = static_cast<__int128>(8388607) << 24;  // a gain of 16
  std::vector<int32_t> buf(S);
  int64_t k = 0;
  for (uint32_t c = 0; c < count; ++c) {
    uint32_t const* w = cmd + 8 + 4 * c;
    store_->Read(Id(w[0], w[1]), 0, buf.data(), S);
    for (uint32_t j = 0; j < S; ++j, ++k) {
      __int128 const g = static_cast<__int128>(start) + static_cast<__int128>(step) * k;
      buf[j] = Clamp24(static_cast<int64_t>(static_cast<__int128>(buf[j]) * g * 16 / unit));
    }
    store_->Write(Id(w[2], w[3]), 0, buf.data(), S);
  }
  return 0;
}

uint32_t Board::ClusterOp(uint32_t const* cmd, uint32_t n) {
  uint32_t const op = cmd[2] & 0xFFFFFF;
  uint32_t const count = cmd[3] & 0xFFFFFF;
  // Whole clusters, as the disk holds them, not only the samples a track uses.
  uint32_t const S = std::max<uint32_t>(config_.samplesPerCluster, ClusterStore::kClusterBytes / 4);
  // A cluster the disk refused: a check condition with a write error's sense.
  auto refused = [this] {
    sense_.assign(18, 0);
    sense_[0] = 0x70;
    sense_[2] = 3;
    sense_[7] = 10;
    sense_[12] = 0x0C;
    return 0x02u;
  };
  if (op == 0) {
    if (count > 32 || n < 4 + 4 * count) return 0x0100;
    for (uint32_t k = 0; k < count; ++k) {
      auto const data = store_->Get(Id(cmd[4 + 2 * k], cmd[5 + 2 * k]), S);
      if (!store_->Write(Id(cmd[4 + 2 * count + 2 * k], cmd[5 + 2 * count + 2 * k]), 0, data.data(),
                         S))
        return refused();
    }
    return 0;
  }
  if (op == 3) {
    if (count > 32 || n < 4 + 2 * count) return 0x0100;
    std::vector<int32_t> const zero(S, 0);
    for (uint32_t k = 0; k < count; ++k)
      if (!store_->Write(Id(cmd[4 + 2 * k], cmd[5 + 2 * k]), 0, zero.data(), S)) return refused();
    return 0;
  }
  if (op == 1 || op == 2) return 0xFF;  // no backup device on this bus
  return 0x0100;
}

uint32_t Board::Scsi(uint32_t const* cmd, uint32_t n) {
  if (n < 8) return 0x0100;
  uint32_t const w2 = cmd[2] & 0xFFFFFF;
  int const device = static_cast<int>(w2 & 0xF);
  bool const write = (w2 & 0x800000) != 0;
  size_t const bytes = (w2 >> 4) & 0x7FFFF;
  uint8_t cdb[10];
  for (int k = 0; k < 3; ++k) {
    cdb[k] = static_cast<uint8_t>(cmd[4] >> (8 * k));
    cdb[3 + k] = static_cast<uint8_t>(cmd[5] >> (8 * k));
    cdb[6 + k] = static_cast<uint8_t>(cmd[6] >> (8 * k));
  }
  cdb[9] = static_cast<uint8_t>(cmd[7]);
  sense_.clear();
  if (!scsi_) return 0xFF;
  // The buffers stay from one transfer to the next: a cluster's worth of
  // fresh memory for each costs more than moving the bytes.
  if (!write) {
    dataIn_.assign(bytes, 0);
    return scsi_(device, cdb, false, dataIn_, sense_);
  }
  // A data phase of the command's own length goes to the disk as it came
  // (a write only reads it); any other is cut or padded in a copy.
  std::vector<uint8_t>* out = &dataOut_;
  if (dataOut_.size() != bytes) {
    scsiOut_.assign(dataOut_.begin(), dataOut_.begin() + std::min(bytes, dataOut_.size()));
    scsiOut_.resize(bytes);
    out = &scsiOut_;
  }
  uint8_t const status = scsi_(device, cdb, true, *out, sense_);
  store_->Forget(device);  // the host changed the disk under the board
  return status;
}

// ---- installation ----------------------------------------------------------------------------

namespace {

std::mutex installMutex;
std::shared_ptr<Board> installed[2];

char const* Path(int i) { return i == 0 ? "/dev/misc/morvu/t31/1" : "/dev/misc/morvu/t31/2"; }

}  // namespace

status_t InstallBoards(BoardConfig const& config, std::string* error) {
  std::lock_guard<std::mutex> lk(installMutex);
  if (installed[0] || installed[1]) return B_FILE_EXISTS;
  if (config.boards < 0 || config.boards > 2 || config.model < 0 || config.model > 1 ||
      config.samplesPerCluster == 0 || config.rate == 0) {
    if (error) *error = "bad board configuration";
    return B_BAD_VALUE;
  }
  auto store = config.store ? config.store : std::make_shared<ClusterStore>();
  std::shared_ptr<AudioSink> sink = MakeSink(config.output, config.rate, error);
  if (!sink) return B_BAD_VALUE;
  std::shared_ptr<AudioSource> source = MakeSource(config.input, config.rate, sink, error);
  if (!source) return B_BAD_VALUE;
  for (int i = 0; i < config.boards; ++i) {
    auto board = std::make_shared<Board>(i, config, store, source, sink);
    status_t const st = platform::DeviceRegistry::Get().Register(Path(i), board);
    if (st != B_OK) {
      for (int j = 0; j < i; ++j) {
        platform::DeviceRegistry::Get().Unregister(Path(j));
        installed[j].reset();
      }
      return st;
    }
    installed[i] = board;
  }
  return B_OK;
}

void UninstallBoards() {
  std::lock_guard<std::mutex> lk(installMutex);
  for (int i = 0; i < 2; ++i) {
    if (installed[i]) platform::DeviceRegistry::Get().Unregister(Path(i));
    installed[i].reset();
  }
}

std::shared_ptr<Board> InstalledBoard(int index) {
  std::lock_guard<std::mutex> lk(installMutex);
  return index == 0 || index == 1 ? installed[index] : nullptr;
}

}  // namespace sim::t31
