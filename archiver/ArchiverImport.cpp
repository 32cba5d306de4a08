// Import of the listed WAV and Broadcast-WAV files into the recorder's own
// audio files and regions, in the current project or in the clipboard, one
// cluster of every physical track at a time, converting rate and word
// length on the way where they differ. Also the two data-set operations of
// a disk-like archive medium: discarding a set's folder and salvaging its
// catalogue entry.
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Drivers/audio/Audio.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "archiver/ArchiverSettings.h"
#include "archiver/ArchiverSoundIO.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirEntryAccess.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/Grafix.h"
#include "engine/WaveFormCache.h"
#include "model/Clipboard.h"
#include "model/DataSet.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"
#include "archiver/ArchiverShared.h"

namespace {

using namespace archiver;

// Counts floats, not frames: a block holds kFloats divided by the channel count, so a stereo file
// is converted 2048 frames at a time and a mono file 4096.
constexpr int kFloats = 4096;

::System* TheSystem() { return theController != nullptr ? theController->System() : nullptr; }
::Song* TheSong() { return theController != nullptr ? theController->Song() : nullptr; }

// Without preferences the answer is false, so the import then takes the project path.
bool ToClipboard() {
  Prefs const* prefs = ThePrefs();
  return prefs != nullptr && prefs->ImportDestination() == 1;
}

// The converter's float areas: one conversion runs at a time, on the
// archiver task.
float inputArea[kFloats];
float outputArea[kFloats];

}  // namespace

// The state of one file's conversion.
struct ArchiverTask::Conversion : archiver::SoundChain {
  // Starts at 1 because ConversionPass divides by it.
  int channels = 1;
  int targetBits = 16;
  EncoderArea area;
  BufferStream source;
  // The word length shrinks: triangular dither of one 16-bit step.
  bool dither = false;
  TriangularDither noise{1.0f / 32767.0f};
  // An encoded block seldom ends where a cluster does. What is left over waits in the area, and
  // the next ConversionPass must take it before it encodes again, because a new block overwrites
  // the area from its start.
  sf_count_t carry = 0;  // encoded bytes not used yet, from carryAt
  sf_count_t carryAt = 0;
};

// ---- buffers -------------------------------------------------------------------------------

void ArchiverTask::FreeImportBuffers() {
  // Works on whatever is there: null slots are passed over, so it can follow an import that failed
  // at any stage. The pointers are nulled as they are freed, which makes a second call harmless.
  for (FileBuffer*& f : overviewFiles) {
    if (f != nullptr) f->Close();
    delete f;
    f = nullptr;
  }
  delete[] archiveBuf;
  archiveBuf = nullptr;
  for (int i = 0; i < kSlots; i++) {
    delete[] clusterBufs[i];
    clusterBufs[i] = nullptr;
    // The buffer was made on the access object of the same slot, so it goes first and the access
    // object after it.
    delete outFiles[i];
    outFiles[i] = nullptr;
    delete outAccess[i];
    outAccess[i] = nullptr;
    // Only forgotten, not deleted: the entry came from the audio file that OpenRunFiles created
    // and is not owned by this array.
    outEntries[i] = nullptr;
  }
  filesOpen = 0;
}

// ---- StartImport ---------------------------------------------------------------------------

int ArchiverTask::StartImport() {
  State(kImportingFiles);
  // Two passes over the lists make an import. This one measures the files, allocates the buffers
  // and prepares the destination; StartFileImport then walks the same lists again and moves the
  // audio.
  SetArchiveDir();
  if (archiveExplorer != nullptr) archiveExplorer->OpenCurrentDirectory();
  int const targetRate = GetTargetSampleRate();
  int const targetBits = GetTargetBitsPerSample();
  // The import lists are indexed by logical track, the engine by physical track. Multiplying a
  // logical index by this factor gives its first physical track: with a factor of 2, list 3 begins
  // at physical track 6.
  int const factor =
      theController != nullptr ? theController->PhysicalTracksPerLogicalTrack(targetRate) : 1;
  bool const clip = ToClipboard();
  // Starts at 1 so that the buffer sizes below are not zero even when no file is counted.
  int largest = 1;
  long long total = 0;
  int counted = 0;
  long long firstLength = 0;
  clipStart = SampleNumber::Invalid();
  bool clipValid = true;
  for (int j = 0; j < kImportTracks; j++) {
    if (!PhysicalTrackValid(j * factor)) continue;
    for (CImportFileData* r = importLists[j].peekHead(); r != nullptr; r = importLists[j].next(r)) {
      // A record counts only in the list of its own first track. Met in another list it is passed
      // over, so a file that spans several tracks is not added to the total twice. StartFileImport
      // applies the same test.
      if (r->StartTrack() != j) continue;
      largest = std::max(largest, r->EndTrack() - r->StartTrack() + 1);
      int track = j;
      // The lines below work on wave.timeReference and dataByteCount as they stand after this
      // call, so nothing that changes either may come between. A file that gives an error is left
      // out of the count and does not stop the import.
      if (AddFile(r->FileName(), &track, targetRate, targetBits, 0) != 0) continue;
      counted++;
      if (clip) {
        if (wave.timeReference.IsInvalid()) {
          clipValid = false;
        } else {
          SampleNumber const boundary = theAudio != nullptr
                                            ? theAudio->EditBoundary(wave.timeReference, 0)
                                            : wave.timeReference;
          // Distance in samples from the edit boundary to the file's time stamp. It is turned into
          // bytes over all the file's physical tracks and added to its length: a lead of 100
          // samples with 24 bits, factor 1 and two tracks is 100 * 3 * 1 * 2 = 600 bytes.
          long long const lead = wave.timeReference.Sample() - boundary.Sample();
          unsigned long const frame = static_cast<unsigned long>(targetBits / 8) * factor *
                                      static_cast<unsigned long>(r->EndTrack() - j + 1);
          dataByteCount += static_cast<uint32_t>(lead * static_cast<long long>(frame));
          long long const length = dataByteCount;
          // The first counted file sets the start and length that later files are held against. If
          // it has no time reference, clipValid is already false and neither value is used.
          if (counted == 1) {
            clipStart = boundary;
            firstLength = length;
          } else {
            if (boundary.Sample() != clipStart.Sample() && clipValid) {
              Printf("time stamp %09llx differs from previous stamp %09llx",
                     static_cast<unsigned long long>(boundary.Sample()),
                     static_cast<unsigned long long>(clipStart.Sample()));
              clipValid = false;
            }
            if (length != firstLength && clipValid) {
              Printf("file length %x differs from previous length %x",
                     static_cast<unsigned>(length), static_cast<unsigned>(firstLength));
              clipValid = false;
            }
          }
        }
      }
      total += dataByteCount;
    }
  }
  // The clipboard gets a start time only if all counted files have a time reference, share one
  // edit boundary and are equally long. One that differs drops the common start but not the
  // import.
  if (!clipValid) clipStart = SampleNumber::Invalid();
  // Provisional: StartFileImport sets the channel count anew for each file. The buffers below are
  // sized for the widest file, so that any of them fits.
  importChannels = largest;
  Printf(MORVU_ioDebugFlag, "StartImport target %d/%d ratio %d channels %d", targetRate, targetBits,
         factor, largest);

  int status = 0;
  delete[] archiveBuf;
  // One cluster for every physical track of the widest file: two channels at factor 2 need four
  // clusters. The zeroing matters, because StartFileImport may set bufferFill past the beginning,
  // and the bytes skipped that way go to disk as silence.
  archiveBuf =
      new (std::nothrow) unsigned char[static_cast<size_t>(largest) * factor * bytesPerCluster]();
  if (archiveBuf == nullptr) {
    Printf("Import: no memory for archive buffer");
    Message(" OUT OF MEMORY");
    status = ERR_NO_MEMORY;
  }
  for (int u = 0; status == 0 && u < largest; u++)
    for (int v = 0; status == 0 && v < factor; v++) {
      // Slots have a fixed stride of kSubTracks per channel, whatever the factor is. Sub-track 1
      // of channel 0 is slot 1, and channel 1 begins at slot kSubTracks. All slot arrays are
      // indexed this way, so slots between can stay empty.
      int const slot = v + kSubTracks * u;
      delete[] clusterBufs[slot];
      clusterBufs[slot] = new (std::nothrow) unsigned char[bytesPerCluster]();
      if (clusterBufs[slot] == nullptr) {
        Printf("Import: no memory for write buffer");
        Message(" OUT OF MEMORY");
        status = ERR_NO_MEMORY;
      }
    }
  if (status == 0) {
    if (theQD6 != nullptr) theQD6->ClearMarks();
    reporter.Reset();
    // Progress is counted in blocks of 512 bytes; ImportFile and FinishFile report in the same
    // unit.
    reporter.TotalBlocks(static_cast<unsigned long>(total / 512));
    // The code for the sample format: 0 for 16 bits, 2 for 24 bits. With any other word length it
    // is -1, and the destination keeps the format it has.
    int const format = targetBits == 16 ? 0 : targetBits == 24 ? 2 : -1;
    Controller* const c = theController;
    if (clip) {
      Clipboard* const clipboard = TheSystem() != nullptr ? TheSystem()->Clip() : nullptr;
      if (clipboard != nullptr) {
        clipboard->Reset(SampleNumber(0));
        clipboard->ResetGroups();
        if (NPEData* npe = TheSystem()->NPE()) {
          npe->Reset(1);
          if (!clipStart.IsInvalid()) npe->FromStart(clipStart.Bias());
        }
        clipboard->SourceSampleRate(targetRate);
        if (format >= 0) clipboard->SourceAudioFormat(format);
        if (c != nullptr) {
          // The controller is given what the clipboard holds after the calls above, not the
          // targets themselves, so the two agree even where format was -1.
          c->AudioFormat(clipboard->SourceAudioFormat());
          c->SampleRate(clipboard->SourceSampleRate(), 0);
        }
      }
    } else if (c != nullptr && ThePrefs() != nullptr && TheSystem() != nullptr) {
      status = OpenImportProject(targetRate, format);
    }
    if (c != nullptr) {
      c->DirtyState(2);
      c->DirtyState(1);
    }
  }
  if (status != 0) {
    ErrorCode(status);
    Printf("Import error %d [%s]", status, ErrorText(status));
    Unload(1);
    RTXTask::Sleep(kSleepTicks);
    State(kIdle);
  }
  if (archiveExplorer != nullptr) archiveExplorer->InitRestore(nullptr);
  return status;
}

