// The WAV and Broadcast-WAV files offered for import: the chunk reader that
// opens a file of the archive folder and reads its header up to the audio,
// the check of one file, and the import file list, one list per logical
// track, with the start track and start time each file gets.
#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "archiver/ArchiverSettings.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"
#include "model/SampleCounter.h"

namespace {

using namespace archiver;

// The walk over a file's header gives up after this many chunk ids. RIFF and WAVE each use one
// turn of the loop, so a normal file has 97 left for the rest.
constexpr int kMaxChunks = 99;
// ReadFmtChunk refuses more channels than this, and AddFile relies on it: its array of new records
// has exactly this many places, one per channel.
constexpr int kMaxChannels = 6;
// The read size for skipped data, and also the length ReadBextChunk takes for the description
// field. The bext layout fixes that field at 256 bytes, so another value here would shift each
// field after it.
constexpr int kPiece = 256;
constexpr unsigned kTagPCM = 1;
// Known only so that the log can name the format. Such a file is refused like any other that isn't
// PCM.
constexpr unsigned kTagMPEG = 0x50;
// WAVE_FORMAT_EXTENSIBLE: the real format is the sub-format's first word.
constexpr unsigned kTagExtensible = 0xFFFE;
// The part of the sub-format that follows its first word. ReadFmtChunk accepts that word as a
// format code only when these bytes match.
constexpr unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Puts the bytes together lowest first, whatever the byte order of the machine: 44 AC 00 00 gives
// 0xAC44, a rate of 44100. The top byte is widened before the shift, since a value of 128 or more
// shifted by 24 would run into the sign bit of an int.
unsigned long Le32(unsigned char const* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
}
unsigned Le16(unsigned char const* p) { return p[0] | (p[1] << 8); }

// Without preferences the import counts as one to the tracks, not to the clipboard.
bool ClipboardDestination() {
  Prefs const* prefs = ThePrefs();
  return prefs != nullptr && prefs->ImportDestination() == 1;
}

// Printable text of a piece read from a file, for the log.
void Printable(char* out, unsigned char const* data, int length) {
  // A zero byte becomes a dot too, so the text keeps its full length in the log: 41 00 42 prints
  // as "A.B". The buffer needs room for length + 1 characters.
  for (int i = 0; i < length; i++) out[i] = data[i] >= 32 && data[i] < 127 ? char(data[i]) : '.';
  out[length] = 0;
}

// A missing name on either side matches nothing, not even another missing name.
bool SameName(CImportFileData const* record, char const* name) {
  return record->FileName() != nullptr && name != nullptr &&
         std::strcmp(record->FileName(), name) == 0;
}

}  // namespace

// ---- reading the open file ---------------------------------------------------------------

int ArchiverTask::ReadOpen(void* data, int length) {
  // Reads exactly length bytes or fails. A short read that the file itself reports as success is
  // turned into ERR_FILE_READ, so callers reading a fixed-size header field need to test only for
  // zero.
  if (openFile == nullptr) return ERR_FILE_READ;
  int got = 0;
  int const status = openFile->Read(data, length, &got);
  if (status != 0) return status;
  return got == length ? 0 : ERR_FILE_READ;
}

// May be called at any time, also twice in a row: the pointer is cleared after the delete, and a
// null pointer means that nothing is open. ReadChunks counts on this when it drops a file left
// over from an earlier call.
void ArchiverTask::CloseOpenFile() {
  if (openFile == nullptr) return;
  openFile->Close();
  delete openFile;
  openFile = nullptr;
}

// Moves past a chunk by reading it in pieces, so 600 bytes take reads of 256, 256 and 88. A length
// of zero succeeds without touching the file, which lets callers pass whatever remains after their
// own fields.
int ArchiverTask::SkipChunk(unsigned long length, char const* what, bool logPieces) {
  unsigned char piece[kPiece];
  int status = 0;
  while (length > 0) {
    int const want = static_cast<int>(length < kPiece ? length : kPiece);
    int got = 0;
    status = openFile != nullptr ? openFile->Read(piece, want, &got) : ERR_FILE_READ;
    if (status != 0) return status;
    // A short piece is fine here, unlike in ReadOpen, because the loop asks again for the rest. A
    // piece of no bytes means the file ended inside the chunk, and without this test the loop
    // would never finish.
    if (got == 0) {
      Printf("can't read %s chunk", what);
      return ERR_FILE_READ;
    }
    if (logPieces && MORVU_ioDebugFlag != 0) {
      char text[kPiece + 1];
      Printable(text, piece, got);
      Printf("%s %d = [%s]", what, got, text);
    }
    length -= static_cast<unsigned long>(got);
  }
  return status;
}

// LIST contents stay out of the log even with the debug flag on, whereas an unknown chunk has its
// pieces printed.
int ArchiverTask::ReadListChunk(unsigned long length) { return SkipChunk(length, "LIST", false); }

int ArchiverTask::ReadUnknownChunk(unsigned long length) {
  return SkipChunk(length, "unknown", true);
}

// ---- the chunks --------------------------------------------------------------------------

