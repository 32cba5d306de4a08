// The chunk reader over the files sox writes (plain and extensible format
// blocks, 8 to 32 bits, one to six channels, 2 to 96 kHz), over
// Broadcast-WAV files libsndfile writes, and over damaged files built byte
// by byte: each either read with sox's figures or refused with its status.
#include <gtest/gtest.h>

#include "ErrorCodes.h"
#include "tests/support/ImportFixture.h"
#include "tests/support/Bytes.h"

namespace archiver_chunks_test {
namespace {

using namespace importtest;

// Adds nothing to ImportTest; it gives these tests a suite name of their own. They share its
// archiver, log and archive folder, and each starts with Make() before it touches a file.
class ArchiverChunksTest : public ImportTest {};

TEST_F(ArchiverChunksTest, FilesSoxWritesAreReadOrRefusedByTheirFormat) {
  Make();
  // The zeros in the rows refused for format or channel count are fillers: the loop skips such
  // rows before it compares figures. The 2000 Hz row has real ones because its figures are still
  // checked.
  struct Case {
    char const* options;
    int status, rate, bits, channels;
  } const cases[] = {
      {"-r 48000 -b 16 -c 2", 0, 48000, 16, 2},
      {"-r 44100 -b 16 -c 1", 0, 44100, 16, 1},
      {"-r 96000 -b 24 -c 2", 0, 96000, 24, 2},  // extensible: PCM by its sub-format
      {"-t wavpcm -r 48000 -b 24 -c 2", 0, 48000, 24, 2},
      {"-r 48000 -b 32 -c 1", 0, 48000, 32, 1},
      {"-r 48000 -b 8 -c 1", 0, 48000, 8, 1},
      {"-r 88200 -b 16 -c 6", 0, 88200, 16, 6},
      {"-r 48000 -e float -b 32 -c 1", ERR_NOT_PCM_AUDIO, 0, 0, 0},
      {"-r 48000 -e a-law -b 8 -c 1", ERR_NOT_PCM_AUDIO, 0, 0, 0},
      {"-r 48000 -b 16 -c 8", ERR_EXCESS_CHANNELS, 0, 0, 0},
      {"-r 2000 -b 16 -c 1", ERR_BAD_SAMPLE_RATE, 2000, 16, 1},
  };
  long const samples = 1001;
  int n = 0;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.options);
    std::string const name = "sox" + std::to_string(n++) + ".wav";
    ASSERT_TRUE(Sox(name, c.options, samples));
    // Declared inside the loop, so that no figure from an earlier row can pass for this one's.
    CImportFileData info;
    EXPECT_EQ(Check(name, &info), c.status);
    EXPECT_EQ(archiver->OpenFile(), nullptr);  // closed in every case
    // A file refused only for its sample rate has still had its format block read, so its rate,
    // depth and channels are compared; the target figures further down are for accepted files.
    if (c.status != 0 && c.status != ERR_BAD_SAMPLE_RATE) continue;
    EXPECT_EQ(info.SampleRate(), c.rate);
    EXPECT_EQ(info.BitsPerSample(), c.bits);
    EXPECT_EQ(archiver->Wave().channels, c.channels);
    if (c.status != 0) continue;
    EXPECT_EQ(info.TargetSampleRate(), c.rate);
    EXPECT_EQ(info.TargetBitsPerSample(), c.bits);
    // soxi counts the samples of a channel.
    long const counted = std::stol(archivertest::Shell("soxi -s '" + Path(name) + "'"));
    EXPECT_GT(counted, 0);
    // Bytes of audio alone, without headers or padding: 1001 samples of 24-bit stereo make 1001 *
    // 2 * 3 = 6006, while 1001 of 8-bit mono make an odd 1001.
    EXPECT_EQ(archiver->DataByteCount(),
              static_cast<unsigned long>(counted * c.channels * (c.bits / 8)));
    EXPECT_EQ(archiver->WaveFormat(), 0);
    EXPECT_TRUE(info.StartSample().IsInvalid());  // no time stamp in a plain file
  }
}

TEST_F(ArchiverChunksTest, BroadcastWavTimeReferenceIsReadAndDividedByTheInterleave) {
  Make();
  // The time reference needs more than 32 bits: a reader that kept just the low word would give
  // 0x23456789. The file is stereo, and the number passed in here is the one expected back.
  Bwav("bwf.wav", 48000, 2, SF_FORMAT_PCM_24, 500, 0x123456789ULL);
  CImportFileData info;
  ASSERT_EQ(Check("bwf.wav", &info), 0) << log.Text();
  EXPECT_EQ(archiver->WaveFormat(), 1);
  EXPECT_EQ(info.StartSample().Sample(), 0x123456789LL);
  EXPECT_STREQ(archiver->Wave().originator, "libsndfile");
  // 500 samples in each of 2 channels at 3 bytes make 3000 bytes.
  EXPECT_EQ(archiver->DataByteCount(), 500UL * 2 * 3);
}

