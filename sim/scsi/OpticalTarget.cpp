// The simulated optical drives: rewritable discs, and the write-once discs a
// session at a time.
#include "sim/scsi/ScsiTarget.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "sim/scsi/ScsiBytes.h"

namespace sim {

// ---- optical drives -----------------------------------------------------------------------

namespace {

// FindProfile() picks a row by its name. A row with nonzero writeOnceBlocks gets the recorded
// state and the commands of RecordedCommand(); the others, the writable cd-r among them, do not.
OpticalTarget::Profile const kProfiles[] = {
    {"cd-rom", "MORVU", "CD-ROM DRIVE", 0x01, -1, "", false, 0x0008, 0},
    {"cd-da", "MORVU", "CD-ROM DRIVE", 0x12, -1, "", false, 0x0008, 0},
    {"cd-r", "MORVU", "CD-RW DRIVE", 0x10, -1, "", true, 0x0009, 0},
    {"cd-rw", "MORVU", "CD-RW DRIVE", 0x20, -1, "", true, 0x000A, 0},
    {"dvd-rom", "MORVU", "DVD-ROM DRIVE", 0x40, 0, "", false, 0x0010, 0},
    {"dvd-r", "MORVU", "DVD-RW DRIVE", 0x40, 2, "", true, 0x0011, 2298496},
    {"dvd-rw", "MORVU", "DVD-RW DRIVE", 0x40, 3, "", true, 0x0014, 0},
    {"dvd+rw", "MORVU", "DVD-RW DRIVE", 0x40, 9, "", true, 0x001A, 0},
    {"dvd+r", "MORVU", "DVD-RW DRIVE", 0x40, 10, "", true, 0x001B, 2295104},
    {"dvd-ram", "MATSHITA", "LF-D200", 0x40, 1, "", true, 0x0012, 0},
    {"dvd-ram-hitachi", "HITACHI", "DVD-RAM GF-2050", 0x40, 1, "", true, 0x0012, 0},
    {"dvd-ram-hlds", "HL-DT-ST", "DVD-RAM GH22NS30", 0x40, 1, "", true, 0x0012, 0},
    {"bd-re", "MATSHITA", "SW-5584", 0x40, -1, "BDW", true, 0x0043, 0},
    {"bd-r", "MATSHITA", "SW-5584", 0x40, -1, "BDR", true, 0x0041, 12219392},
    {"bd-rom", "MATSHITA", "SW-5584", 0x40, -1, "BDO", false, 0x0040, 0},
};

// A function of the profile alone, since the base class is built from it before the target's own
// members exist.
ScsiTarget::Identity OpticalIdentity(OpticalTarget::Profile const& p) {
  ScsiTarget::Identity id;
  id.type = 5;
  id.removable = true;
  id.vendor = p.vendor;
  id.product = p.product;
  return id;
}

}  // namespace

// The match is exact. The pointer leads into the static table and stays valid; an unknown name
// gives nullptr, which the caller must check.
OpticalTarget::Profile const* OpticalTarget::FindProfile(std::string const& name) {
  for (auto const& p : kProfiles)
    if (name == p.name) return &p;
  return nullptr;
}

OpticalTarget::OpticalTarget(Profile const& p, std::string imagePath)
    : DiskTarget(OpticalIdentity(p), std::move(imagePath), 2048, !p.writable), profile(p) {
  // The capabilities page: what a writer writes (CD-R, CD-RW, DVD-R, DVD-RAM).
  if (p.writable) {
    std::vector<unsigned char> capabilities(20, 0);
    capabilities[0] = 0x2A;
    // The page length without its two header bytes: 20 - 2.
    capabilities[1] = 18;
    capabilities[2] = 0x3F;
    capabilities[3] = 0x33;
    SetModePage(capabilities);
  }
  // Done in the body, because LoadDisc() needs the image path and the recorded size from the
  // finished base class.
  if (p.writeOnceBlocks != 0) LoadDisc();
}

// `*handled` tells whether the command was answered here. When it is false, the returned kGood
// means nothing and the caller must deal with the command itself. A `break` in the switch leads
// there. Write-once discs offer each command to RecordedCommand() first.
int OpticalTarget::MediumCommand(Request& r, bool* handled) {
  if (profile.writeOnceBlocks != 0) {
    int const status = RecordedCommand(r, handled);
    if (*handled) return status;
  }
  *handled = true;
  unsigned char const* c = r.cdb;
  unsigned char answer[128] = {};
  switch (c[0]) {
    case 0x46: return Configuration(r);
    case 0x25:  // READ CAPACITY of a DVD-RAM or BD-RE never formatted: it has none
      if (Formattable() && Blocks() == 0) return Check(r, 3, 0x31, 0x00);
      break;
    case 0xAD: {  // READ DISC STRUCTURE
      bool const bd = (c[1] & 0x0F) == 1;
      unsigned char const format = c[7];
      if (bd) {
        if (profile.bdType[0] == 0) return Check(r, 5, 0x30, 0x02);
        // The length leaves out its own two bytes: 128 - 2. A format not named below gets this
        // header and zeros, not an error.
        Put16(answer, 126);
        if (format == 0x00) std::memcpy(answer + 12, profile.bdType, 3);
        if (format == 0xC0) answer[4] = WriteProtected() ? 0x04 : 0x00;
        return Answer(r, answer, sizeof answer);
      }
      if (profile.bookType < 0) return Check(r, 5, 0x30, 0x02);
      Put16(answer, 126);
      // The book type goes into the upper four bits: DVD-RAM, type 1, gives 0x11, and DVD+RW, type
      // 9, gives 0x91.
      if (format == 0x00) answer[4] = static_cast<unsigned char>(profile.bookType << 4 | 1);
      if (format == 0x09 || format == 0xC0) answer[4] = WriteProtected() ? 0x04 : 0x00;
      return Answer(r, answer, sizeof answer);
    }
    case 0x23: {  // READ FORMAT CAPACITIES
      unsigned long long const blocks = Blocks();
      answer[3] = 8;
      // The field has 32 bits, so a larger block count is capped, not cut to its low bits.
      Put32(answer + 4,
            static_cast<unsigned long>(std::min<unsigned long long>(blocks, 0xFFFFFFFF)));
      answer[8] = blocks != 0 ? 0x02 : 0x01;  // formatted / unformatted
      Put32(answer + 8, 2048);
      // Has to follow the Put32 above, which fills bytes 8 to 11 with the block length; the
      // formatted or unformatted code shares that field's first byte.
      answer[8] = blocks != 0 ? 0x02 : 0x01;
      return Answer(r, answer, 12);
    }
    case 0xAC: {  // GET PERFORMANCE: one write-speed descriptor
      Put32(answer, 20);
      // An open write-once disc can be written to its end.
      unsigned long long const end =
          profile.writeOnceBlocks != 0 && !sessionClosed ? profile.writeOnceBlocks : Blocks();
      Put32(answer + 8 + 4,
            static_cast<unsigned long>(std::min<unsigned long long>(end, 0xFFFFFFFF)));
      Put32(answer + 8 + 8, 11080);         // kB/s, 8x DVD
      Put32(answer + 8 + 12, kWriteSpeed);  // 4x
      return Answer(r, answer, 72);
    }
    case 0xB6: {  // SET STREAMING: one performance descriptor
      if (!r.out || r.length != 28 || c[10] != 28) return Check(r, 5, 0x24, 0x00);
      std::lock_guard<std::mutex> guard(pageLock);
      // Kept for LastStreaming() and for Pace(), which takes the write speed from it.
      lastStreaming.assign(r.data, r.data + 28);
      return Good(r, r.length);
    }
    case 0xBB: {  // SET CD SPEED
      std::lock_guard<std::mutex> guard(pageLock);
      cdSpeed = {static_cast<unsigned>((c[2] << 8) | c[3]),
                 static_cast<unsigned>((c[4] << 8) | c[5])};
      return Good(r, 0);
    }
    case 0x04: return Format(r);
    // Asking this does not move the format on: only REQUEST SENSE uses up the steps, so a host
    // that polls with TEST UNIT READY alone stays at not ready.
    case 0x00: {  // TEST UNIT READY while a format runs: not ready, format in progress
      std::lock_guard<std::mutex> guard(pageLock);
      if (formatPending.empty()) break;
      return Check(r, 2, 0x04, 0x04);
    }
    case 0x03: {  // REQUEST SENSE while a format runs: its progress
      std::lock_guard<std::mutex> guard(pageLock);
      if (formatPending.empty()) break;
      // Each request takes one step off the list. With the steps 0x4000 and 0x8000, two requests
      // report them, and after that the drive counts as ready again.
      unsigned const progress = formatPending.front();
      formatPending.erase(formatPending.begin());
      unsigned char sense[18] = {0xF0, 0, 0x02};
      sense[7] = 10;
      sense[12] = 0x04;
      sense[13] = 0x04;
      sense[15] = 0x80;  // sense-key specific: the progress indicator
      sense[16] = static_cast<unsigned char>(progress >> 8);
      sense[17] = static_cast<unsigned char>(progress);
      return Answer(r, sense, sizeof sense);
    }
    default: break;
  }
  *handled = false;
  return kGood;
}

bool OpticalTarget::Formattable() const {
  // Rewritable discs that are formatted as a whole: DVD-RAM and BD-RE.
  return profile.bookType == 1 || std::strcmp(profile.bdType, "BDW") == 0;
}

// Sets the progress values that a later format reports. They are kept, so each successful format
// plays them again; with an empty list a format is over at once.
void OpticalTarget::FormatProgress(std::vector<unsigned> steps) {
  std::lock_guard<std::mutex> guard(pageLock);
  formatSteps = std::move(steps);
}

std::vector<unsigned char> OpticalTarget::LastStreaming() const {
  std::lock_guard<std::mutex> guard(pageLock);
  return lastStreaming;
}

std::pair<unsigned, unsigned> OpticalTarget::LastCDSpeed() const {
  std::lock_guard<std::mutex> guard(pageLock);
  return cdSpeed;
}

std::vector<unsigned char> OpticalTarget::LastFormat() const {
  std::lock_guard<std::mutex> guard(pageLock);
  return lastFormat;
}

int OpticalTarget::Format(Request& r) {
  bool const bdRe = std::strcmp(profile.bdType, "BDW") == 0;
  if (!Formattable()) return Check(r, 5, 0x30, 0x05);  // cannot format this medium
  unsigned char const* c = r.cdb;
  // The host must send a parameter list of exactly 12 bytes: a 4-byte header and one 8-byte
  // descriptor.
  if (!(c[1] & 0x10) || !r.out || r.length != 12) return Check(r, 5, 0x24, 0x00);
  unsigned char const* list = r.data;
  unsigned long const blocks = Get32(list + 4);
  unsigned long const parameter =
      (static_cast<unsigned long>(list[9]) << 16) | (list[10] << 8) | list[11];
  unsigned char const type = list[8];
  bool const quickBd = bdRe && type == 0xC2 && parameter == 0x3000;
  // Two descriptors pass: type 0 with a parameter of 2048, and on BD-RE also type 0xC2 with
  // 0x3000. Either needs a descriptor length of 8, a nonzero block count and format code 1.
  if ((list[2] << 8 | list[3]) != 8 || blocks == 0 || (type == 0 && parameter != 2048) ||
      (type != 0 && !quickBd) || (c[1] & 0x07) != 1)
    return Check(r, 5, 0x26, 0x00);
  {
    std::lock_guard<std::mutex> guard(pageLock);
    // 13 bytes: byte 1 of the command, then the list. They are stored before the resize, so
    // LastFormat() shows a format that then failed as well.
    lastFormat.assign(1, c[1]);
    lastFormat.insert(lastFormat.end(), list, list + 12);
  }
  if (!Resize(blocks)) return Check(r, 3, 0x31, 0x00);  // format failed
  {
    std::lock_guard<std::mutex> guard(pageLock);
    // Set only after the resize worked; a failed format leaves no progress to report.
    formatPending = formatSteps;
  }
  return Good(r, r.length);
}

int OpticalTarget::Configuration(Request& r) {
  // The header with the current profile, then the profile list feature.
  unsigned char answer[16] = {};
  // Without a medium the current profile is 0 and the descriptor's current bit is clear, though
  // the profile stays in the list.
  unsigned const current = HasMedium() ? profile.mmcProfile : 0;
  // The length leaves out its own four bytes: 16 - 4 = 12.
  Put32(answer, sizeof answer - 4);
  Put16(answer + 6, current);
  answer[10] = 0x03;  // persistent, current
  answer[11] = 4;
  Put16(answer + 12, profile.mmcProfile);
  answer[14] = current != 0 ? 0x01 : 0x00;
  return Answer(r, answer, sizeof answer);
}

// ---- write-once discs ---------------------------------------------------------------------

void OpticalTarget::LoadDisc() {
  // Starts from a blank disc, which is what remains when there is neither a state file nor
  // anything recorded.
  trackStarts.clear();
  trackOpen = false;
  sessionClosed = false;
  std::ifstream in(DiscStatePath(ImagePath()));
  if (!in) {
    // No state: what the image holds was written and closed before.
    if (Recorded() != 0) {
      trackStarts.push_back(0);
      sessionClosed = true;
    }
    return;
  }
  std::string word;
  while (in >> word) {
    if (word == "track") {
      unsigned long start = 0;
      // A start past what is recorded, or out of order, is no track.
      if (in >> start && start <= Recorded() && (trackStarts.empty() || start > trackStarts.back()))
        trackStarts.push_back(start);
    } else if (word == "open") {
      // "open" and "closed" count only after a valid track, so a disc without tracks cannot be
      // open or closed. SaveDisc() writes them after the tracks for this reason.
      trackOpen = !trackStarts.empty();
    } else if (word == "closed") {
      sessionClosed = !trackStarts.empty();
    }
  }
  // A closed session has no open track, the same rule that CloseTrackSession() keeps.
  if (sessionClosed) trackOpen = false;
}

bool OpticalTarget::SaveDisc() const {
  // Written whole beside and then renamed: a stop at any moment leaves the
  // old state or the new one.
  std::string const path = DiscStatePath(ImagePath());
  std::string const next = path + ".new";
  {
    std::ofstream out(next, std::ios::trunc);
    for (unsigned long start : trackStarts) out << "track " << start << "\n";
    if (trackOpen) out << "open\n";
    if (sessionClosed) out << "closed\n";
    // The stream buffers its output, so a full disk may show only at the flush; the check must
    // come after it. On failure the old state file is left untouched.
    out.flush();
    if (!out) return false;
  }
  // The stream went out of scope above, so the file is closed before it takes the old one's place.
  return std::rename(next.c_str(), path.c_str()) == 0;
}

// 0 is blank, 1 has tracks and can take more, 2 is closed. The lock is the one under which the
// commands change these fields.
int OpticalTarget::DiscStatus() const {
  std::lock_guard<std::mutex> guard(pageLock);
  if (trackStarts.empty()) return 0;
  return sessionClosed ? 2 : 1;
}

// Makes a write last as long as it would at the chosen speed. It must be called without pageLock,
// which it takes itself.
void OpticalTarget::Pace(size_t bytes) {
  // The write speed asked with SET STREAMING (a size per time), else the drive's own.
  double kBPerSecond = kWriteSpeed;
  {
    std::lock_guard<std::mutex> guard(pageLock);
    // The size is at byte 20 and the time in milliseconds at byte 24: 1000 kB in 500 ms make 2000
    // kB/s. A zero time is skipped to avoid the division, and the drive's own speed is the upper
    // limit.
    if (lastStreaming.size() == 28 && Get32(lastStreaming.data() + 24) != 0)
      kBPerSecond = std::min<double>(kWriteSpeed, 1000.0 * Get32(lastStreaming.data() + 20) /
                                                      Get32(lastStreaming.data() + 24));
  }
  if (kBPerSecond <= 0) return;
  auto const now = std::chrono::steady_clock::now();
  // Idle time earns no credit: after a break the next write is timed from now, while writes in
  // quick succession queue up behind each other.
  if (writtenUntil < now) writtenUntil = now;
  // Bytes times 1000 over kB/s gives microseconds: 65536 bytes at 1000 kB/s take 65536 us.
  writtenUntil += std::chrono::microseconds(static_cast<long long>(bytes * 1000.0 / kBPerSecond));
  // Sleeps with pageLock released, so the status methods need not wait for it.
  std::this_thread::sleep_until(writtenUntil);
}

int OpticalTarget::RecordedCommand(Request& r, bool* handled) {
  *handled = true;
  switch (r.cdb[0]) {
    // Of the write commands only this one can record; the other three below are refused whatever
    // address they name.
    case 0x2A: return WriteOnce(r);
    case 0x5B: return CloseTrackSession(r);
    case 0x51: return DiscInformation(r);
    case 0x52: return TrackInformation(r);
    // Recorded blocks are never written again.
    case 0x0A:
    case 0xAA:
    case 0x8A: return Check(r, 5, 0x21, 0x02);
    default: break;
  }
  *handled = false;
  return kGood;
}

int OpticalTarget::WriteOnce(Request& r) {
  unsigned char const* c = r.cdb;
  unsigned long const lba = Get32(c + 2);
  unsigned long const count = static_cast<unsigned long>(c[7]) << 8 | c[8];
  // Writing nothing succeeds anywhere, even on a closed disc, and opens no track.
  if (count == 0) return Good(r, 0);
  if (!r.out || r.length != count * 2048) return Check(r, 5, 0x24, 0x00);
  // Only at the next writable address of a disc that is not closed.
  if (sessionClosed || lba != Recorded()) return Check(r, 5, 0x21, 0x02);
  if (lba + count > profile.writeOnceBlocks) return Check(r, 5, 0x21, 0x00);
  if (!trackOpen) {
    {
      std::lock_guard<std::mutex> guard(pageLock);
      trackStarts.push_back(lba);
      trackOpen = true;
    }
    // The new track is saved before its data is written. A stop in between leaves a track that
    // starts right where the recording ends, which LoadDisc() accepts; the other order could leave
    // blocks that belong to no track.
    if (!SaveDisc()) return Check(r, 3, 0x0C, 0x00);
  }
  size_t done = 0;
  off_t const offset = static_cast<off_t>(lba) * 2048;
  while (done < r.length) {
    // One call may write only part of the data, so the loop goes on from `done`; an interrupted
    // call is simply repeated.
    ssize_t const n =
        ::pwrite(fd, r.data + done, r.length - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Needed after a failure too, as part of the data may already be in the image.
      Measure();
      // Names the block that failed: if a write at LBA 100 stops after 5000 bytes, it is 100 +
      // 5000 / 2048 = 102.
      return Check(r, 3, 0x0C, 0x00, static_cast<long long>(lba + done / 2048));
    }
    done += static_cast<size_t>(n);
  }
  Measure();
  Pace(r.length);
  return Good(r, r.length);
}

int OpticalTarget::CloseTrackSession(Request& r) {
  unsigned char const function = r.cdb[2] & 0x07;
  if (function != 1 && function != 2) return Check(r, 5, 0x24, 0x00);
  // Only closing the session needs a track and an open session; closing a track succeeds even when
  // none is open.
  if (function == 2 && (trackStarts.empty() || sessionClosed)) return Check(r, 5, 0x2C, 0x00);
  {
    std::lock_guard<std::mutex> guard(pageLock);
    trackOpen = false;
    if (function == 2) sessionClosed = true;
  }
  if (!SaveDisc()) return Check(r, 3, 0x0C, 0x00);
  return Good(r, 0);
}

int OpticalTarget::DiscInformation(Request& r) {
  unsigned char answer[34] = {0, 32};
  int const discStatus = trackStarts.empty() ? 0 : sessionClosed ? 2 : 1;
  int const sessionState = discStatus == 0 ? 0 : discStatus == 2 ? 3 : 1;
  // The tracks, with the invisible one where more can be written.
  size_t const last = trackStarts.size() + (sessionClosed || trackOpen ? 0 : 1);
  answer[2] = static_cast<unsigned char>(sessionState << 2 | discStatus);
  answer[3] = 1;
  answer[4] = 1;
  answer[5] = 1;
  answer[6] = static_cast<unsigned char>(last);
  answer[7] = 0x20;  // unrestricted use
  if (!sessionClosed) Put32(answer + 20, profile.writeOnceBlocks);
  return Answer(r, answer, sizeof answer);
}

int OpticalTarget::TrackInformation(Request& r) {
  unsigned char const* c = r.cdb;
  unsigned long const number = Get32(c + 2);
  size_t const written = trackStarts.size();
  size_t const last = written + (sessionClosed || trackOpen ? 0 : 1);
  size_t track = 0;
  switch (c[1] & 0x03) {
    case 0:  // the track holding a block
      // Numbers start at 1, so trackStarts[track] is the start of the track after `track`. With
      // starts 0 and 500, block 499 stays in track 1 and block 600 moves on to track 2.
      track = 1;
      while (track < written && trackStarts[track] <= number) ++track;
      // A block past the recording belongs to the track that can still be written.
      if (number >= Recorded() && !sessionClosed) track = last;
      break;
    case 1: track = number == 0xFF ? last : number; break;
    default: return Check(r, 5, 0x24, 0x00);
  }
  // Track 0 has to be refused here, since `track - 1` is used as an index below.
  if (track == 0 || track > last) return Check(r, 5, 0x24, 0x00);
  // Only the last track can be written, and only while the session is open. It may be the one to
  // come, which has no entry in trackStarts yet and starts where the recording ends.
  bool const open = !sessionClosed && track == last;
  unsigned long const start = track <= written ? trackStarts[track - 1] : Recorded();
  // An open track reaches to the end of the disc, an earlier one to the start of the next, and the
  // last closed one to the end of the recording.
  unsigned long const end = open              ? profile.writeOnceBlocks
                            : track < written ? trackStarts[track]
                                              : Recorded();
  unsigned char answer[36] = {0, 34};
  answer[2] = static_cast<unsigned char>(track);
  answer[3] = 1;
  answer[5] = 0x04;                                                             // a data track
  answer[6] = static_cast<unsigned char>(0x01 | (track > written ? 0x40 : 0));  // mode 1, blank
  Put32(answer + 8, start);
  if (open) {
    answer[7] = 0x01;  // next writable address valid
    Put32(answer + 12, Recorded());
    Put32(answer + 16, profile.writeOnceBlocks - Recorded());
  }
  // The whole extent, not just what is written: on a 2295104-block disc, an open track that starts
  // at 500 has 2294604 blocks, even if the recording ends at 800.
  Put32(answer + 24, end - start);
  return Answer(r, answer, sizeof answer);
}

}  // namespace sim