int ArchiverTask::ReadFmtChunk(unsigned long length, CImportFileData* info, int targetRate,
                               int targetBits, int messageLevel) {
  // Cleared first because the reads below store a value only when they succeed. A failed read of
  // the tag, the channels or the rate thus leaves zero, which the check on that field refuses; the
  // last read has its status kept instead.
  wave.formatTag = wave.channels = 0;
  wave.sampleRate = wave.bytesPerSecond = 0;
  wave.blockAlign = wave.bitsPerSample = 0;
  // A longer chunk is only noted in the log, as its extra bytes are dealt with further down. A
  // shorter one can't hold the fields and ends the import of this file.
  if (length != 16) Printf("expecting fmt length %d, found %d", 16, static_cast<int>(length));
  if (length < 16) return ERR_BAD_HEADER_LEN;
  unsigned char b[4];
  if (ReadOpen(b, 2) == 0) wave.formatTag = static_cast<uint16_t>(Le16(b));
  unsigned const tag = wave.formatTag;
  // The extensible tag passes for now. Its real format stands behind the 16 basic bytes, so the
  // decision waits until those have been read.
  if (tag != kTagPCM && tag != kTagExtensible) {
    if (tag == kTagMPEG)
      Printf("Expecting PCM audio, found MPEG audio");
    else
      Printf("Expecting PCM audio (code 1), found code %d", static_cast<int>(tag));
    if (messageLevel > 1) Message(" NOT PCM AUDIO\n  CAN'T IMPORT ");
    return ERR_NOT_PCM_AUDIO;
  }
  if (ReadOpen(b, 2) == 0) wave.channels = static_cast<uint16_t>(Le16(b));
  if (wave.channels == 0 || wave.channels > kMaxChannels) {
    Printf("Expecting mono, stereo or %d-channel audio, found %d-channel audio", kMaxChannels,
           static_cast<int>(wave.channels));
    return ERR_EXCESS_CHANNELS;
  }
  if (ReadOpen(b, 4) == 0) wave.sampleRate = static_cast<uint32_t>(Le32(b));
  info->SampleRate(static_cast<int>(wave.sampleRate));
  // The ratio says how many physical tracks one logical track takes at the target rate. It later
  // divides the file's time stamp in ReadChunks' conversion step and scales the frame size and
  // track numbers in AddFile. With no target rate or no controller it is 1.
  if (targetRate != 0 && theController != nullptr) {
    interleave = theController->PhysicalTracksPerLogicalTrack(targetRate);
  } else {
    if (targetRate == 0) targetRate = static_cast<int>(wave.sampleRate);
    interleave = 1;
  }
  info->TargetSampleRate(targetRate);
  if (ReadOpen(b, 4) == 0) wave.bytesPerSecond = static_cast<uint32_t>(Le32(b));
  if (ReadOpen(b, 2) == 0) wave.blockAlign = static_cast<uint16_t>(Le16(b));
  // This status is held back until the extra format data has been read, then returned before the
  // rate and size are judged.
  int const last = ReadOpen(b, 2);
  if (last == 0) wave.bitsPerSample = static_cast<uint16_t>(Le16(b));
  info->BitsPerSample(wave.bitsPerSample);
  info->TargetBitsPerSample(targetBits != 0 ? targetBits : wave.bitsPerSample);
  bytesPerSample = static_cast<uint16_t>(wave.bitsPerSample / 8);
  Printf(MORVU_ioDebugFlag, "audio fmt = %x", tag);
  Printf(MORVU_ioDebugFlag, "channels = %x", static_cast<unsigned>(wave.channels));
  Printf(MORVU_ioDebugFlag, "sample rate = %x target = %x", static_cast<unsigned>(wave.sampleRate),
         static_cast<unsigned>(targetRate));
  Printf(MORVU_ioDebugFlag, "bytespersec = %x", static_cast<unsigned>(wave.bytesPerSecond));
  Printf(MORVU_ioDebugFlag, "blockAlign = %x", static_cast<unsigned>(wave.blockAlign));
  Printf(MORVU_ioDebugFlag, "bitsPerSample = %d target = %d", static_cast<int>(wave.bitsPerSample),
         info->TargetBitsPerSample());
  if (length > 16) {
    unsigned long extra = length - 16;
    Printf("Skip %d bytes of extra format data", static_cast<int>(extra));
    if (tag == kTagExtensible) {
      // The extension names the real format: integer PCM is PCM whatever
      // the tag says; anything else is refused as any other format.
      unsigned char ext[24] = {};
      unsigned code = 0;
      // A short extension, a failed read or a tail that doesn't match all leave code at 0, so each
      // of them ends as a format other than PCM.
      if (extra >= sizeof ext && ReadOpen(ext, sizeof ext) == 0) {
        extra -= sizeof ext;
        if (std::memcmp(ext + 10, kGuidTail, sizeof kGuidTail) == 0) code = Le16(ext + 8);
      }
      if (code != kTagPCM) {
        Printf("Expecting PCM audio (code 1), found code %d", static_cast<int>(code));
        if (messageLevel > 1) Message(" NOT PCM AUDIO\n  CAN'T IMPORT ");
        return ERR_NOT_PCM_AUDIO;
      }
    }
    // The rest of the chunk must be read off even though it isn't used, because the next chunk's
    // id is taken from wherever the file stands.
    if (int const status = ReadUnknownChunk(extra); status != 0) return status;
  } else if (tag == kTagExtensible) {
    // An extensible tag in a chunk of just 16 bytes has no extension to name the real format, so
    // it can't be accepted as PCM.
    Printf("Expecting PCM audio (code 1), found code %d", static_cast<int>(tag));
    if (messageLevel > 1) Message(" NOT PCM AUDIO\n  CAN'T IMPORT ");
    return ERR_NOT_PCM_AUDIO;
  }
  if (last != 0) return last;
  int status = 0;
  // The record keeps the rate as an int: a rate beyond its range counts as
  // none at all.
  if (static_cast<int32_t>(wave.sampleRate) <= 2666) {
    Printf("Import can't select %3.3f KHz file", wave.sampleRate / 1000.0);
    if (messageLevel > 1) Message("  CAN'T IMPORT  \n%1.3f KHz AUDIO", wave.sampleRate / 1000.0);
    status = ERR_BAD_SAMPLE_RATE;
  }
  // This test runs even when the rate was refused. A file that fails both shows both messages and
  // returns the bit depth error.
  if (wave.bitsPerSample <= 7) {
    Printf("can't select %d bit file", static_cast<int>(wave.bitsPerSample));
    if (messageLevel > 1) Message("  CAN'T IMPORT  \n %d BIT SAMPLES", wave.bitsPerSample);
    status = ERR_BAD_BIT_DEPTH;
  }
  return status;
}

