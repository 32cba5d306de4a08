// The simulated T31 DSP board behind "/dev/misc/morvu/t31/N".
//
// It speaks the board's control codes, command records and message records
// word for word, boots only from valid firmware containers (Firmware.h), and
// is lazy and sample-accurate: before every control call it advances to the
// clock's "now" at the current sample rate, so a go or pause scheduled for a
// later counter or position happens on that exact sample. The rate comes
// from a rate provider (the clock chip drives it; by default the configured
// rate), so varispeed changes the pace at once. Audio moves in blocks of 16
// samples of the position: a pause or arm for "now" while going takes
// effect at the end of the block it finds, on the 16-sample edit grid.
//
// The firmware's own choices, which the recorder passes on without reading:
// set parameter 16 places the transport position; the counter counts samples
// since the board started, and after a reset-and-hold (action 35, the machine
// link's reset line) the host's time at the board's rate, the same on every
// board so reset; state word bit 0 is "going", bit 1 "recording";
// Arm's first mask is the set of tracks that record from its position on
// (the others end there); its monitor and audible masks record nothing.
// Recorded clusters lie on the song's time grid (counted from the host's
// song time zero): a take's first cluster holds silence before its first
// sample, its last silence after its end, and each is written whole.
// The board keeps one arm for later that records (a punch-in) and one that
// records nothing (a punch-out); an arm for now and the cancel of the
// automatic punch forget both.
// A slip without tracks moves the position and, with it, the place of every
// track in the audio it holds, so each plays what lies at the new position.
// A track can step back into the batches it played since its cue (a cue's
// first batch begins three clusters before the cue point) and forward into
// those queued; a step forward past its queue is taken up by the next lists.
// A more-play-lists command with bit 7 of its track word is the first batch
// of a cue and replaces the track's queue; the cue that follows starts in
// that batch's entry `index`, `offset` samples in (a cue without such a
// batch empties the queue). In reverse a batch plays entries 3 to 0, each
// from its out down to its in; a change of direction plays back through
// the batch being played, and the first batch sent after it replaces the
// ones queued behind.
// The gain-change command's words: gain = multiplier x 2^24 + fraction (unity
// 1 x 2^24), its change per sample (fraction extension << 24 | fraction) as
// a signed 48-bit value in units of 2^-48.
#pragma once

#include <array>
#include <atomic>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/devfs/DeviceRegistry.h"
#include "sim/t31/AudioIO.h"

namespace sim::t31 {

// The rates a project can be set to: the boards' clock runs at these.
inline constexpr long kRecorderRates[] = {32000,  44056,  44100,  47952,  48000,
                                          64000,  88112,  88200,  95904,  96000,
                                          128000, 176224, 176400, 191808, 192000};

// A SCSI device on the board's bus: answers the status byte (0 good, 2 check
// condition, 8 busy, 255 no device); `data` holds the bytes written, or
// receives the bytes read; `sense` is filled on a check condition.
typedef std::function<uint8_t(int device, uint8_t const* cdb, bool write,
                              std::vector<uint8_t>& data, std::vector<uint8_t>& sense)>
    ScsiDevice;

// The audio disks' clusters as the board sees them, shared by both boards:
// int32 samples, a cluster never written reads as silence. Kept in memory
// only, or on the disks of a SCSI bus (UseDisks).
class ClusterStore {
 public:
  static constexpr uint32_t kClusterBytes = 0x20000;
  static constexpr uint32_t kSectorsPerCluster = kClusterBytes / 512;

  void Read(uint32_t id, uint32_t offset, int32_t* out, size_t n) const;
  // false when the disk refused the cluster: then nothing of it is kept.
  bool Write(uint32_t id, uint32_t offset, int32_t const* in, size_t n);
  // The sense data of the last transfer the disk refused; empty when none.
  std::vector<uint8_t> LastSense() const;
  bool Has(uint32_t id) const;
  // Up to `n` samples of a cluster (zeros where never written).
  std::vector<int32_t> Get(uint32_t id, size_t n) const;

