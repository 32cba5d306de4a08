// Tracker modules (4-, 6- and 8-channel) from the floppy rendered into new takes.
#include "dialog/edit/ModImportDialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirEntryAccess.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"

namespace {

// Reads a module file whole into memory, checks its layout and mixes each of its channels into a
// separate new 16-bit audio file. ModFile::Load() must succeed before Convert() runs, because
// Convert() trusts the pointers and counts that Init() set. Those pointers lead into the loaded
// image, so samples, patterns and order table live just as long as it does. ModConvertDialog
// drives the two steps: it loads on opening, asks for a gain and converts on accept. Positions
// within a sample are fixed point, with 512 units to one sample.
constexpr int kNotFound = 23, kNoMemory = 3, kReadError = 18, kNoFile = 21;
constexpr int kRows = 64;
constexpr int kNoteBytes = 4;
constexpr unsigned long kStart = 1024;  // two samples in
// Limits for period slides. By PeriodToFreq() they stand for 31677 Hz at 113 and 4181 Hz at 856; a
// smaller period is a higher pitch.
constexpr int kMinPeriod = 113, kMaxPeriod = 856;

// High byte first: the bytes 12 and 34 (hex) give 1234 hex, whatever the byte order of the
// machine.
unsigned Word(unsigned char const* at) { return static_cast<unsigned>(at[0] << 8 | at[1]); }

char const* const fxNames[16] = {"Arpeggio",  "SlideUp",          "SlideDown",     "Portamento",
                                 "Vibrato",   "PortamentoVSlide", "VibratoVSlide", "Tremolo",
                                 "Unused",    "SetSampleOffset",  "VolumeSlide",   "PositionJump",
                                 "SetVolume", "PatternBreak",     "Extended",      "SetSpeed"};
char const* const efxNames[16] = {
    "SetFilter",      "FineSlideUp", "FineSlideDown", "Glissando",
    "SetVibratoWave", "SetFineTune", "SetJumpLoop",   "SetTremoloWave",
    "Unused",         "RetrigNote",  "FineVSlideUp",  "FineVSlideDown",
    "NoteCut",        "NoteDelay",   "PatternDelay",  "InvertLoop"};

// What one channel carries from row to row and across patterns. Position and step count in 1/512
// of a sample, and the two slides are added once per tick.
struct Channel {
  int sample = 0;  // 0 silent
  unsigned long position = 0;
  unsigned long step = 0;
  int period = 0;
  int periodSlide = 0;
  int volume = 0;
  int volumeSlide = 0;
};

}  // namespace

// ---- the layout ---------------------------------------------------------------

void SampleHeader::Init(unsigned char const* bytes) {
  std::memcpy(name, bytes, sizeof name);
  length = static_cast<uint16_t>(Word(bytes + 22));
  fineTune = bytes[24];
  volume = bytes[25];
  repeatOffset = static_cast<uint16_t>(Word(bytes + 26));
  repeatLength = static_cast<uint16_t>(Word(bytes + 28));
}

void SampleHeader::Dump() const {
  // The precision of 22 ends the output, so the name needs no terminating zero.
  RTXDebug::Printf("NAME=%-22.22s\n", name);
  RTXDebug::Printf("SAMPLELENGTH=%04xH\n", length);
  RTXDebug::Printf("FINETUNE    =%02xH\n", fineTune);
  RTXDebug::Printf("VOLUME      =%02xH\n", volume);
  RTXDebug::Printf("REPEATOFFSET=%04xH\n", repeatOffset);
  RTXDebug::Printf("REPEATLENGTH=%04xH\n", repeatLength);
}

// Blends two neighbouring samples linearly. Position 1280 is index 2 with a fraction of 256;
// between the values 10 and 20 that gives 10 + (10 * 256 >> 9) = 15.
int Sample8::Interpolate(unsigned long position) const {
  unsigned long const length = header != nullptr ? header->SampleLength() : 0;
  if (data == nullptr || length == 0) return 0;
  // Positions past the end are held at the last byte. The subtraction cannot underflow, since a
  // length of 0 has returned above.
  unsigned long const i = std::min(position / 512, length - 1);
  unsigned long const f = position % 512;
  // The last byte has no partner after it: it is held.
  int const a = data[i];
  int const b = i + 1 < length ? data[i + 1] : a;
  return static_cast<signed char>(a + (((b - a) * static_cast<int>(f)) >> 9));
}

