// The tests' file module keeps the descriptors of the files it served open
// for the next requests: each answer still follows the file as it is now,
// however it was changed, the kept descriptors stay bounded, and requests on
// several workers share them.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "web/tests/PellowFixture.h"

namespace pellow_kept_files_test {
using namespace pellowtest;

namespace {

class PellowKeptFilesTest : public PellowTest {
 protected:
  void SetUp() override {
    PellowTest::SetUp();
    std::filesystem::create_directories(root.Path("home/public_html"));
    Settings("Server: port=" + std::to_string(port) +
             " maxcon=4;\n"
             "\tHost: host=\"Default-Host\" webroot=\"/boot/home/public_html/\";\n"
             "\t\tVRes: pattern=\"*\" type=\"application/x-vnd.PWV.404\" real=false;\n");
    AddModule("pw_files");
  }

  std::string Site(const std::string& name) const { return root.Path("home/public_html/" + name); }

  // The process's descriptors open on files of the site (the server runs in
  // it), by the names the kernel gives them ("... (deleted)" once removed).
  std::vector<std::string> KeptDescriptors() const {
    std::string const site = std::filesystem::canonical(root.Path("home/public_html")).string();
    std::vector<std::string> names;
    for (auto const& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      std::string const target = std::filesystem::read_symlink(e.path(), ec).string();
      if (!ec && target.rfind(site + "/", 0) == 0) names.push_back(target.substr(site.size() + 1));
    }
    return names;
  }
};

// One request on its own connection: the status and the body.
int GetAlone(int port, const std::string& path, std::string* body) {
  std::string answer;
  int const code = Raw(port, "GET " + path + " HTTP/1.0\r\n\r\n", &answer);
  size_t const end = answer.find("\r\n\r\n");
  *body = end == std::string::npos ? "" : answer.substr(end + 4);
  return code;
}

// One request on a kept connection, its answer read by its length; 0 when
// the connection failed.
int GetOn(int fd, const std::string& path, std::string* body) {
  std::string const request = "GET " + path + " HTTP/1.1\r\nHost: a\r\n\r\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) return 0;
  std::string text;
  char b[4096];
  size_t end = std::string::npos;
  size_t length = 0;
  while (end == std::string::npos || text.size() < end + 4 + length) {
    ssize_t const n = ::recv(fd, b, sizeof b, 0);
    if (n <= 0) return 0;
    text.append(b, size_t(n));
    if (end == std::string::npos && (end = text.find("\r\n\r\n")) != std::string::npos) {
      size_t const at = text.find("Content-Length: ");
      if (at == std::string::npos || at > end) return 0;
      length = size_t(std::atol(text.c_str() + at + 16));
    }
  }
  *body = text.substr(end + 4);
  return text.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(text.c_str() + 9) : 0;
}

}  // namespace

TEST_F(PellowKeptFilesTest, AnswersFollowTheFileHoweverItChanges) {
  root.WriteFile("home/public_html/page.txt", "first\n");
  Serve([&](TestPWApp&) {
    std::string body;
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(GetAlone(port, "/page.txt", &body), 200);
      EXPECT_EQ(body, "first\n");
    }
    EXPECT_EQ(KeptDescriptors(), std::vector<std::string>{"page.txt"});
    struct Change {
      const char* what;
      std::function<void()> make;
      int code;
      const char* body;
    } const changes[] = {
        {"a new file renamed over it",
         [&] {
           root.WriteFile("home/public_html/page.new", "second version\n");
           std::filesystem::rename(Site("page.new"), Site("page.txt"));
         },
         200, "second version\n"},
        {"rewritten in place, longer",
         [&] { root.WriteFile("home/public_html/page.txt", "the third version, longer\n"); }, 200,
         "the third version, longer\n"},
        {"rewritten in place, shorter",
         [&] { root.WriteFile("home/public_html/page.txt", "4th\n"); }, 200, "4th\n"},
        {"removed", [&] { std::filesystem::remove(Site("page.txt")); }, 404, nullptr},
        {"made again", [&] { root.WriteFile("home/public_html/page.txt", "fifth\n"); }, 200,
         "fifth\n"},
    };
    for (auto const& c : changes) {
      c.make();
      EXPECT_EQ(GetAlone(port, "/page.txt", &body), c.code) << c.what;
      if (c.body != nullptr) {
        EXPECT_EQ(body, c.body) << c.what;
      }
    }
    // The descriptor of the file that was removed has gone with its entry.
    EXPECT_EQ(KeptDescriptors(), std::vector<std::string>{"page.txt"});
  });
  EXPECT_EQ(KeptDescriptors(), std::vector<std::string>{});
}

