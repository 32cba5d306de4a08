// The disc burner that stands in for the recorder's burning program.
#include "archiver/DiscBurner.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "RTXDebug.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/SCSICommand.h"
#include "iface/BackgroundTaskManager.h"

namespace {

// A CD audio sector holds 588 stereo frames of 16 bits: 588 * 4 = 2352 bytes.
constexpr size_t kAudioBlock = 2352;
constexpr size_t kDataBlock = 2048;
// Blocks of one WRITE(10), inside the largest transfer of a driver call.
constexpr unsigned kBlocksPerWrite = 24;
constexpr unsigned long kMB = 1048576;

struct Options {
  bool dummy = false;
  bool eject = false;
  bool fix = false;  // -fix alone: close the open audio CD
  bool noFix = false;
  bool audio = false;
  bool data = false;
  std::vector<std::string> files;
};

// Everything after -audio or -data is taken as a file name, so options must come before it. The
// first group is accepted and has no effect; an unknown option refuses the whole line.
bool Parse(std::vector<std::string> const& arguments, Options* o) {
  bool tracks = false;
  for (std::string const& a : arguments) {
    if (tracks) {
      o->files.push_back(a);
    } else if (a == "-v" || a == "-pad" || a == "-ignsize" || a.rfind("driveropts=", 0) == 0 ||
               a.rfind("speed=", 0) == 0 || a.rfind("dev=", 0) == 0) {
      continue;
    } else if (a == "-dummy") {
      o->dummy = true;
    } else if (a == "-eject") {
      o->eject = true;
    } else if (a == "-fix") {
      o->fix = true;
    } else if (a == "-nofix") {
      o->noFix = true;
    } else if (a == "-audio" || a == "-data") {
      (a == "-audio" ? o->audio : o->data) = true;
      tracks = true;
    } else {
      return false;
    }
  }
  // -fix works on the disc alone and takes no files; without it at least one is needed.
  return o->fix ? o->files.empty() : !o->files.empty();
}

// The length of cdb chooses the command class: 6 bytes for one, anything else is sent as a 10-byte
// command, so longer ones must not be passed. size is the length of data, 0 with null data for
// commands without a transfer.
int Command(unsigned id, std::vector<unsigned char> const& cdb, unsigned char* data,
            unsigned long size, bool write) {
  std::unique_ptr<SCSICommand> command;
  if (cdb.size() == 6)
    command = std::make_unique<SCSICommand6>();
  else
    command = std::make_unique<SCSICommand10>();
  std::memcpy(command->CDB(), cdb.data(), cdb.size());
  command->DataBuffer(data);
  if (write)
    command->WriteCount(size);
  else
    command->ReadCount(size);
  return SCSI::Do(id, command.get());
}

// SCSI replies are big-endian: 00 01 00 00 gives 65536.
unsigned long Get32(unsigned char const* p) {
  return static_cast<unsigned long>(p[0]) << 24 | static_cast<unsigned long>(p[1]) << 16 |
         static_cast<unsigned long>(p[2]) << 8 | p[3];
}

// A whole file through the recorder's file system; false when unreadable.
bool ReadFile(char const* path, std::vector<unsigned char>* out) {
  FileSystem* const fs = theFileSystem;
  FileBuffer* buffer = nullptr;
  if (fs == nullptr || fs->FileOpen(&buffer, path, 0) != 0 || buffer == nullptr) return false;
  out->clear();
  std::vector<unsigned char> chunk(1 << 16);
  for (;;) {
    int got = 0;
    int const status = buffer->Read(chunk.data(), static_cast<int>(chunk.size()), &got);
    if (got > 0) out->insert(out->end(), chunk.begin(), chunk.begin() + got);
    if (status != 0 || got <= 0) break;  // the end, or what could be read
  }
  // When FileClose fails, the buffer is left to be deleted here.
  if (fs->FileClose(buffer) != 0) delete buffer;
  return true;
}

unsigned Le16(unsigned char const* p) { return p[0] | p[1] << 8; }
// RIFF numbers are little-endian: 44 AC 00 00 gives 44100.
unsigned long Le32(unsigned char const* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned long>(p[3]) << 24;
}

// The CD frames of a WAV file of 44100 Hz and 16 bits (mono doubled to
// both sides), padded to whole blocks; the error number, or 0.
int AudioOf(std::vector<unsigned char> const& file, std::vector<unsigned char>* pcm) {
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "WAVE", 4) != 0)
    return DiscBurner::kWrongAudio;
  unsigned channels = 0, bits = 0;
  unsigned long rate = 0;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    unsigned long const size = Le32(file.data() + at + 4);
    unsigned char const* body = file.data() + at + 8;
    // Cannot wrap below zero, as the loop condition guarantees the 8 header bytes.
    size_t const left = file.size() - at - 8;
    if (std::memcmp(file.data() + at, "fmt ", 4) == 0 && size >= 16 && left >= 16) {
      if (Le16(body) != 1) return DiscBurner::kWrongAudio;  // PCM only
      channels = Le16(body + 2);
      rate = Le32(body + 4);
      bits = Le16(body + 14);
    } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
      // A data chunk before the format chunk is refused here too, the rate still being 0.
      if (rate != 44100 || bits != 16 || (channels != 1 && channels != 2))
        return DiscBurner::kWrongAudio;
      // Cut to what the file really holds and to whole frames: in stereo, 1003 bytes become 1000.
      size_t const bytes = std::min<size_t>(size, left) / (2 * channels) * (2 * channels);
      pcm->clear();
      if (channels == 2) {
        pcm->assign(body, body + bytes);
      } else {
        pcm->reserve(bytes * 2);
        for (size_t i = 0; i < bytes; i += 2) {
          pcm->insert(pcm->end(), body + i, body + i + 2);
          pcm->insert(pcm->end(), body + i, body + i + 2);
        }
      }
      // Rounded up to whole sectors with zeros, which are silence: 5000 bytes become 3 sectors,
      // 7056 bytes.
      pcm->resize((pcm->size() + kAudioBlock - 1) / kAudioBlock * kAudioBlock, 0);
      return 0;
    }
    // RIFF chunks start at even offsets: a chunk of 5 bytes takes 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return DiscBurner::kWrongAudio;
}

}  // namespace