// The project an import goes to: the current one when it is empty, else the
// next free one, named after the folder the files come from.
int ArchiverTask::OpenImportProject(int targetRate, int format) {
  // The controller, the preferences and the system are used here without a test. StartImport
  // checks all three before it calls.
  Controller* const c = theController;
  int status = 0;
  ProjectArray* const projects = TheSystem()->Projects();
  int n = ThePrefs()->CurProject();
  // Must come before n is changed below, since it records the project that was current when the
  // import began.
  SaveProjectNumber(n);
  Project const* current = projects->GetProject(n);
  if (current != nullptr && current->IsDefined()) {
    // Zero counts as none free, like a negative result, so an import does not go to project 0 by
    // this path.
    n = projects->NextFreeProject(-1);
    if (n <= 0) {
      status = ERR_PROJECT_LOAD;
      Message("NO MORE PROJECTS");
    } else {
      status = c->GotoProject(n, nullptr);
    }
  } else {
    c->DeleteProject(n, 0);
    Printf("Import: reuse empty project %d", n);
  }
  if (status == 0) {
    ProjectNumber(n);
    char name[Project::kNameSize] = {};
    char* folder = nullptr;
    if (archiveExplorer != nullptr) archiveExplorer->GetCurrentDirName(folder);
    std::string text = folder != nullptr ? folder : "";
    // This folder name says nothing about the recording, so the name of the folder above it is
    // used instead.
    if (text == "Audio Files" && archiveExplorer != nullptr) {
      char* parent = nullptr;
      archiveExplorer->GetParentDirName(parent);
      text = parent != nullptr ? parent : "";
      // "Mix (T1-24)": the name before the track range.
      for (size_t at = text.find('('); at != std::string::npos; at = text.find('(', at + 1)) {
        int first = 0, last = 0;
        // Every opening parenthesis is tried until one is followed by a track range, so "Song
        // (live) (T1-8)" becomes "Song (live) ". The blank before the range stays, and the closing
        // parenthesis is not checked. A range with a zero in it does not count.
        if (std::sscanf(text.c_str() + at, "(T%d-%d)", &first, &last) == 2 && first != 0 &&
            last != 0) {
          text.resize(at);
          break;
        }
      }
    }
    std::snprintf(name, sizeof name, "%.16s", text.c_str());
    // One above the highest version in use under this name. If that is 2, the project becomes
    // version 3 and the controller gets the text "3"; a result of 1 is not written anywhere.
    int const version = projects->MaxGroupVersion(name) + 1;
    if (Project* entry = projects->GetProject(n)) {
      entry->Name(name);
      if (version > 1) entry->Version(version);
    }
    char versionText[16] = {};
    if (version > 1) std::snprintf(versionText, sizeof versionText, "%d", version);
    c->NameProject(n, name, nullptr, version > 1 ? versionText : nullptr);
    Printf("Importing audio to PROJ=%03d '%s'", n, name);
    if (Song* song = TheSong()) {
      song->SampleRate(targetRate);
      if (format >= 0) song->AudioFormat(format);
      // Read back from the song after it was set, so the controller follows the song also when
      // format is -1 and the song kept its own.
      c->AudioFormat(song->AudioFormat());
      c->SampleRate(song->SampleRate(), 0);
      song->InitStartTime();
    }
    if (theQD6 != nullptr) {
      theQD6->ClearMarks();
      theQD6->UpdateVolumes();
    }
  }
  return status;
}

