// The export of one project: the time range, the walk over each track's
// regions, the recorder's audio files read a cluster at a time, gaps filled
// with silence, the physical tracks of a high-rate track and the two sides
// of a stereo pair interleaved, and the audio-CD export converted to 16 bits
// at 44.1 kHz through libsndfile and libsamplerate, with triangular dither
// where the word length shrinks.
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "RTXTime.h"
#include "archiver/ArchiverSettings.h"
#include "archiver/ArchiverSoundIO.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "control/inc/ProjectFiles.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "model/DataSet.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "archiver/ArchiverShared.h"

namespace {

using namespace archiver;

// A stereo piece of 4096 samples is 2048 frames, so one read from the window fills inBlock, which
// holds 2 * 2048 floats, and no more. Change one of the two and the other must follow.
constexpr int kBlockFrames = 2048;
constexpr int kPieceSamples = 4096;
// Compared with a plain greater-than, so a report goes out once 1,048,576 bytes have gathered.
constexpr unsigned long kMiB = 0xFFFFF;

// Without preferences the pair is tracks 0 and 1. Both sides may name the same track, and
// ExportStereo then copies the left buffer to the right.
int ExportLeft() { return ThePrefs() != nullptr ? ThePrefs()->ExportLeft() : 0; }
int ExportRight() { return ThePrefs() != nullptr ? ThePrefs()->ExportRight() : 1; }
unsigned long SourceCluster() { return FileSystem::BytesPerCluster(); }

// The first sample after the region: a start of 1000 and a length of 500 give 1500. The loops
// below rely on this exclusive end when they skip a region with End(r) <= position.
long long End(Region const* r) { return r->StartSample().Sample() + r->Length().Sample(); }

}  // namespace

// A recorder audio file being read, kept open while its regions last.
struct ArchiverTask::ExportSource {
  // Means something only while buffer is set, since Close leaves the old id standing.
  FileID id{};
  FileBuffer* buffer = nullptr;
  FileVolume* volume = nullptr;
  char name[16] = {};
  // Can be called repeatedly, as both pointers are cleared whatever FileClose answers. The buffer
  // is deleted here only when the volume reports that it could not close it.
  void Close() {
    if (buffer != nullptr && volume != nullptr && volume->FileClose(buffer) != 0) delete buffer;
    buffer = nullptr;
    volume = nullptr;
  }
};

// The conversion of the audio-CD export: the unconverted bytes go through
// the window into the library, the converter, and out to the file after
// the header.
struct ArchiverTask::StereoChain : archiver::SoundChain {
  BufferStream out;
  SourceWindow window;
  float inBlock[2 * kBlockFrames] = {};
  float outBlock[2 * kBlockFrames] = {};
  // Bytes of unconverted audio the converter takes at a time: 8192 for 16-bit sources, 12288 for
  // 24-bit ones.
  int pieceBytes = 0;
  bool dither = false;
  // The amplitude is in steps of the 16-bit result, because WriteConverted adds the noise after
  // scaling by 32768.
  TriangularDither noise{1.0f};
};

// ---- buffers and sources -----------------------------------------------------------------

void ArchiverTask::CloseSources() {
  // ExportSource has no destructor that closes its file, so Close must come before delete or the
  // volume would keep the file open.
  for (auto& side : sources)
    for (ExportSource*& s : side) {
      if (s != nullptr) s->Close();
      delete s;
      s = nullptr;
    }
}

// Every pointer is cleared after its delete, so this may run twice, or after an allocation that
// failed half way. AllocateExportBuffers calls it first for that reason.
void ArchiverTask::FreeExportBuffers() {
  CloseSources();
  for (auto& side : readBufs)
    for (unsigned char*& b : side) {
      delete[] b;
      b = nullptr;
    }
  delete[] exportBuf;
  exportBuf = nullptr;
  delete chain;
  chain = nullptr;
}

// Gives the sample after the track's last audio, or 0 for a track with none. Both the range of the
// export and the limit of each track's file come from here, so the two agree on where a track
// ends.
long long ArchiverTask::TrackEnd(RegionList const* list) {
  if (list == nullptr || list->IsEmpty()) return 0;
  Region const* const last = list->GetTail();
  long long const end = End(last);
  // A take's last region covers the rest of its last cluster, which the
  // board left silent; the file's header keeps what was recorded, and an
  // export ends there. Only that padding is left out: a header that says
  // less than the region holds before its last cluster is not trusted. A
  // backup keeps the region whole: its project copy refers to that length.
  if (BroadcastBackup() || theQD6 == nullptr || last->SamplesPerCluster() <= 0 ||
      last->ClusterEnd(last->EndSample()).Sample() != last->EndSample().Sample())
    return end;
  // The AudioFile is owned here and goes away on each of the returns below.
  std::unique_ptr<AudioFile> const file(theQD6->GetFile(last->File()));
  unsigned long const header = file ? file->BWAVHeaderCluster() : 0;
  if (header == 0 || file->Dir() == nullptr) return end;
  unsigned long const bytes = file->Dir()->GetBWAVHeaderDataBytes(header);
  if (bytes == 0) return end;
  // Start minus file offset is the place in the song where the file's first sample would fall;
  // adding what the header says was recorded gives the place where the recording ends. A region at
  // 10000 with offset 2000 in a file of 50000 samples gives 58000.
  long long const held = last->StartSample().Sample() - last->FileOffset().Sample() +
                         FileSystem::Bytes2Samples(bytes).Sample();
  // For a region that lies within one cluster the cluster's start may come before the region, so
  // the later of the two counts.
  long long const lastCluster =
      std::max(last->StartSample().Sample(), last->ClusterStart(last->EndSample()).Sample());
  // With a region ending at 60000 and its last cluster starting at 50000, a held of 58000 is
  // returned, while 45000 or 60000 leaves the end at 60000.
  return held > lastCluster && held < end ? held : end;
}

