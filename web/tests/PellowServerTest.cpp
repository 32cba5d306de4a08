// The web server end to end in its process: settings file, listeners on
// loopback, the tests' module add-ons, curl and raw sockets as clients.
#include <crypt.h>
#include <sys/xattr.h>

#include <atomic>

#include "platform/storage/Node.h"
#include "web/tests/PellowFixture.h"

namespace pellow_server_test {
using namespace pellowtest;

namespace {

// Two servers: the main one with the default host, a second host and a
// realm; another without a default host.
std::string TwoServers(int port, int other, const std::string& realmPassword) {
  return "Server: port=" + std::to_string(port) +
         " maxcon=4;\n"
         "\tHost: host=\"Default-Host\" webroot=\"/boot/home/public_html/\";\n"
         "\t\tVRes: pattern=\"*.cgi\" type=\"application/x-vnd.CGI\" real=true;\n"
         "\t\tVRes: pattern=\"*index.html\" type=\"application/x-vnd.Be-directory\" real=false;\n"
         "\t\tVRes: pattern=\"*\" type=\"application/x-vnd.PWV.404\" real=false;\n"
         "\t\tRealm: name=\"Vault\" pattern=\"secret/*\" user=\"olen\" passwd=\"" +
         realmPassword +
         "\";\n"
         "\tHost: host=\"other.example\" webroot=\"/boot/home/other_html/\";\n"
         "\t\tVRes: pattern=\"*\" type=\"application/x-vnd.PWV.404\" real=false;\n"
         "Server: port=" +
         std::to_string(other) +
         ";\n"
         "\tHost: host=\"only.example\" webroot=\"/boot/home/other_html/\";\n";
}

class PellowServerTest : public PellowTest {
 protected:
  void SetUp() override {
    PellowTest::SetUp();
    other = FreeLoopbackPort();
    root.WriteFile("home/public_html/index.html", "<html><body>front page</body></html>\n");
    root.WriteFile("home/public_html/hello.txt", "hello\n");
    root.WriteFile("home/public_html/run.cgi", "#!/bin/sh\n");
    root.WriteFile("home/public_html/secret/plan.txt", "the plan\n");
    root.WriteFile("home/public_html/docs/typed", "typed body");
    root.WriteFile("home/other_html/hello.txt", "other host\n");
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string("\0\1\2\3\xff", 5);
    root.WriteFile("home/public_html/img.png", png);
    BNode node(("/boot/home/public_html/docs/typed"));
    BNodeInfo(&node).SetType("text/x-custom");
    AddModule("pw_files");
  }
  int other = 0;
};

}  // namespace

TEST_F(PellowServerTest, ServesFilesWithTheirTypesAndStatusCodes) {
  Settings(TwoServers(port, other, "plain words"));
  Serve([&](TestPWApp& app) {
    ASSERT_EQ(app.CountServers(), 2);
    struct Case {
      const char* path;
      int code;
      const char* type;
      const char* body;
    } const cases[] = {
        {"/hello.txt", 200, "text/plain", "hello\n"},
        // A folder becomes its index.html; the module answers for the folder type.
        {"/", 200, "text/html", "<html><body>front page</body></html>\n"},
        // The node's own type attribute comes first.
        {"/docs/typed", 200, "text/x-custom", "typed body"},
        // A path continuing below a file is that file.
        {"/hello.txt/more/info", 200, "text/plain", "hello\n"},
        // Nothing there: the catch-all resource, which the module answers with 404.
        {"/missing/file.txt", 404, "text/html", "<html><body>not here</body></html>\n"},
        // No module bids for scripts.
        {"/run.cgi", 501, "text/html", nullptr},
        {"/hello%2etxt", 200, "text/plain", "hello\n"},
    };
    for (auto const& c : cases) {
      Reply const r = Curl(port, c.path);
      EXPECT_EQ(r.code, c.code) << c.path;
      EXPECT_EQ(r.type, c.type) << c.path;
      if (c.body != nullptr) {
        EXPECT_EQ(r.body, c.body) << c.path;
      }
    }
    Reply const png = Curl(port, "/img.png");
    EXPECT_EQ(png.code, 200);
    EXPECT_EQ(png.type, "image/png");
    EXPECT_EQ(png.body, root.ReadFile("home/public_html/img.png"));
    std::string head;
    EXPECT_EQ(Raw(port, "HEAD /hello.txt HTTP/1.0\r\n\r\n", &head), 200);
    EXPECT_NE(head.find("Content-Length: 6\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n") << head;
  });
}

TEST_F(PellowServerTest, TheHostHeaderChoosesTheVirtualHost) {
  Settings(TwoServers(port, other, "plain words"));
  Serve([&](TestPWApp&) {
    EXPECT_EQ(Curl(port, "/hello.txt", "-H 'Host: OTHER.example:8080'").body, "other host\n");
    EXPECT_EQ(Curl(port, "/hello.txt", "-H 'Host: unknown.example'").body, "hello\n");
    // An absolute URI names its host itself.
    std::string answer;
    EXPECT_EQ(Raw(port, "GET http://other.example/hello.txt HTTP/1.0\r\n\r\n", &answer), 200);
    EXPECT_NE(answer.find("other host"), std::string::npos);
    // The second server has no default host.
    Reply const r = Curl(other, "/hello.txt", "-H 'Host: nobody'");
    EXPECT_EQ(r.code, 500);
    EXPECT_NE(r.body.find("500 No default web directory!"), std::string::npos);
    EXPECT_EQ(Curl(other, "/hello.txt", "-H 'Host: only.example'").body, "other host\n");
  });
}

TEST_F(PellowServerTest, RealmsAskForAndCheckCredentials) {
  // One realm from a clear password (hashed on reading), one from a hash.
  crypt_data data{};
  std::string const hash = crypt_r("s3cret", "$6$saltsaltsalt$", &data);
  for (std::string const& password : {std::string("plain words"), hash}) {
    std::string const given = password == hash ? "s3cret" : "plain words";
    Settings(TwoServers(port, other, password));
    Serve([&](TestPWApp&) {
      Reply const none = Curl(port, "/secret/plan.txt");
      EXPECT_EQ(none.code, 401);
      EXPECT_NE(none.head.find("WWW-Authenticate: Basic realm=\"Vault\""), std::string::npos);
      EXPECT_EQ(none.body.find("the plan"), std::string::npos);
      // "secret/*" covers the folder asked for without its slash.
      EXPECT_EQ(Curl(port, "/secret").code, 401);
      EXPECT_EQ(Curl(port, "/secret", "-u olen:'" + given + "'").code, 200);
      EXPECT_EQ(Curl(port, "/secret/plan.txt", "-u olen:wrong").code, 401);
      EXPECT_EQ(Curl(port, "/secret/plan.txt", "-u other:'" + given + "'").code, 401);
      Reply const ok = Curl(port, "/secret/plan.txt", "-u olen:'" + given + "'");
      EXPECT_EQ(ok.code, 200);
      EXPECT_EQ(ok.body, "the plan\n");
      // Outside the realm nothing is asked.
      EXPECT_EQ(Curl(port, "/hello.txt").code, 200);
    });
    // The file keeps no clear password: the clear one became a hash of it,
    // a hash stayed as it was; the rest of the file is unchanged.
    std::string const stored = root.ReadFile("home/config/settings/pellow");
    EXPECT_EQ(stored.find("plain words"), std::string::npos) << stored;
    size_t const at = stored.find("passwd=\"$6$");
    ASSERT_NE(at, std::string::npos) << stored;
    if (password == hash) {
      EXPECT_NE(stored.find(hash), std::string::npos) << stored;
    }
    std::string const stripped = stored.substr(0, at) + stored.substr(stored.find('"', at + 8));
    std::string const written = TwoServers(port, other, password);
    size_t const wrote = written.find("passwd=\"");
    EXPECT_EQ(stripped, written.substr(0, wrote) + written.substr(written.find('"', wrote + 8)));
    // The hash stands for the same password at the next start.
    Serve([&](TestPWApp&) {
      EXPECT_EQ(Curl(port, "/secret/plan.txt", "-u olen:'" + given + "'").code, 200);
      EXPECT_EQ(Curl(port, "/secret/plan.txt", "-u olen:wrong").code, 401);
    });
    port = FreeLoopbackPort();
    other = FreeLoopbackPort();
  }
}

// Links inside the root that lead into the realm's folder: the realm is
// asked for by the path the files have, not only by the one in the request.
TEST_F(PellowServerTest, ARealmGuardsItsFilesByWhateverLinkTheyAreReachedThrough) {
  std::filesystem::create_directory_symlink("secret", root.Path("home/public_html/alias"));
  std::filesystem::create_symlink("secret/plan.txt", root.Path("home/public_html/plan.txt"));
  std::filesystem::create_directory_symlink("../secret", root.Path("home/public_html/docs/up"));
  Settings(TwoServers(port, other, "plain words"));
  Serve([&](TestPWApp&) {
    for (const char* path : {"/alias/plan.txt", "/alias", "/alias/", "/plan.txt", "/plan.txt/more",
                             "/docs/up/plan.txt", "/alias/%70lan.txt"}) {
      Reply const none = Curl(port, path);
      EXPECT_EQ(none.code, 401) << path;
      EXPECT_NE(none.head.find("WWW-Authenticate: Basic realm=\"Vault\""), std::string::npos)
          << path;
      EXPECT_EQ(none.body.find("the plan"), std::string::npos) << path;
      EXPECT_EQ(Curl(port, path, "-u olen:wrong").code, 401) << path;
      EXPECT_EQ(Curl(port, path, "-u olen:'plain words'").code, 200) << path;
    }
    EXPECT_EQ(Curl(port, "/alias/plan.txt", "-u olen:'plain words'").body, "the plan\n");
    // A link to what no realm covers asks for nothing.
    std::filesystem::create_symlink("hello.txt", root.Path("home/public_html/greeting.txt"));
    EXPECT_EQ(Curl(port, "/greeting.txt").code, 200);
  });
}

TEST_F(PellowServerTest, ConnectionsStayOpenForFurtherRequestsAndLargeFilesStream) {
  std::string big(12 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + (i * 7919) % 26);
  root.WriteFile("home/public_html/big.txt", big);
  Settings(TwoServers(port, other, "x"));
  Serve([&](TestPWApp&) {
    // Two requests in one send, the second ending the connection: both
    // answered in order on the one connection, then it closes. Nothing of
    // the first stays for the second: with fewer headers, it comes without
    // the first's credentials.
    const struct {
      const char* bytes;
      const char* first;  // in the first answer only
    } pairs[] = {
        {"GET /hello.txt HTTP/1.1\r\nHost: a\r\n\r\n"
         "GET /secret/plan.txt HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
         "hello\n"},
        {"GET /secret/plan.txt HTTP/1.1\r\nHost: a\r\nAuthorization: Basic b2xlbjp4\r\n\r\n"
         "GET /secret/plan.txt HTTP/1.1\r\nConnection: close\r\n\r\n",
         "the plan\n"},
    };
    for (auto const& p : pairs) {
      std::string answer;
      EXPECT_EQ(Raw(port, p.bytes, &answer), 200) << answer;
      size_t const second = answer.find("HTTP/1.1 ", 1);
      ASSERT_NE(second, std::string::npos) << answer;
      EXPECT_EQ(answer.substr(second, 12), "HTTP/1.1 401") << answer;
      EXPECT_EQ(answer.find("Connection: close"), answer.find("Connection: close", second));
      EXPECT_LT(answer.find(p.first), second) << answer;
      EXPECT_EQ(answer.find(p.first, second), std::string::npos) << answer;
    }
    // A 1.0 request asking for it keeps the connection too.
    int const fd = Connect(port);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 2; ++i) {
      std::string const request = "GET /hello.txt HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
      ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
      std::string text;
      char b[4096];
      while (text.find("hello\n") == std::string::npos) {
        ssize_t const n = ::recv(fd, b, sizeof b, 0);
        ASSERT_GT(n, 0) << "request " << i << ": " << text;
        text.append(b, size_t(n));
      }
      EXPECT_NE(text.find("Connection: keep-alive\r\n"), std::string::npos) << text;
    }
    ::close(fd);
    // A client that goes away in the middle of a large file ends only its
    // own transfer: the server answers the next one.
    for (int i = 0; i < 3; ++i) {
      int const gone = Connect(port);
      ASSERT_GE(gone, 0);
      int const small = 4096;
      setsockopt(gone, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      std::string const request = "GET /big.txt HTTP/1.1\r\nHost: a\r\n\r\n";
      ASSERT_EQ(::send(gone, request.data(), request.size(), MSG_NOSIGNAL),
                ssize_t(request.size()));
      char b[1024];
      ASSERT_GT(::recv(gone, b, sizeof b, 0), 0);
      linger reset{1, 0};  // closed with a reset: the server's next send fails
      setsockopt(gone, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      ::close(gone);
    }
    // A large file comes whole (it is streamed, not read into memory).
    Reply const r = Curl(port, "/big.txt");
    EXPECT_EQ(r.code, 200);
    EXPECT_TRUE(r.body == big) << r.body.size() << " bytes";
    std::string head;
    EXPECT_EQ(Raw(port, "HEAD /big.txt HTTP/1.0\r\n\r\n", &head), 200);
    EXPECT_NE(head.find("Content-Length: " + std::to_string(big.size()) + "\r\n"),
              std::string::npos)
        << head;
  });
}

TEST_F(PellowServerTest, KeepAliveClientsAreServedInTurnWithoutHoldingTheWorkers) {
  Settings(TwoServers(port, other, "x"));
  Serve([&](TestPWApp&) {
    // Twice as many clients as workers (4), each sending its requests one
    // after the other on one connection, every other one in two parts: each
    // request is answered whole, none left waiting (a socket's receive limit
    // of 20 s bounds each wait).
    constexpr int kClients = 8;
    constexpr int kRequests = 200;
    std::atomic<int> answered{0};
    std::vector<std::string> faults(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        int const fd = Connect(port);
        if (fd < 0) {
          faults[size_t(c)] = "no connection";
          return;
        }
        std::string const request = "GET /hello.txt HTTP/1.1\r\nHost: a\r\n\r\n";
        for (int i = 0; i < kRequests && faults[size_t(c)].empty(); ++i) {
          size_t const split = (i + c) % 2 == 0 ? request.size() : 10;
          bool sent = ::send(fd, request.data(), split, MSG_NOSIGNAL) == ssize_t(split);
          if (sent && split < request.size()) {
            std::this_thread::yield();
            sent = ::send(fd, request.data() + split, request.size() - split, MSG_NOSIGNAL) ==
                   ssize_t(request.size() - split);
          }
          std::string text;
          char b[4096];
          while (sent && text.find("\r\n\r\nhello\n") == std::string::npos) {
            ssize_t const n = ::recv(fd, b, sizeof b, 0);
            if (n <= 0) break;
            text.append(b, size_t(n));
          }
          if (text.rfind("HTTP/1.1 200 OK\r\n", 0) != 0 ||
              text.size() != text.find("\r\n\r\n") + 4 + 6)
            faults[size_t(c)] = "request " + std::to_string(i) + ": \"" + text + "\"";
          else
            ++answered;
        }
        ::close(fd);
      });
    }
    for (auto& t : clients) t.join();
    for (int c = 0; c < kClients; ++c) EXPECT_EQ(faults[size_t(c)], "") << "client " << c;
    EXPECT_EQ(answered.load(), kClients * kRequests);
    // As many connections as workers, each answered once and then quiet,
    // leave the workers to the next client.
    std::vector<int> quiet;
    for (int c = 0; c < 4; ++c) {
      int const fd = Connect(port);
      ASSERT_GE(fd, 0);
      std::string const request = "GET /hello.txt HTTP/1.1\r\nHost: a\r\n\r\n";
      ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
      char b[4096];
      ASSERT_GT(::recv(fd, b, sizeof b, 0), 0);
      quiet.push_back(fd);
    }
    Reply const r = Curl(port, "/hello.txt");
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.body, "hello\n");
    for (int fd : quiet) ::close(fd);
  });
}