// ---- StartFileImport -----------------------------------------------------------------------

int ArchiverTask::StartFileImport() {
  State(kImportingFiles);
  SetArchiveDir();
  if (archiveExplorer != nullptr) archiveExplorer->OpenCurrentDirectory();
  // No run is open yet, so the first call of FinishFile in the loop returns at once.
  filesOpen = 0;
  int const targetRate = GetTargetSampleRate();
  int const targetBits = GetTargetBitsPerSample();
  interleave =
      theController != nullptr ? theController->PhysicalTracksPerLogicalTrack(targetRate) : 1;
  // The number of sub-tracks is used as a divisor in OpenRunFiles and FinishFile and as a loop
  // bound everywhere else, so it must be at least 1.
  if (interleave <= 0) interleave = 1;
  bool const clip = ToClipboard();
  // Added only to the track numbers printed in the log; the tracks written to do not depend on it.
  int const link = FirstLinkTrack();
  int status = 0;
  for (int i = 0; i < kImportTracks && status == 0 && !Stopping(); i++) {
    if (!PhysicalTrackValid(i * interleave)) continue;
    // Invalid at the start of each track, which makes the track's first file begin a new run.
    SampleNumber previousEnd = SampleNumber::Invalid();
    for (CImportFileData* r = importLists[i].peekHead(); r != nullptr && status == 0;
         r = importLists[i].next(r)) {
      if (r->StartTrack() != i) continue;
      std::string const name = r->FileName();
      wave.timeReference = r->StartSample();
      int const channels = r->EndTrack() - r->StartTrack() + 1;
      importChannels = channels;
      // A file that begins on the sample after the last one joins its run: if one ends at sample
      // 47999 and the next starts at 48000, the second goes on in the same disk files, and in the
      // same partly filled buffer, with no gap between them.
      bool const follows =
          !previousEnd.IsInvalid() && r->StartSample().Sample() == previousEnd.Sample() + 1;
      if (!follows) {
        if (!clip) FinishFile(targetRate, targetBits);
        if (clip) {
          importStart = SampleNumber::ZeroBias();
          bufferFill = 0;
        } else {
          SampleNumber const biased = r->StartSample().Bias();
          importStart = theAudio != nullptr ? theAudio->EditBoundary(biased, 0) : biased;
          // The disk files begin on the edit boundary, so the samples between it and the real
          // start are left as zeros in the buffer. With 100 samples, 16 bits, one sub-track and
          // two channels that is 100 * 2 * 1 * 2 = 400 bytes. The lead has to stay below one
          // cluster per track, because ImportFile subtracts it, unsigned, from that size.
          bufferFill = static_cast<int>((biased.Sample() - importStart.Sample()) *
                                        (targetBits / 8) * interleave * channels);
          if (bufferFill != 0) Printf("Import: fill %d bytes to buffer boundary", bufferFill);
        }
      }
      previousEnd = r->EndSample();
      if (channels == 1)
        Printf("Import %s for track %d at %09llx", name.c_str(), i + 1 + link,
               static_cast<unsigned long long>(importStart.Sample()));
      else
        Printf("Import %s for tracks %d-%d at %09llx", name.c_str(), i + 1 + link,
               i + channels + link, static_cast<unsigned long long>(importStart.Sample()));
      // Either difference sends the file through the converter. A file that matches in both rate
      // and word length is copied byte for byte.
      int const reformat =
          r->SampleRate() != targetRate || r->BitsPerSample() != targetBits ? 1 : 0;
      status = ImportFile(name.c_str(), i, targetRate, targetBits, r->DataLength(), reformat);
    }
    // Writes and enters the last run of this track. It is reached after an error or a stop too, so
    // audio already on the disk still gets its entry.
    FinishFile(targetRate, targetBits);
  }
  // Done on every outcome, before the states are set. The lists go as well, so a new import needs
  // them filled again.
  FreeImportBuffers();
  ClearImportLists();
  // After an abort neither the state nor the medium is touched here.
  if (!IsAborting()) {
    if (status != 0) {
      Printf("Import Stopping with error code %04xH[%s]%s", static_cast<unsigned>(status),
             ErrorText(status), Stopping() ? " STOPPING!" : "");
      ErrorCode(status);
      CheckSense(status);
      Eject(0);
    } else {
      Unload(1);
      RTXTask::Sleep(kSleepTicks);
      State(kIdle);
    }
  }
  if (archiveExplorer != nullptr) archiveExplorer->InitRestore(nullptr);
  return status;
}

// ---- one file ------------------------------------------------------------------------------

int ArchiverTask::OpenRunFiles(int channels, unsigned long remaining, int targetRate,
                               int targetBits) {
  for (int v = 0; v < interleave; v++)
    for (int u = 0; u < channels; u++) {
      int const slot = v + kSubTracks * u;
      // Physical track of this lane. With two sub-tracks and a first physical track of 8, channel
      // 1 and sub-track 1 give 1 * 2 + 8 + 1 = 11.
      int const track = u * interleave + firstPhysicalTrack + v;
      int const engineVolume =
          theQD6 != nullptr ? theQD6->Group2Volume(theQD6->Track2Group(track)) : -1;
      FileVolume* const volume = theQD6 != nullptr ? theQD6->Volume(engineVolume) : nullptr;
      // The bytes still to come, shared evenly over all lanes and capped at what one file may
      // hold. If the cap applies, ImportFile sees the files fill up and calls here again with the
      // smaller remainder.
      unsigned long size = remaining / static_cast<unsigned long>(channels * interleave);
      if (volume != nullptr) size = std::min(size, volume->MaxFileSize());
      FileID id;
      AudioFile* file = theQD6 != nullptr
                            ? theQD6->GetNewFile(&id, track, size, targetRate, targetBits / 8)
                            : nullptr;
      if (file == nullptr || file->Entry() == nullptr) {
        delete file;
        Message(" NO OUTPUT FILE");
        Printf("Import: Can't create new file");
        return ERR_FILE_OPEN;
      }
      theQD6->UpdateFileInfo(file, size, static_cast<unsigned long>(bufferFill), importStart, track,
                             0, 0, 0);
      // The entry is kept while the AudioFile object itself is deleted further down;
      // FollowWrittenSize and ImportEntry need the entry once the audio is written.
      outEntries[slot] = file->Entry();
      // A change of files within a run deletes the buffers but leaves the access objects, so the
      // previous one is released here.
      delete outAccess[slot];
      outAccess[slot] =
          new (std::nothrow) DirEntryAccess(file->Dir(), file->Entry(), file->Volume());
      delete outFiles[slot];
      outFiles[slot] =
          outAccess[slot] != nullptr ? FileBuffer::NewBuffer(outAccess[slot], 1, false) : nullptr;
      if (MORVU_grafixWaveFlag != 0 && file->Volume() != nullptr) {
        // The engine's number of the volume the file went to.
        int vid = engineVolume;
        // The new file need not be on the volume expected for its group, so the ten engine volumes
        // are searched for the one it is on. Without a match the expected number stands.
        for (int i = 0; i < 10; i++)
          if (theQD6->Volume(i) == file->Volume()) vid = i;
        overviewIds[slot] = vid;
        // One overview file serves a whole volume: the first lane that lands there opens it, and
        // later lanes and runs share it until FreeImportBuffers closes it. If it can't be opened
        // the import goes on without overview data for that volume.
        if (vid >= 0 && vid < 10 && overviewFiles[vid] == nullptr) {
          char path[40];
          // Group and disk are one hexadecimal digit each, so group 1 and disk 10 give WAVE1a.RAW.
          std::snprintf(path, sizeof path, "\\WAVEFORM\\WAVE%1x%1x.RAW",
                        theQD6->Volume2Group(vid) & 0xF, theQD6->Volume2Disk(vid) & 0xF);
          FileBuffer* overview = nullptr;
          if (file->Volume()->FileOpen(&overview, path, 1, false, false) != 0 ||
              overview == nullptr) {
            Printf("Can't open waveform data file");
          } else {
            overview->TruncateFlag(0);
            overviewFiles[vid] = overview;
          }
        }
      } else {
        overviewIds[slot] = -1;
      }
      delete file;
      // Covers both allocations, since a missing access object leaves the buffer null too.
      if (outFiles[slot] == nullptr) {
        Message("NO BUFFER MEMORY");
        Printf("Import: NO BUFFER MEMORY");
        return ERR_NO_MEMORY;
      }
      if (int const status = outFiles[slot]->Open(false); status != 0) return status;
    }
  // Set only once every lane has an open file. After a failure part of the way it stays 0,
  // FinishFile then does nothing, and FreeImportBuffers disposes of the slots already filled.
  filesOpen = 1;
  return 0;
}