// Makes the source hold the file of the given id. A file already open under that id is kept with
// its read position, so consecutive regions of one file cost no reopening. On failure the source
// is left closed and the error is returned.
int ArchiverTask::OpenSource(ExportSource* s, FileID id) {
  if (s->buffer != nullptr && s->id.ID() == id.ID()) return 0;
  s->Close();
  int const vid = theQD6 != nullptr ? theQD6->File2Volume(id) : -1;
  FileVolume* volume = theQD6 != nullptr && vid >= 0 ? theQD6->Volume(vid) : nullptr;
  if (volume == nullptr) {
    Printf("no volume for id %d", vid);
    return ERR_NO_VOLUME;
  }
  if (!volume->IsMounted()) volume->Mount(0);
  // Eight hex digits and the suffix take 13 bytes with the terminator, within the 16 of name; id
  // 0x1234 becomes 00001234.SND.
  std::snprintf(s->name, sizeof s->name, "%08lx.SND", id.ID());
  std::string path = std::string("\\AUDIO\\") + s->name;
  if (!volume->IsFile(path.c_str(), 0)) {
    // The library bit may have changed since the region was made.
    unsigned long const other = id.ID() ^ 0x800000UL;
    Printf("Can't find %s try %08lx%s", s->name, other, ".SND");
    // The bit is flipped, not cleared, so either form leads to the other: 00800012 gives 00000012
    // and the reverse. The name is replaced as well, so later messages show the file that was
    // really tried.
    std::snprintf(s->name, sizeof s->name, "%08lx.SND", other);
    path = std::string("\\AUDIO\\") + s->name;
  }
  FileBuffer* buffer = nullptr;
  int status = volume->FileOpen(&buffer, path.c_str(), 0, false, false);
  if (status != 0 || buffer == nullptr) {
    // An open that reports success but yields no buffer must not return 0, since callers read
    // through the buffer straight away.
    if (status == 0) status = ERR_FILE_OPEN;
    Printf("%s open error %d [%s]", s->name, status, ErrorText(status));
    return status;
  }
  s->buffer = buffer;
  s->volume = volume;
  // The id asked for is kept even if the file was found under the other name; the next region with
  // that id then matches at the top and does not search again.
  s->id = id;
  return 0;
}

// Reads samples of region r from song position at into the given memory. The caller must have
// opened the region's file in s and must keep the whole span inside the region; nothing here
// checks either.
int ArchiverTask::ReadSource(ExportSource* s, Region const* r, SampleNumber at, long long samples,
                             unsigned char* to) {
  // From song time to the sample's number in the file: position 1500 in a region that starts at
  // 1000 with file offset 200 is file sample 700.
  long long f = at.Sample() - r->StartSample().Sample() + r->FileOffset().Sample();
  long long const spc = static_cast<long long>(exportSpc);
  int const bps = bytesPerSample;
  while (samples > 0) {
    // A read never crosses a cluster's end, because a cluster need not be filled by whole samples.
    // If a cluster of 32768 bytes holds 10922 samples of 3 bytes, 2 bytes are left over, and file
    // sample 10925 lies at 32768 + 3 * 3 = 32777, not at 32775.
    long long const inCluster = f % spc;
    long long const n = std::min(samples, spc - inCluster);
    unsigned long const offset =
        static_cast<unsigned long>((f / spc) * SourceCluster() + inCluster * bps);
    // Reading on in sequence needs no seek; one is made only when the position differs, as after
    // leftover bytes, a short read or a jump to another region.
    if (s->buffer->CurPos() != offset && s->buffer->Seek(offset) < 0) {
      Printf("File %s seek Exception %d [%s]", s->name, ERR_FILE_READ, ErrorText(ERR_FILE_READ));
      return ERR_FILE_READ;
    }
    int const want = static_cast<int>(n * bps);
    int got = 0;
    int status = s->buffer->Read(to, want, &got);
    // Reading nothing at all counts as an error even when the status is 0.
    if (status != 0 || got == 0) {
      if (status == 0) status = ERR_FILE_READ;
      Printf("%s read error %d [%s]", s->name, status, ErrorText(status));
      return status;
    }
    // A short read is made up with silence and not treated as a failure. The pointer still
    // advances by the full length, so the samples after it keep their place in time.
    if (got < want) {
      Printf("%s read error: %x of %x bytes read", s->name, got, want);
      std::memset(to + got, 0, static_cast<size_t>(want - got));
    }
    to += want;
    f += n;
    samples -= n;
  }
  return 0;
}

// Passes blocks of 512 bytes and the time taken to the reporter. Less than one block, or no
// measurable time, is not reported. The reporter's answer can end the caller's loop through
// status, but it never replaces an earlier error, and with a null status it is dropped.
void ArchiverTask::ReportProgress(unsigned long bytes, long long began, int* status) {
  long long const now = RTXSystem::Time();
  if (bytes < 512 || now == began) return;
  int const answer = reporter.Report(bytes / 512, now - began);
  if (answer != 0 && status != nullptr && *status == 0) *status = answer;
}

// ---- the mono writer ---------------------------------------------------------------------