TEST_F(PellowServerTest, RequestPathsNeverLeaveTheHostsRoot) {
  root.WriteFile("outside/passwd", "root:x:0:0\n");
  std::filesystem::create_symlink(root.Path("outside/passwd"),
                                  root.Path("home/public_html/link.txt"));
  std::filesystem::create_directory_symlink(root.Path("outside"),
                                            root.Path("home/public_html/away"));
  std::filesystem::create_symlink("hello.txt", root.Path("home/public_html/inner.txt"));
  Settings(TwoServers(port, other, "x"));
  Serve([&](TestPWApp&) {
    struct Case {
      const char* target;
      int code;
    } const cases[] = {
        {"/../outside/passwd", 403},
        {"/%2e%2e/outside/passwd", 403},
        {"/docs/%2E%2E/%2e%2e/outside/passwd", 403},
        {"/.%2e/outside/passwd", 403},
        {"/docs/./typed", 403},
        {"/x%00.txt", 400},
        {"/bad%zzescape", 400},
        {"/link.txt", 403},
        {"/away/passwd", 403},
        // Absolute paths are taken below the root.
        {"//outside/passwd", 404},
        {"http://Default-Host//outside/passwd", 404},
        {"*", 400},
        // A link that stays inside is followed.
        {"/inner.txt", 200},
    };
    for (auto const& c : cases) {
      std::string answer;
      EXPECT_EQ(Raw(port, std::string("GET ") + c.target + " HTTP/1.0\r\n\r\n", &answer), c.code)
          << c.target;
      EXPECT_EQ(answer.find("root:x"), std::string::npos) << c.target;
    }
  });
}