int ArchiverTask::ReadBextChunk(unsigned long length) {
  // Old values are wiped before the length is checked, so a refused chunk can't leave the stamp of
  // the file read before it.
  wave.originator[0] = wave.originatorReference[0] = wave.date[0] = wave.time[0] = 0;
  wave.timeReference.MakeInvalid();
  // The fields read below take 256 + 32 + 32 + 10 + 8 + 8 = 346 bytes. A chunk without room for
  // all of them, the stamp being the last, is refused.
  if (length <= 345) {
    Printf("Expecting bext length at least 346, found %d", static_cast<int>(length));
    return ERR_BAD_HEADER_LEN;
  }
  unsigned long remaining = length;
  int status = 0;
  // Each field only while the chunk has bytes left and no read failed.
  auto field = [&](void* to, int size) {
    // A field that comes up short returns false but leaves status at zero, so the calls after it
    // still run. If the file has really ended, the skip of the remaining bytes at the end finds
    // that out and reports it.
    if (status != 0 || remaining == 0) return false;
    int const want =
        static_cast<int>(remaining < static_cast<unsigned long>(size) ? remaining : size);
    int got = 0;
    status = openFile != nullptr ? openFile->Read(to, want, &got) : ERR_FILE_READ;
    remaining -= static_cast<unsigned long>(got);
    return status == 0 && got == size;
  };
  // The calls from here on follow the layout of the chunk. Nothing seeks, so each field is found
  // only because those before it were read at their full size; their order and sizes can't change.
  unsigned char description[kPiece + 1] = {};
  if (field(description, kPiece)) {
    char text[kPiece + 1];
    Printable(text, description, kPiece);
    Printf(MORVU_ioDebugFlag, "description %d = [%s]", kPiece, text);
  }
  if (field(wave.originator, 32))
    Printf(MORVU_ioDebugFlag, "originator %d = [%s]", 32, wave.originator);
  if (field(wave.originatorReference, 32))
    Printf(MORVU_ioDebugFlag, "reference %d = [%s]", 32, wave.originatorReference);
  if (field(wave.date, 10)) Printf(MORVU_ioDebugFlag, "date %d = [%.10s]", 10, wave.date);
  if (field(wave.time, 8)) Printf(MORVU_ioDebugFlag, "time %d = [%s]", 8, wave.time);
  unsigned char stamp[8];
  if (field(stamp, 8)) {
    // The stamp is stored as two 32-bit halves, the low one first. The high half is widened before
    // its shift: low 48000 with high 0 is sample 48000, while high 1 adds 4294967296 to it.
    uint64_t const value = Le32(stamp) | (static_cast<uint64_t>(Le32(stamp + 4)) << 32);
    wave.timeReference = SampleNumber(static_cast<long long>(value));
    Printf(MORVU_ioDebugFlag, "firstSample = %09llx", static_cast<unsigned long long>(value));
  }
  if (status != 0) return status;
  if (remaining > 0) {
    // Version, UMID, the reserved bytes and the coding history.
    status = SkipChunk(remaining, "unused", true);
    if (status == ERR_FILE_READ) Printf("can't read bext chunk");
  }
  return status;
}