namespace {

// Frames of `lanes` samples of Bytes each, sample by sample into the lanes'
// buffers; a fixed sample size lets each copy be a move or two, where a
// byte loop of a run-time size led the import's time.
template <int Bytes>
void SpreadSamples(unsigned char const* from, unsigned char* const* to, int lanes,
                   unsigned long samples) {
  if (lanes == 2) {
    unsigned char* a = to[0];
    unsigned char* b = to[1];
    unsigned long s = 0;
    // The shifts below rely on the first byte in memory being the lowest of the loaded word, so
    // other byte orders take the plain loop.
    if constexpr (Bytes == 3 && std::endian::native == std::endian::little) {
      // Four stereo frames of 24-bit samples (24 bytes) in three 8-byte
      // loads, each lane's 12 bytes put together in registers and stored as
      // 8 + 4: about half the time of a 3-byte move a sample.
      for (; s + 4 <= samples; s += 4, from += 24, a += 12, b += 12) {
        uint64_t x, y, z;  // L0 L1 L2 R0 R1 R2 L3 L4 | L5 R3 R4 R5 L6 L7 L8 R6 | R7 R8 L9 ..
        std::memcpy(&x, from, 8);
        std::memcpy(&y, from + 8, 8);
        std::memcpy(&z, from + 16, 8);
        // From the low end: L0 to L2 out of x, L3 and L4 from the top two bytes of x, L5 from the
        // lowest byte of y, L6 and L7 from bits 32 to 47 of y.
        uint64_t const left = (x & 0xFFFFFFull) | ((x >> 48) << 24) | ((y & 0xFFull) << 40) |
                              (((y >> 32) & 0xFFFFull) << 48);
        // The lane's last four bytes: L8 is at bits 48 to 55 of y, L9 to L11 at bits 16 to 39 of
        // z.
        uint32_t const leftTail =
            static_cast<uint32_t>(((y >> 48) & 0xFFull) | (((z >> 16) & 0xFFFFFFull) << 8));
        // R0 to R2 lie at bits 24 to 47 of x, R3 to R5 at bits 8 to 31 of y, R6 is the top byte of
        // y and R7 the lowest of z.
        uint64_t const right = ((x >> 24) & 0xFFFFFFull) | (((y >> 8) & 0xFFFFFFull) << 24) |
                               ((y >> 56) << 48) | ((z & 0xFFull) << 56);
        // R8 is the second byte of z, and R9 to R11 are its top three.
        uint32_t const rightTail = static_cast<uint32_t>(((z >> 8) & 0xFFull) | ((z >> 40) << 8));
        std::memcpy(a, &left, 8);
        std::memcpy(a + 8, &leftTail, 4);
        std::memcpy(b, &right, 8);
        std::memcpy(b + 8, &rightTail, 4);
      }
    }
    // Takes what the block loop left, with s and the pointers already moved on: of 10 samples, two
    // blocks do 8 and this does 2. For other sample sizes it does all of them.
    for (; s < samples; s++, from += 2 * Bytes, a += Bytes, b += Bytes) {
      std::memcpy(a, from, Bytes);
      std::memcpy(b, from + Bytes, Bytes);
    }
    return;
  }
  for (unsigned long s = 0; s < samples; s++)
    for (int lane = 0; lane < lanes; lane++, from += Bytes)
      std::memcpy(to[lane] + s * Bytes, from, Bytes);
}

}  // namespace

// The sample count is per lane, not for the whole buffer. Lanes are filled with the channel
// running fastest, so with two channels and two sub-tracks the sequence L0 R0 L1 R1 puts L0 in
// slot 0 and L1 in slot 1: successive frames go to successive sub-tracks of the same channel.
void ArchiverTask::Deinterleave(int channels, int bps, unsigned long samples) {
  // The lanes in the file's order: each channel's sub-tracks in turn.
  unsigned char* to[kSlots] = {};
  int lanes = 0;
  for (int v = 0; v < interleave; v++)
    for (int u = 0; u < channels && lanes < kSlots; u++)
      to[lanes++] = clusterBufs[v + kSubTracks * u];
  unsigned char const* from = archiveBuf;
  switch (bps) {
    case 2: SpreadSamples<2>(from, to, lanes, samples); return;
    case 3: SpreadSamples<3>(from, to, lanes, samples); return;
    // Other sample sizes fall through to the byte loop below, which gives the same layout more
    // slowly.
    default: break;
  }
  for (unsigned long s = 0; s < samples; s++)
    for (int lane = 0; lane < lanes; lane++)
      for (int b = 0; b < bps; b++) to[lane][s * bps + b] = *from++;
}

