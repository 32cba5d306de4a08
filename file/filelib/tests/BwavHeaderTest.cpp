// The Broadcast-WAV header cluster: its bytes, and the files it heads read
// by libsndfile and soxi; on a native Broadcast-WAV volume the AUDIO folder
// holds ".WAV" files on disk and ".SND" files for the recorder.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "file/filelib/audio/BwavHeaderInfo.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileBuffer.h"
#include "tests/support/FatFixture.h"
#include "file/filelib/tests/WaveReadBack.h"
#include "tests/support/Bytes.h"
#include "tests/support/GuardedBytes.h"

namespace bwav_header_test {

namespace {

using testsupport::Le16;

// Reads four bytes, lowest first. The top byte is widened before its shift, since 0x80 or more
// moved up 24 places would not fit a signed int. The caller must have at + 3 inside the vector;
// nothing here checks it.
unsigned long Le32(std::vector<unsigned char> const& h, size_t at) {
  return h[at] | (h[at + 1] << 8) | (h[at + 2] << 16) |
         (static_cast<unsigned long>(h[at + 3]) << 24);
}

// Builds one cluster of c bytes in memory, without a volume. The last two arguments matter
// together: with whole set the 64-bit reference is given apart from the record.
std::vector<unsigned char> Header(unsigned long c, BwavHeaderInfo const& info, bool whole = false,
                                  unsigned long long reference = 0) {
  std::vector<unsigned char> h(c, 0);
  Directory::BuildBWAVHeader(h.data(), c, &info, whole, reference);
  return h;
}

class BwavHeaderTest : public fattest::FatTest {};

TEST_F(BwavHeaderTest, ChunksAddUpToTheCluster) {
  // In each row riff is c + d - 8, as a RIFF size leaves out its own eight-byte head, and dumm is
  // c - 918. For c = 1024 the filler's body starts at 910, and 910 + 106 = 1016 leaves eight bytes
  // for the "data" head.
  struct Case {
    unsigned long c, d;
    int rate, bytes;
    unsigned long riff, dumm, bytesPerSecond;
  } const cases[] = {
      {32768, 0, 44100, 2, 32760, 31850, 88200},
      {1024, 4096, 48000, 3, 1024 + 4096 - 8, 106, 144000},
      {131072, 1u << 20, 96000, 2, 131072 + (1u << 20) - 8, 131072 - 918, 192000},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.c);
    char description[] = "PROJ007 A song name here TRK012 x";
    BwavHeaderInfo info(1, 4, 0x12345678, 0, k.d, k.rate, k.bytes, 2, description, 0);
    std::vector<unsigned char> const h = Header(k.c, info);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(h, 4), k.riff);
    EXPECT_EQ(Le32(h, 24), static_cast<unsigned long>(k.rate));
    // One channel, so bytes per second is rate times sample bytes: 48000 * 3 = 144000. The block
    // size checked next is one sample for the same reason.
    EXPECT_EQ(Le32(h, 28), k.bytesPerSecond);
    EXPECT_EQ(Le16(h, 32), static_cast<unsigned>(k.bytes));
    EXPECT_EQ(Le16(h, 34), static_cast<unsigned>(8 * k.bytes));
    // The bext body runs from 44 to 902, which is 858 bytes, and the filler chunk follows
    // directly.
    EXPECT_EQ(Le32(h, 40), 858u);
    // Offset 300 is the originator, 256 description bytes after 44. The string ends at the first
    // zero byte found there.
    EXPECT_NE(std::string(reinterpret_cast<char const*>(h.data() + 300)).find(" -f"),
              std::string::npos);
    // The time reference is stored as two 32-bit halves, the low one at 382 and the high one at
    // 386.
    EXPECT_EQ(Le32(h, 382), 0x12345678u);
    EXPECT_EQ(Le32(h, 386), 0u);
    EXPECT_EQ(Le16(h, 390), 1u);
    EXPECT_EQ(std::string(h.begin() + 902, h.begin() + 906), "DUMM");
    EXPECT_EQ(Le32(h, 906), k.dumm);
    // The "data" head takes the last eight bytes of the cluster, so the audio begins exactly on
    // the next cluster and needs no moving when a header is put in front.
    EXPECT_EQ(std::string(h.begin() + k.c - 8, h.begin() + k.c - 4), "data");
    EXPECT_EQ(Le32(h, k.c - 4), k.d);
  }
  EXPECT_FALSE(log->Has("Serious problem"));
  // The record's reference is 32 bits; the whole form keeps all 64.
  BwavHeaderInfo info(0, 0, (1ULL << 32) + 5, 0, 0, 48000, 2, 0, nullptr, 0);
  // 2^32 + 5 cut to 32 bits is 5.
  EXPECT_EQ(Le32(Header(1024, info), 382), 5u);
  std::vector<unsigned char> const whole = Header(1024, info, true, (1ULL << 32) + 5);
  EXPECT_EQ(Le32(whole, 382), 5u);
  EXPECT_EQ(Le32(whole, 386), 1u);
}

