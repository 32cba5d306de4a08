#include "sim/scsi/AudioCdTarget.h"

#include <cstring>

#include "platform/devfs/Drivers.h"
#include "platform/kernel/Clock.h"

namespace sim {

namespace {

constexpr unsigned long kFramesPerSecond = 75;
// MSF 00:02:00 is LBA 0.
constexpr unsigned long kPregap = 150;

void Put32(unsigned char* p, unsigned long v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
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

AudioCdTarget::AudioCdTarget(std::vector<Track> t)
    : ScsiTarget(CdIdentity()), tracks(std::move(t)), loaded(!tracks.empty()) {}

void AudioCdTarget::Insert(std::vector<Track> t) {
  {
    std::lock_guard<std::mutex> g(stateLock);
    tracks = std::move(t);
    loaded = !tracks.empty();
    trayOpen = false;
    status = kNoStatus;
  }
  MediumChanged();
}

void AudioCdTarget::Remove() {
  {
    std::lock_guard<std::mutex> g(stateLock);
    tracks.clear();
    loaded = false;
    status = kNoStatus;
  }
  MediumChanged();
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
  Advance();
  return position;
}

unsigned long AudioCdTarget::Start(size_t track) const {
  unsigned long lba = 0;
  for (size_t i = 0; i < track && i < tracks.size(); i++) lba += tracks[i].frames;
  return lba;
}

unsigned long AudioCdTarget::LeadOut() const { return Start(tracks.size()); }

int AudioCdTarget::TrackOf(unsigned long lba) const {
  unsigned long start = 0;
  for (size_t i = 0; i < tracks.size(); i++) {
    if (lba < start + tracks[i].frames) return static_cast<int>(i) + 1;
    start += tracks[i].frames;
  }
  return 0;
}

void AudioCdTarget::Advance() {
  bigtime_t const now = platform::Clock::Get().Now();
  if (status == kPlaying) {
    unsigned long const moved = static_cast<unsigned long>(
        (now - since) * static_cast<bigtime_t>(kFramesPerSecond) / 1000000);
    if (moved > 0) {
      position += moved;
      since += static_cast<bigtime_t>(moved) * 1000000 / kFramesPerSecond;
    }
    if (position >= end) {
      position = end;
      status = kCompleted;
    }
  } else {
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
  std::unique_lock<std::mutex> lock(stateLock);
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
        if (trayOpen) status = kNoStatus;
      }
      return Good(r, 0);
    case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
      return Good(r, 0);
    case 0x25: {  // READ CAPACITY(10)
      unsigned char answer[8];
      Put32(answer, LeadOut() > 0 ? LeadOut() - 1 : 0);
      Put32(answer + 4, 2048);
      return Answer(r, answer, sizeof answer);
    }
    case 0x43: return ReadToc(r);
    case 0x42: return ReadSubChannel(r);
    case 0x47: {  // PLAY AUDIO MSF
      long const from = MsfToLba(c + 3);
      long const to = MsfToLba(c + 6);
      if (from < 0 || to < from || static_cast<unsigned long>(to) > LeadOut())
        return Check(r, 5, 0x21, 0x00);  // logical block address out of range
      int const track = TrackOf(static_cast<unsigned long>(from));
      if (track == 0 || !tracks[track - 1].audio) return Check(r, 5, 0x64, 0x00);  // illegal mode
      position = static_cast<unsigned long>(from);
      end = static_cast<unsigned long>(to);
      since = platform::Clock::Get().Now();
      status = from == to ? kCompleted : kPlaying;
      return Good(r, 0);
    }
    case 0x4B:  // PAUSE/RESUME: bit 0 of byte 8 resumes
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
    default: return Check(r, 5, 0x20, 0x00);
  }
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
  add(0xAA, true, LeadOut());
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
  if (!subQ) return Answer(r, answer, 4);
  if (r.cdb[3] != 1) return Check(r, 5, 0x24, 0x00);
  answer[3] = 12;
  answer[4] = 1;
  int const track = TrackOf(position);
  answer[5] = static_cast<unsigned char>(0x10 | (track > 0 && !tracks[track - 1].audio ? 4 : 0));
  answer[6] = static_cast<unsigned char>(track);
  answer[7] = 1;
  PutAddress(answer + 8, position, msf);
  unsigned long const relative = track > 0 ? position - Start(static_cast<size_t>(track - 1)) : 0;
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
  if (page != 0x0E && page != 0x3F) return Check(r, 5, 0x24, 0x00);
  unsigned char answer[8 + 16] = {};
  answer[1] = 8 + 16 - 2;
  unsigned char* p = answer + 8;
  p[0] = 0x0E;
  p[1] = 14;
  p[2] = 0x04;  // Immed: play commands return at once
  for (int port = 0; port < 4; port++) {
    p[8 + 2 * port] = static_cast<unsigned char>(port < 2 ? port + 1 : 0);
    p[9 + 2 * port] = volume[port];
  }
  return Answer(r, answer, sizeof answer);
}

int AudioCdTarget::ModeSelect(Request& r) {
  if (!r.out || r.length < 8 + 16) return Check(r, 5, 0x1A, 0x00);
  unsigned char const* p = r.data + 8 + (static_cast<size_t>(r.data[6]) << 8 | r.data[7]);
  if (p + 16 > r.data + r.length || (p[0] & 0x3F) != 0x0E) return Check(r, 5, 0x26, 0x00);
  for (int port = 0; port < 4; port++) volume[port] = p[9 + 2 * port];
  return Good(r, r.length);
}

}  // namespace sim