int ArchiverTask::ExportAudio(int track, Region* region) {
  // Writes the region from currentPosition up to its end or the file's limit. The logical track's
  // audio is spread over the physical tracks track * interleave + k, so track 3 with an interleave
  // of 2 uses 6 and 7. The passed region belongs to the first of them and sets the pace for the
  // rest.
  int status = 0;
  if (exportFile == nullptr) {
    status = CreateArchiveFile(track, 0);
    if (status != 0) return status;
  }
  if (exportSong == nullptr) return ERR_NO_VOLUME;
  // Worked out only after the file exists, because fileEndLimit may have been drawn in so that the
  // file fits.
  long long const end = std::min(End(region), fileEndLimit.Sample());
  int const bps = bytesPerSample;
  long long const spc = static_cast<long long>(exportSpc);
  // The source objects are made once and kept for later regions; the end of this method closes
  // their files but leaves the objects to CloseSources.
  for (int k = 0; k < interleave; k++) {
    if (sources[0][k] == nullptr) sources[0][k] = new (std::nothrow) ExportSource;
    if (sources[0][k] == nullptr) return ERR_NO_MEMORY;
  }
  // Opened ahead of the loop so that the name is known for the log line and a missing file is
  // found before anything of this region is written.
  status = OpenSource(sources[0][0], region->File());
  if (status != 0) {
    Printf("Can't find audio for physical track %d", track * interleave + 1);
    return status;
  }
  Printf("%s %s [%x]", BroadcastBackup() ? "BACKUP" : "EXPORT", sources[0][0]->name,
         static_cast<unsigned>((end - currentPosition.Sample()) * bps));
  while (status == 0 && !Stopping() && currentPosition.Sample() < end) {
    long long const began = RTXSystem::Time();
    long long const pos = currentPosition.Sample();
    long long const f = pos - region->StartSample().Sample() + region->FileOffset().Sample();
    // A pass stops at the next cluster boundary of the first track's file, so a start in
    // mid-cluster costs one short pass. With 10922 samples to a cluster and file sample 10000 the
    // first pass takes 922, and the ones after it whole clusters.
    long long const n = std::min(spc - f % spc, end - pos);
    for (int k = 0; k < interleave && status == 0; k++) {
      unsigned char* const to = readBufs[0][k];
      Region const* r = region;
      if (k > 0) {
        RegionList const* list = exportSong->RegionList(track * interleave + k);
        // The other physical tracks need not have the same regions, so each is looked up at the
        // current position and may have none.
        r = list != nullptr ? list->FindRegion(currentPosition) : nullptr;
      }
      long long const have = r != nullptr ? std::min(n, End(r) - pos) : 0;
      // Whatever the region does not supply is zeroed, which keeps the tracks equal in length for
      // the interleaving: with n at 10922 and have at 4000, the last 6922 samples are silence.
      // Without it the buffer would still hold audio from the pass before.
      if (have < n) std::memset(to + std::max(0LL, have) * bps, 0, (n - std::max(0LL, have)) * bps);
      if (have <= 0) continue;
      status = OpenSource(sources[0][k], r->File());
      if (status == 0) status = ReadSource(sources[0][k], r, currentPosition, have, to);
      if (status != 0) Printf("Can't find audio for physical track %d", track * interleave + k + 1);
    }
    if (status != 0) break;
    if (BroadcastBackup()) {
      // The overview of the cluster just read goes with the written file.
      ExportSource const* source = sources[0][0];
      int const disk = source->volume != nullptr && theQD6 != nullptr
                           ? theQD6->Volume2Disk(source->volume->VolumeID())
                           : 0;
      status = AddWaveCluster(disk, source->buffer != nullptr ? source->buffer->CurCluster() : 0);
      if (status != 0) break;
    }
    unsigned long const bytes = static_cast<unsigned long>(n * interleave * bps);
    unsigned char const* data = readBufs[0][0];
    if (interleave > 1) {
      // Takes sample s of each physical track in turn before going on to s + 1, which puts the
      // high-rate samples back in sequence. With an interleave of 1 the read buffer is written
      // directly and this copy is skipped.
      unsigned char* out = exportBuf;
      for (long long s = 0; s < n; s++)
        for (int k = 0; k < interleave; k++, out += bps)
          std::memcpy(out, readBufs[0][k] + s * bps, static_cast<size_t>(bps));
      data = exportBuf;
    }
    status = WriteExport(data, bytes);
    if (status != 0) break;
    // Moves only after the write has succeeded, since this position is where a continued export
    // picks up. It counts samples of one physical track, not of the interleaved stream.
    currentPosition += n;
    ReportProgress(bytes, began, &status);
  }
  for (int k = 0; k < interleave; k++)
    if (sources[0][k] != nullptr) sources[0][k]->Close();
  if (status != 0) Printf("ExportAudio err code %d [%s]", status, ErrorText(status));
  return status;
}

// Writes silence from currentPosition up to the given sample or the file's limit, whichever is
// sooner. The file is created first, so a gap may open a track's file just as a region does. An
// end at or before the position writes nothing and returns 0.
int ArchiverTask::ExportZeros(int track, SampleNumber until) {
  int status = 0;
  if (exportFile == nullptr) {
    status = CreateArchiveFile(track, 0);
    if (status != 0) return status;
  }
  long long const end = std::min(until.Sample(), fileEndLimit.Sample());
  unsigned long const frame = static_cast<unsigned long>(interleave) * channels * bytesPerSample;
  if (end <= currentPosition.Sample() || frame == 0) return 0;
  // Held in 64 bits, as a long gap may need more bytes than 32 bits can count.
  unsigned long long bytes =
      static_cast<unsigned long long>(end - currentPosition.Sample()) * frame;
  Printf("FILL [%llx]", bytes);
  unsigned long const piece = exportSpc * frame;
  // The buffer may still hold interleaved audio from ExportAudio. One cluster's samples for each
  // track fit in it, because AllocateExportBuffers gives each track a whole cluster of bytes.
  std::memset(exportBuf, 0, piece);
  unsigned long sinceReport = 0;
  long long began = RTXSystem::Time();
  while (bytes > 0 && status == 0 && !Stopping()) {
    unsigned long const n = static_cast<unsigned long>(std::min<unsigned long long>(piece, bytes));
    status = WriteExport(exportBuf, n);
    // Silence has no overview of its own.
    if (status == 0 && BroadcastBackup()) status = AddWaveCluster(0, 0);
    if (status != 0) break;
    // The division is exact: both the piece and the total are multiples of a frame, so each n is
    // too.
    currentPosition += static_cast<long long>(n / frame);
    bytes -= n;
    sinceReport += n;
    if (sinceReport > kMiB || bytes == 0) {
      ReportProgress(sinceReport, began, &status);
      sinceReport = 0;
      began = RTXSystem::Time();
    }
  }
  if (status != 0) Printf("ExportZeros err code %d [%s]", status, ErrorText(status));
  return status;
}

