// An optical drive holding an audio CD.
#include "sim/scsi/AudioCdTarget.h"

#include <algorithm>
#include <cstring>

#include "platform/devfs/Drivers.h"
#include "platform/kernel/Clock.h"
#include "sim/scsi/ScsiBytes.h"

namespace sim {

namespace {

constexpr unsigned long kFramesPerSecond = 75;
// MSF 00:02:00 is LBA 0.
constexpr unsigned long kPregap = 150;

constexpr size_t kAudioBlock = 2352;
constexpr size_t kDataBlock = 2048;

// Splits an address into minutes, seconds and frames behind a zero byte. LBA 10000 becomes 10150
// with the pregap: 10150 / 4500 = 2, 135 % 60 = 15 and 10150 % 75 = 25, so the bytes are 0, 2, 15,
// 25.
void PutMsf(unsigned char* p, unsigned long lba) {
  unsigned long const f = lba + kPregap;
  p[0] = 0;
  p[1] = static_cast<unsigned char>(f / (60 * kFramesPerSecond));
  p[2] = static_cast<unsigned char>((f / kFramesPerSecond) % 60);
  p[3] = static_cast<unsigned char>(f % kFramesPerSecond);
}
void PutAddress(unsigned char* p, unsigned long lba, bool msf) {
  if (msf)
    PutMsf(p, lba);
  else
    Put32(p, lba);
}
// Signed, because times before 00:02:00 lie below zero: 00:00:00 gives -150. PLAY AUDIO MSF tests
// for that before it casts to unsigned.
long MsfToLba(unsigned char const* p) {
  return (static_cast<long>(p[0]) * 60 + p[1]) * static_cast<long>(kFramesPerSecond) + p[2] -
         static_cast<long>(kPregap);
}

ScsiTarget::Identity CdIdentity() {
  ScsiTarget::Identity id;
  id.type = 5;
  id.removable = true;
  id.vendor = "MORVU";
  id.product = "AUDIO CD DRIVE";
  return id;
}

}  // namespace

// `loaded` looks at the member `tracks`, which is filled first because it is declared first; `t`
// has been moved from by then. Swapping the two declarations would break this.
AudioCdTarget::AudioCdTarget(std::vector<Track> t)
    : ScsiTarget(CdIdentity()), tracks(std::move(t)), loaded(!tracks.empty()) {}

// The empty track list makes the constructor leave `loaded` false, so it is set here: a blank disc
// is a medium without tracks. No lock is needed, as nobody else has the drive yet.
std::shared_ptr<AudioCdTarget> AudioCdTarget::Recordable(unsigned long capacityFrames) {
  auto drive = std::make_shared<AudioCdTarget>(std::vector<Track>{});
  drive->recordable = true;
  drive->capacity = capacityFrames;
  drive->loaded = true;
  return drive;
}

template <class Hold>
void AudioCdTarget::ChangeMedium(Hold hold) {
  {
    // `hold` runs inside this lock, so the callers' lambdas set the fields directly and must not
    // take stateLock again: std::mutex is not recursive.
    std::lock_guard<std::mutex> g(stateLock);
    written.clear();
    trackOpen = false;
    sessionClosed = false;
    status = kNoStatus;
    hold();
  }
  // Called once the lock is released and the fields already describe the new medium.
  MediumChanged();
}

void AudioCdTarget::InsertBlank(unsigned long capacityFrames) {
  ChangeMedium([&] {
    tracks.clear();
    recordable = true;
    capacity = capacityFrames;
    loaded = true;
    trayOpen = false;
  });
}

bool AudioCdTarget::Finalized() const {
  std::lock_guard<std::mutex> g(stateLock);
  return sessionClosed;
}

std::vector<unsigned char> AudioCdTarget::TrackData(int track) const {
  std::lock_guard<std::mutex> g(stateLock);
  // Tracks count from 1, the vector from 0. A pressed disc has nothing in `written`, so its tracks
  // come back empty too.
  if (track < 1 || static_cast<size_t>(track) > written.size()) return {};
  return written[static_cast<size_t>(track - 1)];
}

void AudioCdTarget::Insert(std::vector<Track> t) {
  ChangeMedium([&] {
    tracks = std::move(t);
    loaded = !tracks.empty();
    // From here on the commands of the second switch in Command(), such as WRITE(10), are refused
    // as unknown.
    recordable = false;
    trayOpen = false;
  });
}

void AudioCdTarget::Remove() {
  ChangeMedium([&] {
    tracks.clear();
    loaded = false;
  });
}

bool AudioCdTarget::TrayOpen() const {
  std::lock_guard<std::mutex> g(stateLock);
  return trayOpen;
}

unsigned char AudioCdTarget::PortVolume(int port) const {
  std::lock_guard<std::mutex> g(stateLock);
  return port >= 0 && port < 4 ? volume[port] : 0;
}

unsigned long AudioCdTarget::Position() {
  std::lock_guard<std::mutex> g(stateLock);
  // `position` is only as fresh as the last Advance(), so it is brought up to date before it is
  // read.
  Advance();
  return position;
}

// Takes an index from 0, not a track number. It adds up the lengths of the tracks before it, so an
// index at or past the end gives the lead-out.
unsigned long AudioCdTarget::Start(size_t track) const {
  unsigned long lba = 0;
  for (size_t i = 0; i < track && i < tracks.size(); i++) lba += tracks[i].frames;
  return lba;
}

unsigned long AudioCdTarget::LeadOut() const { return Start(tracks.size()); }

// Returns a track number from 1, or 0 at or past the lead-out. With tracks of 100 and 200 frames,
// LBA 99 is track 1, LBA 100 is track 2 and LBA 300 is 0. Callers must test for 0 before they
// subtract 1 to get an index.
int AudioCdTarget::TrackOf(unsigned long lba) const {
  unsigned long start = 0;
  for (size_t i = 0; i < tracks.size(); i++) {
    if (lba < start + tracks[i].frames) return static_cast<int>(i) + 1;
    start += tracks[i].frames;
  }
  return 0;
}

// Works out lazily where the play has got to; no thread moves the position. The caller must hold
// stateLock.
void AudioCdTarget::Advance() {
  bigtime_t const now = platform::Clock::Get().Now();
  if (status == kPlaying) {
    unsigned long const moved = static_cast<unsigned long>(
        (now - since) * static_cast<bigtime_t>(kFramesPerSecond) / 1000000);
    if (moved > 0) {
      position += moved;
      // Moves on by the whole frames counted, not to `now`, so the rest of a frame is kept. After
      // 20000 us one frame has passed: `since` goes on by 13333 us and the other 6667 us count
      // next time. Setting it to `now` would make frequent polling slow the play down.
      since += static_cast<bigtime_t>(moved) * 1000000 / kFramesPerSecond;
    }
    if (position >= end) {
      position = end;
      status = kCompleted;
    }
  } else {
    // While nothing plays the clock reference follows the time, so a pause adds no frames.
    since = now;
  }
}

status_t AudioCdTarget::Control(platform::DeviceFile& file, uint32 op, void* data, size_t length) {
  if (op == B_GET_GEOMETRY) {
    if (data == nullptr || length < sizeof(device_geometry)) return B_BAD_VALUE;
    device_geometry g{};
    g.bytes_per_sector = 2048;
    {
      std::lock_guard<std::mutex> lock(stateLock);
      // With one cylinder and one head, the sectors per track are the size of the whole disc.
      g.sectors_per_track = static_cast<uint32>(LeadOut());
    }
    g.cylinder_count = 1;
    g.head_count = 1;
    g.device_type = B_CD;
    g.removable = true;
    g.read_only = true;
    std::memcpy(data, &g, sizeof g);
    return B_OK;
  }
  return ScsiTarget::Control(file, op, data, length);
}

int AudioCdTarget::Command(Request& r) {
  unsigned char const* c = r.cdb;
  // Held for the whole command. The helpers called below read and change the state without locking
  // and must not lock it themselves.
  std::unique_lock<std::mutex> lock(stateLock);
  // Runs before the command is looked at, so a pause freezes the position as of now and a finished
  // play is already seen as completed.
  Advance();
  switch (c[0]) {
    case 0x00:  // TEST UNIT READY
      return Good(r, 0);
    case 0x03: {  // REQUEST SENSE: nothing pending
      unsigned char sense[18] = {0x70};
      sense[7] = 10;
      return Answer(r, sense, sizeof sense);
    }
    case 0x1B:  // START STOP UNIT: LoEj opens (Start 0) or closes (Start 1) the tray
      if (c[4] & 0x02) {
        trayOpen = (c[4] & 0x01) == 0;
        // Opening the tray ends a play. `loaded` stays as it is, so closing the tray brings the
        // same disc back, while HasMedium() is false in between.
        if (trayOpen) status = kNoStatus;
      }
      return Good(r, 0);
    case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
      return Good(r, 0);
    case 0x25: {  // READ CAPACITY(10)
      unsigned char answer[8];
      // The answer is the last block, not the number of blocks; the test keeps an empty disc from
      // wrapping below zero.
      Put32(answer, LeadOut() > 0 ? LeadOut() - 1 : 0);
      Put32(answer + 4, 2048);
      return Answer(r, answer, sizeof answer);
    }
    case 0x43: return ReadToc(r);
    case 0x42: return ReadSubChannel(r);
    case 0x47: {  // PLAY AUDIO MSF
      long const from = MsfToLba(c + 3);
      long const to = MsfToLba(c + 6);
      // `to` is the frame after the last one played, so it may equal the lead-out.
      if (from < 0 || to < from || static_cast<unsigned long>(to) > LeadOut())
        return Check(r, 5, 0x21, 0x00);  // logical block address out of range
      int const track = TrackOf(static_cast<unsigned long>(from));
      // A start right at the lead-out passes the range test but belongs to no track; testing for 0
      // first keeps the index valid. Only the track at the start is checked for audio.
      if (track == 0 || !tracks[track - 1].audio) return Check(r, 5, 0x64, 0x00);  // illegal mode
      position = static_cast<unsigned long>(from);
      end = static_cast<unsigned long>(to);
      since = platform::Clock::Get().Now();
      // An empty range is no error: it completes at once without playing.
      status = from == to ? kCompleted : kPlaying;
      return Good(r, 0);
    }
    case 0x4B:  // PAUSE/RESUME: bit 0 of byte 8 resumes
      // Resuming a running play and pausing a paused one are both accepted; with no play under
      // way, or after it completed, there is nothing to pause.
      if (status != kPlaying && status != kPaused) return Check(r, 5, 0x2C, 0x00);
      if (c[8] & 1) {
        since = platform::Clock::Get().Now();
        status = kPlaying;
      } else {
        status = kPaused;
      }
      return Good(r, 0);
    case 0x4E:  // STOP PLAY/SCAN
      status = kNoStatus;
      return Good(r, 0);
    case 0x5A: return ModeSense(r);
    case 0x55: return ModeSelect(r);
    case 0xBE: return ReadCd(r);
    default: break;
  }
  // The commands below exist only on a recordable drive; a pressed disc's drive answers them with
  // invalid command.
  if (!recordable) return Check(r, 5, 0x20, 0x00);
  switch (c[0]) {
    case 0x1A: {  // MODE SENSE(6): the header tells the disc
      // 11 is the length of the 12-byte answer without the length byte itself.
      unsigned char answer[12] = {11, DiscType()};
      return Answer(r, answer, sizeof answer);
    }
    case 0x2A: return Write(r);
    case 0x28: return ReadData(r);
    case 0x35: return Good(r, 0);  // SYNCHRONIZE CACHE: written at once
    case 0x5B: return CloseTrackSession(r);
    case 0x51: return DiscInformation(r);
    case 0x52: return TrackInformation(r);
    default: return Check(r, 5, 0x20, 0x00);
  }
}

// The closed session is tested first, since a finalized disc has tracks as well.
unsigned char AudioCdTarget::DiscType() const {
  if (sessionClosed) return 0x02;
  return tracks.empty() ? 0x10 : 0x12;
}

// Appends blocks at the lead-out, opening a track if none is open. All the checks come before the
// first change to the disc, so a refused write leaves it as it was.
int AudioCdTarget::Write(Request& r) {
  unsigned char const* c = r.cdb;
  unsigned long const lba = Get32(c + 2);
  unsigned long const count = static_cast<unsigned long>(c[7]) << 8 | c[8];
  if (!r.out || count == 0 || r.length % count != 0) return Check(r, 5, 0x24, 0x00);
  // The block size is not in the command; it follows from the transfer. 23520 bytes for 10 blocks
  // are 2352 each, thus audio; 20480 bytes would be 2048 each, thus data. The zero count was
  // refused above, before the division.
  size_t const block = r.length / count;
  if (block != kAudioBlock && block != kDataBlock) return Check(r, 5, 0x64, 0x00);
  // A finalized disc takes nothing more; writes go on where the last ended.
  if (sessionClosed || lba != LeadOut()) return Check(r, 5, 0x21, 0x02);
  if (lba + count > capacity) return Check(r, 5, 0x21, 0x00);
  bool const audio = block == kAudioBlock;
  if (!trackOpen) {
    if (tracks.size() >= 99) return Check(r, 5, 0x72, 0x05);  // no more track reservations
    // `tracks` and `written` grow together, so an index is good for both. The track starts with 0
    // frames and gets its length below, as later writes to it do.
    tracks.push_back({0, audio});
    written.emplace_back();
    trackOpen = true;
  } else if (tracks.back().audio != audio) {
    return Check(r, 5, 0x64, 0x00);
  }
  tracks.back().frames += count;
  written.back().insert(written.back().end(), r.data, r.data + r.length);
  return Good(r, r.length);
}

int AudioCdTarget::CloseTrackSession(Request& r) {
  unsigned char const function = r.cdb[2] & 0x07;
  // Closing a track when none is open succeeds too. The next write then starts a new track.
  if (function == 1) {
    trackOpen = false;
    return Good(r, 0);
  }
  // Finalizing also closes an open track. It is refused on a blank disc and on one already
  // finalized, and after it Write() takes nothing more.
  if (function == 2) {
    if (tracks.empty() || sessionClosed) return Check(r, 5, 0x2C, 0x00);
    trackOpen = false;
    sessionClosed = true;
    return Good(r, 0);
  }
  return Check(r, 5, 0x24, 0x00);
}

int AudioCdTarget::DiscInformation(Request& r) {
  unsigned char answer[34] = {0, 32};
  unsigned char const discStatus = sessionClosed ? 2 : tracks.empty() ? 0 : 1;
  unsigned char const sessionState = sessionClosed ? 3 : tracks.empty() ? 0 : 1;
  // A blank disc gives 0, an open one 1 << 2 | 1 = 0x05 and a finalized one 3 << 2 | 2 = 0x0E.
  answer[2] = static_cast<unsigned char>(sessionState << 2 | discStatus);
  answer[3] = 1;
  answer[4] = 1;
  answer[5] = 1;
  // A blank disc reports track 1, not 0, as its last track.
  answer[6] = static_cast<unsigned char>(std::max<size_t>(tracks.size(), 1));
  Put32(answer + 20, capacity);
  return Answer(r, answer, sizeof answer);
}

int AudioCdTarget::TrackInformation(Request& r) {
  // The track to come: where it starts and how much room it has.
  unsigned char answer[36] = {0, 34};
  answer[2] = static_cast<unsigned char>(tracks.size() + 1);
  answer[3] = 1;
  unsigned long const next = LeadOut();
  Put32(answer + 8, next);
  // On a finalized disc the next writable address and the free room stay zero, and the byte that
  // declares the address valid stays clear.
  if (!sessionClosed) {
    answer[7] = 0x01;  // next writable address valid
    Put32(answer + 12, next);
    Put32(answer + 16, capacity > next ? capacity - next : 0);
  }
  return Answer(r, answer, sizeof answer);
}

int AudioCdTarget::ReadCd(Request& r) {
  unsigned char const* c = r.cdb;
  unsigned long const lba = Get32(c + 2);
  unsigned long const count =
      static_cast<unsigned long>(c[6]) << 16 | static_cast<unsigned long>(c[7]) << 8 | c[8];
  if (!HasMedium()) return Check(r, 2, 0x3A, 0x00);
  if (lba + count > LeadOut()) return Check(r, 5, 0x21, 0x00);
  if (r.out || r.length < count * kAudioBlock) return Check(r, 5, 0x24, 0x00);
  for (unsigned long i = 0; i < count; i++) {
    int const track = TrackOf(lba + i);
    // Checked for each block, as a range can run from an audio track into a data track. Blocks
    // copied before the failing one stay in the buffer.
    if (track == 0 || !tracks[static_cast<size_t>(track - 1)].audio) return Check(r, 5, 0x64, 0x00);
    unsigned char* out = r.data + i * kAudioBlock;
    size_t const t = static_cast<size_t>(track - 1);
    // A pressed disc's samples are not modelled: silence.
    if (t < written.size()) {
      // The block's place within its own track: for a track that starts at LBA 300, LBA 302 lies
      // at 2 * 2352 = 4704.
      size_t const at = (lba + i - Start(t)) * kAudioBlock;
      std::memcpy(out, written[t].data() + at, kAudioBlock);
    } else {
      std::memset(out, 0, kAudioBlock);
    }
  }
  return Good(r, count * kAudioBlock);
}

int AudioCdTarget::ReadData(Request& r) {
  unsigned char const* c = r.cdb;
  unsigned long const lba = Get32(c + 2);
  unsigned long const count = static_cast<unsigned long>(c[7]) << 8 | c[8];
  if (!HasMedium()) return Check(r, 2, 0x3A, 0x00);
  if (lba + count > LeadOut()) return Check(r, 5, 0x21, 0x00);
  if (r.out || r.length < count * kDataBlock) return Check(r, 5, 0x24, 0x00);
  for (unsigned long i = 0; i < count; i++) {
    int const track = TrackOf(lba + i);
    size_t const t = static_cast<size_t>(track - 1);
    // The order of the tests matters: for track 0, `t` has wrapped to a huge index and must not
    // reach `tracks`. Data tracks of a pressed disc have no stored bytes and are refused as well.
    if (track == 0 || tracks[t].audio || t >= written.size()) return Check(r, 5, 0x64, 0x00);
    size_t const at = (lba + i - Start(t)) * kDataBlock;
    std::memcpy(r.data + i * kDataBlock, written[t].data() + at, kDataBlock);
  }
  return Good(r, count * kDataBlock);
}

int AudioCdTarget::ReadToc(Request& r) {
  bool const msf = (r.cdb[1] & 0x02) != 0;
  unsigned char const format = r.cdb[2] & 0x0F;
  if (format != 0) return Check(r, 5, 0x24, 0x00);
  std::vector<unsigned char> toc(4);
  toc[2] = 1;
  toc[3] = static_cast<unsigned char>(tracks.size());
  auto add = [&](unsigned char number, bool audio, unsigned long lba) {
    unsigned char d[8] = {0, static_cast<unsigned char>(0x10 | (audio ? 0 : 4)), number, 0};
    PutAddress(d + 4, lba, msf);
    toc.insert(toc.end(), d, d + 8);
  };
  for (size_t i = 0; i < tracks.size(); i++)
    add(static_cast<unsigned char>(i + 1), tracks[i].audio, Start(i));
  // The lead-out comes last, as number 0xAA, and tells the host where the last track ends.
  add(0xAA, true, LeadOut());
  // The length leaves out its own two bytes: two tracks and the lead-out make 4 + 3 * 8 = 28
  // bytes, so it says 26.
  size_t const length = toc.size() - 2;
  toc[0] = static_cast<unsigned char>(length >> 8);
  toc[1] = static_cast<unsigned char>(length);
  return Answer(r, toc.data(), toc.size());
}

int AudioCdTarget::ReadSubChannel(Request& r) {
  bool const msf = (r.cdb[1] & 0x02) != 0;
  bool const subQ = (r.cdb[2] & 0x40) != 0;
  unsigned char answer[16] = {};
  answer[1] = status;
  // Without the SubQ bit the host gets just the header, which holds the audio status.
  if (!subQ) return Answer(r, answer, 4);
  if (r.cdb[3] != 1) return Check(r, 5, 0x24, 0x00);
  answer[3] = 12;
  answer[4] = 1;
  int const track = TrackOf(position);
  answer[5] = static_cast<unsigned char>(0x10 | (track > 0 && !tracks[track - 1].audio ? 4 : 0));
  answer[6] = static_cast<unsigned char>(track);
  answer[7] = 1;
  PutAddress(answer + 8, position, msf);
  // A play that ran to the end of the disc stands at the lead-out, in no track; the track number
  // and the relative time are then 0.
  unsigned long const relative = track > 0 ? position - Start(static_cast<size_t>(track - 1)) : 0;
  // At position 400 in a track that starts at 300, the relative time is 100 frames, or 00:01:25,
  // while the absolute one is 00:07:25.
  if (msf) {  // a track-relative time has no pregap
    answer[13] = static_cast<unsigned char>(relative / (60 * kFramesPerSecond));
    answer[14] = static_cast<unsigned char>((relative / kFramesPerSecond) % 60);
    answer[15] = static_cast<unsigned char>(relative % kFramesPerSecond);
  } else {
    Put32(answer + 12, relative);
  }
  return Answer(r, answer, sizeof answer);
}

int AudioCdTarget::ModeSense(Request& r) {
  unsigned char const page = r.cdb[2] & 0x3F;
  // A recordable drive answers other pages with the bare header, so the host still learns the
  // medium type; a pressed disc's drive refuses them.
  if (recordable && page != 0x0E && page != 0x3F) {
    unsigned char header[8] = {0, 6, DiscType()};
    return Answer(r, header, sizeof header);
  }
  if (page != 0x0E && page != 0x3F) return Check(r, 5, 0x24, 0x00);
  unsigned char answer[8 + 16] = {};
  answer[1] = 8 + 16 - 2;
  if (recordable) answer[2] = DiscType();
  unsigned char* p = answer + 8;
  p[0] = 0x0E;
  p[1] = 14;
  p[2] = 0x04;  // Immed: play commands return at once
  for (int port = 0; port < 4; port++) {
    // Ports 0 and 1 play channels 1 and 2, the other two none. The volumes sit at the odd offsets
    // 9 to 15, where ModeSelect() reads them back.
    p[8 + 2 * port] = static_cast<unsigned char>(port < 2 ? port + 1 : 0);
    p[9 + 2 * port] = volume[port];
  }
  return Answer(r, answer, sizeof answer);
}

int AudioCdTarget::ModeSelect(Request& r) {
  if (!r.out || r.length < 8 + 16) return Check(r, 5, 0x1A, 0x00);
  // The page follows the 8-byte header and any block descriptors, whose length is in bytes 6 and
  // 7: with none it starts at byte 8, with 8 bytes of them at 16.
  unsigned char const* p = r.data + 8 + (static_cast<size_t>(r.data[6]) << 8 | r.data[7]);
  // The bounds test comes first, so p[0] is read only when the whole page lies in the data.
  if (p + 16 > r.data + r.length || (p[0] & 0x3F) != 0x0E) return Check(r, 5, 0x26, 0x00);
  for (int port = 0; port < 4; port++) volume[port] = p[9 + 2 * port];
  return Good(r, r.length);
}

}  // namespace sim