// The server takes an entry it found a moment ago again while the entry is
// unchanged: one replaced by a link that leads out, or removed, is seen at once.
TEST_F(PellowServerTest, AnEntryChangedAfterItWasServedIsLookedUpAfresh) {
  root.WriteFile("outside/passwd", "root:x:0:0\n");
  root.WriteFile("home/public_html/swap.txt", "first\n");
  root.WriteFile("home/public_html/gone.txt", "here\n");
  Settings(TwoServers(port, other, "x"));
  Serve([&](TestPWApp&) {
    // Often enough that every worker has found them.
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(Raw(port, "GET /swap.txt HTTP/1.0\r\n\r\n"), 200);
      EXPECT_EQ(Raw(port, "GET /gone.txt HTTP/1.0\r\n\r\n"), 200);
    }
    std::filesystem::remove(root.Path("home/public_html/swap.txt"));
    std::filesystem::create_symlink(root.Path("outside/passwd"),
                                    root.Path("home/public_html/swap.txt"));
    std::filesystem::remove(root.Path("home/public_html/gone.txt"));
    for (int i = 0; i < 16; ++i) {
      std::string answer;
      EXPECT_EQ(Raw(port, "GET /swap.txt HTTP/1.0\r\n\r\n", &answer), 403);
      EXPECT_EQ(answer.find("root:x"), std::string::npos);
      EXPECT_NE(Raw(port, "GET /gone.txt HTTP/1.0\r\n\r\n"), 200);
    }
  });
}