// Opens the file and walks its header. On success the file stays open at the first byte of audio,
// and the format, the stamp and the data length are left in the task's own fields. On failure it
// may stay open too, so callers close it with CloseOpenFile, as CheckFile does.
int ArchiverTask::ReadChunks(char const* name, CImportFileData* info, int targetRate,
                             int targetBits, int messageLevel, bool openOnly,
                             bool networkTransfer) {
  // Stands for a plain WAV file until the walk meets a bext chunk and sets it to 1. AddFile and
  // ImportStamp choose between the file's own stamp and the default start by it.
  waveFormat = 0;
  SetArchiveDir();
  int const id = Archiver::Device();
  std::string path = Format("%s/%s", archiveFolderPath, name != nullptr ? name : "");
  // The network drive's archive folder is named from the drive's mount
  // folder; read through the mount, the file lies in the explorer's folder.
  char* mounted = nullptr;
  if (FileSystem::IsNetworkDrive(id) && archiveExplorer != nullptr &&
      archiveExplorer->GetCurrentDirPath(mounted) == 0 && mounted != nullptr)
    path = Format("%s/%s", mounted, name != nullptr ? name : "");
  std::string const shown = FromUTF8(path.c_str());
  int status = 0;
  // The task holds one open file at a time. Closing the old one before openFile is assigned again
  // keeps its handle from being lost.
  CloseOpenFile();
  // A name comes from a listing or from the network remote: it names a file
  // of the archive folder and nothing outside it.
  if (name == nullptr || name[0] == 0 || std::strpbrk(name, "/\\") != nullptr ||
      std::strcmp(name, "..") == 0 || std::strcmp(name, ".") == 0) {
    Printf("Can't open file: %s Err %d [%s]", shown.c_str(), ERR_FILE_OPEN,
           ErrorText(ERR_FILE_OPEN));
    if (messageLevel >= 2) Message("CAN'T OPEN FILE\n%-16.16s", name != nullptr ? name : "");
    return ERR_FILE_OPEN;
  }
  if (FileSystem::IsSCSI(id)) {
    // On an HFS disk the volume gets the bare file name, on any other SCSI format the path with
    // the folder in front.
    bool const hfs = mediaFormat == kHFSDisk;
    status = archiveVolume != nullptr
                 ? archiveVolume->FileOpen(&openFile, hfs ? name : path.c_str(), 0, true, false)
                 : ERR_NO_VOLUME;
    Printf(hfs ? "SCSI HFS Read from %s rc %d" : "SCSI Read from %s rc %d", shown.c_str(), status);
  } else {
    // The file is fetched over FTP only if the task's network transfer is on, the device is a
    // network drive and the caller asks for it. CheckFile passes the caller's choice on, and
    // AddFile asks for none.
    if (NetworkTransfer() && FileSystem::IsNetworkDrive(id) && networkTransfer) {
      // The server's name of the file: the path without the drive's mount
      // folder or drive letter, whichever the archive folder names.
      std::string const remote = FTPFileBuffer::RemotePath(path.c_str());
      openFile =
          remote.empty() ? nullptr : new (std::nothrow) FTPFileBuffer(ZString(remote.c_str()), 0);
    } else
      openFile = new (std::nothrow) BeOSFileBuffer(ZString(path.c_str()), 0);
    Printf("Read from %s rc %d", shown.c_str(), status);
    // A null file here means that the allocation failed or that no server name could be formed.
    // Both come back as ERR_NO_MEMORY.
    status = openFile != nullptr ? openFile->Open(false) : ERR_NO_MEMORY;
  }
  // With openOnly the caller gets the file at its very start, with no header byte read and no
  // message shown about a failed open.
  if (openOnly) return status;
  if (status != 0 || openFile == nullptr) {
    Printf("Can't open file: %s Err %d [%s]", shown.c_str(), status, ErrorText(status));
    if (messageLevel >= 2) Message("CAN'T OPEN FILE\n%-16.16s", name);
    return status != 0 ? status : ERR_FILE_OPEN;
  }

  bool fmt = false, data = false;
  status = ReadRiffChunks(name, info, targetRate, targetBits, messageLevel, fmt, data);
  if (status != 0) return status;
  // The walk can also end with success at the chunk limit or when the task is stopping. The two
  // flags are what tells a complete header from such an early end.
  if (!fmt) {
    Printf("no fmt header");
    if (messageLevel >= 2) Message("NOT A WAVE FILE:\n%-16.16s", name);
    return ERR_NOT_WAVE_FILE;
  }
  if (!data) {
    Printf("no data header");
    if (messageLevel >= 2) Message("NO AUDIO DATA:\n%-16.16s", name);
    return ERR_NO_AUDIO_DATA;
  }
  // Only a stamp that came from the file is converted to the track ratio. A plain WAV file has
  // none, and ImportStamp gives it the default start.
  if (waveFormat == 0) {
    Printf("no broadcast wave header");
  } else if (interleave != 0 && !wave.timeReference.IsInvalid()) {
    wave.timeReference.ConvertToInterleaved(interleave);
    Printf(MORVU_ioDebugFlag, "firstSample is %09llx for track ratio %d",
           static_cast<unsigned long long>(wave.timeReference.Sample()), interleave);
  }
  info->StartSample(wave.timeReference);
  // ReadRiffChunks stops right after the id "data", so the chunk's length is still unread. These
  // four bytes must be taken here before the audio begins.
  unsigned char lb[4];
  int got = 0;
  status = openFile->Read(lb, 4, &got);
  if (status != 0) {
    Printf("can't read dataLength");
    return ERR_FILE_READ;
  }
  // A length cut short by the end of the file counts as zero and is refused just below, together
  // with a data chunk that is really empty.
  dataByteCount = got == 4 ? static_cast<uint32_t>(Le32(lb)) : 0;
  Printf("dataLength %x", static_cast<unsigned>(dataByteCount));
  if (got != 4 || dataByteCount == 0) {
    Printf("no data");
    return ERR_END_OF_FILE;
  }
  return 0;
}

