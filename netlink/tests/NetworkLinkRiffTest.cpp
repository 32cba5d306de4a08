// The RIFF chunk and header lists over WAV files made by sox, with chunks
// added: odd sizes, a LIST of 600 bytes, nested lists, a truncated last
// chunk; and the paths a master may not reach.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "netlink/tests/NetworkLinkFixture.h"
#include "tests/support/FatTools.h"

namespace netlinktest {
namespace network_link_riff_test {
namespace {

enum : unsigned long { kListChunk = 85, kWavHeader = 86 };

Bytes Le32(unsigned long v) {
  return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

Bytes Chunk(char const* id, Bytes const& data) {
  Bytes out(id, id + 4);
  Bytes const size = Le32(data.size());
  out.insert(out.end(), size.begin(), size.end());
  out.insert(out.end(), data.begin(), data.end());
  if ((data.size() & 1) != 0) out.push_back(0);
  return out;
}

Bytes Text(std::string const& s) { return Bytes(s.begin(), s.end()); }

class NetworkLinkRiffTest : public GrantedLinkTest {
 protected:
  void SetUp() override {
    GrantedLinkTest::SetUp();
    std::filesystem::create_directories(machine.Path("home/wav"));
    std::string const wav = machine.Path("home/wav/sox.wav");
    platform::RunResult const r = fattools::Tool(
        "/usr/bin/sox",
        {"-n", "-r", "48000", "-b", "16", "-c", "1", wav, "synth", "0.01", "sine", "440"});
    ASSERT_TRUE(r.Succeeded()) << r.errors;
    std::ifstream in(wav, std::ios::binary);
    sox.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_GT(sox.size(), 44u);
  }
  // The sox file with chunks added after its own, the RIFF size fixed.
  std::string With(std::string const& name, Bytes const& extra, long sizeAdjust = 0) {
    Bytes b = sox;
    b.insert(b.end(), extra.begin(), extra.end());
    Bytes const size =
        Le32(static_cast<unsigned long>(static_cast<long>(b.size()) - 8 + sizeAdjust));
    std::copy(size.begin(), size.end(), b.begin() + 4);
    Write(name, b);
    return "/boot/home/wav/" + name;
  }
  void Write(std::string const& name, Bytes const& b) {
    std::ofstream out(machine.Path("home/wav/" + name), std::ios::binary);
    out.write(reinterpret_cast<char const*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  static Bytes Path(std::string const& path) {
    return Join({U32(path.size()), Bytes(path.begin(), path.end())});
  }
  // The reply pages of a list command over a path, joined.
  Page Ask(unsigned long command, Bytes const& payload) {
    Page all;
    std::vector<Reader> answers = Answers(command, payload);
    EXPECT_FALSE(answers.empty());
    for (Reader const& r : answers) {
      Page p = ReadPage(r);
      all.code = p.code, all.context = p.context, all.total = p.total, all.count = p.count;
      all.texts.insert(all.texts.end(), p.texts.begin(), p.texts.end());
      all.kinds.insert(all.kinds.end(), p.kinds.begin(), p.kinds.end());
    }
    return all;
  }

  Bytes sox;
};

TEST_F(NetworkLinkRiffTest, TheHeaderIsTheFirst36BytesOfTheFile) {
  Page const p = Ask(kWavHeader, Path("/boot/home/wav/sox.wav"));
  EXPECT_EQ(type, 11);
  EXPECT_EQ(p.code, 0u);
  ASSERT_EQ(p.texts.size(), 1u);
  EXPECT_EQ(p.kinds[0], 2u);
  EXPECT_EQ(p.texts[0], std::string(sox.begin(), sox.begin() + 36));
}

TEST_F(NetworkLinkRiffTest, TheFirstListChunkIsListedIn256ByteEntries) {
  // A sox file has no LIST: an empty list, success.
  Page plain = Ask(kListChunk, Path("/boot/home/wav/sox.wav"));
  EXPECT_EQ(type, 10);
  EXPECT_EQ(plain.code, 0u);
  EXPECT_TRUE(plain.texts.empty());
  EXPECT_EQ(plain.context, 0u);

  // An odd-sized chunk before it (padded), 600 bytes of LIST data after
  // its form type, a second LIST after that.
  Bytes data = Text("INFO");
  Bytes body(600);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<unsigned char>('A' + i % 26);
  data.insert(data.end(), body.begin(), body.end());
  std::string const path =
      With("list.wav", Join({Chunk("junk", {1, 2, 3}), Chunk("LIST", data),
                             Chunk("LIST", Join({Text("INFO"), Text("second")}))}));
  Page p = Ask(kListChunk, Path(path));
  EXPECT_EQ(p.code, 0u);
  EXPECT_EQ(p.context, 600u) << "the LIST length";
  ASSERT_EQ(p.texts.size(), 3u);
  EXPECT_EQ(p.texts[0].size(), 256u);
  EXPECT_EQ(p.texts[1].size(), 256u);
  EXPECT_EQ(p.texts[2].size(), 88u);
  EXPECT_EQ(p.texts[0] + p.texts[1] + p.texts[2], std::string(body.begin(), body.end()));
  EXPECT_EQ(link->ListLength(), 0) << "reset by the reply";

  // A LIST inside a LIST: the outer one is captured, with the inner inside.
  Bytes const inner = Chunk("LIST", Join({Text("INFO"), Chunk("ICMT", Text("hello"))}));
  std::string const nested = With("nested.wav", Chunk("LIST", Join({Text("adtl"), inner})));
  Page n = Ask(kListChunk, Path(nested));
  EXPECT_EQ(n.code, 0u);
  ASSERT_EQ(n.texts.size(), 1u);
  EXPECT_EQ(n.texts[0], std::string(inner.begin(), inner.end()));
}

// Broken files answer 87 (or 58) with an empty list; nothing is read past
// the end of the file.
TEST_F(NetworkLinkRiffTest, BrokenFilesAndForbiddenPathsAreRefused) {
  Bytes listHead = Text("LIST");
  Bytes const claims = Le32(5000);
  listHead.insert(listHead.end(), claims.begin(), claims.end());
  Bytes const info = Text("INFOabc");
  listHead.insert(listHead.end(), info.begin(), info.end());
  std::string const truncated = With("truncated.wav", listHead, 5000 - 7);
  Bytes riffx = sox;
  std::copy_n("RIFX", 4, riffx.begin());
  Write("rifx.wav", riffx);
  Write("short.wav", Bytes(sox.begin(), sox.begin() + 20));
  Write("text.wav", Text("this is not a sound file at all, not at all"));
  std::string const outside = machine.Path("home/wav/out.wav");
  ASSERT_EQ(::symlink("/etc/passwd", outside.c_str()), 0);
  // A link that stays inside the root is followed.
  ASSERT_EQ(::symlink(machine.Path("home/wav/sox.wav").c_str(),
                      machine.Path("home/wav/inside.wav").c_str()),
            0);
  EXPECT_EQ(Ask(kWavHeader, Path("/boot/home/wav/inside.wav")).code, 0u);

  struct Case {
    char const* what;
    unsigned long command;
    Bytes payload;
    unsigned long code;
  } const cases[] = {
      {"a LIST past the end of the file", kListChunk, Path(truncated), 87},
      {"a big-endian file", kWavHeader, Path("/boot/home/wav/rifx.wav"), 87},
      {"a big-endian file's chunks", kListChunk, Path("/boot/home/wav/rifx.wav"), 87},
      {"a file shorter than 36 bytes", kWavHeader, Path("/boot/home/wav/short.wav"), 87},
      {"not a RIFF file", kListChunk, Path("/boot/home/wav/text.wav"), 87},
      {"a file that is not there", kWavHeader, Path("/boot/home/wav/none.wav"), 58},
      {"a climb out of the root", kWavHeader, Path("/boot/../../../../etc/passwd"), 58},
      {"a climb that comes back", kWavHeader, Path("/boot/home/../home/wav/sox.wav"), 58},
      {"a relative path", kWavHeader, Path("home/wav/sox.wav"), 58},
      {"a link out of the root", kWavHeader, Path("/boot/home/wav/out.wav"), 58},
      {"a device", kWavHeader, Path("/dev/null"), 58},
  };
  for (Case const& c : cases) {
    Page const p = Ask(c.command, c.payload);
    EXPECT_EQ(p.code, c.code) << c.what;
    EXPECT_TRUE(p.texts.empty()) << c.what;
  }
  // Bad lengths: a list reply all the same, empty.
  struct Length {
    unsigned long command;
    Bytes payload;
    unsigned long code;
    long type;
  } const lengths[] = {{kWavHeader, {}, 4, 11},
                       {kWavHeader, U32(0), 45, 11},
                       {kListChunk, Join({U32(1024), Bytes(1024, 'a')}), 45, 10}};
  for (Length const& l : lengths) {
    Page const p = Ask(l.command, l.payload);
    EXPECT_EQ(p.code, l.code) << l.command;
    EXPECT_EQ(type, l.type) << l.command;
    EXPECT_TRUE(p.texts.empty());
  }
}

// Lists nested far deeper than any real file end the walk, not the stack.
TEST_F(NetworkLinkRiffTest, DeeplyNestedListsEndTheWalk) {
  Bytes body;
  for (int i = 0; i < 2000; ++i) body = Chunk("LIST", Join({Text("INFO"), body}));
  std::string const path = With("deep.wav", body);
  Page const p = Ask(kListChunk, Path(path));
  EXPECT_EQ(p.code, 87u);
  EXPECT_TRUE(p.texts.empty());
}

}  // namespace
}  // namespace network_link_riff_test
}  // namespace netlinktest