// Called with archiveBuf holding exactly one cluster of samples for every lane. It splits them,
// writes one cluster to each lane's file, then adds the overview block of each cluster. A shorter
// rest is the business of FinishFile.
int ArchiverTask::WriteClusters(int channels, int targetBits, int overviewBytes) {
  int const bps = targetBits / 8;
  int status = 0;
  int written = 0;
  if (interleave > 1 || channels > 1) {
    Deinterleave(channels, bps, FileSystem::SamplesPerCluster(static_cast<unsigned>(bps)));
    for (int v = 0; v < interleave; v++)
      for (int u = 0; u < channels; u++) {
        int const slot = v + kSubTracks * u;
        status = outFiles[slot]->WriteBuffer(clusterBufs[slot], static_cast<int>(bytesPerCluster),
                                             &written);
      }
  } else {
    // With a single lane there is nothing to separate, so the buffer is written as it is, to slot
    // 0.
    status = outFiles[0]->WriteBuffer(archiveBuf, static_cast<int>(bytesPerCluster), &written);
  }
  if (MORVU_grafixWaveFlag != 0) {
    for (int v = 0; v < interleave; v++)
      for (int u = 0; u < channels; u++) {
        int const slot = v + kSubTracks * u;
        int const vid = overviewIds[slot];
        if (vid < 0 || vid >= 10 || overviewFiles[vid] == nullptr) continue;
        // The room for one overview block. At one byte for each 1024 bytes of audio it is enough
        // for clusters of up to 128 KB.
        unsigned char area[128] = {};
        unsigned long cluster = 0;
        outFiles[slot]->WaveDownsample(targetBits, area, 0, waveFormCache.NoiseFloorThreshold(), 1,
                                       &cluster);
        // A block's place follows from the cluster number alone. With 64 KB clusters a block is 64
        // bytes, and cluster 10 is at offset 640.
        overviewFiles[vid]->Seek(cluster * static_cast<unsigned long>(overviewBytes));
        int n = 0;
        overviewFiles[vid]->Write(area, overviewBytes, &n);
      }
  }
  // Holds the size of one lane's file, not the sum of all lanes: only the last write is added.
  // ImportFile compares it with the largest size of a single file.
  bytesPerFile += static_cast<uint32_t>(written);
  return status;
}

// Appends up to passSize converted bytes to archiveBuf behind bufferFill. Leftover bytes go first,
// then blocks are read, converted, dithered if needed and encoded until the pass is full or the
// source is drained. Fewer bytes than asked, or none, with status 0 means the source has ended.
int ArchiverTask::ConversionPass(Conversion* c, unsigned long passSize, unsigned long* obtained) {
  *obtained = 0;
  unsigned char* const to = archiveBuf + bufferFill;
  if (c->carry > 0) {
    // The carry can be larger than a short pass. The pass is then full, the loop below is not
    // entered, and the rest of the carry stays intact for the next call.
    sf_count_t const n = std::min<sf_count_t>(c->carry, static_cast<sf_count_t>(passSize));
    std::memcpy(to, c->area.bytes + c->carryAt, static_cast<size_t>(n));
    c->carry -= n;
    c->carryAt += n;
    *obtained += static_cast<unsigned long>(n);
  }
  // StartConversion only logs a converter that could not be made, so this is where the file fails,
  // as a read error.
  if (c->converter == nullptr || c->output == nullptr)
    return *obtained < passSize ? ERR_FILE_READ : 0;
  int const frames = kFloats / c->channels;
  while (*obtained < passSize) {
    // New input is read only when the converter has used up the last block. It may take just part
    // of a block when the output area fills first.
    if (c->data.input_frames == 0 && c->data.end_of_input == 0) {
      sf_count_t const got = sf_readf_float(c->input, inputArea, frames);
      // A short read marks the end. The converter is still called after that, because it holds
      // samples back that have to be flushed out.
      if (got < frames) c->data.end_of_input = 1;
      c->data.data_in = inputArea;
      c->data.input_frames = static_cast<long>(got);
    }
    c->data.data_out = outputArea;
    c->data.output_frames = frames;
    if (int const error = src_process(c->converter, &c->data); error != 0) {
      Printf("Error : %s", src_strerror(error));
      return ERR_FILE_READ;
    }
    // Both conditions are needed: after the last read the converter may go on giving samples for
    // several calls, and an empty result before the end only means it wants more input.
    if (c->data.end_of_input != 0 && c->data.output_frames_gen == 0) break;
    // The encoder fills the area from the start for each block, so the count after the write is
    // the size of this block in bytes.
    c->area.count = 0;
    // Has to come before the encoder, which rounds the samples to the target word length; noise
    // added later would not hide the rounding.
    if (c->dither) c->noise.Apply(outputArea, c->data.output_frames_gen * c->channels);
    sf_writef_float(c->output, outputArea, c->data.output_frames_gen);
    sf_count_t const bytes = c->area.count;
    sf_count_t const take =
        std::min<sf_count_t>(bytes, static_cast<sf_count_t>(passSize - *obtained));
    std::memcpy(to + *obtained, c->area.bytes, static_cast<size_t>(take));
    *obtained += static_cast<unsigned long>(take);
    // If the block gave 6000 bytes and the pass had room for 1000, then 5000 are carried, starting
    // at offset 1000.
    c->carry = bytes - take;
    c->carryAt = take;
    // The pointer moves in floats and the counter in frames, hence the factor here and none below.
    // Input that was not used stays in place for the next round.
    c->data.data_in += c->data.input_frames_used * c->channels;
    c->data.input_frames -= c->data.input_frames_used;
  }
  return 0;
}