TEST_F(PellowKeptFilesTest, WorkersShareTheKeptFilesWhileTheyAreReplacedAndDropped) {
  // More files than the module keeps, so entries leave, while four large
  // ones asked for most often are replaced again and again: entries are
  // dropped, and their descriptors closed, while other workers still send
  // from them.
  constexpr int kFiles = 96;
  constexpr int kClients = 6;
  constexpr int kRequests = 400;
  // A version's size differs from the last one's: an answer sized by a stale
  // look at the file shows. Every eighth file is large enough to be sent
  // from the file rather than read with the head.
  auto version = [](int file, int v) {
    size_t const size = size_t(file * 7 + v * 13) % 3000 + (file % 8 == 0 ? 100000 : 0);
    return "file " + std::to_string(file) + " version " + std::to_string(v) + "\n" +
           std::string(size, char('a' + (file + v) % 26));
  };
  auto name = [](int file) { return "f" + std::to_string(file) + ".txt"; };
  auto pick = [](std::mt19937& random) {
    unsigned const r = unsigned(random());
    return r % 4 != 0 ? 8 * int(r / 4 % 4) : int(r / 4 % kFiles);
  };
  std::vector<std::atomic<int>> latest(kFiles);
  for (int f = 0; f < kFiles; ++f) root.WriteFile("home/public_html/" + name(f), version(f, 0));
  Serve([&](TestPWApp&) {
    std::atomic<bool> stop{false};
    std::thread changer([&] {
      std::mt19937 random{7};
      while (!stop) {
        int const f = pick(random);
        int const v = latest[size_t(f)] + 1;
        root.WriteFile("home/public_html/new-" + name(f), version(f, v));
        std::filesystem::rename(Site("new-" + name(f)), Site(name(f)));
        latest[size_t(f)] = v;
        std::this_thread::yield();
      }
    });
    std::vector<std::string> faults(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        int const fd = Connect(port);
        std::mt19937 random{unsigned(c)};
        for (int i = 0; i < kRequests && fd >= 0 && faults[size_t(c)].empty(); ++i) {
          int const f = pick(random);
          int const oldest = latest[size_t(f)];
          std::string body;
          int const code = GetOn(fd, "/" + name(f), &body);
          // Some version at least as new as the one in place when asked.
          size_t const at = body.find(" version ");
          int const v = at == std::string::npos ? -1 : std::atoi(body.c_str() + at + 9);
          if (code != 200 || v < oldest || body != version(f, v))
            faults[size_t(c)] = name(f) + ": " + std::to_string(code) + " \"" + body + "\"";
        }
        if (fd < 0) faults[size_t(c)] = "no connection";
        ::close(fd);
      });
    }
    for (auto& t : clients) t.join();
    stop = true;
    changer.join();
    for (int c = 0; c < kClients; ++c) EXPECT_EQ(faults[size_t(c)], "") << "client " << c;
    // Once the files stand still every one is answered as it is now.
    for (int f = 0; f < kFiles; ++f) {
      std::string body;
      EXPECT_EQ(GetAlone(port, "/" + name(f), &body), 200) << name(f);
      EXPECT_EQ(body, version(f, latest[size_t(f)])) << name(f);
    }
    size_t const kept = KeptDescriptors().size();
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, 64u);
  });
}

}  // namespace pellow_kept_files_test