// The type a worker read of a file is kept while the file's change time
// stands: setting or removing the attribute moves that time, so the next
// request, on whichever worker, answers with the type as it is now.
TEST_F(PellowServerTest, ATypeAttributeChangedAfterItWasServedIsSeenAtOnce) {
  root.WriteFile("home/public_html/page.txt", "page\n");
  std::string const file = root.Path("home/public_html/page.txt");
  // Until the clock has moved past the change time by more than timestamps
  // blur, the server does not keep what it reads: wait, so it does.
  auto settled = [&] {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    using namespace std::chrono;
    auto const blur = st.st_ctim.tv_nsec % 1000000 != 0 ? milliseconds(150) : milliseconds(2100);
    auto const at = seconds(st.st_ctim.tv_sec) + nanoseconds(st.st_ctim.tv_nsec) + blur;
    return Eventually([&] { return system_clock::now().time_since_epoch() > at; });
  };
  auto typeOf = [&] {
    std::string answer;
    if (Raw(port, "GET /page.txt HTTP/1.0\r\n\r\n", &answer) != 200) return std::string("failed");
    size_t const at = answer.find("Content-Type: ");
    return at == std::string::npos ? std::string("none")
                                   : answer.substr(at + 14, answer.find("\r\n", at) - at - 14);
  };
  Settings(TwoServers(port, other, "x"));
  Serve([&](TestPWApp&) {
    struct Change {
      const char* set;  // null: as written
      const char* served;
    } const changes[] = {
        {nullptr, "text/plain"},
        {"text/x-first", "text/x-first"},
        {"text/x-second", "text/x-second"},
        {"", "text/plain"},
    };
    BNode node("/boot/home/public_html/page.txt");
    for (auto const& c : changes) {
      const char* const what = c.set != nullptr ? c.set : "as written";
      if (c.set != nullptr) {
        ASSERT_EQ(BNodeInfo(&node).SetType(c.set), B_OK) << what;
      }
      // Often enough that every worker has read it, and then kept it.
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(typeOf(), c.served) << what;
      }
      ASSERT_TRUE(settled()) << what;
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(typeOf(), c.served) << what;
      }
    }
  });
}