// Brings one file into the open run, or starts a run if there is none. All checks come before the
// first disk file is made. A last cluster that is not full stays in archiveBuf, for the next file
// of the run or for FinishFile.
int ArchiverTask::ImportFile(char const* name, int track, int targetRate, int targetBits,
                             unsigned long dataLength, int reformat) {
  CImportFileData scratch;
  int const channels = importChannels;
  int status = ReadChunks(name, &scratch, targetRate, targetBits, 0, reformat != 0, true);
  if (status != 0 || openFile == nullptr) {
    if (status == 0) status = ERR_FILE_OPEN;
    Message("CAN'T READ FILE:\n%-16.16s", name);
    Printf("Import: can't read header: error %d [%s]", status, ErrorText(status));
    CloseOpenFile();
    return status;
  }
  // Conversion state of this file; one conversion at a time.
  auto* conversion = reformat != 0 ? new (std::nothrow) Conversion : nullptr;
  if (reformat != 0) {
    // The loop counts bytes after conversion, so the length from the file's record replaces the
    // one in its header.
    dataByteCount = static_cast<uint32_t>(dataLength);
    if (conversion == nullptr) status = ERR_NO_MEMORY;
  }
  if (conversion != nullptr) status = StartConversion(*conversion, name, targetRate, targetBits);
  // Used by OpenRunFiles, and by FinishFile after this call has returned, to find the physical
  // tracks of the run.
  firstPhysicalTrack = track * interleave;
  if (status == 0) status = NameImportTracks(name, track, channels);
  FileVolume* volume = nullptr;
  int vid = -1;
  if (status == 0) {
    // The volume of the first physical track stands for all lanes in the space check, the file
    // size limit and the overview size.
    vid = theQD6 != nullptr ? theQD6->Group2Volume(theQD6->Track2Group(firstPhysicalTrack)) : -1;
    if (vid < 0) status = ERR_NO_VOLUME;
    volume = vid >= 0 ? theQD6->Volume(vid) : nullptr;
  }
  if (status == 0) {
    // The reserve is kept in KB: with 500,000,000 bytes free and 100,000 KB reserved, 397,600,000
    // are left. An unmounted volume counts as having none. The result can be negative when the
    // reserve exceeds the free space, so it is signed and the comparison below is too.
    long long const free =
        volume != nullptr && volume->IsMounted()
            ? volume->FreeBytes() - static_cast<long long>(theQD6->ReservedDiskSpace()) * 1024
            : 0;
    if (static_cast<long long>(dataByteCount) > free) {
      Printf("Import: %s [%d KB] won't fit in %d KB on drive %d.", name,
             static_cast<int>(dataByteCount / 1024), static_cast<int>(free / 1024), vid);
      char size[32] = {};
      FileSystem::SizeString(size, static_cast<long long>(dataByteCount) - free);
      Message("AUDIO DRIVE FULL");
      Message("%s XTRA REQ'D", size);
      status = ERR_DISK_FULL;
    }
  }
  if (status != 0) {
    // Said already where it was found; the set step reports the status.
    delete conversion;
    CloseOpenFile();
    return status;
  }

  int const bps = targetBits / 8;
  // A cluster holds whole samples; 24-bit audio leaves the rest unused.
  unsigned long const spc = FileSystem::SamplesPerCluster(static_cast<unsigned>(bps));
  // Counts only the bytes that carry samples, over all lanes. It is the amount at which the buffer
  // is written, and can be less than the allocated size.
  unsigned long const fullCluster = spc * static_cast<unsigned long>(bps) *
                                    static_cast<unsigned long>(interleave) *
                                    static_cast<unsigned long>(channels);
  unsigned long remaining = dataByteCount;
  int loop = 0;
  closeStatus = 0;
  while (loop == 0 && !Stopping() && remaining > 0) {
    if (filesOpen != 0 && volume != nullptr && bytesPerFile >= volume->MaxFileSize()) {
      // The run's files are full: entered, and new ones go on from there.
      for (int v = 0; v < interleave; v++)
        for (int u = 0; u < channels; u++) {
          int const slot = v + kSubTracks * u;
          if (outFiles[slot] == nullptr) continue;
          closeStatus = outFiles[slot]->Close();
          delete outFiles[slot];
          outFiles[slot] = nullptr;
          // Needs the file closed, and comes before ImportEntry makes it part of a project, so
          // that the project does not refer to a file with an outdated size. The access object of
          // the slot must still exist here.
          FollowWrittenSize(slot);
          // A copy for each lane, since the call takes it by address and all lanes begin at the
          // same sample.
          SampleNumber at = importStart;
          loop = theController != nullptr
                     ? theController->ImportEntry(outEntries[slot],
                                                  u * interleave + firstPhysicalTrack + v, &at, 0)
                     : 0;
          if (loop == 0) RestoredDataFlag(1);
        }
      // The next files begin on the sample after the last one in these, so the audio runs on
      // without a gap across the change.
      importStart += samplesPerFile;
      filesOpen = 0;
      bytesPerFile = 0;
      samplesPerFile = 0;
      if (loop != 0) break;
    }
    int const overviewBytes =
        volume != nullptr ? static_cast<int>(volume->BytesPerCluster() / 1024) : 0;
    if (filesOpen == 0) {
      loop = OpenRunFiles(channels, remaining, targetRate, targetBits);
      if (loop != 0) break;
    }
    // Never reads past the end of the current cluster, so the test for a full buffer below can be
    // for equality.
    unsigned long pass = fullCluster - static_cast<unsigned long>(bufferFill);
    pass = std::min(pass, remaining);
    long long const began = RTXSystem::Time();
    unsigned long obtained = 0;
    if (conversion != nullptr) {
      loop = ConversionPass(conversion, pass, &obtained);
    } else {
      int got = 0;
      loop = openFile->Read(archiveBuf + bufferFill, static_cast<int>(pass), &got);
      obtained = static_cast<unsigned long>(got);
    }
    // No bytes and no error mean different things: a converted file may come out shorter than its
    // calculated length and simply ends here, while a plain copy has met the end of the file too
    // early and fails.
    if (obtained == 0 && loop == 0) {
      if (conversion != nullptr) {
        Printf("Bogus error for resampling %d bytes remaining", static_cast<int>(remaining));
        remaining = 0;
        break;
      }
      Printf("End-of-file: expecting %x bytes more", static_cast<unsigned>(remaining));
      loop = ERR_FILE_READ;
    }
    // The run's files stay open on this return. StartFileImport then leaves its loop and calls
    // FinishFile, which writes and enters what had been read.
    if (loop != 0) {
      delete conversion;
      conversion = nullptr;
      Message("CAN'T READ FILE:\n%-16.16s", name);
      Printf("Import: %s read error %d [%s]", name, loop, ErrorText(loop));
      CloseOpenFile();
      return loop;
    }
    bufferFill += static_cast<int>(obtained);
    if (static_cast<unsigned long>(bufferFill) == fullCluster) {
      loop = WriteClusters(channels, targetBits, overviewBytes);
      long long const now = RTXSystem::Time();
      // Less than one block, or no measurable time, is not reported. A result other than 0 from
      // the reporter ends the import as an error would.
      if (bufferFill >= 512 && now != began) {
        int const reported =
            reporter.Report(static_cast<unsigned long>(bufferFill / 512), now - began);
        if (reported != 0) loop = reported;
      }
      // Later code relies on an empty buffer being zero: the lead before a new run's first sample
      // is skipped, not written.
      std::memset(archiveBuf, 0, fullCluster);
      // Samples in one lane's file, whatever the number of lanes; importStart is moved on by this.
      samplesPerFile += static_cast<int>(spc);
      bufferFill = 0;
    }
    remaining -= obtained;
  }
  // Only after a plain copy does the file position stand right behind the audio, where the next
  // chunk begins. The converter moves the position as it needs.
  int const trailing =
      loop == 0 && openFile != nullptr && conversion == nullptr ? ReadTrailingList() : 0;
  CloseOpenFile();
  delete conversion;
  // An error while reading or writing ranks first, then one in the trailing chunk, then one from
  // closing full files.
  int const result = loop != 0 ? loop : trailing != 0 ? trailing : closeStatus;
  if (Stopping()) return result;
  if (result != 0) {
    Message("CANT IMPORT FILE\n%-16.16s", name);
    CheckSense(result);
    ErrorCode(result);
  }
  return result;
}