// Advances the position and tells whether the sample goes on sounding. False means that it has run
// out with no usable repeat, and Convert() then silences the channel.
bool Sample8::Wrap(unsigned long* position, unsigned long step) const {
  *position += step;
  unsigned long const length = header != nullptr ? header->SampleLength() : 0;
  // An index equal to the length still passes here; Interpolate() holds the last byte for it.
  if (*position / 512 <= length) return true;
  // The offset must lie inside the sample, or the jump would land past the end again.
  if (header != nullptr && header->RepeatOffset() != 0 && header->RepeatLength() != 0 &&
      header->RepeatOffset() < length) {
    *position = header->RepeatOffset() * 512;
    return true;
  }
  return false;
}

// The advance per output sample in 1/512 units: 8363 Hz played at 48000 Hz gives 8363 * 512 /
// 48000 = 89. A zero or negative rate or frequency gives 0, which avoids the division by zero and
// leaves the position standing still.
unsigned long Sample8::Step(int frequency, int sampleRate) {
  return sampleRate > 0 && frequency > 0 ? static_cast<unsigned long>(frequency) * 512ul /
                                               static_cast<unsigned long>(sampleRate)
                                         : 0;
}

void Note::Dump() const {
  int const effect = Effect();
  RTXDebug::Printf("%02x %03x %03x ", Sample(), Period(), effect);
  if (effect == 0) return;
  int const command = effect >> 8;
  // Command 14 is a family of its own, told apart by the next four bits: effect E93 hex prints
  // RetrigNote, while A04 prints VolumeSlide.
  RTXDebug::Printf("%s\n", command == 14 ? efxNames[(effect >> 4) & 15] : fxNames[command]);
}

double ModFile::VolumeToDecibel[65] = {};
int ModFile::VolumeToScalar[65] = {};

void ModFile::InitVolume() {
  // The last entry is filled last and is nonzero once set, so it serves as the sign that the
  // shared tables are ready.
  if (VolumeToScalar[64] != 0) return;
  // Volume 0 is set by hand, because the logarithm below has no finite value for it.
  VolumeToDecibel[0] = -9999;
  VolumeToScalar[0] = 0;
  for (int v = 1; v <= 64; v++) {
    // Rounded to a tenth of a decibel before the scalar is derived. Volume 32 gives -6.0 dB and
    // 16422, not the exact half of 16384; volume 64 gives 0 dB and 32768, which is full level.
    VolumeToDecibel[v] = std::round(200.0 * std::log10(v / 64.0)) / 10.0;
    VolumeToScalar[v] = static_cast<int>(std::pow(10.0, VolumeToDecibel[v] / 20.0) * 32768.0);
  }
}

// The name is kept as a pointer, so the caller's string must outlive the object. ModConvertDialog
// passes its own member buffer.
ModFile::ModFile(char const* fileName) : name(fileName) { InitVolume(); }

ModFile::~ModFile() {
  delete[] image;
  for (short* b : out) delete[] b;
}

// Finds the file's size, reads all of it into image and hands over to Init(). Returns 0 or an
// error code. A host drive is asked for the size by path, other volumes through their directory
// entry.
int ModFile::Load(FileVolume* volume) {
  // A host drive names its files from its root folder and has no entries.
  std::string path = name;
  auto* host = dynamic_cast<Fat32Volume*>(volume);
  bool const onHost = host != nullptr && !host->HostRoot().empty();
  if (onHost) path = host->HostRoot() + "/" + name;
  DirEntry* entry = volume != nullptr && !onHost ? volume->FindFile(path.c_str(), 0) : nullptr;
  long long const found = entry != nullptr ? static_cast<long long>(entry->Size())
                          : onHost         ? volume->FileSize(path.c_str())
                                           : -1;
  // A null volume also ends here, since it yields neither an entry nor a host root; below this
  // point volume can be used without a test.
  if (found < 0) {
    RTXDebug::Printf("[%s] not found\n", name);
    return kNotFound;
  }
  size = static_cast<long>(found);
  // Frees the image of an earlier Load(), so the object can be loaded again without a leak.
  delete[] image;
  image = new (std::nothrow) unsigned char[static_cast<size_t>(size) + 1];
  if (image == nullptr) {
    RTXDebug::Printf("Can't allocate %08lxH bytes\n", static_cast<unsigned long>(size));
    return kNoMemory;
  }
  RTXDebug::Printf("Reading %s [%08lxH bytes]\n", name, static_cast<unsigned long>(size));
  FileBuffer* file = nullptr;
  int status = volume->FileOpen(&file, path.c_str(), 0, false, false);
  // An open that reports success but yields no buffer is treated as not found, so status 0 is not
  // returned for it.
  if (status != 0 || file == nullptr) {
    RTXDebug::Printf("fopen() failed\n");
    return status != 0 ? status : kNotFound;
  }
  int got = 0;
  status = file->Read(image, static_cast<int>(size), &got);
  if (status != 0) {
    RTXDebug::Printf("read error = %04xH", static_cast<unsigned>(status));
  } else if (got != size) {
    // A short read becomes an error, because Init() takes its bounds from size and would otherwise
    // read bytes that were never filled.
    RTXDebug::Printf("Bytes read = %08xH\n", static_cast<unsigned>(got));
    status = kReadError;
  } else {
    status = Init();
  }
  // When the volume does not close the buffer, it is deleted here.
  if (volume->FileClose(file) != 0) delete file;
  return status;
}