// Damaged and unusual files, each made of the pieces it needs.
TEST_F(ArchiverChunksTest, DamagedAndUnusualFilesGetTheirStatus) {
  Make();
  std::string const pcm = Fmt(1, 1, 48000, 16);
  // The accepted rows all carry this chunk, which is why one figure of 64 bytes serves for them at
  // the end of the loop.
  std::string const audio = Chunk("data", std::string(64, '\x11'));
  // The body is 4 + 4 + 4 + 5 = 17 bytes. RIFF pads an odd chunk to an even length, so a reader
  // that steps by the bare length lands one byte short of the next chunk.
  std::string const list = Chunk("LIST", "INFOICMT" + U32(5) + "odd!" + std::string(1, '\0'));
  // Some rows pin a limit from both sides, such as bext of 345 and 346 bytes or 2666 and 2667 Hz.
  // Others pin the order of the checks: 4-bit at 2 kHz is wrong twice, and the bit depth is what
  // gets reported.
  struct Case {
    char const* what;
    std::string bytes;
    int status;
  } const cases[] = {
      {"plain", Riff(pcm + audio), 0},
      {"LIST and unknown chunks of odd length before the data",
       Riff(pcm + Chunk("junk", "abc") + list + Chunk("cue ", std::string(25, 'c')) + audio), 0},
      {"fmt of 18 bytes", Riff(Fmt(1, 1, 48000, 16, U16(0)) + audio), 0},
      {"bext of 346 bytes", Riff(pcm + Bext(7, 346) + audio), 0},
      {"bext of 602 bytes", Riff(pcm + Bext(7, 602) + audio), 0},
      {"first chunk not RIFF", "RIFX" + U32(100) + "WAVE" + pcm + audio, ERR_NOT_WAVE_FILE},
      {"a chunk before RIFF", pcm + Riff(audio), ERR_NOT_WAVE_FILE},
      {"data before fmt", Riff(audio + pcm), ERR_NOT_WAVE_FILE},
      {"fmt of 14 bytes",
       Riff(Chunk("fmt ", U16(1) + U16(1) + U32(48000) + U32(96000) + U16(2)) + audio),
       ERR_BAD_HEADER_LEN},
      {"bext of 345 bytes", Riff(pcm + Bext(7, 345) + audio), ERR_BAD_HEADER_LEN},
      {"ends after fmt", Riff(pcm), ERR_FILE_READ},
      {"cut inside fmt", Riff(pcm).substr(0, 24), ERR_FILE_READ},
      {"cut inside a chunk's length", Riff(pcm).substr(0, 38) + "LI", ERR_FILE_READ},
      {"chunk longer than the file", Riff(pcm + "LIST" + U32(5000) + "INFO"), ERR_FORMAT},
      {"chunk longer than the RIFF length", Riff(pcm + "junk" + U32(0x7FFFFFFF) + audio),
       ERR_FORMAT},
      {"chunk of length 0", Riff(pcm + Chunk("junk", "") + audio), ERR_FORMAT},
      {"data of length 0", Riff(pcm + Chunk("data", "")), ERR_END_OF_FILE},
      {"data length cut off", Riff(pcm) + "data" + "\x10", ERR_END_OF_FILE},
      {"MPEG audio", Riff(Fmt(0x50, 1, 48000, 16) + audio), ERR_NOT_PCM_AUDIO},
      {"extensible float",
       Riff(Fmt(0xFFFE, 1, 48000, 32,
                U16(22) + U16(32) + U32(4) + U16(3) +
                    std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA"
                                "\x00\x38\x9B\x71",
                                14)) +
            audio),
       ERR_NOT_PCM_AUDIO},
      {"extensible without its extension", Riff(Fmt(0xFFFE, 1, 48000, 16) + audio),
       ERR_NOT_PCM_AUDIO},
      {"no channels", Riff(Fmt(1, 0, 48000, 16) + audio), ERR_EXCESS_CHANNELS},
      {"2666 Hz", Riff(Fmt(1, 1, 2666, 16) + audio), ERR_BAD_SAMPLE_RATE},
      {"2667 Hz", Riff(Fmt(1, 1, 2667, 16) + audio), 0},
      {"a rate beyond an int", Riff(Fmt(1, 2, 0xFF00BB80ul, 16) + audio), ERR_BAD_SAMPLE_RATE},
      {"4-bit", Riff(Fmt(1, 1, 48000, 4) + audio), ERR_BAD_BIT_DEPTH},
      {"4-bit at 2 kHz", Riff(Fmt(1, 1, 2000, 4) + audio), ERR_BAD_BIT_DEPTH},
      {"99 chunks and no data",
       Riff(pcm +
            [] {
              std::string many;
              // The reader has to give up on the number of chunks before it reaches the end of
              // these 120; running off the end would give ERR_FILE_READ, as in the row that ends
              // after fmt.
              for (int i = 0; i < 120; i++) many += Chunk("junk", "ab");
              return many;
            }()),
       ERR_NO_AUDIO_DATA},
      {"empty file", "", ERR_FILE_READ},
  };
  int n = 0;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const name = "f" + std::to_string(n++) + ".wav";
    Put(name, c.bytes);
    CImportFileData info;
    // On a mismatch just the last 600 characters of the log are shown; a log of 1000 is printed
    // from character 400.
    EXPECT_EQ(Check(name, &info), c.status)
        << log.Text().substr(log.Text().size() > 600 ? log.Text().size() - 600 : 0);
    EXPECT_EQ(archiver->OpenFile(), nullptr);
    if (c.status == 0) {
      EXPECT_EQ(archiver->DataByteCount(), 64u);
    }
  }
}

