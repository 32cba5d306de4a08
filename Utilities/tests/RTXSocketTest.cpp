/*
 * Runs RTXSocket and its line and proxy variants over real loopback connections, mostly against
 * plain POSIX sockets. Blocking calls go into a Worker, so the test can play the peer or step the
 * clock meanwhile. A listening socket binds to port 0 and the kernel's choice is read back from
 * the log, so a test calls Settle() before BoundPort(). CodeOf() turns a thrown error into a
 * number to compare, with kNoThrow for none. Results that are not atomic are read only after
 * Join().
 */
#include <gtest/gtest.h>
#include <fcntl.h>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "RTXEvent.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "RTXSocket.h"
#include "tests/support/SocketTestUtil.h"

namespace rtx_socket_test {
using namespace socktest;

namespace {

// Exposes the descriptors a test checks.
class ProbeSocket : public RTXSocket {
 public:
  // A server's sock is its listening descriptor, while connSock is the accepted or connected
  // stream and -1 when there is none. Tests need both to tell which of the two was closed.
  int Fd() const { return sock; }
  int Conn() const { return connSock; }
  bool Closed() const { return closed; }
};

class RTXSocketTest : public rtxtest::RuntimeTest {
 protected:
  // The port the socket reported binding to (the kernel chose it).
  unsigned short BoundPort() {
    std::string text = log->Text();
    // Searches from the end, because a test that sets up one socket after another leaves several
    // such entries and the newest is wanted.
    size_t at = text.rfind("GetSockName: (127.0.0.1:");
    EXPECT_NE(at, std::string::npos) << text;
    if (at == std::string::npos) return 0;
    // 24 is the length of the searched text, so the number starts right behind its colon, and
    // stoul stops at the first character that is not a digit.
    return static_cast<unsigned short>(std::stoul(text.substr(at + 24)));
  }

  static ZString Address(unsigned short port) {
    return ZString(("127.0.0.1:" + std::to_string(port)).c_str());
  }

  platform::Clock& clock = platform::Clock::Get();
};

// Asks the kernel instead of the socket object, so a descriptor that was only forgotten still
// counts as open.
bool IsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

TEST_F(RTXSocketTest, DatagramReceiveAndReplyToTheSender) {
  RTXSocket rx;
  rx.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "127.0.0.1:0", RTXSocket::RTXCOMM_DATAGRAM);
  std::string got;
  unsigned long peerPort = 0;
  char peerText[16] = {};
  Worker w([&] {
    rx.ListenForConnection();  // until the first datagram is there
    char buf[64];
    unsigned long n = sizeof buf;
    rx.ReceiveData(buf, &n);
    got = Text(buf, n);
    rx.GetClientSocketAddress(nullptr, &peerPort, nullptr, peerText);
    rx.SendData("pong", 4);  // back to the sender
  });
  // The worker has to have bound its socket before the port can be found in the log.
  Settle();
  unsigned short port = BoundPort();
  ASSERT_NE(port, 0);
  EXPECT_EQ(log->Count("Attempting to bind to port 0"), 1);
  EXPECT_EQ(log->Count("Now listening on port 0"), 1);