// The file's chunks up to its audio data: fmt, bext and LIST read, any other
// skipped. fmt and data say whether the format and the data were found.
int ArchiverTask::ReadRiffChunks(char const* name, CImportFileData* info, int targetRate,
                                 int targetBits, int messageLevel, bool& fmt, bool& data) {
  int status = 0;
  bool riff = false;
  // Each turn takes one id and, for most ids, its length and contents, leaving the file at the
  // next id. A stop request ends the loop with status 0, and ReadChunks then refuses the file for
  // lack of data or format.
  for (int n = 0; n < kMaxChunks && !Stopping(); n++) {
    unsigned char id4[4];
    status = ReadOpen(id4, 4);
    if (status != 0) {
      Printf("read error %d [%s]", status, ErrorText(status));
      // Before calling the file unreadable, its name is compared with that of a backup. If the
      // start header is followed by ".003", dot becomes '.' and tape 3, and the message says that
      // it is a backup file.
      int tape = -1;
      char dot = 0;
      std::string const start = StartHeader();
      if (name != nullptr && std::strncmp(name, start.c_str(), start.size()) == 0 &&
          std::sscanf(name + start.size(), "%c%d", &dot, &tape) == 2 && dot == '.' && tape >= 0) {
        tapeNumber = tape;
        Printf("BACKUP disk #%03d DETECTED", tape);
        if (messageLevel >= 2) Message("CANT IMPORT FROM\n  BACKUP FILE");
      } else if (messageLevel >= 2) {
        Message("CAN'T READ FILE\n%-16.16s", name);
      }
      return status;
    }
    char chunk[5] = {};
    std::memcpy(chunk, id4, 4);
    // This printable form is for the log only. The comparisons below use the raw id, where an odd
    // byte hasn't been turned into a dot.
    Printable(chunk, id4, 4);
    Printf(MORVU_ioDebugFlag, "found [%s] chunk", chunk);
    // Comes before the length is read and before the RIFF test. A file that starts with "data"
    // thus leaves the loop at once and is refused by ReadChunks because no format was found.
    if (std::memcmp(id4, "data", 4) == 0) {
      data = true;
      break;
    }
    // WAVE is the form type inside the RIFF chunk and has no length of its own. Reading one would
    // swallow the id of the next chunk.
    if (std::memcmp(id4, "WAVE", 4) == 0) continue;
    unsigned char lb[4];
    status = ReadOpen(lb, 4);
    if (status != 0) {
      Printf("read error %d [%s]", status, ErrorText(status));
      if (messageLevel >= 2) Message("CAN'T READ FILE\n%-16.16s", name);
      return status;
    }
    unsigned long const length = Le32(lb);
    Printf(MORVU_ioDebugFlag, "chunk length is %lx", length);
    // Only the eight header bytes are consumed, since the other chunks lie inside this one. Its
    // length becomes the upper bound for each of theirs.
    if (std::memcmp(id4, "RIFF", 4) == 0) {
      riffLength = static_cast<uint32_t>(length);
      waveFormat = 0;
      riff = true;
      Printf("file length is %lx", length);
      continue;
    }
    if (!riff) {
      Printf("no RIFF header");
      if (messageLevel >= 2) Message("NOT A WAVE FILE:\n%-16.16s", name);
      return ERR_NOT_WAVE_FILE;
    }
    // A chunk can't be longer than the RIFF chunk around it, so a damaged length is refused here
    // rather than after a long skip. Zero is refused as well; the data chunk never gets this far
    // and has its own check in ReadChunks.
    if (length == 0 || length > riffLength) {
      Printf("%s chunk of length %lx is invalid", chunk, length);
      return ERR_FORMAT;
    }
    if (std::memcmp(id4, "fmt ", 4) == 0) {
      status = ReadFmtChunk(length, info, targetRate, targetBits, messageLevel);
      if (status != 0) Printf("fmt chunk read error %d [%s]", status, ErrorText(status));
      // Set even when the read failed, which does no harm, as any status but zero leaves the
      // function a few lines below.
      fmt = true;
    } else if (std::memcmp(id4, "bext", 4) == 0) {
      waveFormat = 1;
      status = ReadBextChunk(length);
      if (status != 0) Printf("bext chunk read error %d [%s]", status, ErrorText(status));
    } else if (std::memcmp(id4, "LIST", 4) == 0) {
      status = ReadListChunk(length);
      if (status != 0) Printf("LIST chunk read error %d [%s]", status, ErrorText(status));
    } else {
      status = ReadUnknownChunk(length);
      if (status != 0) Printf("%s chunk read error %d [%s]", chunk, status, ErrorText(status));
    }
    if (status != 0) return status;
    // A chunk of 5 bytes is followed by one filler byte that its length doesn't count. Left
    // unread, it would become the first letter of the next id.
    if ((length & 1) != 0) {
      // RIFF pads a chunk of odd length to an even one.
      unsigned char pad;
      status = ReadOpen(&pad, 1);
      if (status != 0) {
        Printf("read error %d [%s]", status, ErrorText(status));
        if (messageLevel >= 2) Message("CAN'T READ FILE\n%-16.16s", name);
        return status;
      }
    }
  }
  return 0;
}

// Reads the header and closes the file whatever the result. Apart from info, the outcome stays in
// wave, waveFormat, interleave and dataByteCount, which AddFile uses right after the call. A
// messageLevel of 0 drops the log line, and 2 or more also shows messages to the user.
int ArchiverTask::CheckFile(char* name, CImportFileData* info, int targetRate, int targetBits,
                            int messageLevel, bool networkTransfer) {
  if (messageLevel != 0) Printf("check %s", FromUTF8(name).c_str());
  int const status =
      ReadChunks(name, info, targetRate, targetBits, messageLevel, false, networkTransfer);
  CloseOpenFile();
  return status;
}

// ---- the import file list ------------------------------------------------------------------

bool ArchiverTask::PhysicalTrackValid(int track) const {
  // Takes a physical track, so callers holding a list number multiply it by the track ratio first.
  // Without the engine no track is valid.
  if (track < 0 || theQD6 == nullptr || track >= theQD6->NumTracks()) return false;
  return theQD6->InstalledAudioTracksMask().Track(track) != 0;
}

// The number of the first track when units are linked, otherwise 0. The lists always count from 0
// on this unit; this offset is added where a track number is shown.
int ArchiverTask::FirstLinkTrack() const {
  return theController != nullptr && theController->MorvuLinkFlag() != 0
             ? ControllerLink::Get().FirstTrack()
             : 0;
}