// Writes the armed tracks one after another, starting from currentTrack and currentPosition, which
// persist between calls. A track whose file had to end early goes round the loop again and
// continues in a new file.
int ArchiverTask::ExportProject() {
  if (exportSong == nullptr) {
    Printf("ExportProject: no archive song");
    return ERR_PROJECT_LOAD;
  }
  int status = 0;
  bool const marks = TimeRange() == kMarkRange;
  int const linear = LinearMode();
  // For audio at 1000 to 2000 in a range of 0 to 5000, mode 1 writes 0 to 5000, mode 4 writes 0 to
  // 2000, mode 5 writes 1000 to 5000, and the others write 1000 to 2000. Gaps between regions are
  // filled in each mode but 0.
  bool const front = linear == 1 || linear == 4;
  bool const back = linear == 1 || linear == 5;
  while (status == 0 && !Stopping() && currentTrack < BaseChannelMask::kTracks) {
    int const t = currentTrack;
    RegionList* list = t * interleave < BaseChannelMask::kTracks
                           ? exportSong->RegionList(t * interleave)
                           : nullptr;
    if (ArchiveTracks().Track(t) == 0 || list == nullptr || list->IsEmpty()) {
      currentTrack++;
      continue;
    }
    long long const first = list->StartSample().Sample();
    long long const material = TrackEnd(list);
    // A valid position belongs to a track already begun, in an earlier file or on an earlier
    // medium, and must be kept. Only a track starting afresh gets its start here.
    if (currentPosition.IsInvalid()) {
      if (marks)
        currentPosition = front ? markIn
                          : first > markIn.Sample() && first < markOut.Sample()
                              ? SampleNumber(first)
                              : markIn;
      else
        currentPosition = front ? exportStart : SampleNumber(std::max(first, exportStart.Sample()));
    }
    // The track's own end applies unless the range cuts it off at the out mark or the mode asks
    // for silence up to the range's end. The value is kept apart from fileEndLimit so that the
    // code below can tell whether the file was shortened.
    SampleNumber limit(material);
    if (marks) {
      if (material > markOut.Sample() || back) limit = markOut;
    } else if (material < exportEnd.Sample() && back) {
      limit = exportEnd;
    }
    fileEndLimit = limit;
    for (RegionList::Position at = list->GetHeadPosition(); at != nullptr && status == 0;) {
      Region* r = list->GetNext(at);
      // Skips what has already been written; a region only partly written is entered again in its
      // middle. Ending the loop at the first region past the limit relies on the list being in
      // time order.
      if (End(r) <= currentPosition.Sample()) continue;
      if (r->StartSample().Sample() >= fileEndLimit.Sample()) break;
      if (r->StartSample().Sample() > currentPosition.Sample()) {
        // A file is closed only where there is a gap. A region that starts exactly where the last
        // one ended does not come this way and goes on in the same file.
        if (linear == 0) {
          // Every region a file of its own.
          if (exportFile != nullptr) {
            chunkIndex++;
            status = CloseArchiveFile();
            if (status != 0) break;
          }
          currentPosition = r->StartSample();
        } else {
          status = ExportZeros(t, r->StartSample());
          if (status != 0) break;
        }
      }
      status = ExportAudio(t, r);
      if (Stopping()) break;
    }
    // A file shortened to fit ends at its limit, silence up to it.
    if (status == 0 && !Stopping() && fileEndLimit.Sample() != limit.Sample() &&
        currentPosition.Sample() < fileEndLimit.Sample())
      status = ExportZeros(t, fileEndLimit);
    // A position still at the start of the range means nothing was written for this track, so no
    // file of pure silence is made for it.
    if (status == 0 && !Stopping() && back) {
      if (marks) {
        if (currentPosition.Sample() > markIn.Sample() &&
            currentPosition.Sample() < markOut.Sample())
          status = ExportZeros(t, markOut);
      } else if (currentPosition.Sample() > exportStart.Sample() &&
                 currentPosition.Sample() < exportEnd.Sample()) {
        status = ExportZeros(t, exportEnd);
      }
    }
    // Gives a stop a status of its own, which the caller sees as nonzero but the error message
    // below leaves out.
    if (status == 0 && Stopping()) status = ERR_USER_CANCELLED;
    // The file is closed after a failure too, except for an FTP error. The first error is the one
    // reported; the result of closing counts only when all went well before.
    if (exportFile != nullptr && !IsFTPError(status)) {
      chunkIndex++;
      int const closed = CloseArchiveFile();
      if (status == 0) status = closed;
    }
    if (status != 0 || Stopping()) break;
    // Equal limits mean the track is complete. If the file was shortened they differ, and track
    // and position stay, so that the next pass opens a new file with the raised chunkIndex.
    if (fileEndLimit.Sample() == limit.Sample()) {
      currentTrack++;
      currentPosition = SampleNumber::Invalid();
      fileEndLimit = SampleNumber::BeyondEndOfTime();
      chunkIndex = 0;
    }
  }
  if (status != 0 && status != ERR_USER_CANCELLED && status != kWaitingForMedia) {
    int const id = Archiver::Device();
    char const* const kind = FileSystem::IsSCSI(id)           ? "   SCSI ERROR   "
                             : FileSystem::IsNetworkDrive(id) ? " NETWORK ERROR  "
                                                              : "   IDE ERROR    ";
    Message("%s\n%s", kind, "CANT EXPORT PROJ");
    Printf("Export: error %d [%s] to device %X", status, ErrorText(status),
           static_cast<unsigned>(id));
  }
  // Steps back out of the audio folder that StartProjectExport selected, after a failure as well.
  if (archiveExplorer != nullptr) archiveExplorer->OpenParentDirectory();
  return status;
}

// ---- the stereo writer -------------------------------------------------------------------

int ArchiverTask::ReadTrackCluster(int side, int k) {
  // Fills one side's buffer for physical track k with the audio between currentPosition and
  // fileEndLimit, which ExportStereo sets to the end of the current block. The caller must have
  // zeroed the buffer: gaps are simply not written, and a track without audio here returns 0 and
  // stays silent.
  if (exportSong == nullptr) return ERR_PROJECT_LOAD;
  // With the right side on track 1 and an interleave of 2, k = 1 gives physical track 3.
  int const physical = k + (side == 0 ? ExportLeft() : ExportRight()) * interleave;
  RegionList const* list = physical >= 0 && physical < BaseChannelMask::kTracks
                               ? exportSong->RegionList(physical)
                               : nullptr;
  long long const pos = currentPosition.Sample();
  long long const blockEnd = fileEndLimit.Sample();
  if (list == nullptr || list->IsEmpty() || list->StartSample().Sample() >= blockEnd ||
      list->EndSample().Sample() < pos)
    return 0;
  if (sources[side][k] == nullptr) sources[side][k] = new (std::nothrow) ExportSource;
  ExportSource* const source = sources[side][k];
  if (source == nullptr) return ERR_NO_MEMORY;
  long long cur = pos;
  int status = 0;
  for (RegionList::Position at = list->GetHeadPosition(); at != nullptr && status == 0;) {
    Region const* r = list->GetNext(at);
    if (r == nullptr) {
      status = ERR_INVALID_CLUSTER;
      break;
    }
    if (End(r) <= cur) continue;
    if (r->StartSample().Sample() >= blockEnd) break;
    // Jumps over a gap. For a block from 0 to 1000 and a region from 200 to 500, cur becomes 200
    // and the audio lands 200 samples into the buffer.
    cur = std::max(cur, r->StartSample().Sample());
    long long const segmentEnd = std::min(End(r), blockEnd);
    status = OpenSource(source, r->File());
    if (status == 0)
      status = ReadSource(source, r, SampleNumber(cur), segmentEnd - cur,
                          readBufs[side][k] + (cur - pos) * bytesPerSample);
    // The next region starts from here, so one that overlaps this one adds only the part that
    // reaches beyond it.
    cur = segmentEnd;
  }
  if (blockEnd >= exportEnd.Sample()) source->Close();
  if (status != 0) Printf("ReadTrackCluster err code %d", status);
  return status;
}