// The converter of an import at another rate or size: the source read as a
// sound file, the encoder's area written, the rate converter made.
int ArchiverTask::StartConversion(Conversion& c, char const* name, int targetRate, int targetBits) {
  int status = 0;
  int const type = ConverterType(ThePrefs() != nullptr ? ThePrefs()->RateConvertMode() : 0);
  // The header has been read already, but the sound library reads it again for itself and expects
  // to start at the first byte.
  openFile->SeekToBeginning();
  c.source.buffer = openFile;
  c.input = sf_open_virtual(&BufferStreamIO(), SFM_READ, &c.inInfo, &c.source);
  if (c.input == nullptr) {
    Printf("Import Error : Not able to open input file '%s'\n", name);
    status = ERR_FILE_OPEN;
  } else {
    Printf("Input Frames  : %ld", static_cast<long>(c.inInfo.frames));
    c.channels = c.inInfo.channels > 0 ? c.inInfo.channels : 1;
    c.targetBits = targetBits;
    c.outInfo = c.inInfo;
    int const subtype = targetBits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24;
    // The encoder writes bare samples into the area; its format code is
    // that of the WAV file they would make.
    int const waveCode = SF_FORMAT_WAV | subtype;
    c.outInfo.format = SF_FORMAT_RAW | subtype;
    c.outInfo.samplerate = targetRate;
    // Output rate over input rate: 44100 to 48000 gives about 1.088. If only the word length
    // differs the ratio is 1, and the samples still pass through the converter.
    c.data.src_ratio = static_cast<double>(targetRate) / c.inInfo.samplerate;
    LogConverter(c.data.src_ratio, type);
    c.output = sf_open_virtual(&EncoderAreaIO(), SFM_RDWR, &c.outInfo, &c.area);
    if (c.output == nullptr) {
      Printf("Import Error : Not able to open output buffer");
      status = ERR_FILE_OPEN;
    } else {
      sf_seek(c.input, 0, SEEK_SET);
      int error = 0;
      c.converter = src_new(type, c.channels, &error);
      if (c.converter == nullptr) Printf("Error : src_new() failed : %s.", src_strerror(error));
      // For a plain WAV source the two codes differ only in the sample type, which is larger for
      // longer words: 24 bits down to 16 compares 0x10002 with 0x10003 and dithers, while 16 bits
      // up to 24 does not.
      c.dither = waveCode < c.inInfo.format;
    }
  }
  return status;
}

// Each track of the import named after the file where it has no name, and
// every physical track checked.
int ArchiverTask::NameImportTracks(char const* name, int track, int channels) {
  int status = 0;
  Song* const song = TheSong();
  for (int u = 0; status == 0 && u < channels; u++) {
    if (!ToClipboard() && song != nullptr && track + u < kImportTracks) {
      char text[Song::kTrackNameSize] = {};
      std::snprintf(text, sizeof text, "%.16s", FromUTF8(name).c_str());
      // The name was cut to 16 characters before this, so "Kick.wav" loses its extension here,
      // while in a long name the extension is usually gone with the cut.
      FileSystem::StripBlanks(text, static_cast<int>(std::strlen(text)));
      FileSystem::StripFileExt(text, static_cast<int>(std::strlen(text)));
      // Under the song lock: the renderer draws the names while holding it.
      RTXSemaphoreBlock const lock(theGrafix != nullptr ? theGrafix->SongSem() : nullptr);
      char const* existing = song->TrackName(track + u);
      // A track that has a name keeps it; only an empty one takes the name of the file.
      if (existing == nullptr || existing[0] == 0) song->TrackName(track + u, text);
    }
    for (int v = 0; v < interleave; v++) {
      int const physical = (track + u) * interleave + v;
      // Checked before any disk file is made, for all sub-tracks of all channels, so an import
      // that runs over the last usable track fails without leaving files behind.
      if (!PhysicalTrackValid(physical)) {
        Printf("Import: physical track %d is not valid", physical + 1);
        status = ERR_NO_VOLUME;
        break;
      }
    }
  }
  return status;
}

// A LIST chunk after the audio: its texts read.
int ArchiverTask::ReadTrailingList() {
  int trailing = 0;
  unsigned char id4[4];
  int got = 0;
  trailing = openFile->Read(id4, 4, &got);
  // Fewer than four bytes, or another chunk, is no error: the file ends there as far as the import
  // is concerned.
  if (trailing == 0 && got == 4 && std::memcmp(id4, "LIST", 4) == 0) {
    Printf(MORVU_ioDebugFlag, "found [%s] chunk", "LIST");
    unsigned char lb[4];
    trailing = ReadOpen(lb, 4);
    if (trailing == 0) {
      // The length is stored lowest byte first, so 1A 00 00 00 is 26. The top byte is widened
      // before its shift, because as an int it could run into the sign bit.
      unsigned long const length =
          lb[0] | (lb[1] << 8) | (lb[2] << 16) | (static_cast<unsigned long>(lb[3]) << 24);
      Printf(MORVU_ioDebugFlag, "chunk length is %lx", length);
      trailing = ReadListChunk(length);
      if (trailing != 0) Printf("LIST chunk read error %d [%s]", trailing, ErrorText(trailing));
    }
  }
  return trailing;
}

// The header went to the disk with the size written by then (the first
// save during the import writes it); the file's disk entry and header take
// its whole size before a project that uses it can reach the disk.
void ArchiverTask::FollowWrittenSize(int slot) {
  // A slot without an access object, directory or entry is skipped. A failure is only logged, so
  // the file is still entered by the caller.
  DirEntryAccess* const access = outAccess[slot];
  if (access == nullptr || access->Dir() == nullptr || outEntries[slot] == nullptr) return;
  int const status = access->Dir()->WaveFollowsWorkingSize(outEntries[slot]);
  if (status != 0) Printf("Import: can't size the header [%s]", ErrorText(status));
}

int ArchiverTask::FinishFile(int targetRate, int targetBits) {
  (void)targetRate;
  // Makes the call harmless when no run is open, which lets StartFileImport call it before each
  // new run and after each track without asking.
  if (filesOpen == 0) return 0;
  int const channels = importChannels;
  int const bps = targetBits / 8;
  // The bytes of one lane: 4800 bytes in the buffer for two channels and one sub-track are 2400
  // each, or 800 samples of 24 bits. Zero means the run ended on a cluster edge and there is
  // nothing left to write.
  int const perTrack = bufferFill / channels / interleave;
  if (perTrack != 0) {
    Deinterleave(channels, bps, static_cast<unsigned long>(perTrack / bps));
    for (int v = 0; v < interleave; v++)
      for (int u = 0; u < channels; u++) {
        int const slot = v + kSubTracks * u;
        if (outFiles[slot] == nullptr) continue;
        int written = 0;
        unsigned char const* data = interleave > 1 || channels > 1 ? clusterBufs[slot] : archiveBuf;
        // Writes only the bytes that are there, unlike WriteClusters, so the file ends with its
        // last sample.
        outFiles[slot]->WriteBuffer(data, perTrack, &written);
        int const vid = overviewIds[slot];
        if (MORVU_grafixWaveFlag != 0 && vid >= 0 && vid < 10 && overviewFiles[vid] != nullptr) {
          FileVolume const* save = SaveVolume();
          int const overviewBytes =
              save != nullptr ? static_cast<int>(save->BytesPerCluster() / 1024) : 0;
          unsigned char area[128] = {};
          unsigned long cluster = 0;
          outFiles[slot]->WaveDownsample(targetBits, area, 0, waveFormCache.NoiseFloorThreshold(),
                                         1, &cluster);
          overviewFiles[vid]->Seek(cluster * static_cast<unsigned long>(overviewBytes));
          int n = 0;
          overviewFiles[vid]->Write(area, overviewBytes, &n);
        }
      }
    reporter.Report(static_cast<unsigned long>(bufferFill / 512), 0);
  }
  for (int v = 0; v < interleave; v++)
    for (int u = 0; u < channels; u++) {
      int const slot = v + kSubTracks * u;
      if (outFiles[slot] == nullptr) continue;
      // Outside the test above, since files have to be closed and entered also when the last
      // cluster came out full.
      outFiles[slot]->Close();
      delete outFiles[slot];
      outFiles[slot] = nullptr;
      FollowWrittenSize(slot);
      SampleNumber at = importStart;
      int const entered =
          theController != nullptr
              ? theController->ImportEntry(outEntries[slot],
                                           u * interleave + firstPhysicalTrack + v, &at, 1)
              : -1;
      if (entered == 0) RestoredDataFlag(1);
    }
  // Leaves silence behind for the lead of the next run, as ImportFile does after each full
  // cluster.
  if (archiveBuf != nullptr)
    std::memset(archiveBuf, 0, static_cast<size_t>(importChannels) * interleave * bytesPerCluster);
  filesOpen = 0;
  bytesPerFile = 0;
  samplesPerFile = 0;
  bufferFill = 0;
  return 0;
}