// A header with its audio behind it is a wave file other readers take.
TEST_F(BwavHeaderTest, HeadedFileReadsInLibsndfileAndSoxi) {
  for (int bytes : {2, 3}) {
    SCOPED_TRACE(bytes);
    unsigned long const frames = 12000;
    // Mono, so d is 24000 bytes for 16-bit and 36000 for 24-bit samples. The header states d, and
    // the same number of bytes has to follow it for the frame counts below to hold.
    unsigned long const d = frames * static_cast<unsigned long>(bytes);
    char description[] = "PROJ001 Evening Session   TRK003 take";
    BwavHeaderInfo info(3, 1, 441000, 0, d, 48000, bytes, 1, description, 0);
    std::vector<unsigned char> file = Header(32768, info);
    for (unsigned long i = 0; i < d; ++i) file.push_back(static_cast<unsigned char>(i * 7));
    std::string const wav = temp + "/take" + std::to_string(bytes) + ".wav";
    MakeHostFile(wav, std::string(file.begin(), file.end()));

    audiotest::WaveReadBack wave;
    ASSERT_NO_FATAL_FAILURE(audiotest::ReadBackWave(wav, &wave));
    EXPECT_EQ(wave.info.samplerate, 48000);
    EXPECT_EQ(wave.info.channels, 1);
    EXPECT_EQ(wave.info.frames, static_cast<sf_count_t>(frames));
    EXPECT_EQ(wave.info.format & SF_FORMAT_SUBMASK,
              bytes == 2 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    ASSERT_TRUE(wave.hasBext);
    SF_BROADCAST_INFO const& bext = wave.bext;
    // The description is a fixed field of 256 bytes that need not end in a zero, so it is copied
    // by length first and then compared up to its first zero.
    EXPECT_STREQ(std::string(bext.description, 256).c_str(), description);
    EXPECT_EQ(std::string(bext.originator, 32).find(" -x") != std::string::npos, true);
    EXPECT_EQ(bext.time_reference_low, 441000u);
    EXPECT_EQ(bext.version, 1);

    platform::RunResult r = Tool("/usr/bin/soxi", {wav});
    ASSERT_TRUE(r.Succeeded()) << r.errors;
    EXPECT_NE(r.output.find("Sample Rate    : 48000"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Channels       : 1"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("= " + std::to_string(frames) + " samples"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(bytes == 2 ? "16-bit" : "24-bit"), std::string::npos) << r.output;
  }
}

// On a native Broadcast-WAV volume the recorder writes ".SND" audio; the disk
// holds the ".WAV" file with the header in front, and a remount translates
// it back.
TEST_F(BwavHeaderTest, NativeAudioFolderKeepsTwoViews) {
  std::string const image = temp + "/native.img";
  ASSERT_NO_FATAL_FAILURE(MakeNativeImage(image));
  Fat32Volume* v = MountImage(image, FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);
  // The two views checked below depend on this mode, so the test stops here if the image mounts as
  // anything else.
  ASSERT_TRUE(v->IsNativeBWAV());
  unsigned long const c = v->BytesPerCluster();
  std::string pcm;
  // 3000 bytes make 1500 frames of 16-bit mono, the count libsndfile must report further down.
  for (int i = 0; i < 3000; ++i) pcm += static_cast<char>(i * 13);
  ASSERT_NO_FATAL_FAILURE(WriteThroughBuffer(v, "\\AUDIO\\00000002.SND", pcm));
  DirMatch m;
  ASSERT_EQ(v->InitFindFirst(&m, "\\AUDIO\\00000002.SND", 0), 0);
  DirEntry* e = m.FindFirst(0);
  ASSERT_NE(e, nullptr);
  Directory* audio = m.Dir();
  EXPECT_TRUE(audio->HasRealEntries());
  // Taken before the header is attached, so that the chain on disk can be shown to keep the audio
  // where it was, one link behind the header.
  unsigned long const firstAudio = v->FAT()->FirstCluster(e);
  char description[] = "PROJ002 Native volume    TRK001";
  // The second argument is the entry's index in the folder; it ties the record to the file whose
  // chain gets the header.
  BwavHeaderInfo info(0, static_cast<unsigned long>(audio->EntryIndex(e)), 96000, 0,
                      static_cast<unsigned long>(pcm.size()), 44100, 2, 0, description, 0);
  // Returns the number of the header's cluster, with zero for failure. The getters and
  // BWAVHeaderNewInfo below take this number.
  unsigned long const header = audio->WriteBWAVHeader(&info, 0);
  ASSERT_NE(header, 0u);
  // The mtools programs read the image itself, so the changes have to be written out before they
  // look.
  ASSERT_EQ(v->Update(1), 0);

  // The disk: a wave file with the header cluster first.
  EXPECT_NE(Tool("/usr/bin/mdir", {"-b", "-i", path, "::AUDIO"}).output.find("00000002.WAV"),
            std::string::npos);
  std::vector<unsigned long> const chain = ShownChain("AUDIO/00000002.WAV");
  ASSERT_GE(chain.size(), 2u);
  EXPECT_EQ(chain[0], header);
  EXPECT_EQ(chain[1], firstAudio);
  std::string const wav = temp + "/native.wav";
  ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-n", "-i", path, "::AUDIO/00000002.WAV", wav}).Succeeded());
  // On disk the size counts the header cluster, 3000 + c; under the ".SND" name it stays 3000, as
  // the remount shows.
  EXPECT_EQ(ReadHostFile(wav).size(), pcm.size() + c);
  audiotest::WaveReadBack wave;
  ASSERT_NO_FATAL_FAILURE(audiotest::ReadBackWave(wav, &wave));
  EXPECT_EQ(wave.info.samplerate, 44100);
  EXPECT_EQ(wave.info.frames, static_cast<sf_count_t>(pcm.size() / 2));
  // The origination date and time as libsndfile reads them.
  ASSERT_TRUE(wave.hasBext);
  // Ten characters of date and eight of time, each with room for a terminator. The bext fields
  // have none, so they are compared by length.
  char date[11];
  char time[9];
  audio->GetBWAVHeaderDate(header, date);
  audio->GetBWAVHeaderTime(header, time);
  EXPECT_EQ(std::strlen(date), 10u);
  EXPECT_EQ(std::string(date), std::string(wave.bext.origination_date, 10));
  EXPECT_EQ(std::strlen(time), 8u);
  EXPECT_EQ(std::string(time), std::string(wave.bext.origination_time, 8));
  // These match the digits of PROJ002 and TRK001 in the description given above.
  EXPECT_EQ(audio->GetBWAVHeaderProjectNumber(header), 2);
  EXPECT_EQ(audio->GetBWAVHeaderTrackNumber(header), 1);
  EXPECT_EQ(audio->GetBWAVHeaderStartSample(header), 96000);
  // The reference passes 32 bits, so reading it back shows that both halves are stored. No
  // description is given in this call.
  ASSERT_EQ(audio->BWAVHeaderNewInfo(header, 100, (1ULL << 32) + 5, nullptr, 1), 0);
  EXPECT_EQ(audio->GetBWAVHeaderStartSample(header), static_cast<long long>((1ULL << 32) + 5));
  // A new description shorter than the field, its terminator the last byte
  // that can be read: taken up to it, and the earlier longer one cleared.
  testsupport::GuardedBytes shorter(std::string_view("TAKE 3", 7));
  // This also puts back the true data size and the 96000 start that the previous call replaced;
  // the first on-disk check below relies on that start.
  ASSERT_EQ(audio->BWAVHeaderNewInfo(header, static_cast<unsigned long>(pcm.size()), 96000,
                                     shorter.chars(), 1),
            0);
  {
    std::string const out = temp + "/described.wav";
    ASSERT_TRUE(
        Tool("/usr/bin/mcopy", {"-n", "-i", path, "::AUDIO/00000002.WAV", out}).Succeeded());
    std::string const bytes = ReadHostFile(out);
    ASSERT_GE(bytes.size(), 300u);
    // The description starts at 44. Six characters and 250 zeros fill its 256 bytes, so a remnant
    // of the longer text would show.
    EXPECT_EQ(bytes.substr(44, 256), std::string("TAKE 3") + std::string(250, '\0'));
  }

  // A later header update waits in the volume's pending list: the folder is
  // clean and Update(0) leaves it, Update(1) writes it.
  auto timeReferenceOnDisk = [&] {
    std::string const out = temp + "/pending.wav";
    EXPECT_TRUE(
        Tool("/usr/bin/mcopy", {"-n", "-i", path, "::AUDIO/00000002.WAV", out}).Succeeded());
    std::string const bytes = ReadHostFile(out);
    size_t const bext = bytes.find("bext");
    if (bext == std::string::npos || bext + 8 + 346 > bytes.size()) return 0ul;
    std::vector<unsigned char> const b(bytes.begin() + static_cast<long>(bext) + 8 + 338,
                                       bytes.begin() + static_cast<long>(bext) + 8 + 342);
    return Le32(b, 0);
  };
  EXPECT_EQ(timeReferenceOnDisk(), 96000u);
  CDList<BwavHeaderInfo>* pending = fs->BWAVHeaderList(kId);
  ASSERT_NE(pending, nullptr);
  // The record is allocated because it stays in the list after this statement, until an update
  // takes it out.
  pending->addToTail(new BwavHeaderInfo(0, static_cast<unsigned long>(audio->EntryIndex(e)), 777000,
                                        0, static_cast<unsigned long>(pcm.size()), 44100, 2, 0,
                                        description, 0));
  // The count goes up together with the list; after the writing update both must be back to
  // nothing.
  v->FAT()->IncrementWaveHDRClusterCount(1);
  ASSERT_EQ(v->Update(0), 0);
  EXPECT_EQ(timeReferenceOnDisk(), 96000u);
  EXPECT_EQ(pending->numberOfItems(), 1);
  ASSERT_EQ(v->Update(1), 0);
  EXPECT_EQ(timeReferenceOnDisk(), 777000u);
  EXPECT_TRUE(pending->isEmpty());
  EXPECT_EQ(v->FAT()->WaveHDRClusterCount(), 0u);
  // The rewrite goes into the existing header cluster and does not put a second one in front.
  EXPECT_EQ(ShownChain("AUDIO/00000002.WAV").front(), header);

  // A remount reads the ".WAV" entry as the recorder's ".SND" file.
  ASSERT_EQ(v->Unmount(1), 0);
  v = MountImage(image, FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);
  // The entry is looked up again, since the earlier pointer belongs to the mount that has just
  // ended.
  e = v->FindFile("\\AUDIO\\00000002.SND", 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Size(), pcm.size());
  EXPECT_EQ(v->FAT()->FirstCluster(e), firstAudio);
  FileBuffer* in = nullptr;
  ASSERT_EQ(v->FileOpen(&in, "\\AUDIO\\00000002.SND", 0, false, false), 0);
  std::string back(pcm.size(), 0);
  int got = 0;
  ASSERT_EQ(in->Read(back.data(), static_cast<int>(back.size()), &got), 0);
  EXPECT_EQ(back, pcm);
  ASSERT_EQ(v->FileClose(in), 0);
  // Removing it frees the header cluster with the audio.
  ASSERT_EQ(v->RemoveFile("\\AUDIO\\00000002.SND"), 0);
  EXPECT_EQ(Tool("/usr/bin/mdir", {"-b", "-i", path, "::AUDIO"}).output.find("00000002"),
            std::string::npos);
  // A header cluster left allocated without an entry would be a lost chain, which the file system
  // check reports.
  platform::RunResult fsck = Fsck();
  EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
}

}  // namespace

}  // namespace bwav_header_test