  // Puts the clusters on the disks of `bus`: cluster (disk, raw) at sector
  // raw x 256 of that disk's SCSI id (128 KB clusters of 512-byte sectors,
  // as the host's cluster transfers count them), its samples as 32-bit
  // big-endian words from the cluster's start. Writes go through to the
  // disk; a cluster not in memory is read from it.
  void UseDisks(ScsiDevice bus);
  // Drops what memory holds of one disk's clusters (the host wrote to it).
  void Forget(int disk);
  // A disk's clusters as the host set them (sectors per cluster, the sector
  // of cluster 0), and the samples' size on every disk (24 or 16 bits:
  // three or two bytes, little-endian as a wave file's, 16 bits keeping the
  // top of the 24; otherwise 32-bit big-endian words). A disk not set keeps
  // 256 sectors from sector 0.
  void SetGeometry(int disk, uint32_t sectorsPerCluster, uint32_t firstSector);
  void SetSampleBits(int bits);
  // The Plus board's record mirror: every cluster written to the source
  // disk is written to the same sectors of the destination disk too (-1
  // either: none). A refused mirror write refuses the cluster.
  void SetMirror(int source, int destination);
  // Samples a cluster of the disk holds; 0 when its geometry was not set.
  uint32_t SamplesPerCluster(int disk) const;
  // With disks the store is a cache of at most this many clusters (the
  // oldest go first), so a long recording does not fill the memory.
  static constexpr size_t kCachedClusters = 512;
  size_t CachedClusters() const;

 private:
  uint8_t Transfer(uint32_t id, bool write, std::vector<uint8_t>& bytes, int device = -1) const;
  std::vector<int32_t>* Cached(uint32_t id) const;
  // The cluster just put in memory; with disks, evicts the oldest others.
  void Keep(uint32_t id) const;
  // Storage for one more cluster of n samples, taken from the evicted ones
  // where it can be: a recording turns over the whole cache every few
  // seconds, and fresh cluster-sized blocks cost page faults each time.
  std::vector<int32_t> Spare(size_t n) const;
  void Drop(std::unordered_map<uint32_t, std::vector<int32_t>>::iterator it) const;
  mutable std::mutex mutex_;
  mutable std::unordered_map<uint32_t, std::vector<int32_t>> clusters_;
  mutable std::deque<uint32_t> order_;
  mutable std::vector<std::vector<int32_t>> spare_;
  mutable std::vector<uint8_t> bytes_;  // one cluster's bytes on their way to or from a disk
  struct Geometry {
    uint32_t sectors = kSectorsPerCluster;
    uint32_t first = 0;
    bool set = false;
  };
  Geometry geometry_[16];
  uint32_t bytesPerSample_ = 4;
  uint32_t ClusterBytesOf(uint32_t id) const { return geometry_[id >> 28].sectors * 512; }
  uint32_t SamplesOf(uint32_t id) const { return ClusterBytesOf(id) / bytesPerSample_; }
  ScsiDevice disks_;
  mutable std::vector<uint8_t> lastSense_;
  int mirrorSource_ = -1;
  int mirrorDestination_ = -1;
};

struct BoardConfig {
  int boards = 1;          // 0, 1 or 2 device files
  int model = 0;           // 0 standard, 1 Plus
  bool preloaded = false;  // firmware already running (the driver skips the download)
  uint32_t rate = 48000;
  int kelchipVersion = 0;
  int syncProcessorBoard = 0;  // the board that carries the sync card; -1 none
  uint32_t samplesPerCluster = 16384;
  std::string input = "counter";
  std::string output = "null";
  std::shared_ptr<ClusterStore> store;  // made when null
};

class Board : public platform::DeviceHandler {
 public:
  static constexpr size_t kFifoEntries = 1024;
  static constexpr int kTracks = 24;

  Board(int index, BoardConfig const& config, std::shared_ptr<ClusterStore> store,
        std::shared_ptr<AudioSource> input, std::shared_ptr<AudioSink> output);

  status_t Control(platform::DeviceFile& file, uint32 op, void* data, size_t length) override;
  // A command's effect (a rate, a clock source, a bus reset, a cue) is
  // there when it returns: no settling time is needed, unless a test asks
  // for the timing a real board is given.
  bool SettlesAtOnce() const override { return settlesAtOnce_.load(); }
  void SettlesAtOnce(bool on) { settlesAtOnce_ = on; }

  // The current sample rate; by default the installed clock chip's
  // (sim::spc::ClockChipSampleRate), the configured rate without one. Null
  // or an answer of 0: the configured rate.
  void SetRateProvider(std::function<uint32_t()> provider);
  // Puts another output in place (a bench's checker, say); what played so
  // far went to the old one.
  void SetOutput(std::shared_ptr<AudioSink> output);
  void SetInput(std::shared_ptr<AudioSource> input);
  uint32_t Rate() const;

  // Faults and hooks for tests and the machine.
  void PostMessage(std::vector<uint32_t> const& words);
  void RefuseCommand(int code);  // the board refuses commands with this code
  // A board that stops answering: it still takes commands and runs, but
  // sends none of its own messages (done, play-list and cluster requests).
  void Silence(bool on);
  void SetScsiDevice(ScsiDevice device);
  // Sees every command record the board accepts, as it came.
  void SetCommandObserver(std::function<void(std::vector<uint32_t> const&)> observer);