// ---- data sets -----------------------------------------------------------------------------

namespace {

// The name a data set is shown by: its own, or its only project's.
std::string SetName(::DataSet* set) {
  std::string name = set->Name();
  ProjectArray* projects = set->Projects();
  // With no project or several, the set's own name stands.
  if (projects->DefinedProjects() == 1)
    if (Project const* p = projects->GetProject(projects->FirstDefinedProject())) name = p->Name();
  return name;
}

}  // namespace

::DataSet* ArchiverTask::StepSet(char const* verb) {
  // Common start of both operations: finds the chosen set and logs it. The callers turn a null
  // result into ERR_DIR_NOT_FOUND.
  if (dataSetNumber < 0) {
    AssertFailedLine("dataSetNumber >= 0", "archiver/archflow", __LINE__, 0);
    return nullptr;
  }
  ::DataSet* const set = catalog.DataSet(dataSetNumber);
  if (set == nullptr) return nullptr;
  int const vid = archiveVolume != nullptr ? archiveVolume->VolumeID() : Archiver::Device();
  Printf("%s %d:DSET%02d '%s'", verb, vid, dataSetNumber, SetName(set).c_str());
  return set;
}

int ArchiverTask::DiscardSet() {
  ::DataSet* const set = StepSet("Discarding");
  if (set == nullptr) return ERR_DIR_NOT_FOUND;
  State(kDiscardingFiles);
  if (archiveExplorer != nullptr) archiveExplorer->OpenCurrentDirectory();
  SetArchiveDir();
  int const letterId = archiveVolume != nullptr ? archiveVolume->VolumeID() : Archiver::Device();
  // Joined as drive letter, folder path, folder name if there is one, and the set's directory. An
  // empty folder name is left out together with its slash.
  std::string path = Format("%c:%s", FileSystem::VolumeToLetter(letterId), archiveFolderPath);
  if (archiveFolderName[0] != 0) path += std::string("/") + archiveFolderName;
  path += std::string("/") + catalog.SetDirName(dataSetNumber);
  int status = 0;
  // A folder that does not exist is handled below like one that could not be removed.
  if (theFileSystem != nullptr && theFileSystem->IsFile(path.c_str(), 0))
    status = theFileSystem->RemoveDir(path.c_str(), 1, true);
  else
    status = ERR_DIR_NOT_FOUND;
  if (archiveExplorer != nullptr) archiveExplorer->InitRestore(archiveVolume);
  if (status != 0) {
    Printf("Can't remove %s", path.c_str());
    Message("CANT REMOVE FILE");
    ErrorCode(status);
    Eject(0);
    return status;
  }
  // StepDataSets picks the first selected set, so a set that is done must lose its mark or it
  // would be picked again.
  set->SelectedFlag(0);
  RTXTask::Sleep(kSleepTicks);
  if (!IsAborting()) State(kSet);
  return 0;
}

int ArchiverTask::SalvageSet() {
  ::DataSet* const set = StepSet("Salvaging");
  if (set == nullptr) return ERR_DIR_NOT_FOUND;
  State(kSalvagingFiles);
  SetArchiveDir();
  TakeSetHolder();
  if (archiveExplorer != nullptr) archiveExplorer->OpenCurrentDirectory();
  std::string const folder = catalog.SetDirName(dataSetNumber);
  // Without an explorer the status is an error, so the code after the test below can use the
  // explorer unchecked.
  int status = archiveExplorer != nullptr ? archiveExplorer->SelectDirectory(folder.c_str(), 2)
                                          : ERR_DIR_NOT_FOUND;
  if (status != 0) {
    Printf("Can't find dir %s", folder.c_str());
    Message("CANT FIND DIR\n%.16s", folder.c_str());
    ErrorCode(status);
    Eject(0);
    return status;
  }
  char nameBuffer[MoDirExplorer::kTextSize] = {};
  char suffixBuffer[16] = {};
  char* fileName = nameBuffer;
  char* suffix = suffixBuffer;
  // If no set file is found, nothing is written; the set is still unmarked and the status stays 0.
  if (archiveExplorer->GetDataSetFileName(fileName, suffix) == 0) {
    // The set's file is written anew with status 0, in place of the one found.
    int const saved = dataSetNumber;
    if (theController != nullptr) theController->ArchiveDirName(folder.c_str());
    // The set's own number names its files in a folder of the older layout.
    if (int const number = SetNumberOf(folder.c_str()); number >= 0) dataSetNumber = number;
    status = UpdateCatalog(set, suffix, 0);
    // The number is also the index into the catalogue, so the one borrowed for the file name must
    // not outlast the write.
    dataSetNumber = saved;
  }
  set->SelectedFlag(0);
  archiveExplorer->InitRestore(archiveVolume);
  RTXTask::Sleep(kSleepTicks);
  if (!IsAborting()) State(kSet);
  return status;
}

// Handles one selected set for each call and returns. Once a call finds none left, or a stop ends
// the search, the medium is unloaded and the task goes idle, unless it is aborting.
void ArchiverTask::StepDataSets() {
  for (int i = 0; i < catalog.SetCount() && !Stopping(); i++) {
    ::DataSet const* set = catalog.DataSet(i);
    if (set == nullptr || set->SelectedFlag() == 0) continue;
    dataSetNumber = i;
    if (Mode() == kDelete)
      DiscardSet();
    else
      SalvageSet();
    return;
  }
  if (!IsAborting()) {
    Unload(1);
    State(kIdle);
  }
}