TEST_F(PellowServerTest, OversizedRequestLinesAndHeadersAreRefused) {
  Settings(TwoServers(port, other, "x"));
  Serve([&](TestPWApp&) {
    std::string const longTarget = "/" + std::string(HTTPListener::kMaxRequestTarget, 'a');
    EXPECT_EQ(Raw(port, "GET " + longTarget + " HTTP/1.0\r\n\r\n"), 414);
    std::string const longHeader = "X-Big: " + std::string(HTTPListener::kMaxHeaderLine, 'b');
    EXPECT_EQ(Raw(port, "GET /hello.txt HTTP/1.0\r\n" + longHeader + "\r\n\r\n"), 431);
    std::string many;
    for (size_t i = 0; i <= HTTPListener::kMaxHeaders; ++i)
      many += "X-" + std::to_string(i) + ": v\r\n";
    EXPECT_EQ(Raw(port, "GET /hello.txt HTTP/1.0\r\n" + many + "\r\n"), 431);
    EXPECT_EQ(Raw(port, "POST /hello.txt HTTP/1.0\r\nContent-Length: 999999999\r\n\r\n"), 413);
    EXPECT_EQ(Raw(port, "NOT HTTP AT ALL\r\n\r\n"), 400);
    // Just inside the limits is served.
    std::string const fits = "X-Fit: " + std::string(1000, 'c');
    EXPECT_EQ(Raw(port, "GET /hello.txt HTTP/1.0\r\n" + fits + "\r\n\r\n"), 200);
  });
}