int ArchiverTask::WriteConverted(StereoChain* c, float const* frames, long count) {
  // A converted frame is 4 bytes: two channels of 16 bits. The converter may deliver more than the
  // header has declared, and the surplus is dropped with a status of 0; with 400 bytes declared
  // and 396 written, one more frame goes out.
  long const room = static_cast<long>((declaredDataLength - dataByteCount) / 4);
  long const n = std::min(count, room);
  if (n <= 0) return 0;
  // Rounded to 16 bits here, with the dither where 24 bits become 16: the
  // library's own float writes do not round to nearest.
  short words[2 * kBlockFrames];
  for (long i = 0; i < 2 * n; i++) {
    float const v = frames[i] * 32768.0f + (c->dither ? c->noise.Next() : 0.0f);
    // Full scale in float is 1.0, which becomes 32768 and no longer fits in a short; it is held at
    // 32767. Dither can push values over the edge in the same way.
    words[i] = static_cast<short>(std::clamp(std::lrint(v), -32768L, 32767L));
  }
  sf_count_t const written = sf_writef_short(c->output, words, n);
  // Frames that did get out are counted even if the write fell short, so the count agrees with the
  // file.
  dataByteCount += static_cast<uint32_t>(std::max<sf_count_t>(0, written) * 4);
  if (written != n) {
    Printf("file write %d of %d error %d [%s]", static_cast<int>(written * 4),
           static_cast<int>(n * 4), ERR_FILE_WRITE, sf_strerror(c->output));
    return ERR_FILE_WRITE;
  }
  return 0;
}

// Feeds one block through the window and the converter into the file. For a block that is not the
// last it returns once the whole block is in the window and less than a piece is left there; for
// the last one it goes on until the converter has nothing more to give.
int ArchiverTask::ConvertBlock(StereoChain* c, unsigned char const* data, unsigned long length,
                               bool final) {
  unsigned long offset = 0;
  while (true) {
    while (offset < length && c->window.Room() > 0)
      offset += static_cast<unsigned long>(c->window.Put(
          data + offset, static_cast<int>(std::min<unsigned long>(
                             length - offset, static_cast<unsigned long>(c->window.Room())))));
    // True only when the last block has gone into the window entirely; until then a short piece
    // can still be completed.
    bool const last = final && offset >= length;
    // New input is read only after the converter has used up the previous piece, because inBlock
    // is overwritten by the read.
    if (c->data.input_frames == 0 && c->data.end_of_input == 0) {
      // A piece the block does not complete waits for the next block.
      if (c->window.Available() < c->pieceBytes && !last) {
        if (offset >= length) return 0;
        continue;
      }
      sf_count_t const got = sf_readf_float(c->input, c->inBlock, kPieceSamples / 2);
      c->data.data_in = c->inBlock;
      c->data.input_frames = static_cast<long>(got);
      // Tells the converter that no input follows, so that it releases the samples it still holds
      // back. It is set only when the window is empty, or the remaining audio would be lost.
      if (last && c->window.Available() == 0) c->data.end_of_input = 1;
    }
    c->data.data_out = c->outBlock;
    c->data.output_frames = kBlockFrames;
    if (int const error = src_process(c->converter, &c->data); error != 0) {
      Printf("Error : %s", src_strerror(error));
      return ERR_FILE_READ;
    }
    // Input has ended and nothing came out: the converter is drained. Ending at the first sign of
    // the end of input would cut off its tail.
    if (c->data.end_of_input != 0 && c->data.output_frames_gen == 0) return 0;
    if (int const status = WriteConverted(c, c->outBlock, c->data.output_frames_gen); status != 0)
      return status;
    // The converter may take only part of its input when the output block is full. The rest is
    // offered again, two floats further on for each frame used.
    c->data.data_in += c->data.input_frames_used * 2;
    c->data.input_frames -= c->data.input_frames_used;
  }
}

// Ends the stereo file for every outcome, including a failed setup of the converter.
// ERR_END_OF_FILE counts as a good end here: it marks a file closed early because of its size.
int ArchiverTask::FinishStereoFile(int status) {
  if (chain != nullptr) {
    if (status == 0 || status == ERR_END_OF_FILE) {
      // The converter's last frames may fall short of the header's length.
      unsigned char zeros[4096] = {};
      // With 1,000,000 bytes declared and 999,200 written, 800 zero bytes follow. The loop relies
      // on WriteExport to raise dataByteCount.
      while (dataByteCount < declaredDataLength && (status == 0 || status == ERR_END_OF_FILE)) {
        unsigned long const n =
            std::min<unsigned long>(sizeof zeros, declaredDataLength - dataByteCount);
        if (int const s = WriteExport(zeros, n); s != 0) status = s;
      }
    }
    // The chain writes through a pointer to exportFile, so it has to go before the file is closed.
    delete chain;
    chain = nullptr;
  }
  int const closed = CloseArchiveFile();
  if (status == 0) status = closed;
  return status;
}

