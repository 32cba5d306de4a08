// The socket layer over socket pairs and loopback sockets: timed reads and
// writes, the line reader, connecting, and the address texts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "file/ftp/FtpSocket.h"
#include "tests/support/ScriptedServer.h"

namespace {

struct Pair {
  Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~Pair() {
    close(fd[0]);
    close(fd[1]);
  }
  void Put(std::string const& text) {
    ASSERT_EQ(write(fd[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  int fd[2];
};

// A loopback port where nothing listens.

}  // namespace

TEST(FtpSocket, ReadsReturnWhatIsThereAndTimeOut) {
  Pair p;
  p.Put("0123456789");
  char buffer[64];
  EXPECT_EQ(SRead(p.fd[0], buffer, sizeof buffer, 1, kNoFirstSelect), 10);
  EXPECT_EQ(SRead(p.fd[0], buffer, sizeof buffer, 1, 0), -2);  // nothing within a second
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_EQ(SRead(p.fd[0], buffer, 0, 1, 0), -1);
  EXPECT_EQ(errno, EINVAL);
  close(p.fd[1]);
  p.fd[1] = -1;
  EXPECT_EQ(SRead(p.fd[0], buffer, sizeof buffer, 1, 0), 0);  // the end
}

TEST(FtpSocket, AWriteToAPeerThatStopsReadingGivesUp) {
  Pair p;
  int small = 4096;
  setsockopt(p.fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string const data(4 << 20, 'x');
  int const n = SWrite(p.fd[0], data.data(), data.size(), 1, 0);
  EXPECT_GT(n, 0);  // what went out before the wait ran out
  EXPECT_LT(n, static_cast<int>(data.size()));
  EXPECT_EQ(SWrite(p.fd[0], data.data(), data.size(), 1, 0), -2);  // nothing more goes
  close(p.fd[1]);
  p.fd[1] = -1;
  EXPECT_EQ(SWrite(p.fd[0], "x", 1, 1, 0), -1);  // a peer that went away: no signal
  EXPECT_EQ(errno, EPIPE);
}

TEST(FtpSocket, TheLineReaderCutsLongLinesAndDropsCarriageReturns) {
  Pair p;
  SocketLineReader reader;
  ASSERT_EQ(InitSReadlineInfo(&reader, p.fd[0], nullptr, 0, 1, 1), 0);
  EXPECT_EQ(reader.bufSize, 512u);  // at least 512 bytes of its own
  p.Put("220-abcdefghijklmnopqrstuvwxyz\r\n230 ok\r\n\r\nlast");
  close(p.fd[1]);
  p.fd[1] = -1;
  char line[16];
  EXPECT_EQ(SReadline(&reader, line, sizeof line), 15);
  EXPECT_STREQ(line, "220-abcdefghijk");  // no line feed: the rest of the line is dropped
  EXPECT_EQ(SReadline(&reader, line, sizeof line), 7);
  EXPECT_STREQ(line, "230 ok\n");
  EXPECT_EQ(SReadline(&reader, line, sizeof line), 1);
  EXPECT_STREQ(line, "\n");
  EXPECT_EQ(SReadline(&reader, line, sizeof line), 4);  // a last line without its end
  EXPECT_STREQ(line, "last");
  EXPECT_EQ(SReadline(&reader, line, sizeof line), 0);
  DisposeSReadlineInfo(&reader);
  EXPECT_EQ(InitSReadlineInfo(&reader, -1, nullptr, 0, 1, 1), -1);
}

TEST(FtpSocket, ConnectingToAPortThatRefusesOrNeverAnswers) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(ftptest::ClosedPort()));
  EXPECT_EQ(SConnect(s, &a, 2), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(SConnect(s, nullptr, 2), -1);
  close(s);

  // A listener whose queue is full drops the handshake: no answer at all.
  int port = 0;
  int const full = ftptest::ListenOnLoopback(&port, 0);
  a.sin_port = htons(static_cast<uint16_t>(port));
  int const queued = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(SConnect(queued, &a, 2), 0);
  int const late = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(SConnect(late, &a, 1), -2);
  EXPECT_EQ(errno, ETIMEDOUT);
  for (int fd : {queued, late, full}) close(fd);

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  a.sin_port = 0;
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  sockaddr_in peer;
  EXPECT_EQ(SAccept(listener, &peer, 1), -2);  // nobody came
  EXPECT_EQ(errno, ETIMEDOUT);
  close(listener);
}

TEST(FtpSocket, AddressTexts) {
  struct Case {
    char const* text;
    int result;
    char const* host;
    int port;
  } const cases[] = {
      {"127.0.0.1:2121", 0, "127.0.0.1", 2121},
      {"ftp://127.0.0.1/pub/file", 0, "127.0.0.1", 21},  // the ftp service's port
      {"ftp://127.0.0.1:4021/pub", 0, "127.0.0.1", 4021},
      {"21@127.0.0.2", 0, "127.0.0.2", 21},
      {"127.0.0.3", 0, "127.0.0.3", 2100},  // the port given for plain hosts
      {"no-such-host.invalid", -5, nullptr, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    sockaddr_in a;
    EXPECT_EQ(AddrStrToAddr(c.text, &a, 2100), c.result);
    if (c.result != 0) continue;
    char text[64];
    InetNtoA(text, &a.sin_addr, sizeof text);
    EXPECT_STREQ(text, c.host);
    EXPECT_EQ(ntohs(a.sin_port), c.port);
  }
  sockaddr_in a;
  EXPECT_EQ(AddrStrToAddr("127.0.0.1", &a, 0), -4);

  AddrStrToAddr("127.0.0.1:21", &a, 0);
  char text[64];
  EXPECT_STREQ(AddrToAddrStr(text, sizeof text, &a, 0, nullptr), "127.0.0.1:21");
  EXPECT_STREQ(AddrToAddrStr(text, sizeof text, &a, 0, "%s|%p|%%|%x|%"), "ftp|21|%|x|");
  EXPECT_STREQ(AddrToAddrStr(text, 6, &a, 0, nullptr), "127.0");
  EXPECT_EQ(ServiceNameToPortNumber("ftp", 't'), 21u);
  EXPECT_EQ(ServiceNameToPortNumber("2121/tcp", 0), 2121u);
  EXPECT_EQ(ServicePortNumberToName(21, text, sizeof text, 't'), 1);
  EXPECT_STREQ(text, "ftp");
  EXPECT_EQ(ServicePortNumberToName(47999, text, sizeof text, 0), 0);
  EXPECT_STREQ(text, "47999");
}