  int peer = RawSocket(SOCK_DGRAM);
  sockaddr_in to = Loopback(port);
  ASSERT_EQ(sendto(peer, "ping", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
  // Everything the worker wrote (text, port and address) is plain memory, so it may be read only
  // from here on.
  w.Join();
  EXPECT_EQ(got, "ping");
  EXPECT_EQ(peerPort, PortOf(peer));
  EXPECT_STREQ(peerText, "127.0.0.1");
  char reply[16];
  ASSERT_EQ(recv(peer, reply, sizeof reply, 0), 4);
  EXPECT_EQ(Text(reply, 4), "pong");
  EXPECT_EQ(rx.GetConnectedAddress(true),
            ZString(("127.0.0.1:" + std::to_string(PortOf(peer))).c_str()));

  // A send socket aimed by hand, as the network link aims its replies.
  RTXSocket tx;
  tx.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "127.0.0.1:0", RTXSocket::RTXCOMM_DATAGRAM);
  unsigned long p = PortOf(peer);
  // The address goes in network byte order, hence htonl, but the port in host order, as PortOf()
  // gives it.
  unsigned long a = htonl(INADDR_LOOPBACK);
  tx.SetClientSocketAddress(nullptr, &p, &a);
  EXPECT_EQ(tx.SendData("hello", 5), 5u);
  ASSERT_EQ(recv(peer, reply, sizeof reply, 0), 5);
  EXPECT_EQ(Text(reply, 5), "hello");
  close(peer);
}

// 1200 ms without data: slices of 500, 500 and 200 ms of Clock time.
TEST_F(RTXSocketTest, DatagramReceiveTimesOutInSlices) {
  RTXSocket rx;
  rx.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "127.0.0.1:0", RTXSocket::RTXCOMM_DATAGRAM);
  rx.SetTimeout(1200);
  // Tells the test that the first receive is over and that the next one, the one being timed, is
  // about to begin.
  std::promise<void> first;
  std::atomic<long> code{0};
  Worker w([&] {
    char buf[16];
    unsigned long n = sizeof buf;
    rx.ListenForConnection();
    rx.ReceiveData(buf, &n);
    first.set_value();
    n = sizeof buf;
    code = CodeOf([&] { rx.ReceiveData(buf, &n); });
  });
  Settle();
  int peer = RawSocket(SOCK_DGRAM);
  sockaddr_in to = Loopback(BoundPort());
  // ListenForConnection() on a datagram socket returns only when something has arrived, so one
  // datagram is needed to get the worker to the timed receive.
  sendto(peer, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  first.get_future().wait();
  // The second receive must be waiting before the start time is taken, or the steps below would
  // not line up with its slices.
  Settle();
  bigtime_t start = clock.Now();
  // The steps add up to 1,199,999 microseconds, one short of the limit. Two whole slices and
  // nearly all of the third pass without the receive giving up.
  for (bigtime_t step : {500'000, 500'000, 199'999}) {
    StepMicros(step);
    EXPECT_FALSE(w.Done());
  }
  // The last microsecond completes 1,200,000, and the receive must end without any further step.
  clock.Step(1);
  w.Join();
  EXPECT_EQ(code.load(), RTX_ERR_TIMEOUT);
  EXPECT_EQ(clock.Now() - start, 1'200'000);
  // The socket stays open: the next datagram is received.
  sendto(peer, "y", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  char buf[4];
  unsigned long n = sizeof buf;
  rx.ReceiveData(buf, &n);
  EXPECT_EQ(Text(buf, n), "y");
  // Binding happened once although the socket listened once more.
  EXPECT_EQ(log->Count("Attempting to bind"), 1);
  close(peer);
}

TEST_F(RTXSocketTest, TruncatedAndOversizeDatagrams) {
  RTXSocket rx;
  rx.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "127.0.0.1:0", RTXSocket::RTXCOMM_DATAGRAM);
  int peer = RawSocket(SOCK_DGRAM);
  std::vector<std::string> got;
  Worker w([&] {
    rx.ListenForConnection();
    for (int i = 0; i < 2; ++i) {
      char buf[10];
      unsigned long n = sizeof buf;
      rx.ReceiveData(buf, &n);
      got.push_back(Text(buf, n));
    }
  });
  Settle();
  sockaddr_in to = Loopback(BoundPort());
  std::string big(100, 'a');
  // Marks the tenth byte, the last one that fits the worker's buffer, so the result shows exactly
  // where the datagram was cut.
  big[9] = 'z';
  sendto(peer, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  sendto(peer, "xyz", 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  w.Join();
  // The buffer's worth of the long one; its tail is not mistaken for the next.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::string(9, 'a') + "z");
  EXPECT_EQ(got[1], "xyz");

  std::vector<char> huge(70000, 'h');
  unsigned long p = PortOf(peer);
  unsigned long a = htonl(INADDR_LOOPBACK);
  rx.SetClientSocketAddress(nullptr, &p, &a);
  // An IPv4 datagram carries at most 65,507 bytes of data, so the kernel refuses 70,000. The error
  // must reach the caller and not be taken for a partial send.
  EXPECT_EQ(CodeOf([&] { rx.SendData(huge.data(), huge.size()); }), NetCode(B_POSIX_EMSGSIZE));
  close(peer);
}

TEST_F(RTXSocketTest, StreamRoundTripAndPeerClose) {
  for (bool threeArgs : {false, true}) {
    SCOPED_TRACE(threeArgs ? "three arguments" : "two arguments");
    // The counts below are meant for one round, and the second round would otherwise also see the
    // entries of the first.
    log->Clear();
    ProbeSocket server;
    server.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "127.0.0.1:0", RTXSocket::RTXCOMM_STREAM);
    std::string got;
    int accepted = -1;
    long closedCode = 0;
    Worker w([&] {
      // Returns the accepted descriptor, kept so that the test can ask the kernel about it after
      // the socket has dropped it.
      accepted = server.ListenForConnection();
      char buf[32];
      unsigned long n = sizeof buf;
      if (threeArgs)
        server.ReceiveData(buf, &n, nullptr);
      else
        server.ReceiveData(buf, &n);
      got = Text(buf, n);
      server.SendData(buf, n);
      // This second receive has nothing to read and waits until the client closes, which must come
      // out as an exception and not as zero bytes.
      closedCode = CodeOf([&] {
        n = sizeof buf;
        if (threeArgs)
          server.ReceiveData(buf, &n, nullptr);
        else
          server.ReceiveData(buf, &n);
      });
    });
    Settle();
    RTXSocket client;
    client.UseProtocol(RTXSocket::RTXPROTOCOL_IP, Address(BoundPort()), RTXSocket::RTXCOMM_STREAM);
    client.CreateConnection();
    EXPECT_EQ(client.SendData("ping", 4), 4u);
    char buf[8];
    unsigned long n = sizeof buf;
    client.ReceiveData(buf, &n);
    EXPECT_EQ(Text(buf, n), "ping");
    EXPECT_EQ(client.GetConnectedAddress(true), Address(BoundPort()));
    // Ends the worker's second receive. Without it the Join() below would never return.
    client.CloseConnection();
    w.Join();
    EXPECT_EQ(got, "ping");
    EXPECT_EQ(closedCode, RTX_ERR_SOCKET_CLOSED);
    EXPECT_EQ(log->Count("RTXSocket::ReceiveData(): Socket closed."), 1);
    EXPECT_EQ(log->Count("Successfully accepted connection"), 1);
    EXPECT_TRUE(server.Closed());
    EXPECT_FALSE(IsOpen(accepted));    // closed, not just forgotten
    EXPECT_TRUE(IsOpen(server.Fd()));  // the listening socket stays
    // Later waits on the closed connection fail at once, without a hang.
    EXPECT_EQ(CodeOf([&] {
                unsigned long m = sizeof buf;
                server.ReceiveData(buf, &m);
              }),
              RTX_ERR_SOCKET_CLOSED);
  }
}

TEST_F(RTXSocketTest, RefusedConnectionThrowsAndLeavesNoConnection) {
  // Bound but not listening: connections to it are refused, and nobody
  // else can take the port meanwhile.
  int holder = RawSocket(SOCK_STREAM);
  ProbeSocket client;
  client.UseProtocol(RTXSocket::RTXPROTOCOL_IP, Address(PortOf(holder)), RTXSocket::RTXCOMM_STREAM);
  // The refusal must leave the object closed with no descriptor behind, so that the calls below
  // fail with its own closed code and not with a kernel error.
  EXPECT_EQ(CodeOf([&] { client.CreateConnection(); }), RTX_ERR_CONNECTION_REJECTED);
  EXPECT_EQ(log->Count("RTXSocket: connection failed"), 1);
  EXPECT_EQ(log->Count("RTXSocket: connection created"), 0);
  EXPECT_TRUE(client.Closed());
  EXPECT_EQ(client.Conn(), -1);
  char buf[4];
  unsigned long n = sizeof buf;
  EXPECT_EQ(CodeOf([&] { client.ReceiveData(buf, &n); }), RTX_ERR_SOCKET_CLOSED);
  EXPECT_EQ(CodeOf([&] { client.SendData("x", 1); }), RTX_ERR_SOCKET_CLOSED);
  close(holder);
}

TEST_F(RTXSocketTest, SendingToAClosedPeerFailsWithoutSignal) {
  int listener = RawSocket(SOCK_STREAM);
  ASSERT_EQ(listen(listener, 1), 0);
  RTXSocket client;
  client.UseProtocol(RTXSocket::RTXPROTOCOL_IP, Address(PortOf(listener)),
                     RTXSocket::RTXCOMM_STREAM);
  client.CreateConnection();
  int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  // The send returns 0 here, so a caller cannot take 0 as a sign that the connection is gone.
  EXPECT_EQ(client.SendData("", 0), 0u);  // nothing to send is not a closed peer
  close(peer);
  // The first sends after the peer closes can still succeed, because the kernel accepts the bytes
  // before the peer's reset is back. The loop goes on until one fails, within 100 tries.
  long code = kNoThrow;
  for (int i = 0; i < 100 && code == kNoThrow; ++i)
    code = CodeOf([&] { client.SendData("data", 4); });
  // Either code is right, depending on how far the closing had got. Reaching this line at all
  // matters too, as an unhandled SIGPIPE would have ended the process.
  EXPECT_TRUE(code == NetCode(B_POSIX_EPIPE) || code == RTX_ERR_SOCKET_CLOSED) << code;
  close(listener);
}

// A registered event cancels a wait as soon as it is signalled, from any
// thread, without waiting for the slice to end.
TEST_F(RTXSocketTest, WaitObjectCancelsReceiveAndAccept) {
  for (auto comm : {RTXSocket::RTXCOMM_DATAGRAM, RTXSocket::RTXCOMM_STREAM}) {
    SCOPED_TRACE(comm);
    // The first event is never signalled. It is there to show that the exception names the event
    // that fired and not just the first in the list.
    RTXEvent other("other"), cancel("cancel");
    RTXSocket s;
    s.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "127.0.0.1:0", comm);
    // The list of events ends with a null pointer, here and in RemoveWaitObjects().
    s.AddWaitObjects(&other, &cancel, static_cast<RTXEvent*>(nullptr));
    void* which = nullptr;
    std::atomic<long> code{0};
    Worker w([&] { code = CodeOf([&] { s.ListenForConnection(); }, &which); });
    Settle();
    EXPECT_FALSE(w.Done());
    bigtime_t before = clock.Now();
    cancel.Signal();
    w.Join();
    EXPECT_EQ(code.load(), kEventThrown);
    EXPECT_EQ(which, &cancel);
    // The clock has not moved, so the signal itself ended the wait and not the end of a slice.
    EXPECT_EQ(clock.Now(), before);
    // Still signalled: the next wait is cancelled before it starts.
    EXPECT_EQ(CodeOf([&] { s.ListenForConnection(); }, &which), kEventThrown);
    // Removed, it cancels nothing; the wait times out instead.
    s.RemoveWaitObjects(&cancel, static_cast<RTXEvent*>(nullptr));
    if (comm == RTXSocket::RTXCOMM_DATAGRAM) {
      // On a socket 0 means do not wait, unlike in the queue and semaphore calls. Once the one
      // datagram is read, the next receive times out without a step of the clock.
      s.SetTimeout(0);
      int peer = RawSocket(SOCK_DGRAM);
      sockaddr_in to = Loopback(BoundPort());
      sendto(peer, "a", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      // Succeeds although the event is still signalled, which shows that removing it took effect.
      s.ListenForConnection();
      char buf[4];
      unsigned long n = sizeof buf;
      s.ReceiveData(buf, &n);
      n = sizeof buf;
      EXPECT_EQ(CodeOf([&] { s.ReceiveData(buf, &n); }), RTX_ERR_TIMEOUT);
      close(peer);
    } else {
      std::atomic<long> code2{0};
      Worker w2([&] { code2 = CodeOf([&] { s.ListenForConnection(); }); });
      Settle();
      EXPECT_FALSE(w2.Done());
      int c = RawSocket(SOCK_STREAM, false);
      sockaddr_in to = Loopback(BoundPort());
      ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
      // A connection now ends the wait normally, even with the removed event still signalled.
      w2.Join();
      EXPECT_EQ(code2.load(), kNoThrow);
      close(c);
    }
    s.RemoveWaitObjects(&other, &cancel, static_cast<RTXEvent*>(nullptr));
    s.RemoveWaitObjects(&other, static_cast<RTXEvent*>(nullptr));  // from an empty list
  }
}

TEST_F(RTXSocketTest, BadSetUpAndAddressTexts) {
  ProbeSocket s;
  EXPECT_EQ(CodeOf([&] {
              // A protocol value that is not accepted is refused by exception and also logged.
              s.UseProtocol(static_cast<RTXSocket::RTXProtocol>(2), "127.0.0.1:1",
                            RTXSocket::RTXCOMM_STREAM);
            }),
            RTX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(log->Count("RTXSocket::UseProtocol(): Bad protocol argument"), 1);
  EXPECT_EQ(CodeOf([&] {
              // The text has no colon and so no port, which is reported with a code of its own.
              s.UseProtocol(RTXSocket::RTXPROTOCOL_IP_ALT, "127.0.0.1",
                            RTXSocket::RTXCOMM_DATAGRAM);
            }),
            RTX_ERR_INVALID_INDEX);
  // Neither failed set-up may leave a descriptor behind, and the same object is then set up
  // properly below.
  EXPECT_EQ(s.Fd(), -1);

  s.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "localhost:1234", RTXSocket::RTXCOMM_STREAM);
  // The argument chooses whether the port is part of the text: false gives the host alone, true
  // the host and port.
  EXPECT_EQ(s.GetObjectAddress(false), ZString("localhost"));
  EXPECT_EQ(s.GetObjectAddress(true), ZString("localhost:1234"));
  EXPECT_EQ(s.GetUsePort(), 1234);
  EXPECT_EQ(s.GetUseType(), RTXSocket::RTXCOMM_STREAM);
  struct Case {
    char const* host;
    char const* dotted;
  } cases[] = {{"*", "0.0.0.0"},
               {"10.0.0.1", "10.0.0.1"},
               {"255.255.255.255", "255.255.255.255"},
               {"localhost", "127.0.0.1"}};
  // The star stands for every local address, 0.0.0.0. The all-ones address is worth its own case
  // because inet_addr() returns the same bits for a text it cannot read, so a check for that value
  // would refuse a valid address.
  for (Case const& c : cases) EXPECT_EQ(s.GetAddressFromName(c.host), ZString(c.dotted)) << c.host;
  // Listening while the host name in the text only says where to bind.
  ProbeSocket any;
  any.UseProtocol(RTXSocket::RTXPROTOCOL_IP_ALT, "*:77", RTXSocket::RTXCOMM_DATAGRAM);
  EXPECT_EQ(any.GetAddressFromName("10.1.2.3"), ZString("10.1.2.3"));
  // On this socket the three calls below throw, while turning a dotted text into an address still
  // works.
  EXPECT_EQ(CodeOf([&] { any.GetObjectAddress(true); }), RTX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(CodeOf([&] { any.GetConnectedAddress(true); }), RTX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(CodeOf([&] { any.GetNameFromAddress("127.0.0.1"); }), RTX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(s.GetNameFromAddress("127.0.0.1"), ZString("localhost"));
  // Waits on a socket that never listened or connected fail at once.
  char buf[4];
  unsigned long n = sizeof buf;
  EXPECT_EQ(CodeOf([&] { s.ReceiveData(buf, &n); }), RTX_ERR_SOCKET_CLOSED);
}

// The copy takes the accepted connection; the source keeps listening.
TEST_F(RTXSocketTest, CopyTakesTheConnection) {
  ProbeSocket server;
  server.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "127.0.0.1:0", RTXSocket::RTXCOMM_STREAM);
  std::unique_ptr<RTXSocket> session;
  int listenFd = -1;
  // Accepts one connection and hands it to a new session by copying the server. Returns the raw
  // client descriptor, which the caller has to close.
  auto acceptOne = [&] {
    Worker w([&] {
      server.ListenForConnection();
      // The copy is made right after the accept, in the same thread, so the server is free for the
      // next connection when the worker ends.
      session = std::make_unique<RTXSocket>(server);
    });
    Settle();
    int c = RawSocket(SOCK_STREAM, false);
    sockaddr_in to = Loopback(BoundPort());
    EXPECT_EQ(connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    w.Join();
    return c;
  };
  int c1 = acceptOne();
  listenFd = server.Fd();
  // The source gave its connection away. If both kept the descriptor, both would close it.
  EXPECT_EQ(server.Conn(), -1);
  ASSERT_EQ(write(c1, "one", 3), 3);
  char buf[8];
  unsigned long n = sizeof buf;
  session->ReceiveData(buf, &n);
  EXPECT_EQ(Text(buf, n), "one");
  session.reset();  // closes its connection, not the listening socket
  // A read of 0 is the end of the stream: destroying the session really closed its connection.
  EXPECT_EQ(read(c1, buf, sizeof buf), 0);
  EXPECT_TRUE(IsOpen(listenFd));
  // Goes through the same server object and port again, which works only if the session left the
  // listening socket alone.
  int c2 = acceptOne();
  ASSERT_EQ(write(c2, "two", 3), 3);
  n = sizeof buf;
  session->ReceiveData(buf, &n);
  EXPECT_EQ(Text(buf, n), "two");
  close(c1);
  close(c2);
}

// ---- line and proxy sockets --------------------------------------------------------

class LineSocketTest : public RTXSocketTest {
 protected:
  void SetUp() override {
    RTXSocketTest::SetUp();
    listener = RawSocket(SOCK_STREAM);
    // The backlog lets a connection complete before anyone calls accept(), so Connect() can do
    // both ends in one thread.
    ASSERT_EQ(listen(listener, 4), 0);
  }
  void TearDown() override {
    // -1 marks a peer that was never made or that the test has closed itself.
    if (peer >= 0) close(peer);
    close(listener);
    RTXSocketTest::TearDown();
  }
  void Connect(RTXLineSocket& s) {
    s.UseProtocol(RTXSocket::RTXPROTOCOL_IP, Address(PortOf(listener)), RTXSocket::RTXCOMM_STREAM);
    s.CreateConnection();
    // Overwrites the previous descriptor, so a test that connects twice closes the old peer first.
    peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
  }
  void PeerSends(std::string const& text) {
    ASSERT_EQ(write(peer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  int listener = -1;
  int peer = -1;
};

TEST_F(LineSocketTest, LinesAndTheBytesBehindThem) {
  RTXLineSocket s;
  Connect(s);
  PeerSends("ab\r\ncd");
  // The line comes back without its end code. The "cd" that arrived with it has been read from the
  // kernel already and must be kept for the next call.
  EXPECT_EQ(s.ReceiveLine(), ZString("ab"));
  char buf[8];
  unsigned long n = 2;
  s.ReceiveData(buf, &n);  // served from what was buffered
  EXPECT_EQ(Text(buf, n), "cd");
  // A carriage return that breaks a match may begin the real one.
  PeerSends("x\r\r\n\r\ny\r\n");
  // The first carriage return is followed by another, not by a line feed, so it belongs to the
  // text. The second one starts the real end code, which gives "x" and one carriage return. The
  // next pair follows at once and gives an empty line.
  EXPECT_EQ(s.ReceiveLine(), ZString("x\r"));
  EXPECT_EQ(s.ReceiveLine(), ZString(""));
  EXPECT_EQ(s.ReceiveLine(), ZString("y"));
  s.SetEOLCode("--");
  // The single dash starts a match that the q breaks, so it has to stay in the line.
  PeerSends("p-q--");
  EXPECT_EQ(s.ReceiveLine(), ZString("p-q"));
  // An empty end code would match everywhere. It is refused, and the code set before stays in
  // force.
  EXPECT_EQ(CodeOf([&] { s.SetEOLCode(""); }), RTX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(s.GetEOLCode(), ZString("--"));

  s.SetEOLCode("\r\n");
  s.SendLine("hello");
  char got[16];
  // Five letters plus the two bytes of the end code make 7.
  ASSERT_EQ(read(peer, got, sizeof got), 7);
  EXPECT_EQ(Text(got, 7), "hello\r\n");
}

TEST_F(LineSocketTest, LineLimitAndPeerCloseLoseNothingBuffered) {
  RTXLineSocket s;
  Connect(s);
  s.SetMaxLineLength(4);
  PeerSends("0123456789");
  // Ten characters without an end code pass the limit of 4, so the call fails instead of
  // collecting more and waiting for the end of the line.
  EXPECT_EQ(CodeOf([&] { s.ReceiveLine(); }), RTX_ERR_BUFFER_TOO_SMALL);

  RTXLineSocket t;
  close(peer);
  Connect(t);
  PeerSends("line\r\nXY");
  EXPECT_EQ(t.ReceiveLine(), ZString("line"));
  close(peer);
  // Keeps TearDown() from closing the same number a second time.
  peer = -1;
  char buf[8];
  unsigned long n = sizeof buf;
  // This receive wants all 8 bytes, but 2 are buffered and the peer is gone. It has to fail
  // without using up those 2.
  EXPECT_EQ(CodeOf([&] { t.ReceiveData(buf, &n); }), RTX_ERR_SOCKET_CLOSED);
  n = 2;
  t.ReceiveData(buf, &n);  // still there after the failed read
  EXPECT_EQ(Text(buf, n), "XY");
}

// A proxy on loopback that answers one CONNECT request.
class FakeProxy {
 public:
  // The socket listens before the thread starts, so a client may connect as soon as the
  // constructor returns. The thread serves one connection.
  explicit FakeProxy(std::string answer) : listener(RawSocket(SOCK_STREAM)) {
    listen(listener, 1);
    thread = std::thread([this, answer] {
      int c = accept(listener, nullptr, nullptr);
      if (c < 0) return;
      char buf[512];
      // The request may arrive in pieces, so it is collected up to the blank line that ends it. It
      // is complete before the answer goes out, so a client that has the answer may look at it.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      if (write(c, answer.data(), answer.size()) < 0) {
      }
      char rest;
      if (read(c, &rest, 1) < 0) {
      }  // until the client closes
      close(c);
    });
  }
  ~FakeProxy() {
    // Wakes the thread if it is still in accept() with no client, so that the join can finish. The
    // descriptor is closed only after the thread has stopped using it.
    shutdown(listener, SHUT_RDWR);
    thread.join();
    close(listener);
  }
  unsigned short Port() const { return PortOf(listener); }
  std::string request;

 private:
  int listener;
  std::thread thread;
};

TEST_F(RTXSocketTest, ProxyConnectAcceptedOrRefused) {
  {
    // The answer holds a status line, one header, the blank line and then tunnel data. The client
    // has to skip the header and stop exactly at the blank line to keep "DATA".
    FakeProxy proxy("HTTP/1.0 200 Connection established\r\nVia: test\r\n\r\nDATA");
    RTXProxySocket s;
    s.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "127.0.0.1:4444", RTXSocket::RTXCOMM_STREAM);
    s.SetProxyServer(RTXProxySocket::RTXPROXY_HTTP, Address(proxy.Port()));
    s.CreateConnection();
    char buf[8];
    unsigned long n = 4;
    s.ReceiveData(buf, &n);  // the tunnel's first bytes came with the answer
    EXPECT_EQ(Text(buf, n), "DATA");
    s.CloseConnection();
    // The request names the destination and not the proxy, although the connection itself went to
    // the proxy.
    EXPECT_EQ(proxy.request, "CONNECT 127.0.0.1:4444 HTTP/1.0\r\n\r\n");
  }
  {
    FakeProxy proxy("HTTP/1.0 403 Forbidden\r\n\r\n");
    RTXProxySocket s;
    s.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "127.0.0.1:4444", RTXSocket::RTXCOMM_STREAM);
    s.SetProxyServer(RTXProxySocket::RTXPROXY_HTTP, Address(proxy.Port()));
    // A refusal by the proxy gives the same code as a refused direct connection, so callers need
    // one case for both.
    EXPECT_EQ(CodeOf([&] { s.CreateConnection(); }), RTX_ERR_CONNECTION_REJECTED);
  }
  // A destination text with a line break never reaches a proxy.
  RTXProxySocket s;
  s.UseProtocol(RTXSocket::RTXPROTOCOL_IP, "127.0.0.1:80\r\nX-Evil: 1", RTXSocket::RTXCOMM_STREAM);
  s.SetProxyServer(RTXProxySocket::RTXPROXY_HTTP, "127.0.0.1:9");
  // The line break would end the CONNECT line early and turn the rest into a header of its own.
  // The code for a bad argument shows that the text was refused as such and not by a failed
  // connection.
  EXPECT_EQ(CodeOf([&] { s.CreateConnection(); }), RTX_ERR_INVALID_ARGUMENT);
}

}  // namespace

}  // namespace rtx_socket_test