// Writes one file of the selected pair, a cluster's worth of samples for each track at a time. The
// position is kept at the end, so that if the file had to stop short the next call continues from
// there.
int ArchiverTask::ExportStereo() {
  int status = 0;
  // Set before the file is created, because it is the length the file is planned for and may come
  // back smaller. In the loop below the same field holds the end of the current block, so the
  // file's own end is saved in stop.
  fileEndLimit = exportEnd;
  if (exportFile == nullptr) {
    status = CreateArchiveFile(ExportLeft(), ExportRight());
    if (status != 0) return status;
  }
  // The file ends here: the export's end, or sooner to fit.
  long long const stop = std::min(fileEndLimit.Sample(), exportEnd.Sample());
  int const bps = bytesPerSample;
  if (reformatFlag != 0) {
    chain = new (std::nothrow) StereoChain;
    if (chain == nullptr) return FinishStereoFile(ERR_NO_MEMORY);
    StereoChain& c = *chain;
    int const type = ConverterType(ThePrefs() != nullptr ? ThePrefs()->RateConvertMode() : 0);
    c.out.buffer = exportFile;
    // The library's position 0 is set to the place just after the header already in the file. The
    // output format is raw for the same reason: the library must not add a header.
    c.out.base = static_cast<long long>(exportFile->CurPos());
    c.outInfo.samplerate = 44100;
    c.outInfo.channels = 2;
    c.outInfo.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    c.output = sf_open_virtual(&BufferStreamIO(), SFM_WRITE, &c.outInfo, &c.out);
    if (c.output == nullptr) {
      Printf("Error : Not able to open output file '%s'\n", lastFileName.c_str());
      return FinishStereoFile(ERR_FILE_OPEN);
    }
    Printf("Output Frames  : %ld", static_cast<long>(declaredDataLength / 4));
    Printf("Output datalength  : %ld", static_cast<long>(declaredDataLength));
    long const rate = exportSong->SampleRate();
    c.inInfo.samplerate = static_cast<int>(rate);
    c.inInfo.channels = 2;
    c.inInfo.format =
        SF_FORMAT_RAW | (bps == 3 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16) | SF_ENDIAN_LITTLE;
    // The library expects to know the length of its input, which here arrives block by block, so
    // the window is given the total in advance.
    c.window.total = unsampledDataLength;
    c.input = sf_open_virtual(&SourceWindowIO(), SFM_READ, &c.inInfo, &c.window);
    if (c.input == nullptr) {
      Printf("Error : Not able to open input buffer");
      return FinishStereoFile(ERR_FILE_OPEN);
    }
    c.pieceBytes = bps * kPieceSamples;
    // Output rate over input rate: 48000 gives 0.91875 and 96000 gives 0.459375.
    c.data.src_ratio = 44100.0 / static_cast<double>(rate);
    LogConverter(c.data.src_ratio, type);
    int error = 0;
    c.converter = src_new(type, 2, &error);
    if (c.converter == nullptr) {
      Printf("Error : src_new() failed : %s.", src_strerror(error));
      return FinishStereoFile(ERR_FILE_OPEN);
    }
    // 24 bits become 16.
    c.dither = bps == 3;
  }
  int const left = ExportLeft(), right = ExportRight();
  long long const spc = static_cast<long long>(exportSpc);
  while (status == 0 && !Stopping() && currentPosition.Sample() < stop) {
    long long const began = RTXSystem::Time();
    long long const pos = currentPosition.Sample();
    // The last block is cut at stop, so n can be less than a cluster. ReadTrackCluster takes its
    // end from here.
    fileEndLimit = SampleNumber(std::min(pos + spc, stop));
    long long const n = fileEndLimit.Sample() - pos;
    for (int k = 0; k < interleave && status == 0; k++) {
      // Cleared for each block, since gaps in the regions are not written and would otherwise
      // repeat audio of the block before.
      std::memset(readBufs[0][k], 0, SourceCluster());
      std::memset(readBufs[1][k], 0, SourceCluster());
      status = ReadTrackCluster(0, k);
      if (status == 0 && left == right)
        std::memcpy(readBufs[1][k], readBufs[0][k], SourceCluster());
      else if (status == 0)
        status = ReadTrackCluster(1, k);
    }
    if (status != 0) break;
    unsigned long const bytes = static_cast<unsigned long>(n * interleave * 2 * bps);
    // A block of the medium is 512 bytes, so 131072 bytes need 256 of them. A network transfer is
    // not measured this way.
    if (!(FileSystem::IsNetworkDrive(Archiver::Device()) && NetworkTransfer()) &&
        TapeBlocksLeft() < bytes / 512) {
      Printf("Export %08lxH bytes won't fit in %08lxH bytes left.", bytes, TapeBlocksLeft() * 512);
      status = ERR_DISK_FULL;
      break;
    }
    // The order is left and right of the first physical track, then left and right of the next,
    // and only then the following sample.
    unsigned char* out = exportBuf;
    for (long long s = 0; s < n; s++)
      for (int k = 0; k < interleave; k++)
        for (int side = 0; side < 2; side++, out += bps)
          std::memcpy(out, readBufs[side][k] + s * bps, static_cast<size_t>(bps));
    if (chain == nullptr)
      status = WriteExport(exportBuf, bytes);
    else
      status = ConvertBlock(chain, exportBuf, bytes, fileEndLimit.Sample() >= stop);
    // No status is passed, so the reporter's answer does not end a stereo export; the loop ends on
    // Stopping.
    ReportProgress(bytes, began, nullptr);
    if (status != 0) break;
    currentPosition = fileEndLimit;
  }
  if (status == 0 && Stopping()) status = ERR_USER_CANCELLED;
  // The file ended at its size limit before the export did. StartProjectExport turns this status
  // back into success and keeps the position for the next file.
  if (status == 0 && currentPosition.Sample() < exportEnd.Sample()) {
    Printf("Export: limit file size to 2 GB");
    status = ERR_END_OF_FILE;
  }
  if (status != 0 && status != ERR_END_OF_FILE) {
    // Nothing more goes into a file that failed: it is not kept.
    delete chain;
    chain = nullptr;
  }
  status = FinishStereoFile(status);
  return status;
}

// ---- a project's export ------------------------------------------------------------------

int ArchiverTask::SelectedExportProject() const {
  ::System* system = theController != nullptr ? theController->System() : nullptr;
  // The current project wins if it is selected, otherwise the selected one with the lowest number.
  // Slot 0 is never returned as a project, so 0 can stand for none.
  if (system == nullptr) return 0;
  ProjectArray* projects = system->Projects();
  auto selected = [&](int n) {
    Project const* p = projects->GetProject(n);
    return p != nullptr && p->SelectedFlag() != 0;
  };
  if (ProjectNumber() > 0 && selected(ProjectNumber())) return ProjectNumber();
  for (int n = 1; n < ProjectArray::kSlots; n++)
    if (selected(n)) return n;
  return 0;
}

// ---- the Broadcast-WAV backup ------------------------------------------------------------

int ArchiverTask::AddWaveCluster(int disk, unsigned long cluster) {
  // One entry is added for each piece written, silence included, so waveClusterIndex keeps step
  // with the audio in the file.
  auto* r = new (std::nothrow)
      CWaveClusterData(disk, 0, flatMapFileID, 0, cluster, 0, waveClusterIndex++, nullptr);
  if (r == nullptr) {
    Printf("Not enough free ram to map waveforms");
    return ERR_NO_MEMORY;
  }
  waveClusterList.addToTail(r);
  return 0;
}

int ArchiverTask::StartBackupSong(bool resumed) {
  delete backupSong;
  delete flatMap;
  backupSong = new (std::nothrow)::Song(SampleNumber(0), 0, "");
  flatMap = new (std::nothrow) FlatMap;
  if (backupSong == nullptr || flatMap == nullptr) return ERR_NO_MEMORY;
  FileVolume* const volume = SaveVolume();
  if (volume == nullptr) return ERR_NO_VOLUME;
  int const project = ProjectNumber();
  // A resumed backup goes on from the song and map that FinishBackupSong saved, so files on
  // earlier media stay listed. A fresh one starts from the project itself.
  if (resumed) {
    // What the media before this one hold.
    int status = M_LoadSong(backupSong, volume, Format("\\BACKUP\\PROJ%02d.TMP", project).c_str(),
                            ::Song::kFileTracks, 0);
    if (status == 0) status = LoadFlatMap(volume, "\\BACKUP", "MAP.TXT");
    return status;
  }
  int const status =
      M_LoadSong(backupSong, volume, Format("\\BACKUP\\PROJ%02d.TXT", project).c_str(),
                 ::Song::kFileTracks, 0);
  if (status != 0) return status;
  // The project's settings, names and points, with only the regions of
  // the files written now.
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    if (RegionList* list = backupSong->RegionList(t)) list->DestroyAll();
  for (int slot = 0; slot < backupSong->UndoDimension(); slot++) backupSong->UndoReset(slot);
  return 0;
}