  // State, as of the last control call.
  bool Running() const;
  bool Going() const;
  long long Position() const;
  // The input each track records from, as the last routing command gave it
  // (24 bits; 24 to 27 are the 2-channel digital slots).
  std::array<uint32_t, 24> RoutedInputs() const;
  uint32_t Counter() const;
  uint64_t SamplesMoved() const;
  // Times a playing track ran out of play lists.
  uint64_t Underruns() const;
  int KelchipRegister(int reg) const;
  bool KelchipLoaded() const;
  size_t QueuedMessages() const;
  std::shared_ptr<ClusterStore> Store() const { return store_; }
  std::shared_ptr<AudioSink> Output() const { return output_; }

 private:
  std::atomic<bool> settlesAtOnce_{true};
  enum class Stage { Off, BootLoader, Running };
  enum class Loaded { None, Setup, Configuration, Standard, Plus, Unknown };
  struct Track {
    std::deque<uint32_t> lists;  // four words an entry: cluster lo, hi, in, out
    uint32_t offset = 0;         // samples played of the head entry
    bool asked = false;          // a request for play lists is outstanding
    bool starved = false;
    bool fresh = false;   // the first batch of a cue, the cue still to come
    bool turned = false;  // the direction changed: queued batches are stale
    int entry = 0;        // the entry of the head batch being played
    // Batches played through since the last cue or turn, newest last: a
    // slip of the timeline may step back into them.
    std::deque<uint32_t> played;
    long long owed = 0;  // samples of a slip still to skip when more lists come
    // Recording.
    uint32_t cluster = 0;
    uint32_t in = 0;      // where the take's audio begins in the cluster
    uint32_t filled = 0;  // where it ends so far
    bool placed = false;  // the cluster's place on the grid is known
    std::vector<int32_t> buffer;
    // The disk refused a cluster of the recording: the punch ended with the
    // last cluster on the disk, and the next cluster starts a punch of its
    // own at its position, so the host's stream stays in place.
    bool resume = false;
    bool punchedIn = false;  // its punch-in is reported
    // A cluster of the punch is announced since its punch-in: a punch-out is
    // owed (the host ends a punch only where it holds audio).
    bool written = false;
    // A crossfaded punch (the track played audio where it punched in): its first
    // cluster carries the in-fade flag, and after the punch-out the track
    // records on for the punch-out crossfade. The standard board records the
    // two fades into the audio; the Plus board leaves them to the host's render.
    bool fadedIn = false;
    bool inFlagOwed = false;  // the first cluster of the punch is still to be announced
    bool fadedOut = false;    // the punch-out's crossfade is recorded
    uint64_t recorded = 0;    // samples recorded since the punch-in
    uint32_t tail = 0;        // samples of the punch-out crossfade still to record
    uint32_t tailDone = 0;
    long long next = 0;  // position of the next sample recorded
  };

  void Advance();
  void AdvanceTo(bigtime_t now);
  void FinishBlock();
  void Run(uint64_t samples);
  void Move(uint32_t n);
  void Play(int t, uint32_t n);
  void AskForPlayLists(int t);
  void Turn(bool forward);
  void Shift(Track& tr, long long samples);
  void Retire(Track& tr);
  long long Ahead(long long at) const;
  void Record(int t, uint32_t n, long long first, bool playsAudio);
  void PreFade(Track& tr, int32_t* samples, uint32_t k) const;
  bool PlaysAudio(int t) const;
  void StartRecording(uint32_t mask);
  void EndRecording(int t);
  void FinishRecording(int t);
  void FlushTail(int t);
  void FlushTails();
  void Halt();
  // Writes a recorded cluster and announces it, or reports the check
  // condition of a disk that refused it.
  bool Commit(int t);
  void Post(std::initializer_list<uint32_t> words);
  bool Execute(uint32_t const* cmd, uint32_t n, uint32_t* result);
  bool Query(uint32_t const* cmd, uint32_t n, uint32_t* result);
  bool SetParameter(uint32_t const* cmd, uint32_t n);
  bool CueTrack(uint32_t const* cmd, uint32_t n);
  bool MorePlayLists(uint32_t const* cmd, uint32_t n);
  bool MoreClusters(uint32_t const* cmd, uint32_t n);
  uint32_t Kelchip(uint32_t const* cmd, uint32_t n);
  bool DebugMemory(uint32_t code, uint32_t address, uint32_t value, uint32_t* result);
  int ReadChip(int reg) const;
  void WriteChip(int reg, int value);
  uint32_t Munge(uint32_t const* cmd, uint32_t n);
  uint32_t Gain(uint32_t const* cmd, uint32_t n);
  uint32_t Reverse(uint32_t const* cmd, uint32_t n);
  uint32_t ClusterOp(uint32_t const* cmd, uint32_t n);
  uint32_t Scsi(uint32_t const* cmd, uint32_t n);
  status_t Status(uint32_t* record, size_t words);
  uint32_t Pool(int group);

