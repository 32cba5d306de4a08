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
#include "sim/t31/BoardShared.h"
#include "sim/t31/Firmware.h"

namespace sim::t31 {

namespace {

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

}  // namespace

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
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  Advance();  // samples so far ran at the old rate
  rateProvider_ = std::move(provider);
}

void Board::SetOutput(std::shared_ptr<AudioSink> output) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  Advance();
  if (output) output_ = std::move(output);
}

void Board::SetInput(std::shared_ptr<AudioSource> input) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  Advance();  // what was recorded so far came from the old input
  if (input) input_ = std::move(input);
}

uint32_t Board::Rate() const {
  uint32_t const r = rateProvider_ ? rateProvider_() : config_.rate;
  return r > 0 ? r : config_.rate;
}

void Board::PostMessage(std::vector<uint32_t> const& words) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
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
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  refused_.push_back(code);
}

void Board::Silence(bool on) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  silent_ = on;
}

void Board::SetCommandObserver(std::function<void(std::vector<uint32_t> const&)> observer) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  observer_ = std::move(observer);
}

void Board::SetScsiDevice(ScsiDevice device) {
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
  scsi_ = std::move(device);
}

bool Board::Running() const {
  std::lock_guard<platform::DeviceMutex> lk(const_cast<Board*>(this)->Mutex());
  return stage_ == Stage::Running;
}
bool Board::Going() const {
  std::lock_guard<platform::DeviceMutex> lk(const_cast<Board*>(this)->Mutex());
  return going_;
}
std::array<uint32_t, 24> Board::RoutedInputs() const {
  std::lock_guard<platform::DeviceMutex> lk(const_cast<Board*>(this)->Mutex());
  return routedInputs_;
}

long long Board::Position() const {
  std::lock_guard<platform::DeviceMutex> lk(const_cast<Board*>(this)->Mutex());
  return position_;
}
uint32_t Board::Counter() const {
  std::lock_guard<platform::DeviceMutex> lk(const_cast<Board*>(this)->Mutex());
  return static_cast<uint32_t>(counter_);
}
uint64_t Board::Underruns() const {
  std::lock_guard<platform::DeviceMutex> lk(const_cast<Board*>(this)->Mutex());
  return underruns_;
}
uint64_t Board::SamplesMoved() const {
  std::lock_guard<platform::DeviceMutex> lk(const_cast<Board*>(this)->Mutex());
  return moved_;
}
int Board::KelchipRegister(int reg) const {
  std::lock_guard<platform::DeviceMutex> lk(const_cast<Board*>(this)->Mutex());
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
  std::lock_guard<platform::DeviceMutex> lk(const_cast<Board*>(this)->Mutex());
  return kelchipLoaded_;
}
size_t Board::QueuedMessages() const {
  std::lock_guard<platform::DeviceMutex> lk(const_cast<Board*>(this)->Mutex());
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