// Saves song and map even when the status passed in is an error or a wait for the next medium,
// because StartBackupSong reads them when the backup resumes. The status passed in takes
// precedence over an error in saving, and the waveforms follow only if both went well.
int ArchiverTask::FinishBackupSong(int status) {
  FileVolume* const volume = SaveVolume();
  if (backupSong == nullptr || volume == nullptr) return status != 0 ? status : ERR_NO_VOLUME;
  int const project = ProjectNumber();
  int saved = M_SaveSong(backupSong, volume, Format("\\BACKUP\\PROJ%02d.TMP", project).c_str(),
                         ::Song::kFileTracks, 0, 1, 0);
  if (saved == 0) saved = SaveFlatMap(volume, "\\BACKUP", "MAP.TXT");
  if (status == 0) status = saved;
  if (status == 0 && !Stopping() && MORVU_grafixWaveFlag != 0 && theQD6 != nullptr) {
    // The overviews of the written clusters, as the engine files them.
    int const id = volume->VolumeID();
    theQD6->BackupWaveClusterData(waveClusterList, theQD6->Volume2Group(id),
                                  theQD6->Volume2Disk(id));
    status = BackupWaveforms(5);
  }
  return status;
}

void ArchiverTask::EndBroadcastSet() {
  ::DataSet* const done = dataSet;
  ::DataSet* const next = FollowingDataSet(done);
  // Without a following data set nothing below happens: no catalogue entry, no reset of the
  // position and no change of state.
  if (next == nullptr) return;
  std::string const folder = ArchiveDirName();
  catalog.AddSet(done, dataSetNumber, folder.c_str());
  UpdateCatalog(done, ".TMP", 2);
  dataSet = next;
  dataSetNumber++;
  currentTrack = 0;
  // An invalid position together with track 0 is what marks the next export as fresh;
  // SetExportRange then works out a new range.
  currentPosition = SampleNumber::Invalid();
  chunkIndex = 0;
  exportStart = SampleNumber::Invalid();
  exportEnd = SampleNumber::Invalid();
  // The native half of a combined backup follows with the next project.
  if (ArchiveFormat() == 6) Mode(kBackup);
  if (theController != nullptr && theController->System() != nullptr)
    if (Project* p = theController->System()->Projects()->GetProject(ProjectNumber()))
      p->SelectedFlag(0);
  waveClusterList.empty();
  RTXTask::Sleep(kSleepTicks);
  State(BackgroundModeFlag() != 0 ? kIdle : kSet);
  if (theController != nullptr) theController->ArchiveDirName("");
}

int ArchiverTask::StartProjectExport() {
  // Loads the project, gets the buffers, sets the range, makes the folders and writes the audio,
  // then lets the final status decide what comes next. Track, position and chunkIndex survive a
  // wait for another medium or a file cut at its size limit, and the next call resumes from them.
  int const project = ProjectNumber();
  char path[40];
  std::snprintf(path, sizeof path, "\\BACKUP\\PROJ%02d.TXT", project);
  // A continuation of the same project keeps its folder.
  if (currentPosition.IsInvalid() && currentTrack == 0) folderCreatedFlag = 0;
  delete exportSong;
  exportSong = new (std::nothrow)::Song(SampleNumber(0), 0, "");
  int status = exportSong == nullptr ? ERR_NO_MEMORY
               : SaveVolume() == nullptr
                   ? ERR_NO_VOLUME
                   : M_LoadSong(exportSong, SaveVolume(), path, ::Song::kFileTracks, 0);
  // Taken before the stereo branch gives the position a value, after which a fresh start could no
  // longer be told from a continuation.
  bool const resumed = !currentPosition.IsInvalid() || currentTrack != 0;
  // Each return from here on must go through this, or the songs and the map stay allocated. The
  // audio buffers are not part of it; FreeExportBuffers releases them.
  auto finish = [&] {
    if (archiveExplorer != nullptr) archiveExplorer->InitRestore(nullptr);
    delete exportSong;
    exportSong = nullptr;
    delete backupSong;
    backupSong = nullptr;
    delete flatMap;
    flatMap = nullptr;
  };
  if (status != 0) {
    // A project that did not load has nothing to export.
    Printf("Export: can't load %s rc %d [%s]", path, status, ErrorText(status));
    Message("CANT EXPORT PROJ\nCAN'T LOAD PROJ ");
    ErrorCode(status);
    finish();
    return status;
  }
  if (BroadcastBackup()) status = StartBackupSong(resumed);
  if (status != 0) {
    ErrorCode(status);
    Message("CANT EXPORT PROJ\nCAN'T LOAD PROJ ");
    finish();
    return status;
  }
  status = AllocateExportBuffers();
  if (status != 0) {
    ErrorCode(status);
    Message(" OUT OF MEMORY");
    finish();
    return status;
  }
  // Must follow AllocateExportBuffers, which sets the interleave used here to find each track's
  // regions.
  SetExportRange(project);
  if (archiveExplorer != nullptr) archiveExplorer->InitSave();
  if (Stopping()) {
    finish();
    return 0;
  }
  // 2047 blocks of 512 bytes are just under 1 MiB. With no more than that left the export asks for
  // another medium before it creates anything.
  if (unsigned long const left = TapeBlocksLeft(); left <= 2047) {
    Printf("Export: %lu blocks left on the medium", left);
    Message("  TAPE IS FULL  ");
    GetNextTape();
    finish();
    return kWaitingForMedia;
  }
  bool const mono = channels == 1;
  SetArchiveDir();
  if (folderCreatedFlag == 0) {
    exportFolder = ArchivePath(nullptr);
    TakeSetHolder();
  }
  if ((mono || WriteMode() == 2 || WriteMode() == 3) && folderCreatedFlag == 0) {
    status = CreateArchiveDir(ArchiveFormat());
    if (status != 0) {
      Message(status == ERR_DUPLICATE_FILENAME ? "FOUND DUPLICATE" : "CAN'T CREATE DIR");
      ErrorCode(status);
      Eject(2);
      finish();
      return status;
    }
    // Set only once the folder exists, so a failed attempt does not count as done.
    folderCreatedFlag = 1;
  }
  if (BroadcastBackup()) {
    // The set's own files first: its notes, data-set file and project
    // files, in the folder of its audio.
    State(kBackingUpFiles);
    backupTime = static_cast<uint32_t>(RTXTime::GetDOSDateTime(nullptr));
    status = BackupMetaData(5, 0);
  } else {
    State(kExportingFiles);
  }
  if (status == 0 && mono) {
    std::string const audio = exportFolder + "/Audio Files";
    if (!MediumExists(audio)) status = MediumMakeDir(audio);
    if (status == 0) {
      if (archiveExplorer != nullptr) {
        archiveExplorer->OpenCurrentDirectory();
        archiveExplorer->SelectDirectory("Audio Files", 2);
      }
      exportFolder = audio;
    }
  }
  if (status == 0 && !Stopping()) {
    if (!mono) {
      if (currentPosition.IsInvalid())
        currentPosition = exportStart;
      else
        chunkIndex++;
      status = ExportStereo();
    } else {
      status = ExportProject();
    }
  }
  // Runs whatever the status, since a backup waiting for its next medium needs its song and map
  // saved.
  if (BroadcastBackup()) status = FinishBackupSong(status);
  if (status == kWaitingForMedia) {
    // The next medium gets a folder of its own.
    folderCreatedFlag = 0;
    GetNextTape();
  } else if (status == ERR_END_OF_FILE) {
    // A file cut at its size limit is no failure. The position is left alone, so the next call
    // carries on with the rest.
    status = 0;
    State(kSet);
  } else if (status != 0 || IsAborting()) {
    // Status 3 is the one UpdateDiskCatalog files under the suffix .BYE, and ReadDiskCatalog
    // removes the contents of such a set at the next backup or export.
    if (State() == kBackingUpFiles) UpdateCatalog(dataSet, ".TMP", 3);
    if (!IsAborting()) {
      Printf("Error [%s] %d", ErrorText(status), status);
      ErrorCode(status);
      CheckSense(status);
      if (status == ERR_DISK_FULL) Message("  DISK IS FULL  ");
    }
  } else if (State() == kBackingUpFiles) {
    EndBroadcastSet();
  } else {
    // The whole project is out: the next export starts afresh.
    currentTrack = 0;
    currentPosition = SampleNumber::Invalid();
    chunkIndex = 0;
    Unload(1);
    RTXTask::Sleep(kSleepTicks);
    State(kIdle);
    if (theController != nullptr) theController->ArchiveDirName("");
  }
  finish();
  return status;
}