int ModFile::Init() {
  // What does not fit the layout is refused whole: a short header, sample
  // data past the end, an order naming a pattern that is not there.
  if (image == nullptr || size < kHeaderBytes) {
    RTXDebug::Printf("%s: %ld bytes, shorter than a module header", name, size);
    return kReadError;
  }
  // Title and tag point into the image and are not terminated; printing them needs a length limit.
  title = reinterpret_cast<char const*>(image);
  tag = reinterpret_cast<char const*>(image + 1080);
  channels = 4;
  samples = 31;
  if (std::memcmp(tag, "OCTA", 4) == 0 || std::memcmp(tag, "8CHN", 4) == 0)
    channels = 8;
  else if (std::memcmp(tag, "6CHN", 4) == 0)
    channels = 6;
  else if (std::memcmp(tag, "M.K.", 4) != 0 && std::memcmp(tag, "M!K!", 4) != 0 &&
           std::memcmp(tag, "FLT4", 4) != 0 && std::memcmp(tag, "4CHN", 4) != 0)
    samples = 15;
  songLength = image[950];
  restart = image[951];
  order = image + 952;
  patternData = image + kHeaderBytes;
  long total = 0;
  for (int i = 0; i < samples; i++) {
    headers[i].Init(image + 20 + 30 * i);
    total += static_cast<long>(headers[i].SampleLength());
  }
  // Guards the subtraction below: with more sample data than the file can hold, at would point
  // into the header or before the image.
  if (total > size - kHeaderBytes) {
    RTXDebug::Printf("%s: sample data of %ld bytes past the end of the file", name, total);
    return kReadError;
  }
  // Sample data is found from the end of the file, and the samples follow one another in header
  // order. A file of 10000 bytes with 4000 bytes of samples has the first one at 6000.
  long at = size - total;
  for (int i = 0; i < samples; i++) {
    sample[i].Header(&headers[i]);
    sample[i].Data(reinterpret_cast<signed char const*>(image + at));
    at += static_cast<long>(headers[i].SampleLength());
  }
  // A pattern takes 64 rows of 4 bytes per channel, hence 256 bytes per channel. With 4 channels,
  // 5120 bytes between header and samples make 5 patterns.
  patterns = static_cast<unsigned char>((size - kHeaderBytes - total) / (channels * 256));
  if (songLength > 128) {
    RTXDebug::Printf("%s: song length %d past the order table", name, songLength);
    return kReadError;
  }
  // Convert() reads through the result of Pattern() without a null test, and this check is what
  // allows it.
  for (int j = 0; j < songLength; j++)
    if (order[j] >= patterns) {
      RTXDebug::Printf("%s: position %d plays pattern %d of %d", name, j, order[j], patterns);
      return kReadError;
    }
  return 0;
}

unsigned char const* ModFile::Pattern(int p) const {
  return patternData != nullptr && p >= 0 && p < patterns ? patternData + p * channels * 256
                                                          : nullptr;
}

// Changes how many ticks a row lasts; the length of a tick does not depend on the argument.
void ModFile::SetSpeed(int ticksPerRow) {
  speed = ticksPerRow;
  samplesPerTick = kRate / kTickRate;
}

