// The simulated board's commands: status, control requests, and each command
// of the host's command buffer.
#include "sim/t31/Board.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/kernel/Errors.h"
#include "sim/t31/BoardShared.h"
#include "sim/t31/Firmware.h"

namespace sim::t31 {

namespace {

constexpr uint32_t kNow = 0xFFFFFF;
// Refusals are never -1: that answer of the message read means "not yet".
constexpr status_t kRefused = B_BAD_VALUE;

long long PositionOf(uint32_t lo, uint32_t hi) {
  return static_cast<long long>(static_cast<uint64_t>(hi) << 24 | (lo & 0xFFFFFF));
}

int32_t Clamp24(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -0x800000, 0x7FFFFF));
}

}  // namespace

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
  std::lock_guard<platform::DeviceMutex> lk(Mutex());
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
    case 0: return Query(cmd, n, result);
    case 1: return SetParameter(cmd, n);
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
    case 3: return CueTrack(cmd, n);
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
    case 10: return MorePlayLists(cmd, n);
    case 11: return MoreClusters(cmd, n);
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

// Query: word 2 names the item.
bool Board::Query(uint32_t const* cmd, uint32_t n, uint32_t* result) {
  auto word = [&](uint32_t i) { return i < n ? cmd[i] & 0xFFFFFF : 0u; };
  switch (word(2)) {
    case 2: *result = static_cast<uint32_t>(counter_); return true;
    // The sync time: as of the last frame pulse, the current values before one.
    case 3: *result = static_cast<uint32_t>(latched_ ? latchCounter_ : counter_); return true;
    case 4:
      *result = static_cast<uint32_t>(latched_ ? latchPosition_ : position_) & 0xFFFFFF;
      return true;
    case 5:
      *result =
          static_cast<uint32_t>(static_cast<uint64_t>(latched_ ? latchPosition_ : position_) >> 24);
      return true;
    case 6: *result = 0x12; return true;
    case 7: *result = static_cast<uint32_t>(config_.kelchipVersion); return true;
    default: return false;
  }
}

// Set parameter: word 2 names the parameter.
bool Board::SetParameter(uint32_t const* cmd, uint32_t n) {
  auto word = [&](uint32_t i) { return i < n ? cmd[i] & 0xFFFFFF : 0u; };
  switch (word(2)) {
    case 16: position_ = PositionOf(word(3), word(4)); return true;
    case 19: Turn(word(3) != 0xFFFFFF); return true;
    case 21: position_ = PositionOf(word(3), word(4)); return true;
    case 26: playMask_ = word(4); return true;
    case 29: store_->SetSampleBits(static_cast<int>(word(3))); return true;
    case 50: store_->SetGeometry(static_cast<int>(word(3)), word(5) & 0x7FFF, word(6)); return true;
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
}

// Cue one track: ask for its play lists at once.
bool Board::CueTrack(uint32_t const* cmd, uint32_t n) {
  auto word = [&](uint32_t i) { return i < n ? cmd[i] & 0xFFFFFF : 0u; };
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

bool Board::MorePlayLists(uint32_t const* cmd, uint32_t n) {
  auto word = [&](uint32_t i) { return i < n ? cmd[i] & 0xFFFFFF : 0u; };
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

bool Board::MoreClusters(uint32_t const* cmd, uint32_t n) {
  auto word = [&](uint32_t i) { return i < n ? cmd[i] & 0xFFFFFF : 0u; };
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

}  // namespace sim::t31