// Checks the file, works out its place in time and puts one record per channel on consecutive
// lists. A *track of -1 asks for the first place that fits, any other value is the list to use. No
// list gains a record unless the whole file can be added.
int ArchiverTask::AddFile(char* name, int* track, int targetRate, int targetBits,
                          int messageLevel) {
  CImportFileData scratch;
  int status = CheckFile(name, &scratch, targetRate, targetBits, messageLevel, false);
  if (status != 0) return status;
  int const fileRate = scratch.SampleRate(), fileBits = scratch.BitsPerSample();
  // Zero means "as in the file". It is resolved only after CheckFile, since the file's rate and
  // size aren't known before.
  if (targetRate == 0) targetRate = fileRate;
  if (targetBits == 0) targetBits = fileBits;
  bool const reformat = targetRate != fileRate || targetBits != fileBits;
  int const channels = wave.channels;
  unsigned long length = dataByteCount;
  // This call also rewrites length and dataByteCount to the size of the converted audio, so both
  // must be read after it.
  SampleNumber stamp =
      ImportStamp(fileRate, fileBits, targetRate, targetBits, reformat, channels, length);
  wave.timeReference = stamp;
  bool const clip = ClipboardDestination();
  SampleNumber start = stamp;
  // A clip begins at sample 0 whatever the stamp says, so a stamp beyond the day can't refuse it.
  if (clip) {
    start = SampleNumber(0);
    if (waveFormat == 0) wave.timeReference.MakeInvalid();
  }
  int const perTrack = interleave > 0 ? interleave : 1;
  // Counts the samples of one physical track. 24-bit stereo at a ratio of 2 takes 3 * 2 * 2 = 12
  // bytes per step, so 12,000,000 bytes make 1,000,000 samples.
  unsigned long const bytesPerFrame =
      static_cast<unsigned long>(targetBits / 8) * perTrack * static_cast<unsigned long>(channels);
  long long const samples = bytesPerFrame != 0 ? static_cast<long long>(length / bytesPerFrame) : 0;
  // One day of samples. At 48000 that is 4,147,200,000, more than an int holds, hence the wider
  // type before the multiplication.
  long long const limit = static_cast<long long>(targetRate) * 86400;
  if (start.Sample() < 0 || start.Sample() > limit) {
    Printf("Import:  bwav time stamp %09llx beyond 24 hours",
           static_cast<unsigned long long>(start.Sample()));
    if (messageLevel > 1) Message("   TIME STAMP   \nBEYOND 24 HOURS ");
    return ERR_BAD_TIME_STAMP;
  }
  // The end is the last sample that belongs to the file, not the one after it. The overlap test
  // and the placing of following files below both depend on that.
  SampleNumber end(start.Sample() + samples - 1);
  if (end.Sample() < 0 || end.Sample() > limit) {
    Printf("Import:  bwav time stamp %09llx + length %x beyond 24 hours",
           static_cast<unsigned long long>(start.Sample()), static_cast<unsigned>(samples));
    if (messageLevel > 1) Message("TIME STAMP + LEN\nBEYOND 24 HOURS ");
    return ERR_BAD_TIME_STAMP;
  }
  importEnd = end;

  int const link = FirstLinkTrack();
  bool const automatic = *track == -1;
  int candidate = *track;
  if (automatic) {
    int number = 0;
    // "T07 Bass.wav" suggests track 7, which is list 6. At most two digits are read, so "T123"
    // means 12. With linked units starting at 24, "T30" gives 29 and then list 5. No number gives
    // -1, which isn't valid and falls back to list 0.
    if (std::sscanf(name, "T%02d", &number) != 1 && std::sscanf(name, "t%02d", &number) != 1)
      number = 0;
    candidate = number - 1;
    if (link > 0 && candidate >= link) candidate -= link;
    if (!PhysicalTrackValid(candidate * perTrack)) candidate = 0;
  }
  // Held from the search until the records are listed, so that no other call can fill the chosen
  // place in between. The early returns release it by themselves.
  std::unique_lock<std::mutex> lists(importListLock);
  int taken = -1;
  // Automatic placing tries each list as the first channel, wrapping round after the last. With a
  // given track the first pass decides: each obstacle returns an error there instead of moving on.
  for (int tries = 0; tries < kImportTracks && taken < 0; tries++) {
    int const t = (candidate + tries) % kImportTracks;
    bool fits = true;
    for (int i = 0; i < channels && fits; i++) {
      int const list = t + i;
      // All channels need a list and an installed track. A stereo file therefore can't start on
      // the last list.
      if (list >= kImportTracks || !PhysicalTrackValid(list * perTrack)) {
        if (automatic) {
          fits = false;
          break;
        }
        Printf("Import: track %02d is not available", list + 1 + link);
        if (messageLevel > 1) Message("    TRACK %02d    \nIS NOT AVAILABLE", list + 1 + link);
        return ERR_BAD_TRACK_RANGE;
      }
      for (CImportFileData* r = importLists[list].peekHead(); r != nullptr && fits;
           r = importLists[list].next(r)) {
        if (SameName(r, name)) {
          r->TargetSampleRate(targetRate);
          r->TargetBitsPerSample(targetBits);
          r->StartSample(start);
          r->EndSample(end);
          r->DataLength(static_cast<int>(dataByteCount));
          Printf(MORVU_ioDebugFlag, "Update target sample rate / bit rate to %d / %d", targetRate,
                 targetBits);
          *track = r->StartTrack();
          return 0;
        }
        // All files on a list must cover the same range of tracks. With a stereo file on tracks
        // 3-4, another one for 3-4 passes this test, but a mono file for 3 or a stereo file for
        // 4-5 doesn't.
        if (r->StartTrack() != t || r->EndTrack() != t + channels - 1) {
          if (automatic) {
            fits = false;
            break;
          }
          Printf("Import: track range %d-%d doesn't match previous %d-%d range", t + 1 + link,
                 t + channels + link, r->StartTrack() + 1 + link, r->EndTrack() + 1 + link);
          if (messageLevel > 1) Message("    TRACK %02d    \nIS ALREADY TAKEN", list + 1 + link);
          return ERR_TRACK_TAKEN;
        }
        // A clipboard track holds one file, whatever the times are.
        if (clip) {
          if (automatic) {
            fits = false;
            break;
          }
          Printf("Import: clip track %02d already taken by %s", list + 1 + link, r->FileName());
          if (messageLevel > 1) Message("    TRACK %02d    \nIS ALREADY TAKEN", list + 1 + link);
          return ERR_TRACK_TAKEN;
        }
        if (waveFormat != 0) {
          // Both ends are inclusive. Next to a file at 0-999, one that starts at 1000 is accepted
          // and one that starts at 999 overlaps.
          if (start.Sample() <= r->EndSample().Sample() &&
              end.Sample() >= r->StartSample().Sample()) {
            if (automatic) {
              fits = false;
              break;
            }
            Printf("Import: track %02d: %s (%09llx-%09llx) overlaps %s (%09llx-%09llx)",
                   list + 1 + link, name, static_cast<unsigned long long>(start.Sample()),
                   static_cast<unsigned long long>(end.Sample()), r->FileName(),
                   static_cast<unsigned long long>(r->StartSample().Sample()),
                   static_cast<unsigned long long>(r->EndSample().Sample()));
            if (messageLevel > 1) Message("    TRACK %02d    \n AUDIO OVERLAPS ", list + 1 + link);
            return ERR_AUDIO_OVERLAPS;
          }
        } else if (automatic) {
          fits = false;
          break;
        } else if (r->EndSample().Sample() + 1 > start.Sample()) {
          // Plain WAV files given one track follow each other.
          start = SampleNumber(r->EndSample().Sample() + 1);
          end = SampleNumber(start.Sample() + samples - 1);
          importEnd = end;
        }
      }
    }
    if (fits) taken = t;
  }
  if (taken < 0) {
    Printf("Import: all tracks used");
    if (messageLevel != 0) Message("ALL TRACKS USED \n CAN'T ADD MORE ");
    return ERR_TRACK_TAKEN;
  }
  // Made whole before any is listed: a refusal leaves the lists as they were.
  CImportFileData* made[kMaxChannels] = {};
  status = MakeImportRecords(made, name, taken, channels, start, end, fileRate, fileBits,
                             targetRate, targetBits);
  if (status != 0) return status;
  LogMask tracks = ArchiveTracks();
  for (int i = 0; i < channels; i++) {
    importLists[taken + i].addToTail(made[i]);
    Printf("Import: add %s to track %d at %09llx", name, taken + i + 1 + link,
           static_cast<unsigned long long>(start.Sample()));
    tracks.SetTrack(taken + i);
  }
  // Released before the track mask and the controller are updated, so neither call runs with the
  // lists locked.
  lists.unlock();
  ArchiveTracks(tracks);
  if (theController != nullptr) theController->SetEditMask(&tracks, 0);
  *track = taken + link;
  return 0;
}