// Period 428 gives 14318181 / 1712 = 8363 Hz. Zero and negative periods give 0 in place of a
// division by zero.
int ModFile::PeriodToFreq(short period) { return period > 0 ? 14318181 / (period * 4) : 0; }

void ModFile::AddSample(short value, FileBuffer* buffer, int channel) {
  // The buffer is allocated at a channel's first sample, so unused channels take no memory. If
  // that fails, the sample is dropped.
  if (out[channel] == nullptr) out[channel] = new (std::nothrow) short[kBufferSamples];
  if (out[channel] == nullptr) return;
  out[channel][fill[channel]++] = value;
  // Flushing as soon as the buffer is full keeps the next write index within it.
  if (fill[channel] == kBufferSamples) Flush(buffer, channel);
}

void ModFile::Flush(FileBuffer* buffer, int channel) {
  if (buffer != nullptr && out[channel] != nullptr && fill[channel] > 0) {
    int written = 0;
    buffer->Write(out[channel], fill[channel] * 2, &written);
  }
  // Reset even when nothing could be written, so AddSample() does not run past the end of its
  // buffer.
  fill[channel] = 0;
}

// Creates a file and a buffer per channel, then walks the song order row by row: first the notes
// of a row are read for all channels, then the row is rendered channel by channel. Returns 0 or
// the first error met. The optional block shows the progress. Setup stops at the first failure and
// the rendering is then skipped, but the closing loop at the end still runs for the buffers that
// exist.
int ModFile::Convert(int gainPercent, LongOpBlock* block) {
  int status = 0;
  // Declared before access, so destroyed after it: the access objects are built on the directory
  // and entry of these files. The buffers on top are deleted by hand before either goes.
  std::unique_ptr<AudioFile> files[kMaxChannels];
  std::unique_ptr<DirEntryAccess> access[kMaxChannels];
  FileBuffer* buffers[kMaxChannels] = {};
  // Bytes to ask for per file, from the song length alone: two positions give 2 * 64 * 6 * 960 * 2
  // = 1474560.
  unsigned long const bytes = static_cast<unsigned long>(songLength) * kRows * 6 * 960 * 2;
  for (int c = 0; c < channels && status == 0; c++) {
    FileID id;
    files[c].reset(theQD6 != nullptr ? theQD6->GetNewFile(&id, c, bytes, 0, 0) : nullptr);
    if (files[c] == nullptr || files[c]->Entry() == nullptr) {
      RTXDebug::Printf("ModConvert: Can't create new file");
      status = kNoFile;
      break;
    }
    access[c].reset(new (std::nothrow)
                        DirEntryAccess(files[c]->Dir(), files[c]->Entry(), files[c]->Volume()));
    buffers[c] = access[c] != nullptr ? FileBuffer::NewBuffer(access[c].get(), 1, false) : nullptr;
    if (buffers[c] == nullptr) {
      RTXDebug::Printf("ModConvert: NO BUFFER MEMORY");
      status = kNoMemory;
      break;
    }
    status = buffers[c]->Open(false);
  }
  if (status == 0) {
    SetSpeed(6);
    // Set up once for the whole song, so a note goes on sounding across a pattern change.
    Channel state[kMaxChannels];
    for (int j = 0; j < songLength; j++) {
      int const p = order[j];
      RTXDebug::Printf("\n%2d: Converting pattern %2d ... ", j, p);
      unsigned char const* pattern = Pattern(p);
      bool broken = false;
      for (int r = 0; r < kRows && !broken; r++) {
        if (block != nullptr)
          block->Printf(" PAT %2d/%2d %3d%% ", j + 1, songLength, (r + 1) * 100 / kRows);
        for (int c = 0; c < channels; c++) {
          Note note;
          // Notes are stored row by row with the channels side by side: row 2, channel 1 of 4 lies
          // at (2 * 4 + 1) * 4 = 36 bytes.
          std::memcpy(note.b, pattern + (r * channels + c) * kNoteBytes, kNoteBytes);
          Channel& ch = state[c];
          if (int const s = note.Sample(); s != 0) {
            // A sample beyond the module's plays nothing.
            ch.sample = s <= samples ? s : 0;
            ch.position = kStart;
            // The count is tested before headers is indexed, and the cap of 64 keeps the volume a
            // valid index into VolumeToScalar.
            ch.volume = s <= samples ? std::min(headers[s - 1].Volume(), 64) : 0;
            ch.volumeSlide = 0;
          }
          // A period without a sample number changes the pitch and leaves the position alone, so
          // the sound continues without restarting.
          if (int const period = note.Period(); period != 0) {
            ch.period = period;
            ch.periodSlide = 0;
            ch.step = Sample8::Step(PeriodToFreq(static_cast<short>(period)), kRate);
          }
          int const effect = note.Effect();
          if (effect == 0) continue;
          int const command = effect >> 8, parameter = effect & 0xFF;
          switch (command) {
            // Sliding up lowers the period, as pitch rises when the period falls.
            case 1: ch.periodSlide = -parameter; break;
            case 2: ch.periodSlide = parameter; break;
            case 10:
              // The upper four bits win when both halves are set: 40 hex slides up by 4, 04 slides
              // down by 4 and 42 also slides up by 4. A zero parameter leaves the slide as it was.
              if ((parameter >> 4) != 0)
                ch.volumeSlide = parameter >> 4;
              else if ((parameter & 15) != 0)
                ch.volumeSlide = -(parameter & 15);
              break;
            case 12: ch.volume = std::min(parameter, 64); break;
            case 13:
              // The row is still rendered in full; the flag is looked at when the next row would
              // begin.
              broken = true;
              if (parameter != 0)
                RTXDebug::Printf("PatternBreak:Ignoring starting line of %02x\n", parameter);
              break;
            case 15: SetSpeed(parameter); break;
            default:
              RTXDebug::Printf("EFFECT? P %02xH: CHAN %01x: LINE %02x: ", p, c, r);
              note.Dump();
              break;
          }
        }
        // A separate pass after the notes, so that a speed change found in one channel holds for
        // the whole row in every channel and the files stay equally long.
        for (int c = 0; c < channels; c++) {
          Channel& ch = state[c];
          for (int t = 0; t < speed; t++) {
            for (int k = 0; k < samplesPerTick; k++) {
              // Silent channels write zeros instead of skipping, which keeps them in time with the
              // others.
              int value = 0;
              if (ch.sample != 0) {
                Sample8 const& s = sample[ch.sample - 1];
                value = s.Interpolate(ch.position);
                if (!s.Wrap(&ch.position, ch.step)) ch.sample = 0;
              }
              // With value 100, volume 32 and a gain of 75: 100 * 16422 / 32768 = 50, and then 50
              // * 256 * 75 / 100 = 9600. The factor 256 brings 8-bit samples to 16-bit range.
              int const scaled = (value * VolumeToScalar[ch.volume]) / 32768;
              long const output = static_cast<long>(scaled) * 256 * gainPercent / 100;
              // Gains above 100 % are held at the 16-bit limits.
              AddSample(static_cast<short>(std::clamp(output, -32768L, 32767L)), buffers[c], c);
            }
            // The clamp keeps the volume within the 65 entries of the table, however long a slide
            // runs.
            ch.volume = std::clamp(ch.volume + ch.volumeSlide, 0, 64);
            // A channel that has had no period yet is left out, since the clamp would turn 0 into
            // 113 and give it a pitch.
            if (ch.period != 0) {
              ch.period = std::clamp(ch.period + ch.periodSlide, kMinPeriod, kMaxPeriod);
              ch.step = Sample8::Step(PeriodToFreq(static_cast<short>(ch.period)), kRate);
            }
          }
        }
      }
    }
  }
  // Runs after a failure too. Each buffer's remaining samples are written before it is closed, and
  // an error from Close() is kept only if there was none earlier.
  for (int c = 0; c < channels; c++) {
    if (buffers[c] == nullptr) continue;
    Flush(buffers[c], c);
    int const closed = buffers[c]->Close();
    if (status == 0) status = closed;
    delete buffers[c];
  }
  return status;
}