// Checks options, drive, disc state, files and room before the first write, so that a refusal
// there leaves the disc as it was. Errors go through fail, which sends kBurnError and then
// kBurnEnded; success ends with kBurnComplete and kBurnEnded.
int DiscBurner::Run(unsigned int id, std::vector<std::string> const& arguments,
                    Report const& report, std::atomic<bool> const* stop) {
  using M = BackgroundTaskManager;
  report(M::kBurnStarted, 0);
  auto fail = [&](int error) {
    report(M::kBurnError, static_cast<uint32_t>(error));
    report(M::kBurnEnded, 0);
    return error;
  };
  Options o;
  if (!Parse(arguments, &o)) return fail(kBadOption);
  if (SCSI::Device(id) == nullptr) return fail(kNoDrive);
  // A drive reports a medium change once, then answers ready.
  int ready = Command(id, {0x00, 0, 0, 0, 0, 0}, nullptr, 0, false);
  if (ready != 0) ready = Command(id, {0x00, 0, 0, 0, 0, 0}, nullptr, 0, false);
  if (ready != 0) return fail(kNotReady);
  unsigned char disc[34] = {};
  // READ DISC INFORMATION; the low two bits of byte 2 are the disc status.
  if (Command(id, {0x51, 0, 0, 0, 0, 0, 0, 0, sizeof disc, 0}, disc, sizeof disc, false) != 0)
    return fail(kWrongDisc);
  int const discStatus = disc[2] & 0x03;  // 0 blank, 1 open, 2 complete
  // Close function 2 ends the session. A dummy run reports the step and sends nothing.
  auto closeSession = [&] {
    report(M::kFixating, 0);
    if (o.dummy) return 0;
    return Command(id, {0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}, nullptr, 0, false);
  };
  // START STOP UNIT with only the load/eject bit set opens the tray; its result does not change
  // the outcome.
  auto eject = [&] {
    if (o.eject) Command(id, {0x1B, 0, 0, 0, 0x02, 0}, nullptr, 0, false);
  };

  if (o.fix) {
    if (discStatus != 1) return fail(kNoOpenSession);
    if (closeSession() != 0) return fail(kWriteError);
    eject();
    report(M::kBurnComplete, 0);
    report(M::kBurnEnded, 0);
    return 0;
  }
  // Audio goes onto a blank or open disc, data only onto a blank one.
  if (discStatus == 2 || (o.data && discStatus != 0)) return fail(kWrongDisc);
  if (o.data && o.files.size() != 1) return fail(kBadOption);

  // The files are read and converted into memory before the first write, so an unreadable or
  // unsuitable one is found while nothing has been burned.
  std::vector<std::vector<unsigned char>> tracks;
  for (std::string const& name : o.files) {
    std::vector<unsigned char> file;
    if (!ReadFile(name.c_str(), &file)) return fail(kReadError);
    if (o.audio) {
      std::vector<unsigned char> pcm;
      if (int const bad = AudioOf(file, &pcm); bad != 0) return fail(bad);
      tracks.push_back(std::move(pcm));
    } else {
      file.resize((file.size() + kDataBlock - 1) / kDataBlock * kDataBlock, 0);
      tracks.push_back(std::move(file));
    }
  }
  size_t const block = o.audio ? kAudioBlock : kDataBlock;
  // READ TRACK INFORMATION for track 0xFF, the track not yet written: its next writable address is
  // at byte 12 and its free blocks at byte 16.
  unsigned char track[36] = {};
  if (Command(id, {0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, sizeof track, 0}, track, sizeof track, false) !=
      0)
    return fail(kWrongDisc);
  unsigned long next = Get32(track + 12);
  unsigned long const room = Get32(track + 16);
  unsigned long needed = 0;
  for (auto const& t : tracks) needed += static_cast<unsigned long>(t.size() / block);
  if (needed > room) {
    Printf("burner: %lu blocks do not fit in %lu", needed, room);
    return fail(kDoesNotFit);
  }

  unsigned long writtenMB = 0;
  unsigned long long written = 0;
  for (auto& t : tracks) {
    // Rounded up, so a track of 1048577 bytes is announced as 2 MB.
    report(M::kNextTrack, static_cast<uint32_t>((t.size() + kMB - 1) / kMB));
    unsigned long const blocks = static_cast<unsigned long>(t.size() / block);
    for (unsigned long at = 0; at < blocks;) {
      // Tested before each write of up to 24 blocks. A stop returns kKilled without kBurnError or
      // kBurnEnded, so the caller learns of it from the return value.
      if (stop != nullptr && stop->load()) return kKilled;
      unsigned const n =
          static_cast<unsigned>(std::min<unsigned long>(kBlocksPerWrite, blocks - at));
      // A dummy run skips the command but still counts the blocks, so its progress reports match a
      // real burn.
      if (!o.dummy) {
        unsigned long const lba = next + at;
        std::vector<unsigned char> cdb = {0x2A,
                                          0,
                                          static_cast<unsigned char>(lba >> 24),
                                          static_cast<unsigned char>(lba >> 16),
                                          static_cast<unsigned char>(lba >> 8),
                                          static_cast<unsigned char>(lba),
                                          0,
                                          static_cast<unsigned char>(n >> 8),
                                          static_cast<unsigned char>(n),
                                          0};
        if (Command(id, cdb, t.data() + at * block, n * block, true) != 0) {
          Printf("burner: write of %u blocks at %lu failed", n, lba);
          return fail(kWriteError);
        }
      }
      at += n;
      written += n * block;
      // Reported only when the whole number of MB changes, summed over the tracks: with audio
      // writes of 56448 bytes the first report comes after the 19th.
      if (written / kMB != writtenMB) {
        writtenMB = static_cast<unsigned long>(written / kMB);
        report(M::kBurnProgress, static_cast<uint32_t>(writtenMB));
      }
    }
    // Close function 1 closes the track just written before the next one starts.
    if (!o.dummy && Command(id, {0x5B, 0, 0x01, 0, 0, 0, 0, 0, 0, 0}, nullptr, 0, false) != 0)
      return fail(kWriteError);
    next += blocks;
  }
  // A data disc is always closed; an audio CD unless it stays open.
  if (!o.noFix && closeSession() != 0) return fail(kWriteError);
  // SYNCHRONIZE CACHE has the drive write out what it still buffers before the tray may open.
  if (!o.dummy) Command(id, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, 0, false);
  eject();
  report(M::kBurnComplete, 0);
  report(M::kBurnEnded, 0);
  return 0;
}