// The file's time stamp at the import's rate: a plain WAV file's is the
// preferences' default start. length, the file's data bytes, becomes that of
// the converted audio when the rate or size changes.
SampleNumber ArchiverTask::ImportStamp(int fileRate, int fileBits, int targetRate, int targetBits,
                                       bool reformat, int channels, unsigned long& length) {
  SampleNumber stamp = wave.timeReference;
  if (waveFormat == 0) {
    // A plain WAV file starts at the default start of the preferences.
    int value[8] = {};
    SampleNumber start(0);
    if (theController != nullptr && theController->SmpteCounter() != nullptr && ThePrefs()) {
      // The default start is turned into a sample number at the file's own rate, not the target's.
      // The conversion below then applies to it in the same way as to a stamp from the file.
      theController->SmpteCounter()->IntToValue(static_cast<int>(ThePrefs()->DefaultStartMask()),
                                                value);
      start = theController->SmpteCounter()->GetSample(value, fileRate);
    }
    stamp = start;
  }
  if (reformat) {
    // Neither divisor can be zero, because ReadFmtChunk has already refused files with such a rate
    // or sample size.
    float const rateRatio = static_cast<float>(targetRate) / static_cast<float>(fileRate);
    float const bitsRatio = static_cast<float>(targetBits) / static_cast<float>(fileBits);
    // Scaled values beyond what the fields hold are cut to their limits;
    // the 24-hour checks below refuse them.
    auto clamp = [](double v, double low, double high) {
      return v < low ? low : v > high ? high : v;
    };
    // The limits keep the value within 64 bits, as converting a larger floating-point number to an
    // integer is undefined. Going from 48000 to 96000 moves sample 480000 to 960000, the same
    // moment in time.
    if (!stamp.IsInvalid()) {
      stamp = SampleNumber(static_cast<long long>(
          clamp(static_cast<double>(stamp.Sample()) * rateRatio, -4e18, 4e18)));
      Printf(MORVU_ioDebugFlag, "Resample firstSample by %f ratio to %llx", rateRatio,
             static_cast<unsigned long long>(stamp.Sample()));
    }
    length = static_cast<unsigned long>(
        clamp(static_cast<double>(length) * rateRatio * bitsRatio, 0, 4294967295.0));
    Printf(MORVU_ioDebugFlag, "Resample dataLength by %f ratio to %lx", rateRatio * bitsRatio,
           length);
    // Scaling can leave part of a frame at the end. 1,000,004 bytes of 16-bit stereo at half the
    // rate become 500,002, and with frames of 4 bytes the last 2 are dropped.
    unsigned long const frame = static_cast<unsigned long>(targetBits / 8) * channels;
    if (frame != 0 && length % frame != 0) {
      Printf(MORVU_ioDebugFlag, "Adjust datalength by %lx", length % frame);
      length -= length % frame;
    }
    dataByteCount = static_cast<uint32_t>(length);
  }
  return stamp;
}

// The file's record for each of its channels, all or none.
int ArchiverTask::MakeImportRecords(CImportFileData** made, char const* name, int taken,
                                    int channels, SampleNumber start, SampleNumber end,
                                    int fileRate, int fileBits, int targetRate, int targetBits) {
  // Each record gets its own copy of the name, allocated here because the record doesn't free it:
  // whoever deletes a record must delete[] its FileName first. Each also carries the full track
  // range and the byte count of the whole file.
  for (int i = 0; i < channels; i++) {
    size_t const size = std::strlen(name) + 1;
    char* copy = new (std::nothrow) char[size];
    if (copy != nullptr) std::memcpy(copy, name, size);
    made[i] = copy != nullptr
                  ? new (std::nothrow)
                        CImportFileData(copy, taken, taken + channels - 1, start, end, fileRate,
                                        fileBits, targetRate, targetBits, dataByteCount)
                  : nullptr;
    if (made[i] == nullptr) {
      // The copy of this turn has no record yet and is freed alone, which is harmless if it is
      // null. The records of the earlier channels then go together with their names.
      delete[] copy;
      for (int j = 0; j < i; j++) {
        delete[] made[j]->FileName();
        delete made[j];
      }
      Printf("Import: Not enough free ram to add file");
      return ERR_NO_MEMORY;
    }
  }
  return 0;
}