void ModFile::Dump() const {
  RTXDebug::Printf("Dumping %s [%08lxH bytes]\n", name, static_cast<unsigned long>(size));
  if (image == nullptr) return;
  RTXDebug::Printf("TITLE  =%-22.22s\n", title);
  RTXDebug::Printf("FORMAT =%-4.4s\n", tag);
  RTXDebug::Printf("ENDJUMP=%02xH\n", restart);
  RTXDebug::Printf("#CHANS =%2d\n", channels);
  RTXDebug::Printf("#SAMPS =%2d\n", samples);
  for (int i = 0; i < samples; i++) {
    // The address printed is an offset from the start of the file image, not a memory address.
    RTXDebug::Printf("\nSample %02d: ADDR=%08lxH ", i + 1,
                     static_cast<unsigned long>(
                         reinterpret_cast<unsigned char const*>(sample[i].Data()) - image));
    headers[i].Dump();
  }
  RTXDebug::Printf("\n#PTAB =%02xH: ", songLength);
  for (int j = 0; j < songLength; j++) RTXDebug::Printf("%02x ", order[j]);
  RTXDebug::Printf("#PATTERNS =%02xH: ", patterns);
  for (int p = 0; p < patterns; p++) {
    RTXDebug::Printf("\nP %02xH: ADDR=%08lxH\n", p, static_cast<unsigned long>(Pattern(p) - image));
    for (int r = 0; r < kRows; r++) {
      RTXDebug::Printf("P %02xH: LINE %02x\n", p, r);
      for (int c = 0; c < channels; c++) {
        Note note;
        std::memcpy(note.b, Pattern(p) + (r * channels + c) * kNoteBytes, kNoteBytes);
        if (note.IsEmpty()) continue;
        RTXDebug::Printf("P %02xH: LINE %02x: CHAN %01x: ", p, r, c);
        note.Dump();
      }
    }
  }
}