TEST_F(PellowServerTest, IdleAndSlowClientsCannotHoldTheServer) {
  Settings(TwoServers(port, other, "x"));
  Serve([&](TestPWApp&) {
    // More idle connections than the server keeps open, half of them with a
    // request begun and never finished, against 4 workers.
    int const count = 4 * HTTPListener::kMaxOpenFactor + 20;
    std::vector<int> idle;
    for (int i = 0; i < count; ++i) {
      int const fd = Connect(port);
      ASSERT_GE(fd, 0);
      if (i % 2 == 0) {
        std::string const part = "GET /hello.txt HTTP/1.1\r\nHost: slow";
        ASSERT_GT(::send(fd, part.data(), part.size(), MSG_NOSIGNAL), 0);
      }
      idle.push_back(fd);
    }
    Reply const r = Curl(port, "/hello.txt");
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.body, "hello\n");
    // The server closed the oldest (before it took curl's request) to stay
    // within its bound: a close or a reset is waiting on those.
    int closed = 0;
    for (int fd : idle) {
      char b;
      ssize_t const n = ::recv(fd, &b, 1, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ++closed;
      ::close(fd);
    }
    EXPECT_GE(closed, count - 4 * HTTPListener::kMaxOpenFactor);
  });
}

TEST_F(PellowServerTest, LogLinesReachEveryRegisteredReceiver) {
  Settings(TwoServers(port, other, "x"));
  Serve([&](TestPWApp& app) {
    auto* receiver = new LogReceiver;
    receiver->Run();
    auto* gone = new LogReceiver;
    gone->Run();
    for (BLooper* l : {static_cast<BLooper*>(gone), static_cast<BLooper*>(receiver)}) {
      BMessage reg(kPW_LOG_MESSENGER);
      reg.AddMessenger("log messenger", BMessenger(l));
      app.PostMessage(&reg);
    }
    BMessage empty(kPW_LOG_MESSENGER);  // registers nothing
    app.PostMessage(&empty);
    // Lines are made only once someone reads them.
    ASSERT_TRUE(Eventually([] { return PW_LogWanted(); }));
    // A receiver that has gone is dropped at the next line.
    gone->Lock();
    gone->Quit();
    EXPECT_EQ(
        Curl(port, "/hello.txt", "-H 'X-Test: yes' -u olen:hunter2 -H 'Cookie: session=abcdef123'")
            .code,
        200);
    ASSERT_TRUE(receiver->WaitFor(" Close: "));
    auto const lines = receiver->Lines();
    auto has = [&](const std::string& prefix, const std::string& text) {
      for (auto const& l : lines)
        if (l.find(prefix) != std::string::npos && l.find(text) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(has(" Open: 127.0.0.1 ", "\n"));
    EXPECT_TRUE(has(" Request-Line: GET /hello.txt HTTP/1.1\n", ""));
    EXPECT_TRUE(has(" Header: X-Test: yes\n", ""));
    // Credentials are named, never shown.
    EXPECT_TRUE(has(" Header: Authorization: (not logged)\n", ""));
    EXPECT_TRUE(has(" Header: Cookie: (not logged)\n", ""));
    for (auto const& l : lines) {
      EXPECT_EQ(l.find("b2xlbjpodW50ZXIy"), std::string::npos) << l;  // olen:hunter2
      EXPECT_EQ(l.find("abcdef123"), std::string::npos) << l;
    }
    EXPECT_TRUE(has(" Module: text/plain /hello.txt\n", ""));
    // Every line of one connection carries the same serial number.
    std::string serial;
    for (auto const& l : lines) {
      if (l.find(" Request-Line: ") == std::string::npos) continue;
      serial = l.substr(0, l.find(' '));
    }
    ASSERT_FALSE(serial.empty());
    EXPECT_TRUE(has(serial + " Close: ", ""));
    receiver->Lock();
    receiver->Quit();
  });
}

TEST_F(PellowServerTest, APortInUseLeavesNoServerBehind) {
  int const busy = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(other));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  Settings(TwoServers(port, other, "x"));
  Serve([&](TestPWApp& app) {
    EXPECT_EQ(app.CountServers(), 1);
    EXPECT_EQ(app.ServerAt(0)->Port(), port);
    EXPECT_EQ(Curl(port, "/hello.txt").code, 200);
  });
  ::close(busy);
}

TEST_F(PellowServerTest, AMissingSettingsFileIsWrittenWithTheDefaultText) {
  Serve([&](TestPWApp& app) {
    // Port 80 may be taken or refused here; the file is what counts.
    EXPECT_LE(app.CountServers(), 1);
    if (app.CountServers() == 1) {
      EXPECT_EQ(app.ServerAt(0)->Port(), 80);
    }
  });
  EXPECT_EQ(root.ReadFile("home/config/settings/pellow"), kPW_DEFAULT_SETTINGS);
}

TEST_F(PellowServerTest, AnEmptySettingsFileAnswersEveryRequestWith500) {
  Settings("Server: port=" + std::to_string(port) + ";\n");
  Serve([&](TestPWApp&) {
    Reply const r = Curl(port, "/hello.txt");
    EXPECT_EQ(r.code, 500);
    EXPECT_NE(r.body.find("500 No default web directory!"), std::string::npos);
  });
}

}  // namespace pellow_server_test