TEST_F(ArchiverChunksTest, TheReaderStandsAtTheFirstAudioByte) {
  Make();
  std::string samples;
  // The values run from 7 to 31007, so they fit 16 bits and all differ: a reader standing a sample
  // too early or too late returns other bytes.
  for (int i = 0; i < 32; i++) samples += U16(static_cast<unsigned>(i * 1000 + 7));
  // An odd chunk and a bext come before the data and a LIST after it, so the position has to come
  // from walking the chunks, not from a fixed header size.
  Put("at.wav", Riff(Fmt(1, 1, 48000, 16) + Chunk("junk", "xyz") + Bext(99) +
                     Chunk("data", samples) + Chunk("LIST", "INFO")));
  CImportFileData info;
  // Called directly because, unlike Check, it leaves the file open on success; the test therefore
  // closes it itself at the end.
  ASSERT_EQ(archiver->ReadChunks("at.wav", &info, 0, 0, 0, false, false), 0) << log.Text();
  ASSERT_NE(archiver->OpenFile(), nullptr);
  char first[4];
  int got = 0;
  ASSERT_EQ(archiver->OpenFile()->Read(first, 4, &got), 0);
  EXPECT_EQ(std::string(first, 4), samples.substr(0, 4));
  EXPECT_EQ(info.StartSample().Sample(), 99);
  archiver->CloseOpenFile();
}

TEST_F(ArchiverChunksTest, MessagesFollowTheMessageLevelAndABackupFileIsNamed) {
  Make();
  // The file is empty, so the number 7 expected below can come only from its name.
  Put("!TAPE.007", "");
  Put("cut.wav", Riff(Fmt(1, 1, 48000, 16)));
  CImportFileData info;
  char tape[] = "!TAPE.007";
  char cut[] = "cut.wav";
  char missing[] = "missing.wav";
  // With 0 as the fifth argument the failure is reported by status alone; the same call with 2
  // also queues a message.
  EXPECT_EQ(archiver->CheckFile(tape, &info, 0, 0, 0, false), ERR_FILE_READ);
  EXPECT_EQ(archiver->MessageCount(), 0);
  EXPECT_EQ(archiver->TapeNumber(), 7);
  EXPECT_EQ(archiver->CheckFile(tape, &info, 0, 0, 2, false), ERR_FILE_READ);
  EXPECT_EQ(archiver->CheckFile(cut, &info, 0, 0, 2, false), ERR_FILE_READ);
  EXPECT_NE(archiver->CheckFile(missing, &info, 0, 0, 2, false), 0);
  // The list must match exactly and in call order. The backup file gets its own text although its
  // status equals that of cut.wav, and the file names are padded with spaces to 16 characters.
  EXPECT_EQ(archivertest::TakeMessages(*archiver),
            (std::vector<std::string>{"CANT IMPORT FROM|  BACKUP FILE",
                                      "CAN'T READ FILE|cut.wav         ",
                                      "CAN'T OPEN FILE|missing.wav     "}));
  EXPECT_TRUE(log.Has("BACKUP disk #007 DETECTED"));
}

TEST_F(ArchiverChunksTest, ANameReachesNothingOutsideTheArchiveFolder) {
  Make();
  Put("inside.wav", Riff(Fmt(1, 1, 48000, 16) + Chunk("data", std::string(64, '\x11'))));
  // The same bytes as the accepted inside.wav, so a refusal below is due to the name and not to
  // the contents.
  machine.WriteFile("home/outside.wav", testsupport::ReadAll(Path("inside.wav")));
  CImportFileData info;
  EXPECT_EQ(Check("inside.wav", &info), 0);
  // "sub/../../outside.wav" goes down one folder and up two, ending where "../outside.wav" does,
  // though it does not begin with dots. The empty name and the one with a backslash get the same
  // status.
  for (char const* name : {"../outside.wav", "..", "sub/../../outside.wav", "", "a\\b.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Check(name, &info), ERR_FILE_OPEN);
  }
}

}  // namespace

}  // namespace archiver_chunks_test