// ---- the screens ----------------------------------------------------------------

ImportModDialog::ImportModDialog(int popLevels)
    : FileSelectDialog(FileSystem::kFloppyID, "SELECT MOD FILE", "\\*.MOD", popLevels) {}

int ImportModDialog::Accept() {
  char const* chosen = SelectedName() != nullptr ? SelectedName() : "";
  RTXDebug::Printf("%s selected", chosen);
  // The selection screen stays open beneath, as Continue() is returned; the convert screen gets
  // one pop level more than this one has.
  theDialogManager->PushDialog(new ModConvertDialog(chosen, PopLevels() + 1));
  return Continue();
}

ModConvertDialog::ModConvertDialog(char const* name, int popLevels, int volumeId)
    : FieldDialog(popLevels, 0, 0), volumeId(volumeId) {
  // Copied because the name comes from another dialog's selection; a longer name is cut to the
  // buffer.
  std::snprintf(fileName, sizeof fileName, "%s", name != nullptr ? name : "");
}

ModConvertDialog::~ModConvertDialog() { delete module; }

void ModConvertDialog::Initialize() {
  int status = 0;
  {
    // The inner scope ends the busy display before a message or the fields are shown.
    BlinkOpBlock busy(this);
    module = new (std::nothrow) ModFile(fileName);
    if (module != nullptr)
      status = module->Load(theFileSystem != nullptr ? theFileSystem->Volume(volumeId) : nullptr);
  }
  if (module == nullptr || status != 0) {
    // No field may read a module that is not there.
    bool const memory = module == nullptr;
    delete module;
    module = nullptr;
    // Goes past FieldDialog to its cursor base, since AddFields() reads the module, which is null
    // by now.
    CursorDialog::Initialize();
    Message(memory ? "NO MEMORY" : "CAN'T OPEN FILE", "PRESS ANY BUTTON", 1);
    return;
  }
  FieldDialog::Initialize();
}

void ModConvertDialog::AddFields() {
  std::snprintf(line0, sizeof line0, "%d CHAN %2d SAMPLS", module->NumChannels(),
                module->NumSamples());
  AddField(new StaticField(0, 0, 0, line0));
  AddField(new StaticField(1, 0, 1, "  xxx% GAIN"));
  // The three digits lie over the xxx of the text line. The gain starts at 75 and may go from 0 to
  // 999; Convert() takes it as a percentage.
  gain = new NumericField(2, 2, 1, 3, 75, 0, 999, 1, 0);
  AddField(gain);
}

int ModConvertDialog::Accept() {
  // After a failed load the dialog is still there with no module, so accepting merely closes it.
  if (module == nullptr) return Complete();
  int status = 0;
  {
    BlinkOpBlock busy(this, " CONVERTING MOD ");
    // The busy block is handed on so that Convert() can write its pattern and percentage into it.
    status = module->Convert(static_cast<int>(gain->Value()), &busy);
  }
  if (status != 0) {
    RTXDebug::Printf("ModConvert: Error %04xH [%s]", static_cast<unsigned>(status),
                     ErrorText(status));
    return Message("CAN'T LOAD FILE", "PRESS ANY BUTTON", 1);
  }
  return Complete();
}