// Removes the file from every list it is on, one record per channel, or empties all lists if all
// is set, in which case the name isn't looked at. Returns 1 if anything was removed.
int ArchiverTask::DelFile(char* name, int all) {
  int removed = 0;
  int const link = FirstLinkTrack();
  LogMask tracks = ArchiveTracks();
  std::unique_lock<std::mutex> lists(importListLock);
  for (int i = 0; i < kImportTracks; i++) {
    for (CImportFileData* r = importLists[i].peekHead(); r != nullptr;) {
      // Fetched first, since the record may be deleted before the loop moves on.
      CImportFileData* const next = importLists[i].next(r);
      if (all != 0 || SameName(r, name)) {
        if (all == 0) Printf("Import: remove %s from track %d", name, i + 1 + link);
        importLists[i].remove(r);
        delete[] r->FileName();
        delete r;
        removed = 1;
      }
      r = next;
    }
    // A track leaves the mask only when its list is empty; other files on it keep it marked.
    if (importLists[i].isEmpty()) tracks.ClearTrack(i);
  }
  lists.unlock();
  ArchiveTracks(tracks);
  if (theController != nullptr) theController->SetEditMask(&tracks, 0);
  return removed;
}

// Gives the record of the lowest track the file is on, with the link offset added to the track.
// The record still belongs to the list after the lock is released, so the pointer is good only
// until DelFile or ClearImportLists removes it.
CImportFileData* ArchiverTask::LookupFile(char* name, int* track, SampleNumber* start) {
  std::lock_guard<std::mutex> lists(importListLock);
  for (int i = 0; i < kImportTracks; i++)
    for (CImportFileData* r = importLists[i].peekHead(); r != nullptr; r = importLists[i].next(r))
      if (SameName(r, name)) {
        if (track != nullptr) *track = i + FirstLinkTrack();
        if (start != nullptr) *start = r->StartSample();
        return r;
      }
  return nullptr;
}

// A negative track counts all lists. Records are counted, one per channel, so a stereo file adds 2
// to that total.
int ArchiverTask::CountFiles(int track) {
  if (track >= kImportTracks) return 0;
  std::lock_guard<std::mutex> lists(importListLock);
  if (track >= 0) return importLists[track].numberOfItems();
  int n = 0;
  for (auto const& list : importLists) n += list.numberOfItems();
  return n;
}

// Counts records whose rate or sample size will change, again one for each channel of a file.
int ArchiverTask::GetReformatFileCount() {
  std::lock_guard<std::mutex> lists(importListLock);
  int n = 0;
  for (auto& list : importLists)
    for (CImportFileData* r = list.peekHead(); r != nullptr; r = list.next(r))
      if (r->BitsPerSample() != r->TargetBitsPerSample() ||
          r->SampleRate() != r->TargetSampleRate())
        n++;
  return n;
}

namespace {

// The value every record shares; none when two differ or there are none.
template <class Get>
int Shared(CDList<CImportFileData>* lists, int none, Get get) {
  // The value for "none" also marks that nothing has been seen yet, so it has to be one that no
  // record is expected to hold. The lists are walked without locking, so each caller takes the
  // lock first.
  int value = none;
  for (int i = 0; i < ArchiverTask::kImportTracks; i++)
    for (CImportFileData* r = lists[i].peekHead(); r != nullptr; r = lists[i].next(r)) {
      int const v = get(r);
      if (value == none)
        value = v;
      else if (v != value)
        return none;
    }
  return value;
}

}  // namespace

// Returns -1 for mixed rates or empty lists, while the target getters below use 0, which AddFile
// takes as "as in the file".
int ArchiverTask::GetFileSampleRate() {
  std::lock_guard<std::mutex> lists(importListLock);
  return Shared(importLists, -1, [](CImportFileData* r) { return r->SampleRate(); });
}
int ArchiverTask::GetFileBitsPerSample() {
  std::lock_guard<std::mutex> lists(importListLock);
  return Shared(importLists, -1, [](CImportFileData* r) { return r->BitsPerSample(); });
}
int ArchiverTask::GetTargetSampleRate() {
  std::lock_guard<std::mutex> lists(importListLock);
  return Shared(importLists, 0, [](CImportFileData* r) { return r->TargetSampleRate(); });
}
int ArchiverTask::GetTargetBitsPerSample() {
  std::lock_guard<std::mutex> lists(importListLock);
  return Shared(importLists, 0, [](CImportFileData* r) { return r->TargetBitsPerSample(); });
}

void ArchiverTask::SetTargetSampleRate(int rate) {
  std::lock_guard<std::mutex> lists(importListLock);
  for (auto& list : importLists)
    for (CImportFileData* r = list.peekHead(); r != nullptr; r = list.next(r))
      r->TargetSampleRate(rate);
}

void ArchiverTask::SetTargetBitsPerSample(int bits) {
  std::lock_guard<std::mutex> lists(importListLock);
  for (auto& list : importLists)
    for (CImportFileData* r = list.peekHead(); r != nullptr; r = list.next(r))
      r->TargetBitsPerSample(bits);
}

// Frees the names and the records but leaves the track mask and the controller's edit mask alone.
// DelFile with all set empties the lists and updates both.
void ArchiverTask::ClearImportLists() {
  std::lock_guard<std::mutex> lists(importListLock);
  for (auto& list : importLists)
    while (CImportFileData* r = list.removeFromHead()) {
      delete[] r->FileName();
      delete r;
    }
}