  int index_;
  BoardConfig config_;
  std::shared_ptr<ClusterStore> store_;
  std::shared_ptr<AudioSource> input_;
  std::shared_ptr<AudioSink> output_;
  std::function<uint32_t()> rateProvider_;

  Stage stage_ = Stage::Off;
  Loaded loaded_ = Loaded::None;
  bool kelchipLoaded_ = false;
  uint8_t kelchip_[128] = {};
  // X, Y and P memory of 24-bit words, made on first use.
  static constexpr uint32_t kDspMemoryWords = 0x10000;
  std::vector<uint32_t> dspMemory_[3];
  std::vector<int> refused_;
  bool silent_ = false;
  ScsiDevice scsi_;
  std::function<void(std::vector<uint32_t> const&)> observer_;
  std::vector<uint8_t> dataOut_, dataIn_, sense_;
  std::vector<uint8_t> scsiOut_;  // a write's bytes cut or padded to its length, kept for the next

  std::deque<std::vector<uint32_t>> fifo_;
  uint32_t lost_ = 0;
  bool resultPending_ = false;
  uint32_t result_ = 0;

  // Time.
  bigtime_t last_ = 0;
  uint64_t remainder_ = 0;  // µs x rate not yet a whole sample
  uint64_t lead_ = 0;       // samples run ahead of the clock to finish a block
  uint64_t counter_ = 0;
  uint64_t moved_ = 0;
  uint64_t underruns_ = 0;
  long long position_ = 0;
  bool latched_ = false;  // by the sync card's frame line
  uint64_t latchCounter_ = 0;
  long long latchPosition_ = 0;
  bool going_ = false;
  bool forward_ = true;
  bool goPending_ = false;
  uint32_t goAt_ = 0;  // 24 bits
  bool pausePending_ = false;
  long long pauseAt_ = 0;
  struct PendingArm {
    bool pending = false;
    long long at = 0;
    uint32_t record = 0;  // the tracks that record from there
    uint32_t monitor = 0;
  };
  PendingArm arms_[2];  // the punch-in, the punch-out
  uint32_t playMask_ = 0, recordMask_ = 0;
  uint32_t monitorMask_ = 0;  // tracks whose input is heard (and metered)
  static constexpr uint32_t kInputMeterSamples = 2048;
  void MeterInputs(uint64_t samples);
  // A playing or recording track's meter: the peak since the last status
  // read, over at least the latest kMeterWindowSamples (two windows of it).
  static constexpr uint32_t kMeterWindowSamples = 256;
  struct MeterWindow {
    uint32_t before = 0;  // the peak of the window before
    uint32_t peak = 0;
    uint32_t samples = 0;
    uint32_t sinceRead = 0;  // the peak since the last status read
    uint32_t readSamples = 0;
  };
  MeterWindow meterWindows_[kTracks];
  void Meter(int t, int32_t const* samples, uint32_t n);
  uint32_t tailMask_ = 0;  // tracks recording their punch-out crossfade
  // The crossfade lengths in samples and the gain steps a sample of the
  // play, punch-in and punch-out crossfades, as the host set them (0: none).
  uint32_t xfadeLength_[3] = {};
  uint32_t xfadeStep_[3] = {};
  std::array<uint32_t, 24> routedInputs_{};
  bool routed_ = false;  // a routing command came: tracks record their routed input
  uint32_t meters_[kTracks] = {};
  Track tracks_[kTracks];
  int groups_[kTracks];
  std::unordered_map<int, std::deque<uint32_t>> pools_;
  bool clustersAsked_[16] = {};
  std::vector<int32_t> scratch_;
};

// Registers "/dev/misc/morvu/t31/1" (and "/2") for the configured boards;
// B_FILE_EXISTS when boards are installed already, B_BAD_VALUE for a bad
// audio input or output (`error` says which). The machine calls it before the
// runtime starts; tests call it directly.
status_t InstallBoards(BoardConfig const& config, std::string* error = nullptr);
// Files already open stay served until closed.
void UninstallBoards();
// The installed board of index 0 or 1, null when none.
std::shared_ptr<Board> InstalledBoard(int index);

}  // namespace sim::t31