// The export's sample size, channels and interleave, and the buffers of its
// tracks' clusters.
int ArchiverTask::AllocateExportBuffers() {
  // The sample size, channels and interleave are settled first, because the number and size of the
  // buffers follow from them. A failure leaves the buffers made so far in place; the next call to
  // FreeExportBuffers takes them.
  int status = 0;
  int const bits = exportSong->AudioFormat() == 2 ? 24 : 16;
  bytesPerSample = static_cast<uint16_t>(bits / 8);
  exportSpc = FileSystem::SamplesPerCluster(bytesPerSample);
  channels = static_cast<uint16_t>(ExportType() == 1 || ExportType() == 2 ? 2 : 1);
  interleave =
      theController != nullptr
          ? theController->PhysicalTracksPerLogicalTrack(static_cast<int>(exportSong->SampleRate()))
          : 1;
  // Kept within the buffer and source arrays, and at least 1, since the interleave is also used as
  // a factor in the track numbers and frame sizes.
  interleave = std::clamp(interleave, 1, kSubTracks);
  FreeExportBuffers();
  unsigned long const cluster = SourceCluster();
  for (int c = 0; c < channels && status == 0; c++)
    for (int k = 0; k < interleave && status == 0; k++) {
      readBufs[c][k] = new (std::nothrow) unsigned char[cluster]();
      if (readBufs[c][k] == nullptr) {
        Printf("Export:  no memory for read buffer");
        status = ERR_NO_MEMORY;
      }
    }
  if (status == 0) {
    // Room for one cluster of every physical track of every channel, which is the largest block
    // the writers interleave at once.
    exportBuf =
        new (std::nothrow) unsigned char[static_cast<size_t>(channels) * interleave * cluster]();
    if (exportBuf == nullptr) {
      Printf("Export:  no memory for archive buffer");
      status = ERR_NO_MEMORY;
    }
  }
  return status;
}

// The export's marks, and on a fresh start its range: between the marks, or
// the armed tracks' audio (from the current position when so chosen).
void ArchiverTask::SetExportRange(int project) {
  bool const marks = TimeRange() == kMarkRange;
  LocatePoint const* in = exportSong->Point(-1);
  LocatePoint const* out = exportSong->Point(-2);
  markIn = in != nullptr ? in->SongOffset() : SampleNumber::ZeroBias();
  markOut = out != nullptr ? out->SongOffset() : SampleNumber::BeyondEndOfTime();
  if (in == nullptr && marks) Printf("Proj %d:  no MARK IN - use 00:00:00", project);
  if (out == nullptr && marks) Printf("Proj %d:  no MARK OUT - use 23:59:59", project);
  // A continued export keeps the range it began with; only the marks above are read again.
  if (currentPosition.IsInvalid() && currentTrack == 0) {
    if (marks) {
      exportStart = markIn;
      exportEnd = markOut;
    } else {
      // The range starts inside out, so the first track with audio sets both ends and later ones
      // widen it: 1000 to 5000 and 3000 to 9000 give 1000 to 9000. With no audio on the armed
      // tracks the start stays beyond the end.
      exportStart = SampleNumber::BeyondEndOfTime();
      exportEnd = SampleNumber(0);
      for (int t = 0; t < BaseChannelMask::kTracks; t++) {
        if (ArchiveTracks().Track(t) == 0 || t * interleave >= BaseChannelMask::kTracks) continue;
        RegionList const* list = exportSong->RegionList(t * interleave);
        if (list == nullptr || list->Length().Sample() == 0) continue;
        SampleNumber const start(
            std::max(list->StartSample().Sample(), SampleNumber::ZeroBias().Sample()));
        if (start.Sample() < exportStart.Sample()) exportStart = start;
        if (long long const end = TrackEnd(list); end >= exportEnd.Sample())
          exportEnd = SampleNumber(end);
      }
      // Only the start is replaced; the end remains that of the armed tracks' audio.
      if (TimeRange() == kFromPosition && theController != nullptr)
        exportStart = theController->CurSample();
    }
  }
}
